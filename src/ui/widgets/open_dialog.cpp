/*
 * Wraps content in a page, pushes that page on the current route stack, and lets callers watch,
 * rename or close the dialog through its content. The dialog is found by ancestry: the stack's
 * widget is tested as an ancestor of content, or content's parents are walked up to a DimmedPage.
 * Without a stack, watching and closing do nothing.
 */
#include "ui/widgets/open_dialog.h"

#include "ui/ui_utils/accessibility.h"
#include "ui/widgets/alert_close_bg.h"
#include "ui/widgets/route_stack.h"

#include <QLabel>

namespace {

// A dialog is named by its title: the content's own name if it set one, else its first text.
QString dialogTitle(QWidget* content) {
    if (!content->accessibleName().isEmpty()) return content->accessibleName();
    // Rich text is passed over because text() would return its markup. A title broken over two
    // lines, "Send" and "failed", is read as "Send failed".
    for (QLabel* label : content->findChildren<QLabel*>())
        if (label->textFormat() != Qt::RichText && !label->text().trimmed().isEmpty())
            return label->text().simplified();
    return {};
}

} // namespace

QWidget* openDialog(QWidget* content, const QString& name, DialogFrame frame,
                    const QColor& barrier) {
    RouteStack* stack = RouteStack::current();
    if (!stack) {
        // Content belongs to this function from the call on, so a caller that gets nullptr must
        // not touch it again.
        delete content;
        return nullptr;
    }
    DimmedPage* page =
        frame.closeIcon ? new AlertCloseBg(content) : new DimmedPage(content, frame.page);
    page->setObjectName(name);
    // Only while it is the top route: the second press of a double click must not close the
    // page below.
    QObject::connect(page, &DimmedPage::closeRequested, page, [page] { closeDialog(page); });
    Accessibility::setName(page, dialogTitle(content));
    page->setBarrier(barrier);
    stack->pushDialog(page, name);
    return page;
}

void onDialogClosed(QWidget* content, std::function<void()> fn) {
    RouteStack* stack = RouteStack::current();
    if (!stack) return;
    // Shared by copies of the lambda, whose connection stays after the close. It is set before fn
    // runs, so a removal that fn causes cannot run it twice.
    auto done = std::make_shared<bool>(false);
    QObject::connect(stack, &RouteStack::removed, content,
                     [content, fn = std::move(fn), done](QWidget* widget) {
                         if (*done || (widget != content && !widget->isAncestorOf(content))) return;
                         *done = true;
                         fn();
                     });
}

void retitleDialog(QWidget* content) {
    for (QWidget* w = content; w; w = w->parentWidget()) {
        if (dynamic_cast<DimmedPage*>(w)) {
            Accessibility::setName(w, dialogTitle(content));
            return;
        }
    }
}

void closeDialog(QWidget* content) {
    RouteStack* stack = RouteStack::current();
    QWidget* top = stack ? stack->top() : nullptr;
    if (top && (top == content || top->isAncestorOf(content))) stack->pop();
}
