#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;
class SchedulerAnimation;

// The beginner tutorial: a welcome text and a strip of five pages, one in view, with a pager
// that wraps around both ways and scrolls the strip in 300 ms.
class ShowNewHelpWidget : public QWidget {
public:
    static constexpr int pageCount = 5;
    static constexpr double pageWidth = 600; // design units
    static constexpr int scrollMs = 300;

    explicit ShowNewHelpWidget(QWidget* parent = nullptr);

    int pageIndex() const { return m_pageIndex; }
    // How far the strip is scrolled, in logical pixels.
    int scrollOffset() const;
    void next();
    void previous();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showPage(int index);

    int m_pageIndex = 0;
    QWidget* m_strip;
    QLabel* m_pageNumber;
    SchedulerAnimation* m_scroll;
    // The background at the widget's size, decoded once per size and gone with the dialog.
    QPixmap m_background;
};
