#pragma once

#include <QWidget>

// Developer screen: each tap on the logo asks the bridge for the stake status.
class ApiTestScreen : public QWidget {
    Q_OBJECT
public:
    explicit ApiTestScreen(QWidget* parent = nullptr);
    void apis();

protected:
    void paintEvent(QPaintEvent* event) override;
};
