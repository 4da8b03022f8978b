#pragma once

#include <QWidget>

// A thin chevron pointing left or right, in the muted grey; a tap target for paging.
class Chevron : public QWidget {
public:
    enum class Direction { Left, Right };

    explicit Chevron(Direction direction, int side, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Direction m_direction;
};
