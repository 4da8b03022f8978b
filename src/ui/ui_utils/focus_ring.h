#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// The one focus ring of the application: a rounded outline in the theme's focus colour drawn
// over whichever widget has the keyboard focus. It shows once a key moves or uses the focus
// and hides at the next mouse press, so a mouse user never sees it.
class FocusRing : public QObject {
public:
    // Installs the ring for the whole application; later calls do nothing.
    static void install();
    // The ring's widget while it shows (for tests), else nullptr.
    static QWidget* visibleRing();
    // Whether the last input was a key (until the next mouse press).
    static bool keyboardInUse();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FocusRing();
    void place();

    bool m_keyboard = false;
    QPointer<QWidget> m_target;
    QPointer<QWidget> m_ring;
};
