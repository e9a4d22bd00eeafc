#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class MarkdownView;
class QLabel;
class QPushButton;
class QScrollArea;

// The chat terms, Polish in both languages. Accept is offered once the text has been read to its
// end (within 24 px; a text that fits counts as read); the screen closes with true after a stored
// acceptance, with false on Reject and with no value by its back button.
class ChatTermsScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int readToEndSlack = 24;
    static constexpr int maxTextWidth = 700;

    explicit ChatTermsScreen(QWidget *parent = nullptr);

    // The terms as Markdown, the appeal address filled in.
    static QString termsMarkdown();

    bool isReadToEnd() const { return _readToEnd; }
    bool isBusy() const { return _busy; }
    const std::optional<QString> &errorText() const { return _error; }
    QPushButton *acceptButton() const { return _accept; }
    QPushButton *rejectButton() const { return _reject; }
    QPushButton *backButton() const { return _back; }
    QScrollArea *scrollArea() const { return _scroll; }

Q_SIGNALS:
    // A save ended (stored or not) while the screen was still up.
    void saveEnded();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildTopBar();
    QWidget *buildList();
    QWidget *buildButtons();
    void onScroll();
    void refresh();
    void close(const QVariant &result);
    static QCoro::Task<> accept(QPointer<ChatTermsScreen> self);

    bool _readToEnd = false;
    bool _busy = false;
    bool _closed = false;
    std::optional<QString> _error;
    QScrollArea *_scroll = nullptr;
    QWidget *_errorBox = nullptr;
    QLabel *_errorLabel = nullptr;
    QPushButton *_accept = nullptr;
    QPushButton *_reject = nullptr;
    QPushButton *_back = nullptr;
    QWidget *_spinner = nullptr;
};
