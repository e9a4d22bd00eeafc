#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

// The strip a screen shows above what it keeps when a read of the back end got no answer: says, in
// the app's language, that the server cannot be reached, and offers a retry. Hidden until shown.
class ServerUnreachableNotice final : public QFrame {
    Q_OBJECT
public:
    explicit ServerUnreachableNotice(QWidget *parent = nullptr);

    QString text() const;
    // The notice's words in the language of `context`, for screens that say it elsewhere (a snack
    // bar, an empty panel).
    static QString message(const QWidget *context);
    static QString message(bool polish);

Q_SIGNALS:
    void retryRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshTexts();

    QLabel *_text;
    QPushButton *_retry;
};
