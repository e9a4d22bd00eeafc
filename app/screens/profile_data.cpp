#include "screens/profile_data.h"

#include "core/detached.h"
#include "core/log.h"
#include "features/chat/image_upload_service.h"
#include "features/journal/trading_journal_service.h"
#include "features/quiz/data/repositories/quiz_repository.h"
#include "features/social/profiles_repository.h"
#include "providers/auth_provider.h"
#include "services/cache_service.h"
#include "services/user_streak_service.h"
#include "supabase/reachability.h"
#include "supabase/supabase_client.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryFile>

using profile_rules::figureAfterRead;

namespace {

// The community profile in the cache's layout: its ten columns.
QJsonObject cacheMap(const social::UserProfile &profile) {
    QJsonObject row = profile.toUpsert();
    row.insert(QStringLiteral("user_id"), profile.userId);
    if (profile.updatedAt)
        row.insert(QStringLiteral("updated_at"), profile.updatedAt->toUTC().toString(Qt::ISODateWithMs));
    return social::UserProfile::cacheForm(row);
}

// The defaults below hold their repository for as long as the read runs.
QCoro::Task<std::optional<QuizStatistics>> quizStatisticsOf(QString memberId) {
    QuizRepository repository(supabase::SupabaseClient::instance());
    co_return co_await repository.getUserStatistics(memberId);
}

QCoro::Task<std::optional<social::UserProfile>> fetchCommunityProfile(QString userId) {
    ProfilesRepository repository(supabase::SupabaseClient::instance());
    co_return co_await repository.fetchProfile(userId);
}

QCoro::Task<> upsertCommunityProfile(social::UserProfile profile) {
    ProfilesRepository repository(supabase::SupabaseClient::instance());
    co_await repository.upsertMyProfile(std::move(profile));
}

QCoro::Task<std::optional<QString>> ownReferralCode(QString userId) {
    const auto result = co_await supabase::SupabaseClient::instance()
                            .from(QStringLiteral("referral_codes"))
                            .select(QStringLiteral("code"))
                            .eq(QStringLiteral("user_id"), userId)
                            .limit(1)
                            .maybeSingle()
                            .execute();
    const auto row = result.row();
    if (!row)
        co_return std::nullopt;
    co_return row->value(QStringLiteral("code")).toString();
}

// The picked image as a JPEG within 512 × 512 in a file of its own, which the upload reads.
std::optional<QString> pickAvatarFile(QWidget *parent) {
    const auto picked = ImageUploadService::pickImage(parent, ImageUploadService::Encoding{512, 512, 85});
    if (!picked)
        return std::nullopt;
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/orvanta_avatar_XXXXXX.jpg"));
    file.setAutoRemove(false);
    if (!file.open() || file.write(picked->bytes) != picked->bytes.size())
        return std::nullopt;
    return file.fileName();
}

QCoro::Task<std::optional<QString>> uploadAvatarFile(AuthProvider &auth, QString filePath) {
    co_return co_await auth.uploadAvatar(filePath);
}

ProfileData::Sources defaultSources() {
    ProfileData::Sources s;
    s.streak = [](QString userId) {
        return UserStreakService::instance().getUserStreak(userId);
    };
    s.journalEntries = TradingJournalService::getTotalEntriesCount;
    s.quizStatistics = quizStatisticsOf;
    s.fetchProfile = fetchCommunityProfile;
    s.upsertProfile = upsertCommunityProfile;
    s.referralCode = ownReferralCode;
    s.pickAvatar = pickAvatarFile;
    s.uploadAvatar = uploadAvatarFile;
    return s;
}

} // namespace

ProfileData::Sources &ProfileData::sources() {
    static Sources s = defaultSources();
    return s;
}

void ProfileData::resetSources() {
    sources() = defaultSources();
}

ProfileData::ProfileData(QObject *parent) : QObject(parent) {}

QCoro::Task<> ProfileData::loadUserStats(QString userId, QString memberId) {
    QPointer<ProfileData> self(this);
    const Sources src = sources();
    // A read that got no answer from the server leaves its figure as it was; the screen says why.
    bool answered = true;
    const auto reached = [&answered] {
        const bool now = supabase::Reachability::isReachable();
        answered = answered && now;
        return now;
    };
    try {
        // None is no streak row yet (0 days); a failed read keeps its figure, says the figures are
        // not the server's, and lets the other reads go on.
        std::optional<QJsonObject> streak;
        bool streakRead = true;
        try {
            streak = co_await src.streak(userId);
        } catch (const std::exception &) {
            streakRead = false;
        }
        if (!self)
            co_return;
        if (!streakRead)
            answered = false;
        _figures.streak = figureAfterRead(
            _figures.streak, streak ? std::optional<int>(profile_rules::streakFrom(*streak)) : std::nullopt, true,
            streakRead);
        const std::optional<int> entries = co_await src.journalEntries(userId);
        if (!self)
            co_return;
        _figures.journalEntries = figureAfterRead(_figures.journalEntries, entries, false, entries || reached());
        if (!memberId.isEmpty()) {
            const std::optional<QuizStatistics> quiz = co_await src.quizStatistics(memberId);
            if (!self)
                co_return;
            _figures.quizPoints =
                figureAfterRead(_figures.quizPoints, quiz ? std::optional<int>(quiz->totalPoints) : std::nullopt, true,
                                quiz || reached());
        }
    } catch (const std::exception &) {
        // The boxes keep what arrived before the failure.
        if (!self)
            co_return;
        answered = answered && supabase::Reachability::isReachable();
    }
    _figures.unreachable = !answered;
    Q_EMIT figuresChanged();
}

QCoro::Task<> ProfileData::checkReferralCode(std::optional<QString> userId) {
    QPointer<ProfileData> self(this);
    const quint64 generation = ++_referralGeneration;
    if (!userId) {
        _hasReferralCode.reset();
        Q_EMIT referralChanged();
        co_return;
    }
    const Sources src = sources();
    std::optional<bool> answer;
    try {
        const std::optional<QString> code = co_await src.referralCode(*userId);
        answer = code.has_value();
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("Error checking referral code: ") + QString::fromUtf8(e.what()));
    }
    // Only the newest check's answer counts.
    if (!self || generation != _referralGeneration)
        co_return;
    _hasReferralCode = answer;
    Q_EMIT referralChanged();
}

QCoro::Task<> ProfileData::loadProfile(std::optional<QString> userId) {
    QPointer<ProfileData> self(this);
    _isProfileLoading = true;
    _profileError.reset();
    Q_EMIT profileChanged();
    if (!userId) {
        _isProfileLoading = false;
        Q_EMIT profileChanged();
        co_return;
    }
    std::optional<QString> failure;
    try {
        if (const auto cached = CacheService::getCachedUserProfile(*userId)) {
            showProfile(social::UserProfile::fromMap(*cached));
            runDetached(refreshProfileInBackground(*userId));
            co_return;
        }
        co_await loadProfileFromNetwork(*userId);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure || !self)
        co_return;
    try {
        if (const auto cached = CacheService::getCachedUserProfile(*userId)) {
            showProfile(social::UserProfile::fromMap(*cached));
            co_return;
        }
    } catch (const std::exception &) {
    }
    _profileError = failure;
    _isProfileLoading = false;
    Q_EMIT profileChanged();
}

QCoro::Task<> ProfileData::refreshProfileInBackground(QString userId) {
    try {
        co_await loadProfileFromNetwork(userId);
    } catch (const std::exception &e) {
        // The cached copy stays on show.
        Log::print(QStringLiteral("❌ [PROFILES] Error fetching profile: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> ProfileData::loadProfileFromNetwork(QString userId) {
    QPointer<ProfileData> self(this);
    const Sources src = sources();
    const std::optional<social::UserProfile> profile = co_await src.fetchProfile(userId);
    if (profile)
        CacheService::cacheUserProfile(userId, cacheMap(*profile));
    if (self)
        showProfile(profile);
}

void ProfileData::showProfile(std::optional<social::UserProfile> profile) {
    _socialProfile = std::move(profile);
    _isProfileLoading = false;
    Q_EMIT profileChanged();
}

QCoro::Task<std::optional<QString>> ProfileData::saveProfile(profile_rules::ProfileForm form, QString userId,
                                                             QString memberId, bool polish) {
    if (const auto tooLong = profile_rules::nicknameProblem(form.nickname, polish))
        co_return tooLong;
    const Sources src = sources();
    try {
        co_await src.upsertProfile(form.toProfile(userId, memberId));
    } catch (const std::exception &e) {
        co_return profile_rules::saveFailureMessage(e, polish);
    }
    CacheService::invalidateCache(QStringLiteral("user_profile_") + userId);
    co_return std::nullopt;
}

std::optional<QString> ProfileData::pickAvatar(QWidget *parent) {
    return sources().pickAvatar(parent);
}

QCoro::Task<profile_rules::Notice> ProfileData::uploadAvatar(AuthProvider &auth, QString filePath, bool polish) {
    const Sources src = sources();
    std::optional<QString> error;
    std::optional<QString> address;
    try {
        address = co_await src.uploadAvatar(auth, filePath);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    QFile::remove(filePath);
    co_return profile_rules::avatarUploadNotice(error, address, polish);
}
