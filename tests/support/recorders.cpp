#include "recorders.h"

QStringList ToastRecorder::errors() const {
    QStringList out;
    for (const QString& e : events)
        if (e.startsWith(QLatin1String("error:"))) out << e.mid(6);
    return out;
}

void NavigatorRecorder::pushNamed(const QString& name, const QVariant& argument) {
    entries.push_back({QStringLiteral("push"), name, argument});
    stack << name;
}

void NavigatorRecorder::replaceAllNamed(const QString& name, const QVariant& argument) {
    entries.push_back({QStringLiteral("replaceAll"), name, argument});
    stack = QStringList{name};
}

void NavigatorRecorder::pop() {
    entries.push_back({QStringLiteral("pop"), {}, {}});
    if (!stack.isEmpty()) stack.removeLast();
}

QStringList NotificationRecorder::summaries() const {
    QStringList out;
    for (const DesktopNotice& n : notices)
        out << n.summary;
    return out;
}
