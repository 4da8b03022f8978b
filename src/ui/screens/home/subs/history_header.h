#pragma once

#include <QHeaderView>

// The history table's column heads on a light grey rounded bar, with a gap below it before
// the first row. The five columns share the width left by the rows' side insets equally;
// the first and the last column also hold an inset, so texts line up with the rows'.
class HistoryHeader : public QHeaderView {
public:
    static constexpr double barPadding = 16; // design units, above and below the titles
    static constexpr double gap = 20;        // design units, between the bar and the rows
    static constexpr double radius = 20;     // design units, the bar's corners

    explicit HistoryHeader(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    void reset() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOutSections();
    int barHeight() const;
};
