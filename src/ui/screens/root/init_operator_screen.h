#pragma once

#include <QPixmap>
#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class RoundedLinearProgressIndicator;
class ScheduledTimer;

// Installs the daemon from the bundle and leads on to the home or the login route.
class InitOperatorScreen : public QWidget {
    Q_OBJECT
public:
    enum class InstallStage { Installing = 0, Installed = 1, Failed = 2 };
    // Opened: the daemon runs and holds its keys.
    enum class OpenStage { NotTried = 0, Opened = 1, Failed = 2 };

    explicit InitOperatorScreen(QWidget* parent = nullptr);
    ~InitOperatorScreen() override;

    // Decodes the background for the next set-up screen of that size before it exists; that
    // screen takes it. The welcome screen asks within its wait: decoded at the screen's first
    // frame, the picture held up the daemon's installation longer than the installation took.
    static void prepareBackground(QSize size, qreal devicePixelRatio);

    // Both do nothing while an earlier run of theirs is still under way.
    QCoro::Task<> initOperator();
    void loadOpenHome();

    double progress() const { return m_progress; }
    InstallStage installStage() const { return m_installStage; }
    OpenStage openStage() const { return m_openStage; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void startProgressTimer();
    void cancelProgressTimer();
    void redraw();
    // A failure on a full or read-only home is said in plain words; the attempt runs again by
    // itself once the home can be written.
    void tellStorageProblem();
    void storageChanged();

    double m_progress = 0;
    InstallStage m_installStage = InstallStage::Installing;
    OpenStage m_openStage = OpenStage::NotTried;
    bool m_installing = false;
    bool m_opening = false;
    std::shared_ptr<ScheduledTimer> m_progressTimer;
    QPushButton* m_reloadLink;
    QPushButton* m_reloadOperatorLink;
    QLabel* m_storageProblem;
    RoundedLinearProgressIndicator* m_bar;
    QPixmap m_background;
};
