#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class DeskField;
class ProgressRing;
class QLabel;
class QPushButton;
class QWidget;

// The managers' push composer: a title and a message for chosen groups of users (by account
// status) on devices of one language, always leading to the home screen. A confirmation comes
// before the one write, a manual_notifications row inserted as sent.
class ManagerPushScreen final : public QWidget {
    Q_OBJECT
public:
    explicit ManagerPushScreen(QWidget *parent = nullptr);
    ~ManagerPushScreen() override;

    struct Audience {
        bool all = true;
        bool anon = false;
        bool free = false;
        bool premium = false;
        // All three when all users are chosen, else the chosen groups in the order ANON, FREE, PREMIUM.
        QStringList selected() const;
        // All users on clears the groups; a group's chip turns all users off.
        Audience toggledAll() const;
        Audience toggledGroup(const QString &group) const;
    };
    // "Wszyscy użytkownicy" / "All users", or the groups joined with " + ", with " (PL)" or " (EN)";
    // with nothing chosen "Wybierz odbiorców" / "Select recipients" alone.
    static QString targetDescription(const Audience &audience, const QString &language, bool polish);
    static std::optional<QString> titleError(const QString &text, bool polish);
    static std::optional<QString> messageError(const QString &text, bool polish);

    Audience audience() const { return _audience; }
    QString targetLanguage() const { return _targetLanguage; }
    bool isSending() const { return _sending; }

private:
    QWidget *buildForm();
    QWidget *sectionTitle(const QString &text, QWidget *parent);
    QWidget *_buildAudienceSelector(QWidget *parent);
    QWidget *_buildLanguageSelector(QWidget *parent);
    QWidget *_buildPreviewCard(QWidget *parent);
    void refresh();
    QString t(const char *pl, const char *en) const;
    QCoro::Task<> _sendPushNotification();
    QCoro::Task<bool> confirm(QString description);

    bool _polish;
    Audience _audience;
    QString _targetLanguage = QStringLiteral("pl");
    bool _sending = false;

    DeskField *_title = nullptr;
    DeskField *_message = nullptr;
    QPushButton *_allUsers = nullptr;
    QList<QPushButton *> _groupChips;
    QList<QPushButton *> _languageChips;
    QWidget *_preview = nullptr;
    QLabel *_previewTitle = nullptr;
    QLabel *_previewBody = nullptr;
    QPushButton *_send = nullptr;
    ProgressRing *_ring = nullptr;
};
