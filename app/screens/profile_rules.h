#pragma once

#include "features/social/country_entry.h"
#include "features/social/user_profile.h"
#include "providers/auth_provider.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

class QObject;

// The rules of the profile screen that need no widget: the hidden e-mail, initials and display
// name, the role hints of the tiles, which body, section page and header buttons show, the
// figures, and the editor's form values and messages.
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

// The e-mail pill of the account card: the address hidden or in full, and what a click does.
struct EmailPill {
    bool visible = false;
    QString text;
    QString icon;
};
EmailPill emailPillFor(const QString &email, bool shown, bool polish);

// The current streak of a streak row; 0 where the row has none.
int streakFrom(const QJsonObject &row);
// What a figure's box holds after one read: the answer when there is one. Without one, where
// that means there is nothing to count (`absentIsZero`) and the server answered, a figure never
// read turns 0; else the figure stays as it was.
std::optional<int> figureAfterRead(const std::optional<int> &shown, const std::optional<int> &answer, bool absentIsZero,
                                   bool serverAnswered);
// A figure the server did not give is no zero: a dash while it is unreachable.
QString figureText(const std::optional<int> &value, bool unreachable);

// Which page of the community profile's section shows.
enum class SectionPage { Skeleton, Error, Form, Summary };
SectionPage sectionPageFor(bool loading, bool failed, bool editing);
// The red box of a failed load.
QString loadFailureText(const QString &failure, bool polish);

// The header's buttons: the back arrow on a pushed page that can close, cancel and save while
// the member edits the account's profile, save only once something changed.
struct HeaderButtons {
    bool back = false;
    bool cancel = false;
    bool save = false;
    bool saveEnabled = false;
};
HeaderButtons headerButtonsFor(bool ownRoute, bool canPop, bool editing, Body body, bool unsavedChanges);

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

// The chips chosen after one is switched: a new choice goes last, a choice twice stays once.
QStringList withChoice(QStringList chosen, const QString &option, bool on);

// The country row of the editor: a chosen code shows its flag and name (the code itself where
// the list does not know it); none asks for a choice.
struct CountryRow {
    bool chosen = false;
    QString flag;
    QString name;
};
CountryRow countryRowFor(const std::optional<QString> &code, bool polish);

// The longest nickname the server keeps, in characters.
inline constexpr int maxNicknameLength = 40;
// The red message for a nickname the server would refuse for its length; none when it fits.
std::optional<QString> nicknameProblem(const QString &nickname, bool polish);

// The red message of a failed save: the taken-nickname text for a unique violation of the
// nickname index, the length message for the nickname's length check, else the prefix with the
// back end's message or the failure's text.
QString saveFailureMessage(const std::exception &error, bool polish);

// The snack bar after an avatar upload: the failure's text, the plain failure where no address
// came back, else the success.
struct Notice {
    QString text;
    bool failure = false;
};
Notice avatarUploadNotice(const std::optional<QString> &error, const std::optional<QString> &address, bool polish);

// The country of a two-character code in any case; none for an unknown code or another length.
std::optional<social::CountryEntry> countryForCode(const std::optional<QString> &code);
// The countries a search shows: all for a blank query, else those that match, in list order.
QList<social::CountryEntry> countriesMatching(const QString &query);

// Where the scroll bar goes to show the nickname field: a tenth of the viewport under the top,
// within the bar's range.
int nicknameScrollTarget(int fieldTop, int viewportHeight, int minimum, int maximum);

// Runs `attempt` on the next turns of the event loop until it answers true, at most `tries`
// times; stops silently when `owner` goes away.
void retryOnFrames(QObject *owner, int tries, std::function<bool()> attempt);

} // namespace profile_rules
