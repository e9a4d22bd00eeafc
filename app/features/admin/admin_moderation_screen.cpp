/*
 * Lets an administrator work through reported messages and blocked users in three segments: new,
 * blocked and resolved. Choosing a segment, pressing refresh, a realtime change to a report or a
 * completed action leads to a load, which puts rows into _reports or _blocks and has render
 * rebuild the list from them. A card's button opens a sheet or dialog, and its answer starts a
 * Supabase call whose outcome appears as a snack bar. Loads can overlap, so each takes a number
 * from _loadGeneration and a late answer gives way to a newer load. build has to run before
 * render.
 */
#include "features/admin/admin_moderation_screen.h"

#include "core/detached.h"
#include "core/log.h"
#include "features/admin/admin_list_parts.h"
#include "features/admin/back_office.h"
#include "supabase/realtime_channel.h"
#include "supabase/supabase_client.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/network_image.h"
#include "widgets/premium_screen_header.h"
#include "widgets/progress_ring.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

using Theme = OrvantaTheme;
using supabase::SupabaseClient;

namespace {

const QString moderationReportsTable = QStringLiteral("content_reports");
const QString moderationBlocksTable = QStringLiteral("admin_user_blocks");
const QString moderationAccountsTable = QStringLiteral("users_auth");
// Thrown when an update succeeds as a request but hands back no rows, which is how a row-level
// policy that hides the row shows itself. Used for closing a report and for lifting a block.
const QString moderationRefused = QStringLiteral("Brak uprawnień do aktualizacji. Sprawdź polityki RLS w Supabase.");
const QString moderationUnknownEmail = QStringLiteral("Nieznany email");

const QColor moderationCyan{0x00, 0xCF, 0xFF};
const QColor moderationYellow{0xFF, 0xD6, 0x0A};
// These four are references, so they name the shared colour objects themselves and a change to the
// shared palette reaches this screen without an edit here.
const QColor &moderationGreen = back_office::successGreen;
const QColor &moderationRed = back_office::failureRed;
const QColor &moderationOrange = Theme::orange;
const QColor &moderationGrey = Theme::textDisabled;

void moderationLog(const QString &line) {
    Log::print(QStringLiteral("[MODERATION] ") + line);
}

// Turns a JSON value into text for logs, and for the report ids that _deleteMessage and _blockUser
// pass on. Objects and arrays become compact JSON, while a string comes out bare, without quotes,
// which is what makes it usable as an id: "a1" gives a1 and 42 gives 42. Null and missing values
// both give the word null.
QString moderationJson(const QJsonValue &value) {
    if (value.isObject() || value.isArray())
        return QString::fromUtf8(value.isObject() ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)
                                                  : QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isNull() || value.isUndefined())
        return QStringLiteral("null");
    return value.toVariant().toString();
}

// Reads a text column and folds a missing key, a JSON null and a value of another type into one
// case, the empty string. Callers therefore test isEmpty alone to choose their fallback.
QString moderationField(const QJsonObject &row, const char *key) {
    const QJsonValue value = row.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// Trimming removes the joining space when a part is absent: an empty first name with "Kowalska"
// gives " Kowalska" and then "Kowalska". With both parts empty the lone space is trimmed away too,
// so callers can take an empty result to mean that there is no name.
QString moderationFullName(const QJsonObject &user) {
    const QString name = moderationField(user, "first_name") + u' ' + moderationField(user, "last_name");
    return name.trimmed();
}

// The hover rule reuses the fill at 85 % opacity, so one colour argument serves both states. The
// object name is set for lookup and plays no part in the style, because the selectors match on the
// QPushButton type.
QPushButton *moderationButton(const QString &text, const QString &name, const QColor &fill, const QColor &ink,
                              QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                                    " padding: 10px 18px; font-size: 14px; font-weight: 700; }"
                                    "QPushButton:hover { background: %3; }")
                         .arg(Theme::rgba(fill), Theme::rgba(ink), Theme::rgba(fill, 0.85)));
    return b;
}

// The action sheet's entries; arrays stay out of coroutine frames, which GCC cannot initialise.
struct ModerationEntry {
    // Travels as the sheet's answer and is compared in _showModerationActions, and it also ends
    // the button's object name. A new entry needs a branch there as well, or choosing it closes
    // the sheet and does nothing. It is read as Latin-1, like the icon name, so both should stay
    // plain ASCII.
    const char *value;
    const char *icon;
    QColor colour;
    // The titles and sublines hold Polish letters as UTF-8 bytes, so they have to pass through t,
    // which decodes them with fromUtf8.
    const char *titlePl;
    const char *titleEn;
    const char *subPl;
    const char *subEn;
};
// The sheet lists its buttons in this array's order.
const ModerationEntry moderationEntries[] = {
    {"delete", "delete", back_office::failureRed, "Usuń wiadomość", "Delete message",
     "Wiadomość zostanie zarchiwizowana i usunięta", "Message will be archived and deleted"},
    {"block", "block", OrvantaTheme::orange, "Zablokuj użytkownika", "Block user",
     "Wszystkie wiadomości zostaną zarchiwizowane i usunięte. Użytkownik nie będzie mógł pisać w chatach.",
     "All messages will be archived and deleted. User will not be able to write in chats."},
    {"no_violation", "check_circle", back_office::successGreen, "Nie łamiące zasad", "No violation",
     "Zgłoszenie zostanie zamknięte bez akcji", "Report will be closed without action"},
};

} // namespace

// --- Rules ---------------------------------------------------------------------------------------

QStringList AdminModerationScreen::segmentStatuses(const QString &segment) {
    // The new segment covers two stored statuses, so a report that someone has started on stays in
    // the same list as untouched ones. Other segments map to the status of the same name:
    // "resolved" gives just "resolved". "blocked" does not come through here, because _loadData
    // sends it to the blocks table.
    if (segment == u"new")
        return {QStringLiteral("new"), QStringLiteral("reviewing")};
    return {segment};
}

// A status outside the three known ones is shown as stored, in capitals, in both languages:
// "closed" would read CLOSED. A report without a status gets an empty badge text.
QString AdminModerationScreen::_getStatusText(const QString &status, bool polish) {
    if (status == u"new")
        return polish ? QStringLiteral("NOWY") : QStringLiteral("NEW");
    if (status == u"reviewing")
        return polish ? QStringLiteral("W TRAKCIE") : QStringLiteral("IN PROGRESS");
    if (status == u"resolved")
        return polish ? QStringLiteral("ROZWIĄZANY") : QStringLiteral("RESOLVED");
    return status.toUpper();
}

// The result colours both the badge and the card's border in _buildReportCard. Grey marks a status
// this screen does not know, matching the fallback in _getStatusText.
QColor AdminModerationScreen::_getStatusColor(const QString &status) {
    if (status == u"new")
        return moderationCyan;
    if (status == u"reviewing")
        return moderationYellow;
    if (status == u"resolved")
        return moderationGreen;
    return moderationGrey;
}

// Looks the code up in a small table; an unknown or empty code reads as "Other". The same four
// codes are spelled out again in _getReasonIcon and _getReasonColor, so a new reason has to be
// added in all three places, or it gets a proper label beside the fallback flag and grey.
QString AdminModerationScreen::_getReasonText(const QString &reason, bool polish) {
    struct Reason {
        const char *code;
        const char *pl;
        const char *en;
    };
    static const Reason reasons[] = {{"harassment", "Nękanie / nienawiść", "Harassment / hate"},
                                     {"violence", "Groźby / przemoc", "Threats / violence"},
                                     {"spam", "Spam / oszustwo", "Spam / fraud"},
                                     {"sexual_content", "Treści seksualne", "Sexual content"}};
    for (const Reason &r : reasons)
        if (reason == QLatin1String(r.code))
            return QString::fromUtf8(polish ? r.pl : r.en);
    return polish ? QStringLiteral("Inne") : QStringLiteral("Other");
}

// Returns an icon name for Icons::label. The flag stands for the same unknown codes that
// _getReasonText calls "Other".
QString AdminModerationScreen::_getReasonIcon(const QString &reason) {
    if (reason == u"harassment")
        return QStringLiteral("psychology");
    if (reason == u"violence")
        return QStringLiteral("warning");
    if (reason == u"spam")
        return QStringLiteral("report");
    if (reason == u"sexual_content")
        return QStringLiteral("block");
    return QStringLiteral("flag");
}

QColor AdminModerationScreen::_getReasonColor(const QString &reason) {
    if (reason == u"harassment")
        return moderationOrange;
    if (reason == u"violence")
        return moderationRed;
    if (reason == u"spam")
        return moderationYellow;
    if (reason == u"sexual_content")
        return Theme::purple;
    return moderationGrey;
}

// Formats a database timestamp for the cards. A time of 14:30:00+02:00 is shown as 12:30, while
// 14:30:00 with no zone stays 14:30. Text that does not parse is returned unchanged, so an odd
// stamp is still visible, and a null stamp gives an empty string, because toString on a non-string
// JSON value is empty.
QString AdminModerationScreen::stampText(const QJsonValue &stamp) {
    const QString text = stamp.toString();
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return text;
    // A stamp that names its zone is shown in UTC; one that does not keeps the fields it has.
    if (parsed.timeSpec() != Qt::LocalTime)
        parsed = parsed.toUTC();
    return parsed.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

// Attaches the two account records to a block under "blocked_user" and "blocked_by_user", the keys
// that the text helpers below read. When a record was not found, a placeholder with the id and
// empty names takes its place, so those helpers always find an object. The block is taken by
// value, so the caller's row stays as it was fetched.
QJsonObject AdminModerationScreen::enrichBlock(QJsonObject block, const std::optional<QJsonObject> &blockedUser,
                                               const std::optional<QJsonObject> &admin) {
    block.insert(
        QStringLiteral("blocked_user"),
        blockedUser.value_or(QJsonObject{{QStringLiteral("id"), block.value(QStringLiteral("blocked_user_id"))},
                                         {QStringLiteral("email"), moderationUnknownEmail},
                                         {QStringLiteral("first_name"), QString()},
                                         {QStringLiteral("last_name"), QString()}}));
    block.insert(QStringLiteral("blocked_by_user"),
                 admin.value_or(QJsonObject{{QStringLiteral("id"), block.value(QStringLiteral("blocked_by"))},
                                            {QStringLiteral("email"), QStringLiteral("Admin")},
                                            {QStringLiteral("first_name"), QString()},
                                            {QStringLiteral("last_name"), QString()}}));
    return block;
}

// An account can exist and still have no email, so the fallback is needed here as well as in
// enrichBlock's placeholder. The result is never empty, which blockDisplayName relies on.
QString AdminModerationScreen::blockEmail(const QJsonObject &block) {
    const QString email = moderationField(block.value(QStringLiteral("blocked_user")).toObject(), "email");
    return email.isEmpty() ? moderationUnknownEmail : email;
}

// Falls back from the full name to the email and then to the unknown-email text. A user with no
// names and the email u@x is shown as u@x, and the card's avatar letter becomes U.
QString AdminModerationScreen::blockDisplayName(const QJsonObject &block) {
    const QString name = moderationFullName(block.value(QStringLiteral("blocked_user")).toObject());
    return name.isEmpty() ? blockEmail(block) : name;
}

// Takes the first character in upper case: "anna" gives A. The question mark covers an empty name.
QString AdminModerationScreen::avatarLetter(const QString &name) {
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

// Prefers the administrator's full name, then the email, then the word Admin. The placeholder from
// enrichBlock has empty names and "Admin" as its email, so a missing account and an account
// without details read the same.
QString AdminModerationScreen::blockedByText(const QJsonObject &block) {
    const QJsonObject admin = block.value(QStringLiteral("blocked_by_user")).toObject();
    const QString name = moderationFullName(admin);
    if (!name.isEmpty())
        return name;
    const QString email = moderationField(admin, "email");
    return email.isEmpty() ? QStringLiteral("Admin") : email;
}

// A missing membership status counts as FREE. That also covers the placeholder from enrichBlock,
// which carries no such field, so a user whose account could not be read shows FREE too.
QString AdminModerationScreen::membershipText(const QJsonObject &block) {
    const QString status = moderationField(block.value(QStringLiteral("blocked_user")).toObject(), "membership_status");
    return status.isEmpty() ? QStringLiteral("FREE") : status.toUpper();
}

// Builds the dialog's text with the name on one line and the email on the next. Without a name the
// email fills both lines, so the administrator still sees which account the question concerns.
QString AdminModerationScreen::unblockQuestion(const QJsonObject &block, bool polish) {
    const QJsonObject user = block.value(QStringLiteral("blocked_user")).toObject();
    QString email = moderationField(user, "email");
    if (email.isEmpty())
        email = polish ? moderationUnknownEmail : QStringLiteral("Unknown email");
    QString name = moderationFullName(user);
    if (name.isEmpty())
        name = email;
    return polish ? QStringLiteral("Czy na pewno chcesz odblokować użytkownika:\n\n") + name + u'\n' + email +
                        QStringLiteral("\n\nUżytkownik będzie mógł ponownie pisać w chatach.")
                  : QStringLiteral("Are you sure you want to unblock user:\n\n") + name + u'\n' + email +
                        QStringLiteral("\n\nThe user will be able to write in chats again.");
}

// Reads the active blocks, newest first, then looks up the two accounts behind each one. The
// lookups run one after another, which keeps the order but costs up to two requests per block: 10
// blocks can take 1 + 20 requests. A failure of the first query leaves as an exception, whereas a
// failed account lookup is logged and replaced by a placeholder. The client is held by reference
// across the waits, so it has to outlive the task.
QCoro::Task<QList<QJsonObject>> AdminModerationScreen::fetchEnrichedBlocks(SupabaseClient &client) {
    const auto result = co_await client.from(moderationBlocksTable)
                            .select()
                            .eq(QStringLiteral("is_active"), true)
                            .order(QStringLiteral("blocked_at"), supabase::Order::Desc)
                            .execute();
    const QList<QJsonObject> rows = result.rows();
    moderationLog(QStringLiteral("Found ") + QString::number(rows.size()) + QStringLiteral(" blocked users"));
    QList<QJsonObject> enriched;
    for (const QJsonObject &row : rows) {
        const QJsonValue userId = row.value(QStringLiteral("blocked_user_id"));
        // Without this id there is no account to look up and no one to name on the card. The throw
        // sits outside the inner try blocks, so one such row fails the whole load and the error
        // page appears instead of a partial list.
        if (!userId.isString())
            throw back_office::ScreenError(QStringLiteral("a block without its blocked user's id"));
        std::optional<QJsonObject> user;
        // Caught per row, so one unreadable account costs its own details and not the list. user
        // stays empty in that case, as it does when maybeSingle finds no row, and enrichBlock then
        // fills in the placeholder.
        try {
            const auto read =
                co_await client.from(moderationAccountsTable)
                    .select(QStringLiteral("id, email, first_name, last_name, avatar_url, membership_status"))
                    .eq(QStringLiteral("id"), userId.toString())
                    .maybeSingle()
                    .execute();
            user = read.row();
            moderationLog(QStringLiteral("User data for ") + userId.toString() + QStringLiteral(": ") +
                          (user ? moderationJson(*user) : QStringLiteral("null")));
        } catch (const std::exception &e) {
            moderationLog(QStringLiteral("Error fetching user ") + userId.toString() + QStringLiteral(": ") +
                          back_office::failureText(e));
        }
        // An administrator whose account is gone leaves no id; the placeholder stands for them.
        std::optional<QJsonObject> admin;
        const QJsonValue adminId = row.value(QStringLiteral("blocked_by"));
        if (adminId.isString()) {
            try {
                const auto read = co_await client.from(moderationAccountsTable)
                                      .select(QStringLiteral("id, email, first_name, last_name"))
                                      .eq(QStringLiteral("id"), adminId.toString())
                                      .maybeSingle()
                                      .execute();
                admin = read.row();
            } catch (const std::exception &e) {
                moderationLog(QStringLiteral("Error fetching admin user: ") + back_office::failureText(e));
            }
        }
        enriched.append(enrichBlock(row, user, admin));
    }
    moderationLog(QStringLiteral("Enriched blocks: ") + QString::number(enriched.size()));
    co_return enriched;
}

// --- Construction --------------------------------------------------------------------------------

AdminModerationScreen::AdminModerationScreen(QWidget *parent) : QWidget(parent), _polish(back_office::isPolish(this)) {
    // The order matters: build creates the stack, the error label and the list column that render
    // writes to, and reload calls render before its first request. The subscription comes last, so
    // a change it reports finds a complete screen to reload.
    back_office::shellScreen(this, QStringLiteral("admin_moderation_screen"));
    build();
    render();
    reload();
    _setupRealtimeSubscription();
}

// Takes the realtime channel off the client, which would otherwise keep it after the screen is
// gone. The pointer is moved to a local and the member cleared first, because the removal runs
// detached and may finish after this object's members no longer exist. The client is asked for
// only while it is initialized, so closing the screen without one does nothing here.
AdminModerationScreen::~AdminModerationScreen() {
    if (_channel && SupabaseClient::isInitialized()) {
        QPointer<supabase::RealtimeChannel> channel = _channel;
        _channel.clear();
        runDetached(SupabaseClient::instance().removeChannel(channel));
    }
}

// Picks the text by the language flag read in the constructor. The literals are UTF-8, so
// converting them as Latin-1 would garble the Polish letters.
QString AdminModerationScreen::t(const char *pl, const char *en) const {
    return QString::fromUtf8(_polish ? pl : en);
}

// The colour tells the outcome: callers pass green for success, red for a failure and orange for
// the counts after a block. The snack bar is shown on this screen, so a coroutine has to check its
// QPointer after a wait before calling this.
void AdminModerationScreen::say(const QString &text, const QColor &colour, int durationMs) {
    // Several outcomes of one action follow each other; none hides the one before.
    SnackBarOptions options;
    options.background = colour;
    options.foreground = Qt::white;
    options.durationMs = durationMs;
    options.queued = true;
    SnackBar::show(this, text, options);
}

// Builds the parts that stay for the life of the screen: header, segment bar and a stack with
// three pages. Later changes go through render, which switches pages and replaces only the list's
// content.
void AdminModerationScreen::build() {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("moderationRefresh"));
    refresh->setIcon(Icons::icon(QStringLiteral("refresh"), Theme::primary));
    refresh->setIconSize({22, 22});
    refresh->setToolTip(t("Odśwież", "Refresh"));
    refresh->setCursor(Qt::PointingHandCursor);
    refresh->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; padding: 4px; }"));
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    layout->addWidget(new PremiumScreenHeader(QStringLiteral("🚩 ") + t("Moderacja treści", "Content moderation"), this,
                                              {}, nullptr, {refresh}));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(12);
    column->addWidget(buildSegments());

    auto *bodyHost = new QWidget(content);
    // render picks pages by number, so the order in which they are added is fixed: 0 is loading, 1
    // is the error, 2 is the list. A page inserted between them would shift those numbers.
    _body = new QStackedLayout(bodyHost);
    auto *loading = new QWidget(bodyHost);
    auto *loadingColumn = new QVBoxLayout(loading);
    auto *ring = new ProgressRing(36, loading);
    ring->setObjectName(QStringLiteral("moderationLoading"));
    loadingColumn->addWidget(ring, 0, Qt::AlignCenter);
    _body->addWidget(loading);

    auto *error = new QWidget(bodyHost);
    error->setObjectName(QStringLiteral("moderationError"));
    auto *errorColumn = new QVBoxLayout(error);
    errorColumn->addStretch();
    errorColumn->addWidget(Icons::label(QStringLiteral("error_outline"), 64, moderationRed, error), 0,
                           Qt::AlignHCenter);
    QLabel *errorTitle = plainLabel(t("Błąd ładowania raportów", "Error loading reports"),
                                    labelCss(Theme::deskTextBright, 18, 700), error);
    errorTitle->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(errorTitle);
    // Starts empty; render writes the failure text into it each time it shows the error page.
    _errorText = plainLabel({}, labelCss(Theme::deskTextGrey, 13), error, QStringLiteral("moderationErrorText"));
    _errorText->setAlignment(Qt::AlignCenter);
    _errorText->setWordWrap(true);
    errorColumn->addWidget(_errorText);
    QPushButton *retry = moderationButton(t("Spróbuj ponownie", "Try again"), QStringLiteral("moderationRetry"),
                                          Theme::primary, Theme::onPrimary, error);
    connect(retry, &QPushButton::clicked, this, [this] { reload(); });
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch();
    _body->addWidget(error);

    auto *scroll = new QScrollArea(bodyHost);
    scroll->setObjectName(QStringLiteral("moderationList"));
    back_office::clearScroll(scroll);
    QWidget *holder = back_office::clearHolder(QStringLiteral("moderationListHolder"));
    // This column belongs to the holder and persists, while the widget inside it is replaced on
    // each list render. The 24-pixel bottom margin keeps the last card off the edge when scrolled
    // to the end.
    _listColumn = new QVBoxLayout(holder);
    _listColumn->setContentsMargins(0, 4, 0, 24);
    scroll->setWidget(holder);
    scroll->viewport()->setAutoFillBackground(false);
    _body->addWidget(scroll);
    column->addWidget(bodyHost, 1);
    layout->addWidget(back_office::centredPage(content, 900, this), 1);
}

// Creates one button per segment and keeps them in _segments. The segment's value is stored in the
// object name after "moderationSegment_", and render compares that name with _selectedSegment to
// decide which one is checked, so the prefix has to match in both places.
QWidget *AdminModerationScreen::buildSegments() {
    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("moderationSegments"));
    bar->setStyleSheet(QStringLiteral("QFrame#moderationSegments { background: %1; border: 1px solid %2;"
                                      " border-radius: 12px; }")
                           .arg(Theme::hex(Theme::deskRaised), Theme::hex(Theme::deskBorder)));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    const std::pair<const char *, std::pair<const char *, const char *>> segments[] = {
        {"new", {"Nowe", "New"}}, {"blocked", {"Zablokowani", "Blocked"}}, {"resolved", {"Rozwiązane", "Resolved"}}};
    for (const auto &[value, labels] : segments) {
        const QString segment = QString::fromLatin1(value);
        auto *button = new QPushButton(t(labels.first, labels.second), bar);
        button->setObjectName(QStringLiteral("moderationSegment_") + segment);
        button->setCursor(Qt::PointingHandCursor);
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setStyleSheet(Theme::css(QStringLiteral(
            "QPushButton { background: transparent; color: @deskTextGrey; border: none; border-radius: 9px;"
            " padding: 8px 12px; font-size: 14px; font-weight: 600; }"
            "QPushButton:checked { background: @deskAccent/0.2; color: @deskTextBright; }")));
        // Connected to clicked and not to toggled: render sets the checked state from code, which
        // emits toggled but not clicked, so a render cannot start another load. The segment is
        // captured by value because the loop variable is gone when the click comes.
        connect(button, &QPushButton::clicked, this, [this, segment] { selectSegment(segment); });
        _segments.append(button);
        row->addWidget(button, 1);
    }
    return bar;
}

// --- Loading -------------------------------------------------------------------------------------

void AdminModerationScreen::selectSegment(const QString &segment) {
    // Has to be set before reload, since a QCoro task runs at once up to its first wait and
    // _loadData reads the segment in that stretch. Clicking the segment that is already selected
    // loads it again.
    _selectedSegment = segment;
    reload();
}

// Starts a load without waiting for it. Calls may overlap freely, because _loadData numbers them
// and older answers are dropped.
void AdminModerationScreen::reload() {
    runDetached(_loadData());
}

QCoro::Task<> AdminModerationScreen::_loadData() {
    // Claims the newest number, which makes earlier loads stale. If load 1 is still waiting when
    // load 2 starts, the counter is 2, so load 1's answer finds 1 != 2 and is thrown away, even if
    // it arrives last.
    const int generation = ++_loadGeneration;
    _isLoading = true;
    _error.reset();
    // Shows the loading page before the first request goes out. The error has been cleared just
    // above, so a retry does not bring the old failure back.
    render();
    if (_selectedSegment == u"blocked") {
        // The same number goes down to the loader, which does the comparison after its own wait.
        // Nothing here touches the screen after the await, so it does not matter if the screen was
        // closed in the meantime.
        QCoro::Task<> load = _loadBlockedUsers(generation);
        co_await std::move(load);
    } else {
        QCoro::Task<> load = _loadReports(generation);
        co_await std::move(load);
    }
}

QCoro::Task<> AdminModerationScreen::_loadReports(int generation) {
    // Taken before the first wait, while the object is certainly alive. It becomes null when the
    // screen is destroyed, which is how the code after the request can tell.
    QPointer<AdminModerationScreen> self(this);
    // Copied because the user may switch segments during the request; the query and its log lines
    // then still speak of the segment this load began with.
    const QString segment = _selectedSegment;
    moderationLog(QStringLiteral("Loading reports with status: ") + segment);
    QList<QJsonObject> rows;
    std::optional<QString> failure;
    try {
        const auto result = co_await SupabaseClient::instance()
                                .from(moderationReportsTable)
                                .select()
                                .inList(QStringLiteral("status"), segmentStatuses(segment))
                                .order(QStringLiteral("created_at"), supabase::Order::Desc)
                                .execute();
        rows = result.rows();
        moderationLog(QStringLiteral("Loaded ") + QString::number(rows.size()) +
                      QStringLiteral(" reports with status ") + segment);
    } catch (const std::exception &e) {
        failure = back_office::failureText(e);
    }
    // The null check has to come first, since _loadGeneration is a member and may be read only on
    // a living screen. A stale load leaves without clearing _isLoading, because that flag now
    // belongs to the newer load, which will clear it and render.
    if (!self || generation != _loadGeneration)
        co_return;
    if (failure) {
        moderationLog(QStringLiteral("Error loading reports: ") + *failure);
        // _reports keeps its former rows on a failure, but render looks at _error before the
        // lists, so they are not shown. The next load clears the error again.
        _error = failure;
    } else {
        _reports = rows;
        moderationLog(QStringLiteral("Reports list updated: ") + QString::number(_reports.size()) +
                      QStringLiteral(" items"));
    }
    _isLoading = false;
    render();
}

// Follows the same contract as _loadReports: rows and failure are held in locals during the wait,
// and members are written only if the screen still exists and this load is still the newest.
// Otherwise a slow block list, with its many account lookups, could overwrite the state of a
// segment chosen later.
QCoro::Task<> AdminModerationScreen::_loadBlockedUsers(int generation) {
    QPointer<AdminModerationScreen> self(this);
    QList<QJsonObject> rows;
    std::optional<QString> failure;
    try {
        QCoro::Task<QList<QJsonObject>> fetch = fetchEnrichedBlocks(SupabaseClient::instance());
        rows = co_await std::move(fetch);
    } catch (const std::exception &e) {
        failure = back_office::failureText(e);
    }
    if (!self || generation != _loadGeneration)
        co_return;
    if (failure) {
        moderationLog(QStringLiteral("Error loading blocked users: ") + *failure);
        _error = failure;
    } else {
        _blocks = rows;
    }
    _isLoading = false;
    render();
}

// Listens for updates and deletions in the reports table, so that work done by another
// administrator shows up here. Without an initialized client it returns and the screen works from
// manual refreshes alone. The destructor undoes the subscription.
void AdminModerationScreen::_setupRealtimeSubscription() {
    if (!SupabaseClient::isInitialized())
        return;
    QPointer<AdminModerationScreen> self(this);
    _channel = SupabaseClient::instance().channel(channelName);
    // A lambda that makes handlers: called with the event's name, it returns the callback with
    // that name and the guarded pointer bound in. An update passes on the new record, while a
    // deletion passes the old one, since a deleted row has no new state.
    const auto listener = [self](const QString &event) {
        return [self, event](const supabase::PostgresChangePayload &change) {
            if (self)
                self->onReportChange(event, event == u"UPDATE" ? change.newRecord : change.oldRecord);
        };
    };
    _channel
        ->onPostgresChanges(supabase::PostgresChangeEvent::Update, QStringLiteral("public"), moderationReportsTable,
                            QString(), listener(QStringLiteral("UPDATE")))
        .onPostgresChanges(supabase::PostgresChangeEvent::Delete, QStringLiteral("public"), moderationReportsTable,
                           QString(), listener(QStringLiteral("DELETE")))
        .subscribe([self](supabase::RealtimeSubscribeStatus status, const QString &) {
            // The status arrives later through this callback, possibly after the screen is gone,
            // hence the pointer check. The flag is set on Subscribed, not when the request is
            // made.
            if (self && status == supabase::RealtimeSubscribeStatus::Subscribed)
                self->_subscribed = true;
        });
    Log::print(QStringLiteral("[MODERATION][RT] ✅ Realtime subscription active for content_reports"));
}

// Uses the record for logging only and then fetches the current segment afresh, which saves it
// from patching rows in place. An update may move a report from one segment to another, and the
// new query settles where it belongs. This happens whichever segment is open, blocked users
// included.
void AdminModerationScreen::onReportChange(const QString &event, const QJsonObject &record) {
    Log::print(QStringLiteral("[MODERATION][RT] 🔔 ") + event + QStringLiteral(" event received"));
    Log::print(QStringLiteral("[MODERATION][RT] Payload keys: ") +
               QStringList(record.keys()).join(QStringLiteral(", ")));
    Log::print((event == u"UPDATE" ? QStringLiteral("[MODERATION][RT] New record: ")
                                   : QStringLiteral("[MODERATION][RT] Old record: ")) +
               moderationJson(record));
    Log::print(QStringLiteral("[MODERATION][RT] Reloading data after ") + event);
    reload();
}

// --- The list ------------------------------------------------------------------------------------

void AdminModerationScreen::render() {
    // Brings the buttons in line with _selectedSegment, which is the source of truth. Qt ignores
    // an attempt to uncheck the checked member of an exclusive set, so the old button goes off
    // when the new one is set, whatever order the loop meets them in.
    for (QPushButton *segment : std::as_const(_segments))
        segment->setChecked(segment->objectName() == QStringLiteral("moderationSegment_") + _selectedSegment);
    // Loading wins over an error and an error over the list. Both early returns leave the old list
    // content in place behind the other page; it is replaced on the next render that reaches the
    // list.
    if (_isLoading) {
        _body->setCurrentIndex(0);
        return;
    }
    if (_error) {
        _errorText->setText(*_error);
        _body->setCurrentIndex(1);
        return;
    }
    // _listContent is passed by reference and points to the new widget after this call, so the
    // cards below get the right parent. The new widget still has to be placed, which the addWidget
    // call at the end does.
    QVBoxLayout *column = admin_parts::freshContent(_listContent, QStringLiteral("moderationListContent"), 12);
    if (_selectedSegment == u"blocked") {
        if (_blocks.isEmpty())
            column->addWidget(emptyState(
                t("Brak zablokowanych użytkowników", "No blocked users"),
                t("Wszyscy użytkownicy mają dostęp do aplikacji", "All users have access to the app"), _listContent));
        for (const QJsonObject &block : std::as_const(_blocks))
            column->addWidget(_buildBlockedUserCard(block, _listContent));
    } else {
        if (_reports.isEmpty())
            column->addWidget(
                emptyState(t("Brak raportów", "No reports"),
                           t("Nie ma raportów o statusie ", "No reports with status ") + u'"' + _selectedSegment + u'"',
                           _listContent));
        for (const QJsonObject &report : std::as_const(_reports))
            column->addWidget(_buildReportCard(report, _listContent));
    }
    // The stretch takes the spare height, so a few cards stay at the top at their natural size and
    // do not spread over the page.
    column->addStretch();
    _listColumn->addWidget(_listContent);
    _body->setCurrentIndex(2);
}

QWidget *AdminModerationScreen::emptyState(const QString &title, const QString &line, QWidget *parent) {
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("moderationEmpty"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 60, 0, 0);
    column->addWidget(Icons::label(QStringLiteral("inbox"), 72, Theme::deskTextGrey, page), 0, Qt::AlignHCenter);
    QLabel *head =
        plainLabel(title, labelCss(Theme::deskTextBright, 18, 700), page, QStringLiteral("moderationEmptyTitle"));
    head->setAlignment(Qt::AlignCenter);
    column->addWidget(head);
    QLabel *sub = plainLabel(line, labelCss(Theme::deskTextGrey, 14), page, QStringLiteral("moderationEmptyLine"));
    sub->setAlignment(Qt::AlignCenter);
    column->addWidget(sub);
    return page;
}

// Builds one report's card from the raw row. Text columns go through moderationField, so a null or
// missing value leaves an empty label or the "Other" reason and does not stop the card from being
// built.
QWidget *AdminModerationScreen::_buildReportCard(const QJsonObject &report, QWidget *parent) {
    const QString status = moderationField(report, "status");
    const QString reason = moderationField(report, "reason");
    const QColor statusColour = _getStatusColor(status);
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("reportCard"));
    card->setProperty("reportId", report.value(QStringLiteral("id")).toVariant());
    // The selector names this object on purpose: QLabel derives from QFrame, so a plain QFrame
    // rule would put the card's border and background on the labels inside it as well.
    card->setStyleSheet(
        QStringLiteral("QFrame#reportCard { background: %1; border: 1px solid %2; border-radius: 14px; }")
            .arg(Theme::hex(Theme::deskRaised), Theme::rgba(statusColour, 0.45)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);

    auto *head = new QHBoxLayout;
    QLabel *badge = plainLabel(_getStatusText(status, _polish), labelCss(statusColour, 11, 800, 0.6), card,
                               QStringLiteral("reportStatus"));
    // setStyleSheet replaces the whole sheet, so the label's text style is read back and placed
    // inside the new rule together with the box style. arg applies to the last literal only, so
    // the style that was read back is not searched for placeholders.
    badge->setStyleSheet(QStringLiteral("QLabel { ") + badge->styleSheet() +
                         QStringLiteral(" background: %1; border: 1px solid %2;"
                                        " border-radius: 8px; padding: 3px 8px; }")
                             .arg(Theme::rgba(statusColour, 0.15), Theme::rgba(statusColour, 0.6)));
    head->addWidget(badge);
    head->addStretch();
    head->addWidget(plainLabel(stampText(report.value(QStringLiteral("created_at"))), labelCss(Theme::deskTextGrey, 12),
                               card, QStringLiteral("reportDate")));
    column->addLayout(head);

    auto *reasonRow = new QHBoxLayout;
    reasonRow->setSpacing(8);
    reasonRow->addWidget(Icons::label(_getReasonIcon(reason), 20, _getReasonColor(reason), card));
    reasonRow->addWidget(plainLabel(_getReasonText(reason, _polish), labelCss(Theme::deskTextBright, 14, 600), card,
                                    QStringLiteral("reportReason")),
                         1);
    column->addLayout(reasonRow);

    QLabel *message = plainLabel(moderationField(report, "message_text"), labelCss(Theme::deskText, 14), card,
                                 QStringLiteral("reportText"));
    message->setWordWrap(true);
    message->setStyleSheet(QStringLiteral("QLabel { ") + message->styleSheet() +
                           QStringLiteral("  background: %1; border-radius: 10px;"
                                          " padding: 10px 12px; }")
                               .arg(Theme::hex(Theme::deskSurface)));
    column->addWidget(message);

    QPushButton *actions = moderationButton(t("Akcje moderacji", "Moderation actions"), QStringLiteral("reportActions"),
                                            Theme::primary, Theme::onPrimary, card);
    actions->setIcon(Icons::icon(QStringLiteral("gavel"), Theme::onPrimary));
    // The report is captured by value. A realtime reload may replace _reports and this card at any
    // moment, and the action has to keep working on the row that the administrator saw.
    connect(actions, &QPushButton::clicked, this, [this, report] { runDetached(_showModerationActions(report)); });
    column->addWidget(actions);
    return card;
}

// Expects a block that has been through enrichBlock, since name, email, membership and
// administrator are read from the nested records it adds.
QWidget *AdminModerationScreen::_buildBlockedUserCard(const QJsonObject &block, QWidget *parent) {
    const QJsonObject user = block.value(QStringLiteral("blocked_user")).toObject();
    const QString name = blockDisplayName(block);
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("blockCard"));
    card->setProperty("blockId", block.value(QStringLiteral("id")).toVariant());
    card->setStyleSheet(
        QStringLiteral("QFrame#blockCard { background: %1; border: 1px solid %2; border-radius: 14px; }")
            .arg(Theme::hex(Theme::deskRaised), Theme::rgba(moderationOrange, 0.45)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(12);

    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    auto *avatar = new QFrame(card);
    // A radius of 22 is half of the 44-pixel side, which makes the square frame a circle. Changing
    // one number means changing the other.
    avatar->setFixedSize(44, 44);
    avatar->setStyleSheet(
        QStringLiteral("QFrame { background: %1; border-radius: 22px; }").arg(Theme::rgba(moderationOrange, 0.2)));
    auto *avatarLayout = new QVBoxLayout(avatar);
    avatarLayout->setContentsMargins(0, 0, 0, 0);
    const QString picture = moderationField(user, "avatar_url");
    // An account without a picture, or one that could not be read, gets the first letter of the
    // displayed name. When that name is itself the fallback email text, the letter comes from
    // there.
    if (!picture.isEmpty()) {
        auto *image = new NetworkImage(NetworkImage::Fit::Cover, avatar);
        image->setUrl(QUrl(picture));
        avatarLayout->addWidget(image);
    } else {
        QLabel *letter = plainLabel(avatarLetter(name), labelCss(moderationOrange, 18, 800), avatar,
                                    QStringLiteral("blockAvatarLetter"));
        letter->setAlignment(Qt::AlignCenter);
        avatarLayout->addWidget(letter);
    }
    head->addWidget(avatar);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(plainLabel(name, labelCss(Theme::deskTextBright, 15, 700), card, QStringLiteral("blockName")));
    names->addWidget(
        plainLabel(blockEmail(block), labelCss(Theme::deskTextGrey, 12), card, QStringLiteral("blockEmail")));
    head->addLayout(names, 1);
    QLabel *badge = plainLabel(t("ZABLOKOWANY", "BLOCKED"), labelCss(moderationOrange, 11, 800, 0.6), card);
    badge->setStyleSheet(QStringLiteral("QLabel { ") + badge->styleSheet() +
                         QStringLiteral("  background: %1; border-radius: 8px;"
                                        " padding: 3px 8px; }")
                             .arg(Theme::rgba(moderationOrange, 0.15)));
    head->addWidget(badge, 0, Qt::AlignTop);
    column->addLayout(head);

    auto *details = new QFrame(card);
    details->setObjectName(QStringLiteral("blockDetails"));
    details->setStyleSheet(QStringLiteral("QFrame#blockDetails { background: %1; border-radius: 10px; }")
                               .arg(Theme::hex(Theme::deskSurface)));
    auto *lines = new QVBoxLayout(details);
    lines->setContentsMargins(12, 10, 12, 10);
    lines->setSpacing(4);
    // Captures by reference, which holds because it is called only within this function, while
    // details and lines are in scope.
    const auto addLine = [&](const QString &text, const QString &objectName) {
        QLabel *line = plainLabel(text, labelCss(Theme::deskText, 13), details, objectName);
        line->setWordWrap(true);
        lines->addWidget(line);
    };
    addLine(t("Zablokowany:", "Blocked at:") + u' ' + stampText(block.value(QStringLiteral("blocked_at"))),
            QStringLiteral("blockAt"));
    const QString reason = moderationField(block, "block_reason");
    // The reason line is the optional one; the other details have a fallback text and are shown
    // regardless.
    if (!reason.isEmpty())
        addLine(t("Powód:", "Reason:") + u' ' + reason, QStringLiteral("blockReason"));
    addLine(t("Zablokował:", "Blocked by:") + u' ' + blockedByText(block), QStringLiteral("blockBy"));
    addLine(QStringLiteral("Status: ") + membershipText(block), QStringLiteral("blockStatus"));
    column->addWidget(details);

    QPushButton *unblock = moderationButton(t("Odblokuj użytkownika", "Unblock user"), QStringLiteral("blockUnblock"),
                                            moderationGreen, Qt::white, card);
    unblock->setIcon(Icons::icon(QStringLiteral("lock_open"), Qt::white));
    // The block is copied into the handler for the same reason as the report on a report card: the
    // list may be rebuilt while the confirmation is open.
    connect(unblock, &QPushButton::clicked, this, [this, block] { runDetached(_showUnblockConfirmation(block)); });
    column->addWidget(unblock);
    return card;
}

// --- Actions -------------------------------------------------------------------------------------

QCoro::Task<> AdminModerationScreen::_showModerationActions(QJsonObject report) {
    // The report arrives by value because the coroutine goes on after the click handler has
    // returned and after the card may have been deleted. The pointer guards the stretch after the
    // sheet closes.
    QPointer<AdminModerationScreen> self(this);
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("moderationSheet"));
    sheet->setAttribute(Qt::WA_StyledBackground);
    sheet->setStyleSheet(QStringLiteral("QWidget#moderationSheet { background: %1; border: 1px solid %2;"
                                        " border-top-left-radius: 20px; border-top-right-radius: 20px; }")
                             .arg(Theme::hex(Theme::deskSurface), Theme::hex(Theme::deskBorder)));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 18, 24, 24);
    column->setSpacing(10);
    column->addWidget(plainLabel(t("Akcje moderacji", "Moderation actions"), labelCss(Theme::deskTextBright, 19, 700),
                                 sheet, QStringLiteral("moderationSheetTitle")));
    QLabel *quoted =
        plainLabel(t("Wiadomość", "Message") + QStringLiteral(": \"") + moderationField(report, "message_text") + u'"',
                   labelCss(Theme::deskTextGrey, 13), sheet, QStringLiteral("moderationSheetMessage"));
    quoted->setWordWrap(true);
    column->addWidget(quoted);
    column->addSpacing(6);

    for (const ModerationEntry &entry : moderationEntries) {
        const QString value = QString::fromLatin1(entry.value);
        auto *button = new QPushButton(sheet);
        button->setObjectName(QStringLiteral("moderationAction_") + value);
        button->setCursor(Qt::PointingHandCursor);
        // The button has no text or icon of its own, and QPushButton takes its size hint from
        // those and not from a layout placed on it. Without the minimum height the rows would
        // collapse and clip the icon and both lines of text.
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 12px; padding: 0;"
                           " min-height: 78px; }"
                           "QPushButton:hover { border-color: %3; }")
                .arg(Theme::hex(Theme::deskRaised), Theme::hex(Theme::deskBorder), Theme::rgba(entry.colour, 0.8)));
        auto *row = new QHBoxLayout(button);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(12);
        row->addWidget(Icons::label(QString::fromLatin1(entry.icon), 26, entry.colour, button));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(plainLabel(t(entry.titlePl, entry.titleEn), labelCss(Theme::deskTextBright, 15, 700), button));
        QLabel *sub = plainLabel(t(entry.subPl, entry.subEn), labelCss(Theme::deskTextGrey, 12), button);
        sub->setWordWrap(true);
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        // The icon and labels lie on top of the button and could take the pointer events
        // themselves. Letting the mouse pass through them makes the whole row clickable.
        // findChildren is recursive and the loop runs after the last label is added, so none is
        // left out.
        for (QWidget *child : button->findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The sheet is the connection's context, so the handler goes away with it. The value
        // passed here is what the awaited showModalBottomSheet call gives back below.
        connect(button, &QPushButton::clicked, sheet, [sheet, value] { closeBottomSheet(sheet, value); });
        column->addWidget(button);
    }
    column->addStretch();
    BottomSheetOptions options;
    options.accessibleName = QStringLiteral("moderationSheetBarrier");
    const QVariant chosen = co_await showModalBottomSheet(this, sheet, options);
    if (!self)
        co_return;
    // An answer without a string converts to an empty one, matches no branch and ends the action
    // with nothing changed. Deleting and blocking ask once more first, while "no_violation" goes
    // straight to closing the report, because it removes nothing.
    const QString action = chosen.toString();
    if (action == u"delete")
        co_await _showDeleteMessageConfirmation(report);
    else if (action == u"block")
        co_await _showBlockUserConfirmation(report);
    else if (action == u"no_violation")
        co_await _markAsNoViolation(report);
}

// Shows a two-button dialog and returns whether the confirming button was chosen. The arguments
// are taken by value so that they live in the coroutine's own frame during the wait. Members are
// used only before the wait, so callers are left to check whether the screen survived it.
QCoro::Task<bool> AdminModerationScreen::confirm(QString name, QString title, QString text, QString okLabel,
                                                 QColor colour) {
    QWidget *box = admin_parts::dialogFrame(name, this);
    QVBoxLayout *column = admin_parts::dialogColumn(box, 12);
    column->addWidget(plainLabel(title, labelCss(Theme::deskTextBright, 18, 700), box));
    QLabel *line = plainLabel(text, labelCss(Theme::deskText, 14), box, QStringLiteral("moderationDialogText"));
    line->setWordWrap(true);
    column->addWidget(line);
    admin_parts::confirmButtons(
        box, column, admin_parts::cancelButton(t("Anuluj", "Cancel"), QStringLiteral("moderationDialogCancel"), box),
        moderationButton(okLabel, QStringLiteral("moderationDialogOk"), colour, Qt::white, box));
    BarrierDialogOptions options;
    options.maxWidth = 480;
    const QVariant answer = co_await showBarrierDialog(this, box, options);
    // A variant that holds no value converts to false, so anything but an explicit yes counts as a
    // refusal.
    co_return answer.toBool();
}

QCoro::Task<> AdminModerationScreen::_showBlockUserConfirmation(QJsonObject report) {
    QPointer<AdminModerationScreen> self(this);
    const QString title = t("Zablokować użytkownika?", "Block user?");
    const QString text =
        t("Ta akcja:\n\n• Zarchiwizuje WSZYSTKIE wiadomości tego użytkownika\n• Usunie wszystkie jego wiadomości z "
          "chatów\n• Zablokuje użytkownika (nie będzie mógł pisać)\n\nWszystkie wiadomości zostaną zapisane w logach "
          "jako dowód.",
          "This action will:\n\n• Archive ALL messages from this user\n• Remove all their messages from chats\n• Block "
          "the user (they won't be able to write)\n\nAll messages will be saved in logs as evidence.");
    const QString label = t("Zablokuj", "Block");
    const bool yes = co_await confirm(QStringLiteral("moderationBlockDialog"), title, text, label, moderationOrange);
    // Tests the screen as well as the answer, since _blockUser is a member and must not be started
    // on a destroyed object.
    if (!self || !yes)
        co_return;
    co_await _blockUser(report);
}

// Asked first: the message leaves every member's chat at once.
QCoro::Task<> AdminModerationScreen::_showDeleteMessageConfirmation(QJsonObject report) {
    QPointer<AdminModerationScreen> self(this);
    const QString title = t("Usunąć wiadomość?", "Delete message?");
    const QString text = t("Wiadomość zostanie zarchiwizowana i usunięta z chatu:", "The message will be archived and "
                                                                                    "removed from the chat:") +
                         QStringLiteral("\n\n\"") + moderationField(report, "message_text") + u'"';
    const QString label = t("Usuń", "Delete");
    const bool yes = co_await confirm(QStringLiteral("moderationDeleteDialog"), title, text, label, moderationRed);
    if (!self || !yes)
        co_return;
    co_await _deleteMessage(report);
}

// Asks with the name and email from unblockQuestion and calls _unblockUser only after a yes. The
// block is kept by value through both steps.
QCoro::Task<> AdminModerationScreen::_showUnblockConfirmation(QJsonObject block) {
    QPointer<AdminModerationScreen> self(this);
    const QString title = t("Odblokować użytkownika?", "Unblock user?");
    const QString text = unblockQuestion(block, _polish);
    const QString label = t("Odblokuj", "Unblock");
    const bool yes = co_await confirm(QStringLiteral("moderationUnblockDialog"), title, text, label, moderationGreen);
    if (!self || !yes)
        co_return;
    co_await _unblockUser(block);
}

// Marks a report as resolved, reloads the list and announces it; deleting, blocking and "no
// violation" all end here. The result says whether the database was changed, not whether the
// screen is still there. On false the failure has already been shown, so callers need not repeat
// it.
QCoro::Task<bool> AdminModerationScreen::_updateReportStatus(QString reportId) {
    QPointer<AdminModerationScreen> self(this);
    std::optional<QString> failure;
    try {
        moderationLog(QStringLiteral("Updating report ") + reportId + QStringLiteral(" status to resolved"));
        // Named first: GCC cannot keep a braced list's array inside a co_await expression.
        const QJsonObject resolved{{QStringLiteral("status"), QStringLiteral("resolved")}};
        // The select after the update asks for the changed rows back. An update that matches
        // nothing, or that a row-level policy filters out, is no error to the server, so the
        // returned rows are the evidence that something was written.
        const auto result = co_await SupabaseClient::instance()
                                .from(moderationReportsTable)
                                .update(resolved)
                                .eq(QStringLiteral("id"), reportId)
                                .select()
                                .execute();
        const QList<QJsonObject> rows = result.rows();
        QStringList shown;
        for (const QJsonObject &row : rows)
            shown.append(moderationJson(row));
        moderationLog(QStringLiteral("Update response: [") + shown.join(QStringLiteral(", ")) + u']');
        // Thrown inside the try so that a refused update takes the same path as a network or
        // server error: logged, shown in red, and reported as false.
        if (rows.isEmpty())
            throw back_office::ScreenError(moderationRefused);
    } catch (const std::exception &e) {
        failure = back_office::failureText(e);
    }
    if (failure) {
        moderationLog(QStringLiteral("Error updating report status: ") + *failure);
        // The failure is logged even if the screen is gone, but shown only on a living one. It
        // stays for 5000 ms, as the text about permissions takes longer to read.
        if (self)
            say(t("Błąd aktualizacji statusu: ", "Error updating status: ") + *failure, moderationRed, 5000);
        co_return false;
    }
    // The status is already stored at this point, so a closed screen still yields true; only the
    // reload and the message are dropped.
    if (!self)
        co_return true;
    moderationLog(QStringLiteral("Reloading data after status update"));
    // Awaited, not started through reload, so the message appears after the list has been
    // refreshed. A failed load does not throw here: it ends up in _error and on the error page,
    // and the status message follows all the same, because the update itself did succeed.
    co_await _loadData();
    if (self)
        say(t("Status zgłoszenia zaktualizowany na resolved", "Report status updated to resolved"), moderationGreen);
    co_return true;
}

// Has a server function archive and delete the message, then closes the report. Deletion comes
// first on purpose: if it fails, the function returns early and the report stays open, so it can
// be tried again.
QCoro::Task<> AdminModerationScreen::_deleteMessage(QJsonObject report) {
    QPointer<AdminModerationScreen> self(this);
    const QString reportId = moderationJson(report.value(QStringLiteral("id")));
    std::optional<QString> failure;
    try {
        moderationLog(QStringLiteral("Deleting message for report: ") + reportId);
        // The ids are passed as the JSON values found in the row, not as text, so they keep the
        // type they came with.
        const QJsonObject args{{QStringLiteral("p_message_id"), report.value(QStringLiteral("message_id"))},
                               {QStringLiteral("p_report_id"), report.value(QStringLiteral("id"))}};
        const auto result =
            co_await SupabaseClient::instance().rpc(QStringLiteral("delete_message_and_archive"), args).execute();
        moderationLog(QStringLiteral("RPC response: ") + moderationJson(result.data));
        back_office::requireSuccess(result.data, _polish);
    } catch (const std::exception &e) {
        failure = back_office::failureText(e);
    }
    if (failure) {
        moderationLog(QStringLiteral("Error deleting message: ") + *failure);
        if (self)
            say(t("Błąd usuwania wiadomości: ", "Error deleting message: ") + *failure, moderationRed);
        co_return;
    }
    moderationLog(QStringLiteral("Message deleted, updating report status to resolved"));
    // The result is not used, because the message is gone by now whatever becomes of the report.
    // If closing the report fails, its red message appears first and the confirmation of the
    // deletion still follows in the queue.
    if (self)
        co_await _updateReportStatus(reportId);
    if (self)
        say(t("Wiadomość została zarchiwizowana i usunięta", "Message has been archived and deleted"), moderationGreen);
}

// Has a server function block the author of the reported message and archive and delete that
// person's messages, then closes the report. As in _deleteMessage, a failure leaves the report
// open. The two counts start at zero and are filled from the reply.
QCoro::Task<> AdminModerationScreen::_blockUser(QJsonObject report) {
    QPointer<AdminModerationScreen> self(this);
    const QString reportId = moderationJson(report.value(QStringLiteral("id")));
    const QString reason = moderationField(report, "reason");
    std::optional<QString> failure;
    int archived = 0;
    int deleted = 0;
    try {
        const QJsonObject args{
            {QStringLiteral("p_user_id"), report.value(QStringLiteral("offender_user_id"))},
            {QStringLiteral("p_block_reason"), reason.isEmpty() ? QStringLiteral("Naruszenie zasad") : reason},
            {QStringLiteral("p_report_id"), report.value(QStringLiteral("id"))}};
        const auto result =
            co_await SupabaseClient::instance().rpc(QStringLiteral("block_user_and_archive_messages"), args).execute();
        moderationLog(QStringLiteral("RPC response: ") + moderationJson(result.data));
        back_office::requireSuccess(result.data, _polish);
        const QJsonObject map = result.data.toObject();
        // A count that is missing or not a number becomes 0, so a reply without counts still leads
        // to the success message, reading "Archived: 0 messages".
        archived = map.value(QStringLiteral("archived_messages")).toInt(0);
        deleted = map.value(QStringLiteral("deleted_messages")).toInt(0);
    } catch (const std::exception &e) {
        failure = back_office::failureText(e);
    }
    if (failure) {
        moderationLog(QStringLiteral("Error blocking user: ") + *failure);
        if (self)
            say(t("Błąd blokowania użytkownika: ", "Error blocking user: ") + *failure, moderationRed);
        co_return;
    }
    // Closes the report after the block has taken effect. This wait includes a full reload, during
    // which the screen may be closed, so the pointer is tested again before the counts are shown.
    if (self)
        co_await _updateReportStatus(reportId);
    if (!self)
        co_return;
    const QString counts =
        _polish
            ? QStringLiteral("Użytkownik zablokowany!\nZarchiwizowano: ") + QString::number(archived) +
                  QStringLiteral(" wiadomości\nUsunięto: ") + QString::number(deleted) + QStringLiteral(" wiadomości")
            : QStringLiteral("User blocked!\nArchived: ") + QString::number(archived) +
                  QStringLiteral(" messages\nDeleted: ") + QString::number(deleted) + QStringLiteral(" messages");
    say(counts, moderationOrange);
}

QCoro::Task<> AdminModerationScreen::_markAsNoViolation(QJsonObject report) {
    QPointer<AdminModerationScreen> self(this);
    const QJsonValue id = report.value(QStringLiteral("id"));
    // Checked before any request, since the id is what selects the row to update. Nothing has been
    // awaited yet, so the screen is still alive here and say needs no pointer check.
    if (!id.isString()) {
        say(t("Błąd: ", "Error: ") + QStringLiteral("Exception: ") +
                t("Zgłoszenie bez identyfikatora", "Report without an id"),
            moderationRed);
        co_return;
    }
    // Here the result does count: closing the report is the whole action, so after a failure the
    // confirmation is left out and the red message from _updateReportStatus stands alone.
    const bool closed = co_await _updateReportStatus(id.toString());
    if (!self || !closed)
        co_return;
    say(t("Zgłoszenie oznaczone jako \"nie łamiące zasad\"", "Report marked as \"no violation\""), moderationGreen);
}

// Ends a block by clearing its active flag and recording who did it. The row itself remains, and
// the card disappears because fetchEnrichedBlocks selects active blocks only.
QCoro::Task<> AdminModerationScreen::_unblockUser(QJsonObject block) {
    QPointer<AdminModerationScreen> self(this);
    std::optional<QString> failure;
    try {
        // The administrator's id goes into the record, so without a session there is nothing to
        // write and the action stops before the request. The throw reaches the catch below and is
        // shown like other failures.
        const auto user = SupabaseClient::instance().auth().currentUser();
        if (!user)
            throw back_office::ScreenError(t("Nie jesteś zalogowany", "You are not logged in"));
        // When and by whom the block ended is stamped by the server; only the switch is ours.
        const QJsonObject lifted{{QStringLiteral("is_active"), false}, {QStringLiteral("unblocked_by"), user->id}};
        const auto result = co_await SupabaseClient::instance()
                                .from(moderationBlocksTable)
                                .update(lifted)
                                .eq(QStringLiteral("id"), block.value(QStringLiteral("id")).toVariant())
                                .select(QStringLiteral("id"))
                                .execute();
        // As with report updates, no returned row means that nothing was changed, so it is treated
        // as a refusal and not as success. One column is enough for this test, hence the select of
        // id alone.
        if (result.rows().isEmpty())
            throw back_office::ScreenError(moderationRefused);
    } catch (const std::exception &e) {
        failure = back_office::failureText(e);
    }
    if (!self)
        co_return;
    if (failure) {
        moderationLog(QStringLiteral("Error unblocking user: ") + *failure);
        say(t("Błąd odblokowania użytkownika: ", "Error unblocking user: ") + *failure, moderationRed);
        co_return;
    }
    say(t("Użytkownik został odblokowany", "User has been unblocked"), moderationGreen);
    // Fetches the list again instead of removing the card by hand, so it also picks up changes
    // others have made. The reload follows whichever segment is selected by now.
    reload();
}
