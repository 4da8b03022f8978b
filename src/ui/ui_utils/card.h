#pragma once

#include <QMargins>
#include <QSizeF>
#include <QWidget>

class QVBoxLayout;

// The white dialog card: corners of 40 design units, a column inside a margin of 40 px.
// Its size is in design units; a height of 0 leaves the height to the content.
class Card : public QWidget {
public:
    static constexpr QSizeF dialogSize{700, 390};
    static constexpr QSizeF slashedSize{700, 400};
    static constexpr QSizeF withdrawSize{600, 600};
    static constexpr QSizeF setupSize{680, 370};
    static constexpr int innerMargin = 40;

    explicit Card(QSizeF designSize = dialogSize,
                  QMargins margins = {innerMargin, innerMargin, innerMargin, innerMargin},
                  QWidget* parent = nullptr);

    QVBoxLayout* column() const { return m_column; }
    // The top row of a dialog: its title at the left, its button at the right.
    void addTitleRow(QWidget* title, QWidget* button);

private:
    QVBoxLayout* m_column;
};
