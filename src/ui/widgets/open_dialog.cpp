#include "ui/widgets/open_dialog.h"

#include "ui/widgets/alert_close_bg.h"
#include "ui/widgets/route_stack.h"

QWidget* openDialog(QWidget* content, const QString& name, DialogFrame frame,
                    const QColor& barrier) {
    RouteStack* stack = RouteStack::current();
    if (!stack) {
        delete content;
        return nullptr;
    }
    DimmedPage* page =
        frame.closeIcon ? new AlertCloseBg(content) : new DimmedPage(content, frame.page);
    page->setObjectName(name);
    page->setBarrier(barrier);
    stack->pushDialog(page, name);
    return page;
}
