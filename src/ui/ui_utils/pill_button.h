#pragma once

#include <QPushButton>
#include <QSizeF>

// The application's rounded button. Tones: yellow (primary), light grey (secondary, as
// "Back", "Close" or a "processing" label that does nothing), the grey of an action not
// yet allowed (inactive) and white on the warning colour (warning, as "Show secret phrases").
// Dialog buttons are bold and 150 × 70 design units by default; the set-up pages use a larger pill
// as wide as their column, the import dialog a compact one.
class PillButton : public QPushButton {
public:
    enum class Tone { Primary, Secondary, Inactive, Warning };
    enum class Shape { Dialog, Page, Compact };
    static constexpr QSizeF dialogSize{150, 70};
    static constexpr QSizeF withdrawSize{160, 70};

    explicit PillButton(const QString& text, Tone tone = Tone::Primary, Shape shape = Shape::Dialog,
                        QWidget* parent = nullptr);

    void setTone(Tone tone);
    // A dialog button of another size, in design units.
    void setDesignSize(QSizeF designSize);

protected:
    // Enter presses it as Space does, through the same click.
    void keyPressEvent(QKeyEvent* event) override;
};
