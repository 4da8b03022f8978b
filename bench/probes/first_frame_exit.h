#pragma once

#include <QObject>
#include <QString>

// Ends the process with status 0 as soon as the first frame that shows the named widget has
// been painted and flushed to its window. Start-up ends there; tear-down is not start-up.
class FirstFrameExit : public QObject {
public:
    // Watches every widget of the application for the first paint of objectName; with text,
    // for its first paint while its "text" property reads that.
    explicit FirstFrameExit(const QString& objectName, QObject* parent = nullptr,
                            const QString& text = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_objectName;
    QString m_text;
    bool m_seen = false;
};
