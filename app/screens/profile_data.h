#pragma once

#include "features/quiz/data/models/quiz_statistics.h"
#include "features/social/user_profile.h"
#include "screens/profile_rules.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>

#include <functional>
#include <optional>

class AuthProvider;
class QWidget;

// What the profile screen reads and writes: the account's three figures, whether it has a
// referral code, its community profile (the cached copy first, then the back end's), the
// profile's save and the avatar's upload. Each change of what was read is announced; the screen
// draws it.
class ProfileData final : public QObject {
    Q_OBJECT
public:
    // Where the data comes from; tests replace the parts they script.
    struct Sources {
        std::function<QCoro::Task<std::optional<QJsonObject>>(QString userId)> streak;
        // None when the count could not be read.
        std::function<QCoro::Task<std::optional<int>>(QString userId)> journalEntries;
        std::function<QCoro::Task<std::optional<QuizStatistics>>(QString memberId)> quizStatistics;
        // The community profile, as ProfilesRepository::fetchProfile answers it.
        std::function<QCoro::Task<std::optional<social::UserProfile>>(QString userId)> fetchProfile;
        // Throws the back end's error.
        std::function<QCoro::Task<>(social::UserProfile profile)> upsertProfile;
        // The code of the member's own referral row, none without one; throws when the read fails.
        std::function<QCoro::Task<std::optional<QString>>(QString userId)> referralCode;
        // A picked image re-encoded for the avatar, as a file; none when nothing was chosen.
        std::function<std::optional<QString>(QWidget *parent)> pickAvatar;
        std::function<QCoro::Task<std::optional<QString>>(AuthProvider &auth, QString filePath)> uploadAvatar;
    };
    static Sources &sources();
    static void resetSources();

    // The account card's figures; none where nothing was read yet.
    struct Figures {
        std::optional<int> streak;
        std::optional<int> journalEntries;
        std::optional<int> quizPoints;
        // The last reading got no answer from the server for some figure.
        bool unreachable = false;
    };

    explicit ProfileData(QObject *parent = nullptr);

    const Figures &figures() const { return _figures; }
    std::optional<bool> hasReferralCode() const { return _hasReferralCode; }
    const std::optional<social::UserProfile> &socialProfile() const { return _socialProfile; }
    bool isProfileLoading() const { return _isProfileLoading; }
    const std::optional<QString> &profileError() const { return _profileError; }

    // Reads the three figures (the quiz only with a member id); a read without an answer leaves
    // its figure as it was.
    QCoro::Task<> loadUserStats(QString userId, QString memberId);
    // Whether the account has a referral code: none without an account or when the read fails.
    QCoro::Task<> checkReferralCode(std::optional<QString> userId);
    // The cached copy at once, refreshed in the background; else the back end's. A failed read
    // falls back on the cached copy, else keeps the failure's text.
    QCoro::Task<> loadProfile(std::optional<QString> userId);

    // Stores the editor's values as the account's profile and drops the cached copy; none once
    // stored, else the red message (a nickname the server would refuse is not sent).
    static QCoro::Task<std::optional<QString>> saveProfile(profile_rules::ProfileForm form, QString userId,
                                                           QString memberId, bool polish);
    // The picked image as a file for the upload; none when nothing was chosen.
    static std::optional<QString> pickAvatar(QWidget *parent);
    // Uploads the picked file, then removes it; answers what the member is told.
    static QCoro::Task<profile_rules::Notice> uploadAvatar(AuthProvider &auth, QString filePath, bool polish);

Q_SIGNALS:
    void figuresChanged();
    void referralChanged();
    void profileChanged();

private:
    QCoro::Task<> loadProfileFromNetwork(QString userId);
    QCoro::Task<> refreshProfileInBackground(QString userId);
    void showProfile(std::optional<social::UserProfile> profile);

    Figures _figures;
    std::optional<bool> _hasReferralCode;
    quint64 _referralGeneration = 0;
    std::optional<social::UserProfile> _socialProfile;
    bool _isProfileLoading = true;
    std::optional<QString> _profileError;
};
