#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

// What an assistive client hears of a widget, and that it hears when it changes. Custom pieces
// (a clickable image, a dialog drawn as a page, a page tab) say here what they are; a factory
// gives them, and every plain container, an accessible interface that leaves out of the tree
// whatever is not on screen: hidden widgets, decoration, and what a panel or a dialog covers.
namespace Accessibility {

// Installs the interfaces before the first widget is made (later calls do nothing); the
// helpers below install them too.
void install();

void setRole(QWidget* widget, QAccessible::Role role);
// Qt tells assistive clients of either change itself.
void setName(QWidget* widget, const QString& name);
void setDescription(QWidget* widget, const QString& description);
// A button of that name, pressed by a click, Enter, Space or an assistive client's action.
void makeButton(QWidget* widget, const QString& name);

// Decoration (a picture beside a text, a divider, a bar of a chart, a text another element
// already says): not in the tree at all. A control made of it (Clickable) becomes a named
// button instead.
void makeDecorative(QWidget* widget);

// Something still drawn but covered (under the settings panel, under a dialog): it and all it
// holds leave the tree and the Tab order until uncovered. Clients hear it hide and show again.
void setCovered(QWidget* widget, bool covered);
// Whether a keyboard user or an assistive client can reach widget: it is shown, and neither it
// nor anything holding it is covered or decoration.
bool isReachable(const QWidget* widget);

// A page tab's selection and an expanding control's state, each told to clients as it changes.
void setSelected(QWidget* widget, bool selected);
void setExpanded(QWidget* widget, bool expanded);
// A progress bar's value, 0 to 1, told to clients as it changes.
void setProgress(QWidget* widget, double value);

// Read back as a screen reader reads them, through the widget's accessible interface.
QString name(QWidget* widget);
QString description(QWidget* widget);
QAccessible::Role role(QWidget* widget);
QAccessible::State state(QWidget* widget);
// Whether a client walking down from the widget's window meets it.
bool inTree(QWidget* widget);

// An alert (the toast, the loading overlay, a message that appears under a field). Make the
// widget an alert once, when it is made.
void makeAlert(QWidget* widget);
// Names the alert with text and shows it, in that order, so that a client hears the new text
// as the alert appears; an alert already showing goes and appears again.
void showAlert(QWidget* widget, const QString& text);

} // namespace Accessibility
