#pragma once

#include "features/social/user_profile.h"
#include "screens/profile_data.h"
#include "screens/profile_rules.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class AuthProvider;
class DeskField;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QStackedWidget;
class ServerUnreachableNotice;
class SocialProfileSummaryCard;
class ToggleChips;

namespace profile_parts {
class AvatarView;
class ActionTile;
} // namespace profile_parts

// The member's own area: a header bar, then for a member with a session the account card (avatar
// with upload, name, hidden e-mail, three figures) over the community profile with its in-place
// editor on the left and the quick actions and the admin card on the right; for anyone else a
// prompt that leads to the login screen. Shown as the shell's profile tab, as the route
// "/profile" (where a guest is sent on to the profile gate) and as a pushed page that opens the
// editor at the nickname field. A pushed page closes by its back arrow or Escape, both through the
// guard against leaving unsaved edits.
//
// What it reads and writes lives in ProfileData, what it decides without a widget in
// profile_rules, and the pieces it draws in profile_parts; this class puts them on the screen.

class ProfileScreen final : public QWidget {
    Q_OBJECT
public:
    // Where the screen's data comes from; tests replace the parts they script.
    using Sources = ProfileData::Sources;
    static Sources &sources() { return ProfileData::sources(); }
    static void resetSources() { ProfileData::resetSources(); }

    static constexpr int nicknameHintTries = 11;

    explicit ProfileScreen(bool scrollToNickname = false, QWidget *parent = nullptr);
    ~ProfileScreen() override;

    bool scrollToNickname() const { return _scrollToNickname; }
    profile_rules::Body body() const { return _body; }
    bool showsLoginPrompt() const { return _body == profile_rules::Body::LoginPrompt; }
    QPushButton *loginButton() const { return _loginButton; }

    std::optional<int> currentStreak() const { return _data->figures().streak; }
    std::optional<int> journalEntriesCount() const { return _data->figures().journalEntries; }
    std::optional<int> quizPoints() const { return _data->figures().quizPoints; }
    bool statsUnreachable() const { return _data->figures().unreachable; }
    bool isProfileLoading() const { return _data->isProfileLoading(); }
    std::optional<QString> profileError() const { return _data->profileError(); }
    std::optional<social::UserProfile> socialProfile() const { return _data->socialProfile(); }
    bool isEditingProfile() const { return _isEditingProfile; }
    bool hasUnsavedChanges() const { return _hasUnsavedChanges; }
    bool isUploadingAvatar() const { return _isUploadingAvatar; }
    profile_rules::ProfileForm form() const { return _form; }

    // Whether the member may leave the editor; asks in a dialog while edits are unsaved. "Save
    // changes" answers only once the save has succeeded.
    QCoro::Task<bool> onWillPop();
    // True once the profile is stored and loaded again.
    QCoro::Task<bool> saveSocialProfile();
    // The close of a pushed page (back arrow, Escape), through the guard; nothing in the tab.
    QCoro::Task<> requestClose();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // construction (profile_screen_build.cpp)
    QWidget *buildHeader();
    QWidget *buildProgress();
    QWidget *buildContent();
    QWidget *buildAccountCard(QWidget *parent);
    QWidget *buildStatBox(const QString &key, const QString &icon, const QString &label, const QColor &colour,
                          QLabel **value, QWidget *parent);
    QWidget *buildSocialProfileSection(QWidget *parent);
    QWidget *buildProfileEditForm(QWidget *parent);
    QWidget *buildProfileSkeleton(QWidget *parent);
    QWidget *buildQuickActionsSection(QWidget *parent);
    QWidget *buildDesktopAdminCard(QWidget *parent);
    QWidget *buildLoggedOutEmbeddedPrompt();

    // state into widgets
    void rebuild();
    void refreshAccount();
    void refreshHeader();
    void refreshStats();
    void refreshSection();
    void refreshCountryRow();
    void retranslate();
    std::optional<QString> currentUserId() const;
    bool isOwnRoute() const;
    bool isStandaloneProfileRoute() const;
    void redirectToGateAfterFrame();

    // data, read by ProfileData
    QCoro::Task<> afterFirstFrame();
    QCoro::Task<> loadUserStats();
    QCoro::Task<> checkReferralCode();
    QCoro::Task<> loadProfile();

    // editor (profile_screen_editor.cpp)
    void prefillFormFromProfile();
    void writeFormToFields();
    void checkForUnsavedChanges();
    void startEditing();
    void endEditing();
    void toggleChip(QStringList &chosen, const QString &option, bool on);
    QCoro::Task<> openCountryPicker();
    QCoro::Task<> cancelEditing();
    // A pushed page closes through the guard; false when the member stays.
    QCoro::Task<bool> closeOwnPage();
    void scrollToNicknameField();

    // actions
    QCoro::Task<> pickImage();
    QCoro::Task<> logout();
    QCoro::Task<> repeatTutorial();
    void pushScreen(QWidget *screen);
    void showMessage(const QString &text, const QColor &background, int durationMs = 4000);

    bool _scrollToNickname;
    ProfileData *_data = nullptr;
    AuthProvider *_auth = nullptr;
    bool _firstShown = false;
    bool _redirecting = false;
    profile_rules::Body _body = profile_rules::Body::LoginPrompt;

    bool _isLoggingOut = false;
    bool _isUploadingAvatar = false;
    bool _showEmail = false;
    ServerUnreachableNotice *_unreachable = nullptr;
    QString _shownAvatarAddress;

    bool _isEditingProfile = false;
    bool _hasUnsavedChanges = false;
    profile_rules::ProfileForm _form;
    profile_rules::ProfileForm _initialForm;

    QStackedLayout *_stack = nullptr;
    QWidget *_progress = nullptr;
    QWidget *_content = nullptr;
    QWidget *_prompt = nullptr;
    QScrollArea *_scroll = nullptr;
    QAbstractButton *_back = nullptr;
    QLabel *_title = nullptr;
    QPushButton *_cancel = nullptr;
    QPushButton *_save = nullptr;
    QLabel *_promptText = nullptr;
    QPushButton *_loginButton = nullptr;

    profile_parts::AvatarView *_avatar = nullptr;
    QLabel *_name = nullptr;
    QPushButton *_emailPill = nullptr;
    QLabel *_streakValue = nullptr;
    QLabel *_journalValue = nullptr;
    QLabel *_quizValue = nullptr;

    QWidget *_section = nullptr;
    QWidget *_skeleton = nullptr;
    QLabel *_errorBox = nullptr;
    QWidget *_formPage = nullptr;
    SocialProfileSummaryCard *_summary = nullptr;
    QLabel *_formTitle = nullptr;
    DeskField *_nicknameField = nullptr;
    DeskField *_bioField = nullptr;
    DeskField *_strategyField = nullptr;
    QLabel *_instrumentsHeading = nullptr;
    QLabel *_sessionsHeading = nullptr;
    QLabel *_countryHeading = nullptr;
    ToggleChips *_instrumentChips = nullptr;
    ToggleChips *_sessionChips = nullptr;
    QPushButton *_countryRow = nullptr;
    QLabel *_countryFlag = nullptr;
    QLabel *_countryName = nullptr;
    QCheckBox *_visibleSwitch = nullptr;
    QLabel *_visibleSubtitle = nullptr;

    QLabel *_actionsTitle = nullptr;
    profile_parts::ActionTile *_settingsTile = nullptr;
    profile_parts::ActionTile *_affiliateTile = nullptr;
    profile_parts::ActionTile *_managerTile = nullptr;
    profile_parts::ActionTile *_sandboxTile = nullptr;
    profile_parts::ActionTile *_tutorialTile = nullptr;
    profile_parts::ActionTile *_logoutTile = nullptr;
    QWidget *_affiliateDivider = nullptr;
    QWidget *_managerDivider = nullptr;
    QWidget *_sandboxDivider = nullptr;
    profile_parts::ActionTile *_adminCard = nullptr;
};
