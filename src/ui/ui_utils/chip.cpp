/*
 * Builds a themed label that shows markup literally; the tone picks its style role.
 */
#include "ui/ui_utils/chip.h"

#include "ui/ui_utils/theme.h"

Chip::Chip(const QString& text, Tone tone, int pixelSize, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
    Theme::setRole(this, tone == Tone::Grey ? "chip" : "whiteChip");
    Theme::setFont(this, pixelSize);
}
