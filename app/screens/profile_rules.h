#pragma once

#include "features/social/country_entry.h"
#include "features/social/user_profile.h"
#include "providers/auth_provider.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

class QObject;

// The rules of the profile screen that need no widget: the hidden e-mail, initials and display
// name, the role hints of the tiles, which body shows, and the editor's form values.
namespace profile_rules {

// "an***a@example.com": two characters, "***" and the last one of a local part above four
// characters, else its first one and "***". Anything that is not one "@" between two parts
// comes back unchanged.
QString maskEmail(const QString &email);
// Up to two upper-cased first letters of the names (blank names count as none); "OV" without any.
QString initials(const std::optional<QString> &firstName, const std::optional<QString> &lastName);
// "First Last" trimmed; "Użytkownik" / "User" when that is empty.
QString displayName(const std::optional<QString> &firstName, const std::optional<QString> &lastName, bool polish);

// Hints for which tiles to offer, from the server's staff lists of the account (none before it
// answered: no tile); the screens behind them check rights on the server again.
struct Roles {
    bool manager = false;
    bool sandbox = false;
    bool adminCard = false;
};
Roles rolesFor(bool isAdmin, const std::optional<AuthProvider::StaffLists> &lists);

enum class Body {
    Progress,     // a log-out runs
    Content,      // the member's account
    LoginPrompt,  // a guest in the tab or on a pushed page
    GateRedirect, // a guest on the route "/profile": a progress indicator, then the gate
};
Body bodyFor(bool loggingOut, bool hasSession, bool standaloneRoute);

// The editor's values: texts as typed, chips in the order chosen.
struct ProfileForm {
    QString nickname;
    QString bio;
    QString strategy;
    QStringList instruments;
    QStringList sessions;
    bool visible = true;
    std::optional<QString> countryCode;

    // Without a profile: empty texts and chips, visible, no country.
    static ProfileForm from(const std::optional<social::UserProfile> &profile);
    // Texts exactly, chips as sets, the switch and the country (none equals none).
    bool differsFrom(const ProfileForm &initial) const;
    // What the save writes: trimmed texts, chips in choosing order; no country leaves the stored one.
    social::UserProfile toProfile(const QString &userId, const QString &memberId) const;
};

// The longest nickname the server keeps, in characters.
inline constexpr int maxNicknameLength = 40;
// The red message for a nickname the server would refuse for its length; none when it fits.
std::optional<QString> nicknameProblem(const QString &nickname, bool polish);

// The red message of a failed save: the taken-nickname text for a unique violation of the
// nickname index, the length message for the nickname's length check, else the prefix with the
// back end's message or the failure's text.
QString saveFailureMessage(const std::exception &error, bool polish);

// The country of a two-character code in any case; none for an unknown code or another length.
std::optional<social::CountryEntry> countryForCode(const std::optional<QString> &code);
// The countries a search shows: all for a blank query, else those that match, in list order.
QList<social::CountryEntry> countriesMatching(const QString &query);

// Runs `attempt` on the next turns of the event loop until it answers true, at most `tries`
// times; stops silently when `owner` goes away.
void retryOnFrames(QObject *owner, int tries, std::function<bool()> attempt);

} // namespace profile_rules
