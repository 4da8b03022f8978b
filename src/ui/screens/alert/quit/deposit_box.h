#pragma once

#include <QString>

class QWidget;

// The quit dialogs' deposit figure: a grey bold caption above depositText() in large type.
QWidget* depositBox(const QString& caption, int captionSize, const QString& objectName);
// The deposit the bridge still holds, from the latest stake record, written as the range dialog
// writes amounts ("1 BTC", "0.5 BTC", "0 BTC"); "1 BTC", the stake, until a record has said.
QString depositText();
// Whether the latest stake record says the bridge holds nothing: the deposit was slashed.
bool depositSlashed();
