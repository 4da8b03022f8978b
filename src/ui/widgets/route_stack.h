#pragma once

#include "common/navigator.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

// The root screen stack: full-window pages by route name, and dialogs laid over the page
// beneath them. Removed screens are hidden at once and deleted on the event loop.
// The keyboard focus stays in the top route: a new route gives it to its first control (for a
// keyboard user or a screen reader), Tab and Backtab cycle through its controls only (never
// behind a dimmed page, nor to anything covered), and a dialog gives it back to the widget that
// had it when the dialog opened. Only the top route is in the accessible tree.
class RouteStack : public QWidget, public Navigator {
    Q_OBJECT
public:
    // Builds the screen of a route name with its argument; nullptr for a name it does not know.
    using RouteTable = std::function<QWidget*(const QString& name, const QVariant& argument)>;

    // routes: the application's route table, handed in where the application is put together.
    explicit RouteStack(RouteTable routes, QWidget* parent = nullptr);

    void pushNamed(const QString& name, const QVariant& argument = {}) override;
    void replaceAllNamed(const QString& name, const QVariant& argument = {}) override;
    void pop() override;
    // A dialog covers the whole window; the route below stays visible through it.
    void pushDialog(QWidget* dialog, const QString& name = {});

    QStringList routeNames() const override;
    QWidget* top() const;
    // The route name of the full-window page on top, whatever dialogs lie over it.
    QString screenName() const;
    // The stack behind navigatorKey, for code that opens dialogs.
    static RouteStack* current();
    // Whether the user works by keys or a screen reader listens: then a new screen or panel
    // gives the focus to its first control.
    static bool keyboardOrReader();
    // A control that Tab may reach: it takes the focus by Tab and a user can see it.
    static bool takesTab(const QWidget* widget);
    // The next (or previous) control after start in Tab order inside container, or nullptr.
    static QWidget* nextControl(QWidget* container, QWidget* start, bool next);

Q_SIGNALS:
    void changed();
    // A route or dialog left the stack (popped, or cleared with it); it is deleted soon after.
    void removed(QWidget* widget);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Entry {
        QString name;
        QPointer<QWidget> widget;
        bool dialog;
        // What had the focus when the route came.
        QPointer<QWidget> opener;
    };
    void add(Entry entry);
    void clear();
    void refreshVisibility();
    void focusTop(QWidget* preferred);

    RouteTable m_routes;
    std::vector<Entry> m_entries;
};
