#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

// What an assistive client hears of a widget: its role and its name. Custom pieces (a
// clickable image, a dialog drawn as a page) say here what they are; a factory installed on
// first use gives them an accessible interface with that role and a press action.
namespace Accessibility {

void setRole(QWidget* widget, QAccessible::Role role);
void setName(QWidget* widget, const QString& name);
// A button of that name, pressed by a click, Enter, Space or an assistive client's action.
void makeButton(QWidget* widget, const QString& name);

// A picture that only decorates: read as a filler, never as an unnamed image. A control made of
// it (Clickable) becomes a named button instead.
void makeDecorative(QWidget* widget);

// Read back as a screen reader reads them, through the widget's accessible interface.
QString name(QWidget* widget);
QAccessible::Role role(QWidget* widget);

// An alert (the toast, the loading overlay): its name is the text, and assistive clients are
// told to speak it now. Make the widget an alert once, when it is made.
void makeAlert(QWidget* widget);
void announce(QWidget* widget, const QString& text);

} // namespace Accessibility
