/*
 * Builds the one style sheet of the application and lets widgets choose their look from it. Its
 * rules match dynamic properties, mainly "role", and not widget classes, so the same look can go
 * on a label, a box or a button. apply() hands the sheet to the application; after that setRole()
 * and setStyleProperty() move a widget from one rule to another. A plain setProperty() would not
 * do for a widget already shown, because the sheet is matched only when the widget is polished.
 */
#include "ui/ui_utils/theme.h"

#include "ui/ui_utils/screen_utils.h"

#include <QApplication>
#include <QStyle>
#include <QWidget>
#include <cmath>

namespace {

// The alpha is dropped, so a translucent colour would come out opaque in the sheet.
QString hex(const QColor& color) {
    return color.name(QColor::HexRgb).toUpper();
}

} // namespace

// An opacity of 0.2 gives an alpha of 51, and 0.54 gives 138.
QColor Theme::dimmed(double opacity) {
    return QColor(0, 0, 0, int(std::lround(opacity * 255)));
}

// Each arg() call fills the lowest-numbered markers still left, so the order of the calls must
// follow the numbers in the text. Sizes given to px() are design units; those written straight
// into a rule are logical pixels.
QString Theme::appStyleSheet() {
    const auto px = [](double designUnits) { return ScreenUtils::px(designUnits); };
    QString sheet;
    sheet += QStringLiteral("[role=\"window\"]{background:%1;}").arg(hex(black));
    sheet += QStringLiteral("[role=\"card\"]{background:%1; border-radius:%2px;}")
                 .arg(hex(white))
                 .arg(px(40));
    sheet += QStringLiteral("[role=\"popup\"]{background:%1; border-radius:16px;}").arg(hex(white));
    sheet += QStringLiteral("[role=\"chip\"]{background:%1; border-radius:8px; padding:8px 12px;}")
                 .arg(hex(page));
    sheet +=
        QStringLiteral("[role=\"whiteChip\"]{background:%1; border-radius:8px; padding:8px 12px;}")
            .arg(hex(white));

    // PillButton: the tone is the role, the shape the "pill" property.
    sheet += QStringLiteral("[role=\"primary\"]{background:%1; color:%4; border:none;}"
                            "[role=\"secondary\"]{background:%2; color:%4; border:none;}"
                            "[role=\"inactive\"]{background:%3; color:%4; border:none;}")
                 .arg(hex(brand), hex(page), hex(inactive), hex(black));
    sheet += QStringLiteral("[role=\"warningFill\"]{background:%1; color:%2; border:none;}")
                 .arg(hex(warning), hex(white));
    // The pill rules set corners, font and padding, the tone rules colours and border, so both
    // apply to one button without competing. A dialog pill is 53 px high with a radius of 26,
    // close to half its height.
    sheet += QStringLiteral("[pill=\"dialog\"]{border-radius:%1px; font-size:%2px;"
                            " font-weight:bold;}")
                 .arg(px(35))
                 .arg(px(20));
    sheet += QStringLiteral("[pill=\"page\"]{border-radius:%1px; font-size:%2px;"
                            " font-weight:600;}")
                 .arg(px(40))
                 .arg(px(28));
    // PillButton fixes no size for this shape, so the padding around the text makes it: 12 px
    // above and below, 45 px at the sides.
    sheet += QStringLiteral("[pill=\"compact\"]{border-radius:%1px; padding:%2px %3px;"
                            " font-size:%4px; font-weight:600;}")
                 .arg(px(30))
                 .arg(px(16))
                 .arg(px(60))
                 .arg(px(26));

    sheet += QStringLiteral("[role=\"error\"]{color:%1;}").arg(hex(error));
    sheet += QStringLiteral("[role=\"warning\"]{color:%1;}").arg(hex(warning));
    sheet += QStringLiteral("[role=\"muted\"]{color:%1;}").arg(hex(muted));
    sheet += QStringLiteral("[role=\"link\"]{color:%1; border:none;}").arg(hex(link));
    sheet += QStringLiteral("[role=\"textAction\"]{color:%1; border:none; padding:6px 12px;}")
                 .arg(hex(link));
    // The second rule wins while "focused" is true because it matches on two properties; it
    // changes only the colour, so the box keeps its size.
    sheet += QStringLiteral("[role=\"pasteArea\"]{border:2px solid %1; border-radius:12px;}"
                            "[role=\"pasteArea\"][focused=\"true\"]{border-color:%2;}")
                 .arg(hex(inactive), hex(brand));
    sheet +=
        QStringLiteral("[role=\"textField\"]{padding:8px 5px 8px 0px; background:transparent;}");
    sheet += QStringLiteral("[role=\"greyBox\"]{background:%1; border-radius:%2px;}")
                 .arg(hex(page))
                 .arg(px(25));
    sheet +=
        QStringLiteral("[role=\"toastText\"]{color:%1; background:transparent;}").arg(hex(white));
    // The marker stands twice in the text, and one arg() fills both.
    sheet +=
        QStringLiteral("[role=\"toastInfo\"]{color:%1; border:3px solid %1; border-radius:20px;"
                       " font-size:22px; font-weight:bold;}")
            .arg(hex(brand));

    // The dashboard.
    sheet += QStringLiteral("[role=\"brandText\"]{color:%1; background:transparent;}"
                            "[role=\"lightText\"]{color:%2; background:transparent;}")
                 .arg(hex(brand), hex(white));
    sheet += QStringLiteral("[role=\"divider\"]{background:%1; border:none;}").arg(hex(muted));
    sheet += QStringLiteral("[role=\"whiteBox\"]{background:%1; border-radius:%2px;}")
                 .arg(hex(white))
                 .arg(px(24));
    sheet += QStringLiteral("[role=\"darkChip\"]{background:%1; color:%2; border-radius:%3px;"
                            " padding:%4px %5px;}")
                 .arg(hex(black), hex(brand))
                 .arg(px(24))
                 .arg(px(8))
                 .arg(px(16));
    sheet += QStringLiteral("[role=\"banner\"]{background:%1; border-radius:%2px;}")
                 .arg(hex(warning))
                 .arg(px(30));
    sheet += QStringLiteral("[role=\"chartBar\"]{background:%1; border-radius:%2px;}")
                 .arg(hex(brand))
                 .arg(px(12));
    // The markers are filled as page for 1, 24 px for 2, outline, white and black for 3 to 5, and
    // 21 px for 6.
    sheet += QStringLiteral("[role=\"tabPill\"]{background:%1; border-radius:%2px;}"
                            "[role=\"tab\"]{background:transparent; color:%3;}"
                            "[role=\"tabSelected\"]{background:%4; color:%5; border-radius:%6px;}")
                 .arg(hex(page))
                 .arg(px(32))
                 .arg(hex(outline), hex(white), hex(black))
                 .arg(px(28));
    sheet += QStringLiteral("[role=\"tableHeader\"]{background:%1; border-radius:%2px;}")
                 .arg(hex(page))
                 .arg(px(20));
    sheet += QStringLiteral("[role=\"plain\"]{background:transparent; border:none;}");
    return sheet;
}

// Needs the QApplication to exist, as qApp is null before that.
void Theme::apply() {
    qApp->setStyleSheet(appStyleSheet());
}

void Theme::setRole(QWidget* widget, const char* role) {
    setStyleProperty(widget, "role", QString::fromLatin1(role));
}

// Empty for a widget that was never given a role.
QString Theme::role(const QWidget* widget) {
    return widget->property("role").toString();
}

void Theme::setStyleProperty(QWidget* widget, const char* name, const QVariant& value) {
    // Polishing again is costly, so setting the same value twice does nothing. A property not set
    // yet holds an invalid value, so the first setting goes through.
    if (widget->property(name) == value) return;
    widget->setProperty(name, value);
    // The style sheet matches properties when a widget is polished; one not yet polished will
    // be when it first shows. Polishing early would make it drop a font set afterwards.
    if (!widget->testAttribute(Qt::WA_WState_Polished)) return;
    // The old rules have to be taken off before the new ones are matched; the repaint then shows
    // the change.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void Theme::setFont(QWidget* widget, int pixelSize, QFont::Weight weight) {
    // Starts from the widget's present font, so the family and other traits stay. Where a matching
    // rule sets a font size or weight, as the pill rules do, the style sheet takes precedence over
    // this.
    QFont font = widget->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    widget->setFont(font);
}
