#pragma once

#include <QLoggingCategory>

// One category per area. Secrets (phrases, keys, decrypted data, the token) never go here.
Q_DECLARE_LOGGING_CATEGORY(lcSession)
Q_DECLARE_LOGGING_CATEGORY(lcProcess)
Q_DECLARE_LOGGING_CATEGORY(lcNetwork)
Q_DECLARE_LOGGING_CATEGORY(lcUi)
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)

#include <QByteArray>
#include <QString>
#include <QStringView>

// A body or a peer's text as a debug line writes it: control and line-breaking characters and
// the backslash escaped ("\n", "\u001b"), so nobody can write a line of their own into the log,
// and at most the first 2 KiB (2,048 characters) of that, then how much there was in all.
QString logExcerpt(const QString& text);
QString logExcerpt(const QByteArray& body);

// A message as one log line: its control and line-breaking characters escaped. Backslashes stay
// as they are, since texts already escaped by logExcerpt are part of the message.
QString logLineText(QStringView message);

// From now on every log line of the process is written to the standard error as its message
// pattern (QT_MESSAGE_PATTERN) lays it out, with the message passed through logLineText: one
// line per entry, whatever a peer's bytes reached the message. Returns the handler it replaced.
QtMessageHandler installLogLineHandler();
