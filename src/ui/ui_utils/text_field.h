#pragma once

#include <QColor>
#include <QFont>
#include <QPlainTextEdit>
#include <functional>
#include <optional>

// The application's text field: no border, cut at maxLength without a word, a fixed line
// count or 1 to 5 growing lines, and "done" (Enter) gives up the focus.
class CustomTextField : public QPlainTextEdit {
    Q_OBJECT
public:
    struct Params {
        QString text;
        QString hintText;
        std::optional<int> lines;
        qint64 maxLength = 0;
        std::function<void(const QString&)> onChanged;
        QFont style;
        Qt::Alignment textAlign = Qt::AlignLeft;
        // The hint's colour (one of the theme's); the style's own when not given.
        QColor hintColor = {};
    };

    explicit CustomTextField(Params params, QWidget* parent = nullptr);

    // The parent rebuilt the field: the content becomes the new text, the selection stays
    // when it still fits, else the cursor goes to the end.
    void rebuild(Params params);
    QString text() const { return toPlainText(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void apply(const Params& params);
    void fitHeight();
    qint64 room() const;

    Params m_params;
    bool m_applying = false;
};
