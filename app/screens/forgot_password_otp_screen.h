#pragma once

#include <QCoroTask>
#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QProgressBar;

namespace account_form {
class BusyButton;
class MessageBox;
} // namespace account_form

// Step 2 of the password reset by code: six digit fields, verification and a second send.
class ForgotPasswordOtpScreen final : public QWidget {
    Q_OBJECT
public:
    explicit ForgotPasswordOtpScreen(const QString &email, QWidget *parent = nullptr);
    ~ForgotPasswordOtpScreen() override;

    QCoro::Task<> verify();
    QCoro::Task<> resend();
    QString currentCode() const { return _code; }
    const QList<QLineEdit *> &digitFields() const { return _digits; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void onDigitChanged(int index);
    void clearDigits();
    void setError(const std::optional<QString> &text);

    QString _email;
    QString _code;
    bool _verifying = false;
    bool _resending = false;
    QList<QLineEdit *> _digits;
    QLabel *_title = nullptr;
    QLabel *_explanation = nullptr;
    account_form::MessageBox *_error = nullptr;
    account_form::BusyButton *_verify = nullptr;
    QPushButton *_resend = nullptr;
    QProgressBar *_resendSpinner = nullptr;
};
