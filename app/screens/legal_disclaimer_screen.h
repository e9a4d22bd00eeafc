#pragma once

#include <QCoroTask>
#include <QWidget>

class QLabel;
class QTextBrowser;

namespace account_form {
class BusyButton;
}

// "/legalWarning": the legal warning about the service's content. Continuing is possible only
// once the warning has been scrolled to its end (or fits without scrolling); it then leads to the
// signals screen. Nothing is stored: the warning asks again every time.
class LegalDisclaimerScreen final : public QWidget {
    Q_OBJECT
public:
    explicit LegalDisclaimerScreen(QWidget *parent = nullptr);
    ~LegalDisclaimerScreen() override;

    QCoro::Task<> accept();
    bool isReadToEnd() const { return _readToEnd; }
    bool isAccepting() const { return _accepting; }
    QTextBrowser *warningText() const { return _text; }

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void retranslate();
    void fitTextBox();
    void checkScrolledToEnd();
    void refreshButton();

    bool _readToEnd = false;
    bool _accepting = false;
    QLabel *_title = nullptr;
    QTextBrowser *_text = nullptr;
    account_form::BusyButton *_accept = nullptr;
    QLabel *_risk = nullptr;
};
