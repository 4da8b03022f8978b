#pragma once

#include <QWidget>

// A full-window dialog page dimmed to 20 % black with the child centred; taps beside the
// child do nothing.
class DimmedPage : public QWidget {
public:
    explicit DimmedPage(QWidget* child, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
