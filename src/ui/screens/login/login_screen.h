#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

class CodeField;
class QLabel;

// Route "Login": the invitation ("referral") code, checked with the bridge, leads to the
// wallet set-up route with the service's answer.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(QWidget* parent = nullptr);

    // Asks the bridge for the code's status and acts on the answer.
    QCoro::Task<> onCompleted(QString code);

    // The bridge's explanation of the last invalid code; "" until one came.
    const QString& invalidReason() const { return m_invalidReason; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();

    QString m_invalidReason;
    CodeField* m_code;
    QLabel* m_reason;
    bool m_shown = false;
};
