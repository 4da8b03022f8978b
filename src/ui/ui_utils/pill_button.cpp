#include "ui/ui_utils/pill_button.h"

#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/theme.h"

namespace {

const char* roleOf(PillButton::Tone tone) {
    switch (tone) {
    case PillButton::Tone::Primary: return "primary";
    case PillButton::Tone::Secondary: return "secondary";
    case PillButton::Tone::Inactive: return "inactive";
    }
    return "primary";
}

const char* shapeName(PillButton::Shape shape) {
    switch (shape) {
    case PillButton::Shape::Dialog: return "dialog";
    case PillButton::Shape::Page: return "page";
    case PillButton::Shape::Compact: return "compact";
    }
    return "dialog";
}

} // namespace

PillButton::PillButton(const QString& text, Tone tone, Shape shape, QWidget* parent)
    : QPushButton(text, parent) {
    setCursor(Qt::PointingHandCursor);
    Theme::setStyleProperty(this, "pill", QString::fromLatin1(shapeName(shape)));
    setTone(tone);
    if (shape == Shape::Dialog) setDesignSize(dialogSize);
    if (shape == Shape::Page) setFixedHeight(ScreenUtils::px(80));
}

void PillButton::setTone(Tone tone) {
    Theme::setRole(this, roleOf(tone));
}

void PillButton::setDesignSize(QSizeF designSize) {
    setFixedSize(ScreenUtils::px(designSize.width()), ScreenUtils::px(designSize.height()));
}
