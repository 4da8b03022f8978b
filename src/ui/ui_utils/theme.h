#pragma once

#include "common/number_format.h"

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

// The application's colours and its one style sheet. Widgets take a look by role
// (Theme::setRole(widget, "card")); no widget carries a style sheet or a colour of its own.
//
// Roles: "window" (the black application window), "card" (white, corners of 40 design
// units), "popup" (white, corners of 16 px), "chip" and "whiteChip" (the small rounded boxes
// of words, addresses and hashes), "primary", "secondary" and "inactive" (the yellow,
// light grey and grey pill of PillButton; its "pill" property picks the shape), "warningFill"
// (PillButton's white on the warning colour), "greyBox" (a light grey box with rounded
// corners: an input box, the settings panel's export card), "error",
// "warning" and "muted" (text colours), "link" and "textAction" (blue text buttons),
// "pasteArea" (an outlined box that turns yellow while it has the focus), "textField",
// "toastText" and "toastInfo". The dashboard's: "brandText" and "lightText" (yellow and white
// text), "divider" (a grey hairline), "whiteBox" (a white rounded box), "darkChip" (yellow
// on black), "banner" (white on the warning colour), "chartBar" (a yellow bar), "tabPill" with
// "tab" and "tabSelected" (a grey pill of tabs, the chosen one white), "tableHeader" (a grey
// rounded row) and "plain" (no background of its own).
namespace Theme {

inline const QColor brand{0xFF, 0xDF, 0x00};
inline const QColor warning{0xFF, 0x41, 0x00};
inline const QColor page{0xF2, 0xF2, 0xF7};
inline const QColor muted{0xCC, 0xCC, 0xCC};
inline const QColor error{0xF4, 0x43, 0x36};
inline const QColor success{0x4C, 0xAF, 0x50};
inline const QColor link{0x21, 0x96, 0xF3};
// An action not yet allowed, and idle outlines.
inline const QColor inactive{0xE6, 0xE6, 0xE6};
// The outline of a filled code cell.
inline const QColor outline{0x99, 0x99, 0x99};
inline const QColor white{0xFF, 0xFF, 0xFF};
inline const QColor black{0x00, 0x00, 0x00};
// The keyboard focus ring (FocusRing), seen on the black window and on white cards alike.
inline const QColor focusRing = link;

// Dialog pages dim the window with black at this opacity.
constexpr double dialogDim = 0.2;
// The loading and toast overlay's mask.
constexpr double overlayDim = 0.3;
// The dimming of a small question box that a tap beside dismisses.
constexpr double popupDim = 0.54;
QColor dimmed(double opacity);

// What most dialogs lay under their dimmed page: white at 30 %.
inline const QColor dialogBarrier{0xFF, 0xFF, 0xFF, 77};
inline const QColor noBarrier{0, 0, 0, 0};

// The short name of the coin that follows amounts ("1 BTC").
inline const QString coinUnit = NumberFormat::coinUnit;

// The application style sheet; applied once at start-up.
QString appStyleSheet();
void apply();

// Gives the widget a look of the style sheet and re-polishes it, so it may change at any time.
void setRole(QWidget* widget, const char* role);
QString role(const QWidget* widget);
// Sets a widget property that the style sheet matches on (as "pill" or "focused").
void setStyleProperty(QWidget* widget, const char* name, const QVariant& value);

// The application font at a size in logical pixels and a weight.
void setFont(QWidget* widget, int pixelSize, QFont::Weight weight = QFont::Normal);

} // namespace Theme
