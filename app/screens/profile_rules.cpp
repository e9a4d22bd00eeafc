#include "screens/profile_rules.h"

#include "l10n/s.h"
#include "screens/profile_texts.h"
#include "supabase/backend_error.h"

#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace profile_rules {

namespace {

const S &texts(bool polish) {
    return S::forLanguage(polish ? u"pl" : u"en");
}

QString trimmedOrEmpty(const std::optional<QString> &text) {
    return text ? text->trimmed() : QString();
}

QSet<QString> asSet(const QStringList &list) {
    return QSet<QString>(list.begin(), list.end());
}

void tryOnce(QPointer<QObject> owner, int triesLeft, std::function<bool()> attempt) {
    QTimer::singleShot(0, owner, [owner, triesLeft, attempt = std::move(attempt)] {
        if (!owner || attempt() || triesLeft <= 1)
            return;
        tryOnce(owner, triesLeft - 1, attempt);
    });
}

} // namespace

QString maskEmail(const QString &email) {
    if (email.isEmpty())
        return email;
    const QStringList parts = email.split(u'@');
    if (parts.size() != 2)
        return email;
    const QString &local = parts[0];
    const QString &domain = parts[1];
    if (local.size() <= 4)
        return local.left(1) + u"***@" + domain;
    return local.left(2) + u"***" + local.right(1) + u'@' + domain;
}

QString initials(const std::optional<QString> &firstName, const std::optional<QString> &lastName) {
    QString out;
    for (const QString &name : {trimmedOrEmpty(firstName), trimmedOrEmpty(lastName)})
        if (!name.isEmpty())
            out += name.left(1).toUpper();
    return out.isEmpty() ? QStringLiteral("OV") : out;
}

QString displayName(const std::optional<QString> &firstName, const std::optional<QString> &lastName, bool polish) {
    const QString name = QString(firstName.value_or(QString()) + u' ' + lastName.value_or(QString())).trimmed();
    if (!name.isEmpty())
        return name;
    return texts(polish).profileUser();
}

Roles rolesFor(bool isAdmin, const std::optional<AuthProvider::StaffLists> &lists) {
    Roles roles;
    if (!lists)
        return roles;
    roles.manager = lists->manager;
    roles.sandbox = lists->heatmap;
    roles.adminCard = isAdmin && lists->heatmap;
    return roles;
}

Body bodyFor(bool loggingOut, bool hasSession, bool standaloneRoute) {
    if (loggingOut)
        return Body::Progress;
    if (hasSession)
        return Body::Content;
    return standaloneRoute ? Body::GateRedirect : Body::LoginPrompt;
}

EmailPill emailPillFor(const QString &email, bool shown, bool polish) {
    const Texts t = textsFor(polish);
    EmailPill pill;
    pill.visible = !email.isEmpty();
    pill.text = QStringLiteral("  ") + (shown ? email : maskEmail(email)) + QStringLiteral("   ·  ") +
                (shown ? t.hide : t.show);
    pill.icon = shown ? QStringLiteral("visibility_off") : QStringLiteral("visibility");
    return pill;
}

int streakFrom(const QJsonObject &row) {
    return row.value(QStringLiteral("current_streak")).toInt(0);
}

std::optional<int> figureAfterRead(const std::optional<int> &shown, const std::optional<int> &answer, bool absentIsZero,
                                   bool serverAnswered) {
    if (answer)
        return answer;
    if (absentIsZero && serverAnswered && !shown)
        return 0;
    return shown;
}

QString figureText(const std::optional<int> &value, bool unreachable) {
    if (value)
        return QString::number(*value);
    return unreachable ? QStringLiteral("—") : QStringLiteral("0");
}

SectionPage sectionPageFor(bool loading, bool failed, bool editing) {
    if (loading)
        return SectionPage::Skeleton;
    if (failed)
        return SectionPage::Error;
    return editing ? SectionPage::Form : SectionPage::Summary;
}

QString loadFailureText(const QString &failure, bool polish) {
    return textsFor(polish).profileError + failure;
}

HeaderButtons headerButtonsFor(bool ownRoute, bool canPop, bool editing, Body body, bool unsavedChanges) {
    HeaderButtons buttons;
    buttons.back = ownRoute && canPop;
    buttons.cancel = buttons.save = editing && body == Body::Content;
    buttons.saveEnabled = unsavedChanges;
    return buttons;
}

ProfileForm ProfileForm::from(const std::optional<social::UserProfile> &profile) {
    ProfileForm form;
    if (!profile)
        return form;
    form.nickname = profile->nickname.value_or(QString());
    form.bio = profile->bio.value_or(QString());
    form.strategy = profile->strategy.value_or(QString());
    form.instruments = profile->instruments;
    form.instruments.removeDuplicates();
    form.sessions = profile->sessions;
    form.sessions.removeDuplicates();
    form.visible = profile->visibility;
    if (profile->countryCode && !profile->countryCode->isEmpty())
        form.countryCode = profile->countryCode;
    return form;
}

bool ProfileForm::differsFrom(const ProfileForm &initial) const {
    return nickname != initial.nickname || bio != initial.bio || strategy != initial.strategy ||
           asSet(instruments) != asSet(initial.instruments) || asSet(sessions) != asSet(initial.sessions) ||
           visible != initial.visible || countryCode != initial.countryCode;
}

social::UserProfile ProfileForm::toProfile(const QString &userId, const QString &memberId) const {
    social::UserProfile profile;
    profile.userId = userId;
    profile.memberId = memberId;
    profile.nickname = nickname.trimmed();
    profile.bio = bio.trimmed();
    profile.instruments = instruments;
    profile.sessions = sessions;
    profile.strategy = strategy.trimmed();
    profile.visibility = visible;
    profile.countryCode = countryCode;
    return profile;
}

QStringList withChoice(QStringList chosen, const QString &option, bool on) {
    if (on && !chosen.contains(option))
        chosen.append(option);
    else if (!on)
        chosen.removeAll(option);
    return chosen;
}

CountryRow countryRowFor(const std::optional<QString> &code, bool polish) {
    CountryRow row;
    if (!code || code->size() != 2) {
        row.name = textsFor(polish).selectCountry;
        return row;
    }
    row.chosen = true;
    row.flag = social::countryFlagEmoji(*code);
    const auto entry = countryForCode(code);
    row.name = entry ? entry->displayName(polish ? QStringLiteral("pl") : QStringLiteral("en")) : *code;
    return row;
}

std::optional<QString> nicknameProblem(const QString &nickname, bool polish) {
    // The server counts characters, not UTF-16 units.
    if (nickname.trimmed().toUcs4().size() <= maxNicknameLength)
        return std::nullopt;
    return texts(polish).profileUsernameTooLong(maxNicknameLength);
}

QString saveFailureMessage(const std::exception &error, bool polish) {
    const QString prefix = texts(polish).profileErrorSavingProfile();
    if (const auto *backend = dynamic_cast<const supabase::BackendError *>(&error)) {
        if (backend->code() == u"23505" && backend->message().toLower().contains(u"user_profiles_nickname_key"))
            return texts(polish).profileThisUsernameIsAlreadyTaken();
        if (backend->code() == u"23514" && backend->message().toLower().contains(u"user_profiles_nickname_check"))
            return *nicknameProblem(QString(maxNicknameLength + 1, u'x'), polish);
        return prefix + backend->message();
    }
    return prefix + QString::fromUtf8(error.what());
}

Notice avatarUploadNotice(const std::optional<QString> &error, const std::optional<QString> &address, bool polish) {
    const Texts t = textsFor(polish);
    if (error)
        return {t.avatarErrorPrefix + *error, true};
    if (!address)
        return {t.avatarFailed, true};
    return {t.avatarUpdated, false};
}

std::optional<social::CountryEntry> countryForCode(const std::optional<QString> &code) {
    if (!code || code->size() != 2)
        return std::nullopt;
    const QString wanted = code->toUpper();
    for (const social::CountryEntry &entry : social::countryEntries())
        if (wanted == QLatin1String(entry.code))
            return entry;
    return std::nullopt;
}

QList<social::CountryEntry> countriesMatching(const QString &query) {
    if (query.trimmed().isEmpty())
        return social::countryEntries();
    QList<social::CountryEntry> out;
    for (const social::CountryEntry &entry : social::countryEntries())
        if (entry.matchesQuery(query))
            out.append(entry);
    return out;
}

int nicknameScrollTarget(int fieldTop, int viewportHeight, int minimum, int maximum) {
    return std::clamp(fieldTop - int(viewportHeight * 0.1), minimum, maximum);
}

void retryOnFrames(QObject *owner, int tries, std::function<bool()> attempt) {
    if (owner && tries > 0)
        tryOnce(owner, tries, std::move(attempt));
}

} // namespace profile_rules
