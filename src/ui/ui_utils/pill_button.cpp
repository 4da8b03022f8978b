/*
 * A push button that takes its colours and corners from the style sheet through two properties,
 * tone as its role and shape as "pill".
 */
#include "ui/ui_utils/pill_button.h"

#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/theme.h"

#include <QKeyEvent>

namespace {

// Indexed by Tone and by Shape.
constexpr const char* toneRoles[] = {"primary", "secondary", "inactive", "warningFill"};
// The order must follow the enum, whose value is the index.
constexpr const char* shapeNames[] = {"dialog", "page", "compact"};

} // namespace

PillButton::PillButton(const QString& text, Tone tone, Shape shape, QWidget* parent)
    : QPushButton(text, parent) {
    setCursor(Qt::PointingHandCursor);
    Theme::setStyleProperty(this, "pill", QString::fromLatin1(shapeNames[int(shape)]));
    setTone(tone);
    if (shape == Shape::Dialog) setDesignSize(dialogSize);
    // Only the height is fixed, so the layout sets the width; 80 units give 60 px.
    if (shape == Shape::Page) setFixedHeight(ScreenUtils::px(80));
}

void PillButton::setTone(Tone tone) {
    Theme::setRole(this, toneRoles[int(tone)]);
}

void PillButton::setDesignSize(QSizeF designSize) {
    setFixedSize(ScreenUtils::px(designSize.width()), ScreenUtils::px(designSize.height()));
}

void PillButton::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // A held key clicks once: its repeats are swallowed here, as is Enter on a disabled
        // button, instead of reaching the base class.
        if (!event->isAutoRepeat() && isEnabled()) click();
        return;
    }
    QPushButton::keyPressEvent(event);
}
