#pragma once

#include "common/toast.h"

#include <QColor>
#include <QWidget>
#include <memory>

class QLabel;
class ScheduledTimer;
class SchedulerAnimation;
class Spinner;
class QGraphicsOpacityEffect;

// The one loading and toast overlay of the window: a 30 % black mask that takes all input,
// mouse and keyboard, while it shows, and a rounded bubble with a spinner, an info icon or a
// text. Its fade and its spinner run on Scheduler time.
class ToastOverlay : public QWidget, public ToastPresenter {
    Q_OBJECT
public:
    enum class Kind { None, Loading, Info, Error, Success };
    struct Config {
        int displayMs;
        int radius;
        QColor background;
    };
    static const Config loadingConfig;
    static const Config errorConfig;
    static const Config successConfig;
    static constexpr int fadeMs = 200;
    // What a message may take on screen. Callers cut a peer's text to its own size before
    // adding words of theirs (a refusal's code), so this bound only keeps the bubble finite.
    static constexpr int maxChars = 480;
    static constexpr int maxLines = 12;
    // A widget with this property set to true is never covered by a toast at the top.
    static constexpr const char* keepClearProperty = "toastKeepsClear";

    explicit ToastOverlay(QWidget* window);

    void showLoading(const QString& text) override;
    void showInfo(const QString& text) override;
    void showErrorToast(const QString& text) override;
    void showSuccessToast(const QString& text) override;
    void dismiss() override;
    bool isShowing() const override { return m_kind != Kind::None; }

    Kind kind() const { return m_kind; }
    QString text() const;
    const Config& config() const { return *m_config; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void present(Kind kind, const Config& config, const QString& text, bool timed);
    void placeBubble();
    bool isPageKeyInput(QObject* watched, QEvent* event) const;

    Kind m_kind = Kind::None;
    const Config* m_config = &loadingConfig;
    QWidget* m_bubble;
    Spinner* m_spinner;
    QLabel* m_infoIcon;
    QLabel* m_text;
    QGraphicsOpacityEffect* m_opacity;
    SchedulerAnimation* m_fade;
    std::shared_ptr<ScheduledTimer> m_timer;
};
