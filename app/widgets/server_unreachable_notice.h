#pragma once

#include <QFrame>

class QGridLayout;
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
    // Below this width the retry button goes under the text.
    static constexpr int narrowWidth = 420;

Q_SIGNALS:
    void retryRequested();

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshTexts();
    void placeRetry();

    QGridLayout *_grid;
    QLabel *_text;
    QPushButton *_retry;
};
