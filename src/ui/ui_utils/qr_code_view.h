#pragma once

#include <QString>
#include <QVector>
#include <QWidget>

// A QR code of a text (byte mode, error correction level M), drawn square in the widget with
// a quiet zone, every module edge on a whole device pixel so it stays sharp at any size.
class QrCodeView : public QWidget {
public:
    // Modules of white around the code.
    static constexpr int quietZone = 2;

    explicit QrCodeView(const QString& text, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    // Modules per side, without the quiet zone; 0 when the text could not be encoded.
    int moduleCount() const { return m_width; }
    bool isDark(int x, int y) const { return m_modules.at(y * m_width + x); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    int m_width = 0;
    QVector<bool> m_modules;
};
