#pragma once

#include <QString>

// Puts text on the clipboard, then shows the success toast ("Successful replication").
void copyWithToast(const QString& text);
