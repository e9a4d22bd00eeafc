#pragma once

#include "features/auth/user_profile.h"
#include "toolkit/deferred_rebuild.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QLocale>
#include <QWidget>

#include <functional>
#include <optional>

class AuthProvider;
class LocaleProvider;
class QScrollArea;
class QStackedLayout;

// The signed-in member's settings page, pushed from the profile: who is signed in, the password
// change, the desktop's notification settings, the app language and time zone, the legal pages,
// the blocked users and, at the bottom, the deletion of the account. Without a session the page
// only says that one is needed. Failures of opening something show in one banner at the top, the
// latest replacing the earlier.
class AccountSettingsScreen final : public QWidget {
    Q_OBJECT
public:
    explicit AccountSettingsScreen(QWidget *parent = nullptr);
    ~AccountSettingsScreen() override;

    // "First Last" trimmed; "Not set" / "Nie ustawiono" without either, "Unknown" / "Nieznany"
    // without a profile.
    static QString _getFullName(const std::optional<auth::UserProfile> &profile, bool polish);
    // Whether a reply body reports the deletion: an object, or JSON text of one, whose "ok" is
    // the boolean true.
    static bool _isOk(const QJsonValue &body);
    // The server's message for the member: a text "error" of such an object; none otherwise.
    static std::optional<QString> _errorMsg(const QJsonValue &body);

    std::optional<QString> errorMessage() const { return _errorMessage; }
    bool showsSignedOutText() const;

    QCoro::Task<> _showLanguageDialog();
    QCoro::Task<> _changeLanguage(QLocale locale);
    QCoro::Task<> _changeLanguageToSystem();
    QCoro::Task<> _showDeleteAccountDialog();
    // Never throws. Deletes on the server, signs out here, wipes the stored data and leaves for
    // the login screen; any failure keeps the member signed in on this screen.
    QCoro::Task<> _deleteAccountFlow();

    static constexpr int maxContentWidth = 860;
    static constexpr int languageReloadDelayMs = 500;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    QWidget *buildSignedInPage();
    QWidget *_buildStatusBanner(QWidget *parent);
    QWidget *_buildAccountHeader(QWidget *parent);
    QWidget *_buildSection(const QList<QWidget *> &tiles, const QString &icon, const QString &title,
                           const QString &name, QWidget *parent);
    QWidget *_buildActionTile(const QString &name, const QString &icon, const QString &label,
                              std::function<void()> action, const QString &description = {},
                              const std::optional<QColor> &iconColor = std::nullopt,
                              const std::optional<QColor> &labelColor = std::nullopt, QWidget *parent = nullptr);
    QWidget *_buildInfoTile(const QString &name, const QString &icon, const QString &caption, const QString &value,
                            QWidget *parent);
    QWidget *_buildDeleteSection(QWidget *parent);

    void _navigateToChangePassword();
    void _openSystemNotificationSettings();
    void _openPrivacyPolicy();
    void _openTermsOfService();
    void openLegalPage(const QString &address, const QString &cannotOpen, const QString &errorPrefix);
    void pushPage(QWidget *page);
    void _showError(const QString &message);
    QCoro::Task<> reloadAfterLanguageChange();
    bool isPolish() const;

    AuthProvider *_auth = nullptr;
    LocaleProvider *_locale = nullptr;
    bool _listening = false;
    std::optional<QString> _errorMessage;
    DeferredRebuild _setState;
    QStackedLayout *_stack = nullptr;
    QWidget *_signedOut = nullptr;
    QWidget *_signedIn = nullptr;
    QScrollArea *_scroll = nullptr;
    class PremiumScreenHeader *_header = nullptr;
};
