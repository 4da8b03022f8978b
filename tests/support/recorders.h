#pragma once

#include "common/navigator.h"
#include "common/toast.h"
#include "platform/desktop_notifier.h"
#include "platform/url_opener.h"

#include <QStringList>
#include <QVariant>
#include <vector>

// Remembers every Toast call as "kind:text" (kinds: loading, info, error, success, dismiss).
class ToastRecorder : public ToastPresenter {
public:
    void showLoading(const QString& text) override { events << "loading:" + text; }
    void showInfo(const QString& text) override { events << "info:" + text; }
    void showErrorToast(const QString& text) override { events << "error:" + text; }
    void showSuccessToast(const QString& text) override { events << "success:" + text; }
    void dismiss() override { events << QStringLiteral("dismiss:"); }
    bool isShowing() const override { return showing; }

    QStringList errors() const;
    QStringList events;
    bool showing = false; // what isShowing answers
};

// Remembers navigation as (operation, route, argument); keeps a simple route stack.
class NavigatorRecorder : public Navigator {
public:
    struct Entry {
        QString op; // "push", "replaceAll", "pop"
        QString route;
        QVariant argument;
    };
    void pushNamed(const QString& name, const QVariant& argument) override;
    void replaceAllNamed(const QString& name, const QVariant& argument) override;
    void pop() override;
    QStringList routeNames() const override { return stack; }

    std::vector<Entry> entries;
    QStringList stack;
};

class UrlOpenerRecorder : public UrlOpener {
public:
    QCoro::Task<bool> canOpen(QUrl url) override { co_return openable.contains(url.scheme()); }
    bool open(const QUrl& url) override {
        opened << url.toString();
        return true;
    }
    QStringList openable{QStringLiteral("http"), QStringLiteral("https")};
    QStringList opened;
};

// Keeps every desktop notification instead of showing it.
class NotificationRecorder : public DesktopNotifier {
public:
    void notify(const DesktopNotice& notice) override { notices.push_back(notice); }
    QStringList summaries() const;

    std::vector<DesktopNotice> notices;
};
