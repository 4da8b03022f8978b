#pragma once

#include "ui/ui_utils/theme.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

// How a dialog's page dims the window, and whether a tap beside its content closes it.
struct DimmedPageStyle {
    double dim = Theme::dialogDim;
    bool closesOnTapBeside = false;
};

// A dialog's full-window page: the window dimmed with black, the content centred. A tap
// beside the content does nothing, or asks to close the dialog when the page is made so;
// Escape asks too, as it does in a dialog with a close image. Whoever opened the dialog closes
// it on that request. To an assistive client the page is a dialog named by its title.
class DimmedPage : public QWidget {
    Q_OBJECT
public:
    using Style = DimmedPageStyle;

    explicit DimmedPage(QWidget* content, Style style = {}, QWidget* parent = nullptr);

    const Style& pageStyle() const { return m_style; }
    // What the dialog's route lays under the page (transparent for none).
    void setBarrier(const QColor& barrier);
    QColor barrier() const { return m_barrier; }

Q_SIGNALS:
    // A tap beside the content, Escape or the frame's close control.
    void closeRequested();

protected:
    // For frames that lay out their content themselves.
    DimmedPage(Style style, QWidget* parent);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // Set by a frame that has a close control of its own.
    bool m_escapeCloses = false;

    QPointer<QWidget> m_content;

private:
    Style m_style;
    QColor m_barrier;
};
