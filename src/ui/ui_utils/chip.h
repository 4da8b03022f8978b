#pragma once

#include <QLabel>

// The small rounded box around a word of the phrase, an address or a hash: grey on a white
// card, or white on a grey page. Its text is plain, never rich text.
class Chip : public QLabel {
public:
    enum class Tone { Grey, White };

    explicit Chip(const QString& text, Tone tone = Tone::Grey, int pixelSize = 18,
                  QWidget* parent = nullptr);
};
