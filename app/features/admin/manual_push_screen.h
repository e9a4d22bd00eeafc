#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class DeskField;
class ProgressRing;
class QPushButton;

// The administrators' push composer: a title, a description and either an external link or an
// in-app screen, sent to all users at once through ManualPushService. Its section texts and field
// messages are Polish only; the hints and the outcome bars follow the app language.
class ManualPushScreen final : public QWidget {
    Q_OBJECT
public:
    explicit ManualPushScreen(QWidget *parent = nullptr);
    ~ManualPushScreen() override;

    struct TargetScreen {
        QString value;
        QString label;
    };
    static const QList<TargetScreen> &targetScreens();

    // The fields' messages; the limits count UTF-16 units of the text as typed, before trimming.
    static std::optional<QString> titleError(const QString &text);
    static std::optional<QString> descriptionError(const QString &text);
    static std::optional<QString> linkError(const QString &text);
    // A link members may be sent to: an absolute https address with a host, as the back end requires.
    static bool isAcceptedLink(const QString &link);

    bool isSending() const { return _sending; }
    QString targetScreen() const { return _targetScreen; }

private:
    QWidget *buildForm();
    QWidget *section(const QString &title, const QString &explanation, QWidget *field, QWidget *parent);
    void refresh();
    QCoro::Task<bool> confirm();
    QCoro::Task<> _sendPushNotification();

    bool _polish;
    QString _targetScreen = QStringLiteral("home");
    bool _sending = false;

    DeskField *_title = nullptr;
    DeskField *_description = nullptr;
    DeskField *_link = nullptr;
    DeskField *_target = nullptr;
    QPushButton *_send = nullptr;
    ProgressRing *_ring = nullptr;
};
