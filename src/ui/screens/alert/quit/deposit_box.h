#pragma once

#include <QString>

class QWidget;

// The quit dialogs' deposit figure: a grey bold caption above "1 <unit>" in large type.
QWidget* depositBox(const QString& caption, int captionSize, const QString& objectName);
