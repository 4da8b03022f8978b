#pragma once

#include <QWidget>

class CustomTextField;

// Shows the scripts' output in a selectable, editable field; the close icon returns.
class InitSetupErrorScreen : public QWidget {
    Q_OBJECT
public:
    explicit InitSetupErrorScreen(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CustomTextField* m_field;
};
