#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>
#include <array>

class QLabel;
class SchedulerAnimation;

// The beginner tutorial: a welcome text and a strip of five pages, one in view, with a pager
// that wraps around both ways and scrolls the strip in 300 ms. The arrow keys turn the pages;
// the pages out of view are hidden.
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
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPage(int index);
    void describePage();

    int m_pageIndex = 0;
    QWidget* m_strip;
    std::array<QWidget*, pageCount> m_pages{};
    std::array<QString, pageCount> m_pageTexts;
    std::array<QWidget*, 2> m_chevrons{};
    QLabel* m_pageNumber;
    SchedulerAnimation* m_scroll;
    // The background at the widget's size, decoded once per size and gone with the dialog.
    QPixmap m_background;
};
