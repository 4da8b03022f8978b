#pragma once

#include <QWidget>

// The frame of most dialogs: the whole window dimmed to 20 % black (taps on it do nothing),
// the child centred with the round close image under it, which closes the dialog.
class AlertCloseBg : public QWidget {
public:
    explicit AlertCloseBg(QWidget* child, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
