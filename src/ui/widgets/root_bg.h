#pragma once

#include <QWidget>

// The frame of the main pages: a light page, the logo and version band at the top left,
// and the child centred over the whole area.
class RootBg : public QWidget {
public:
    explicit RootBg(QWidget* child, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_header;
};
