#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;

// The application's window from its first frame on. Until the application library fills it,
// it shows what the welcome screen shows, the logo on white, drawn with Qt Widgets alone; should
// the library not load, it says why.
class StartWindow : public QWidget {
    Q_OBJECT
public:
    // The window's size at start, also the size of every screenshot.
    static constexpr QSize windowSize{1444, 812};

    // assetFolder holds images/logo_main.png; by default the one of the installed layout,
    // <prefix>/share/ombrix/assets beside <prefix>/bin.
    explicit StartWindow(const QString& assetFolder = {});

    // The application's screens now cover the window: the logo is theirs to draw.
    void contentShown();
    // The application could not start: text is shown under the logo.
    void showProblem(const QString& text);

Q_SIGNALS:
    // The first frame has been painted and flushed.
    void firstFrameShown();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_assetFolder;
    QPixmap m_logo;
    qreal m_logoRatio = 0;
    QWidget* m_logoBox;
    QLabel* m_problem;
    bool m_painted = false;
    bool m_covered = false;
};
