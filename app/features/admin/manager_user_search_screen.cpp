/*
 * Lists the accounts tied to the referral code "brastow" and lets a manager look one account up by
 * e-mail, tie it to that code or change its Vantage ID. The member fields hold the whole state:
 * handlers and coroutines change them and then call render(), which updates the fixed boxes and
 * builds the part below them anew. Server calls and dialogs are awaited in coroutines, which check
 * a QPointer after a wait before they touch the screen again. The list is first loaded after the
 * first show, and its cards are built in batches as the manager scrolls.
 */
#include "features/admin/manager_user_search_screen.h"

#include "core/detached.h"
#include "core/log.h"
#include "features/admin/admin_list_parts.h"
#include "features/admin/back_office.h"
#include "features/admin/manager_search_rules.h"
#include "supabase/supabase_client.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/clamped_label.h"
#include "widgets/premium_screen_header.h"
#include "widgets/progress_ring.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using Theme = OrvantaTheme;
using supabase::SupabaseClient;
namespace ms = manager_search;

namespace {

const QColor searchOrange{0xFF, 0x98, 0x00};
const QColor searchCyan{0x00, 0xCF, 0xFF};
const QColor searchGold{0xFF, 0xD7, 0x00};
// Bound by reference, so the shared colour is not read while static objects are still being
// constructed, only when a widget is styled.
const QColor &searchGreen = back_office::successGreen;
const QColor &searchRed = back_office::failureRed;

// The accounts a manager may read, with only the columns shown here.
const QString managerDirectory = QStringLiteral("manager_user_directory");
// The cards, the filters and the search read their values from these columns. A column dropped
// here does not fail but reads as missing: without membership_status each account would count as
// FREE.
const QString listColumns =
    QStringLiteral("id, email, first_name, last_name, membership_status, is_admin, created_at, vantage_user_id");
const QString lookupColumns = QStringLiteral(
    "id, email, first_name, last_name, membership_status, is_admin, created_at, avatar_url, vantage_user_id");
// Ids per read of the referred accounts, so that a long list never makes an address too long.
constexpr int idsPerRead = 150;
// A card is a frame with many child widgets, so building a long list in one go would hold up the
// interface; appendCards() adds this many at a time.
constexpr int cardsPerBatch = 25;

QString brastow() {
    return ms::brastowCode;
}

// Derives the look from one colour: the text at full strength, the fill at 0.14 and the border at
// 0.4 opacity. A disabled pill changes only its text colour.
QString pillCss(const QColor &colour) {
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
                          " padding: 6px 12px; font-size: 13px; font-weight: 700; }"
                          "QPushButton:disabled { color: %4; }")
        .arg(Theme::rgba(colour, 0.14), Theme::hex(colour), Theme::rgba(colour, 0.4), Theme::hex(Theme::deskTextFaint));
}

// An empty icon name leaves the button without an icon, as for "Pokaż wszystkich".
QPushButton *pill(const QString &text, const QString &icon, const QColor &colour, const QString &name,
                  QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    if (!icon.isEmpty())
        b->setIcon(Icons::icon(icon, colour));
    b->setStyleSheet(pillCss(colour));
    return b;
}

// The disabled state needs its own rule, because a plain QPushButton rule applies to a disabled
// button too and would leave it looking active.
QPushButton *filledButton(const QString &text, const QString &name, const QColor &fill, const QColor &textColour,
                          QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                                    " padding: 10px 18px; font-size: 14px; font-weight: 700; }"
                                    "QPushButton:disabled { background: %3; color: %4; }")
                         .arg(Theme::rgba(fill), Theme::rgba(textColour), Theme::hex(Theme::disabledFill),
                              Theme::hex(Theme::deskTextGrey)));
    return b;
}

// Gives empty text for a missing, null or non-text value. Ids are compared through it, so an id
// sent as a number would read as empty.
QString textOf(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

} // namespace

// Order matters here: the switch and both boxes must exist before render() runs, since it uses
// their buttons, labels and rings without testing for null. The screen opens in referral mode with
// the status filter on all.
ManagerUserSearchScreen::ManagerUserSearchScreen(QWidget *parent)
    : QWidget(parent)
    , _polish(back_office::isPolish(this))
    , _statusFilter(ms::filterAll)
    , _viewMode(QStringLiteral("referral")) {
    back_office::shellScreen(this, QStringLiteral("manager_user_search_screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new PremiumScreenHeader(QStringLiteral("🔍 Wyszukaj użytkownika"), this);
    header->titleLabel()->setAlignment(Qt::AlignCenter);
    layout->addWidget(header);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("managerSearchScroll"));
    back_office::clearScroll(scroll);
    // Asks for more cards once the view is within 600 pixels of the end: with a maximum of 2000,
    // from the value 1400 on. appendCards() returns at once when nothing is left to add, so
    // frequent calls cost little.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, scroll](int value) {
        if (value >= scroll->verticalScrollBar()->maximum() - 600)
            appendCards();
    });
    QWidget *holder = back_office::clearHolder(QStringLiteral("managerSearchHolder"));
    _content = new QWidget;
    _column = new QVBoxLayout(_content);
    _column->setContentsMargins(16, 16, 16, 24);
    _column->setSpacing(14);
    _column->addWidget(_buildModeSwitch(_content));
    _emailBox = _buildEmailSearchBox(_content);
    _column->addWidget(_emailBox);
    _referralBox = _buildReferralSearchBox(_content);
    _column->addWidget(_referralBox);
    // Must stay the last item, because render() inserts the results at count() - 1. The switch and
    // the two boxes take the indexes 0 to 2 and the stretch 3, so the first results go in at 3 and
    // push the stretch to 4.
    _column->addStretch();
    back_office::fillScroll(scroll, holder, _content, 900);
    layout->addWidget(scroll, 1);
    render();
}

// Qt sends a show event each time the screen appears again, so _started limits the automatic load
// to the first one. Later loads come from the refresh button or follow an assignment.
void ManagerUserSearchScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_started)
        return;
    // Set before the timer is queued, so that a second show before it fires does not queue a
    // second load. The timer has this screen as its context and is dropped if the screen is
    // destroyed first.
    _started = true;
    // The list loads once the screen has been drawn.
    QTimer::singleShot(0, this, [this] { runDetached(_loadBrastowUsers()); });
}

// Worked out anew from the search text and the filter as they stand, so a handler only has to set
// its field and call render().
QList<QJsonObject> ManagerUserSearchScreen::filteredReferralUsers() const {
    return ms::filterAccounts(_referralUsers, _listSearchText, _statusFilter);
}

// --- Building ------------------------------------------------------------------------------------

QWidget *ManagerUserSearchScreen::_buildModeSwitch(QWidget *parent) {
    QFrame *box = admin_parts::raisedBox(QStringLiteral("managerModeSwitch"), parent, Theme::deskBorder);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    const auto part = [&](const QString &text, const QString &icon, const QString &name, const char *mode) {
        auto *b = new QPushButton(text, box);
        b->setObjectName(name);
        b->setCursor(Qt::PointingHandCursor);
        b->setIcon(Icons::icon(icon, Theme::deskTextBright));
        // A click toggles a checkable button by itself, so pressing the active mode would switch
        // its mark off. The click handler ends in render(), which sets both marks again from
        // _viewMode.
        b->setCheckable(true);
        b->setStyleSheet(
            QStringLiteral("QPushButton { background: transparent; color: %1; border: none;"
                           " border-radius: 10px; padding: 10px; font-size: 14px; font-weight: 700; }"
                           "QPushButton:checked { background: %2; color: %3; }")
                .arg(Theme::hex(Theme::deskTextGrey), Theme::rgba(searchOrange, 0.22), Theme::hex(searchOrange)));
        // The handler keeps the bare pointer, so mode must outlive the button; the two callers
        // below pass string literals, which last as long as the program.
        connect(b, &QPushButton::clicked, this, [this, mode] { setViewMode(QString::fromLatin1(mode)); });
        row->addWidget(b, 1);
        return b;
    };
    _modeEmail =
        part(QStringLiteral("Po emailu"), QStringLiteral("email"), QStringLiteral("managerModeEmail"), "email");
    _modeReferral = part(QStringLiteral("Po kodzie"), QStringLiteral("card_giftcard"),
                         QStringLiteral("managerModeReferral"), "referral");
    return box;
}

QWidget *ManagerUserSearchScreen::_buildEmailSearchBox(QWidget *parent) {
    QFrame *box = admin_parts::raisedBox(QStringLiteral("managerEmailBox"), parent, Theme::deskBorder);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(10);
    column->addWidget(
        plainLabel(QStringLiteral("Wpisz email użytkownika"), labelCss(Theme::deskTextBright, 16, 700), box));
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    _emailField = admin_parts::deskLineEdit(QStringLiteral("managerEmailField"),
                                            QStringLiteral("np. jan.kowalski@gmail.com"), searchOrange, box);
    _emailField->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // Enter looks the address up even while a lookup or a list load runs.
    connect(_emailField, &QLineEdit::returnPressed, this, [this] { runDetached(_searchUser()); });
    row->addWidget(_emailField, 1);
    // Created without text: the icon and the tool tip say what it does.
    _searchButton = filledButton({}, QStringLiteral("managerEmailSearch"), searchOrange, Theme::onPrimary, box);
    _searchButton->setIcon(Icons::icon(QStringLiteral("search"), Theme::onPrimary));
    _searchButton->setIconSize({22, 22});
    _searchButton->setToolTip(QStringLiteral("Szukaj"));
    connect(_searchButton, &QPushButton::clicked, this, [this] { runDetached(_searchUser()); });
    row->addWidget(_searchButton);
    // Takes the button's place while _loading is set. That flag is shared with the list load, so
    // the ring also turns when the list is being read.
    _searchRing = new ProgressRing(22, box);
    _searchRing->setObjectName(QStringLiteral("managerEmailSearchRing"));
    _searchRing->setColour(searchOrange);
    row->addWidget(_searchRing);
    column->addLayout(row);
    return box;
}

QWidget *ManagerUserSearchScreen::_buildReferralSearchBox(QWidget *parent) {
    QFrame *box = admin_parts::raisedBox(QStringLiteral("managerReferralBox"), parent, Theme::deskBorder);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(10);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(10);
    heading->addWidget(Icons::label(QStringLiteral("groups"), 26, searchOrange, box));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(plainLabel(QStringLiteral("Użytkownicy Brastow"), labelCss(Theme::deskTextBright, 16, 700), box));
    // Empty until render() writes the number of accounts or the loading text.
    _referralCount = plainLabel({}, labelCss(Theme::deskTextGrey, 13), box, QStringLiteral("managerReferralCount"));
    titles->addWidget(_referralCount);
    heading->addLayout(titles, 1);
    _refreshButton = new QToolButton(box);
    _refreshButton->setObjectName(QStringLiteral("managerReferralRefresh"));
    _refreshButton->setIcon(Icons::icon(QStringLiteral("refresh"), searchOrange));
    _refreshButton->setIconSize({22, 22});
    _refreshButton->setCursor(Qt::PointingHandCursor);
    _refreshButton->setToolTip(QStringLiteral("Odśwież"));
    _refreshButton->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; padding: 4px; }"
                                                 "QToolButton:hover { background: %1; border-radius: 8px; }")
                                      .arg(Theme::rgba(searchOrange, 0.12)));
    connect(_refreshButton, &QToolButton::clicked, this, [this] { runDetached(_loadBrastowUsers()); });
    heading->addWidget(_refreshButton);
    _refreshRing = new ProgressRing(22, box);
    _refreshRing->setObjectName(QStringLiteral("managerReferralRing"));
    _refreshRing->setColour(searchOrange);
    heading->addWidget(_refreshRing);
    column->addLayout(heading);
    _listSearch =
        admin_parts::deskLineEdit(QStringLiteral("managerListSearch"),
                                  QStringLiteral("Szukaj: email, imię, nazwisko, Vantage ID..."), searchOrange, box);
    _listSearch->setInputMethodHints(Qt::ImhNoPredictiveText);
    _listSearch->setClearButtonEnabled(true);
    // Filters the rows already loaded, without a new read, and starts the cards again from the
    // first batch. The field's clear button comes through here as well, with empty text, which
    // lifts the search.
    connect(_listSearch, &QLineEdit::textChanged, this, [this](const QString &text) {
        _listSearchText = text;
        render();
    });
    column->addWidget(_listSearch);
    _searchShown = plainLabel({}, labelCss(Theme::deskTextGrey, 12), box, QStringLiteral("managerSearchShown"));
    column->addWidget(_searchShown);
    return box;
}

// The name goes to the text label, and the frame gets the same name with "Banner" added:
// "managerError" gives "managerErrorBanner".
QWidget *ManagerUserSearchScreen::_buildBanner(const QString &name, const QString &icon, const QColor &colour,
                                               const QString &text, QWidget *parent) {
    QFrame *banner = admin_parts::raisedBox(name + u"Banner", parent, Theme::withAlpha(colour, 120));
    // The rule names the frame by its id because QLabel derives from QFrame: a bare QFrame rule
    // would also draw the border and fill around the icon and the text.
    banner->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                              .arg(banner->objectName(), Theme::rgba(colour, 0.12), Theme::rgba(colour, 0.5)));
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    row->addWidget(Icons::label(icon, 22, colour, banner), 0, Qt::AlignTop);
    QLabel *label = plainLabel(text, labelCss(Theme::deskTextBright, 14, 600), banner, name);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    return banner;
}

QWidget *ManagerUserSearchScreen::_buildStatusFilterButtons(QWidget *parent) {
    auto *strip = new QWidget(parent);
    strip->setObjectName(QStringLiteral("managerFilters"));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Counted over the loaded list rather than the narrowed one, so the numbers stay the same
    // while the manager types. With 40 accounts of which 12 are premium, the buttons show 40, 28
    // and 12.
    const ms::GroupCounts counts = ms::countGroups(_referralUsers);
    row->addWidget(_buildFilterButton(QStringLiteral("Wszyscy"), ms::filterAll, counts.all, searchOrange, strip), 1);
    row->addWidget(_buildFilterButton(QStringLiteral("FREE"), ms::filterFree, counts.free, searchCyan, strip), 1);
    row->addWidget(_buildFilterButton(QStringLiteral("PREMIUM"), ms::filterPremium, counts.premium, searchGold, strip),
                   1);
    return strip;
}

// The value serves both as the filter to set and as the ending of the object names, so it must
// match one of the filter constants that filterAccounts() compares with.
QWidget *ManagerUserSearchScreen::_buildFilterButton(const QString &label, const QString &value, int count,
                                                     const QColor &colour, QWidget *parent) {
    const bool selected = _statusFilter == value;
    auto *button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("managerFilter_") + value);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 12px;"
                                         " padding: 0; min-height: 60px; }")
                              .arg(selected ? Theme::hex(colour) : QStringLiteral("transparent"),
                                   Theme::rgba(colour, selected ? 1.0 : 0.4)));
    // A push button draws a single text in a single font, so the name and the larger number are
    // labels laid out inside it.
    auto *column = new QVBoxLayout(button);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(2);
    QLabel *name = plainLabel(label, labelCss(selected ? Theme::onPrimary : Theme::deskTextGrey, 13, 700), button);
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);
    QLabel *number = plainLabel(QString::number(count), labelCss(selected ? Theme::onPrimary : colour, 20, 800), button,
                                QStringLiteral("managerFilterCount_") + value);
    number->setAlignment(Qt::AlignCenter);
    column->addWidget(number);
    // Lets the pointer pass through the labels, so that the button itself gets presses and hover
    // over its whole area. The loop has to come after both labels are created, as it only reaches
    // children that exist by then.
    for (QWidget *child : button->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(button, &QPushButton::clicked, this, [this, value] { setStatusFilter(value); });
    return button;
}

// Serves both the list and the looked-up account; showAssignButton is true just for the latter and
// adds the assignment part at the bottom.
QWidget *ManagerUserSearchScreen::_buildUserCard(const QJsonObject &row, bool showAssignButton, QWidget *parent) {
    const bool premium = ms::isPremium(row);
    const QColor &accent = premium ? searchGold : searchCyan;
    const QString id = textOf(row, "id");
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("managerUserCard"));
    card->setProperty("userId", id);
    card->setProperty("found", showAssignButton);
    card->setStyleSheet(QStringLiteral("QFrame#managerUserCard { background: %1; border: 1px solid %2;"
                                       " border-radius: 14px; }")
                            .arg(Theme::hex(Theme::deskRaised), Theme::rgba(accent, 0.45)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);

    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    QLabel *avatar =
        plainLabel(ms::initials(row), labelCss(accent, 16, 800), card, QStringLiteral("managerUserInitials"));
    avatar->setFixedSize(46, 46);
    avatar->setAlignment(Qt::AlignCenter);
    // Added to the existing sheet, since setStyleSheet() replaces the whole of it and would lose
    // the text colour and font set by labelCss(). The radius of 23 is half of the 46 pixel side,
    // which makes the square a circle.
    avatar->setStyleSheet(avatar->styleSheet() + QStringLiteral(" background: %1; border: 2px solid %2;"
                                                                " border-radius: 23px;")
                                                     .arg(Theme::rgba(accent, 0.12), Theme::hex(accent)));
    top->addWidget(avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    // One line, cut with an ellipsis.
    auto *name = new ClampedLabel(1, card);
    name->setObjectName(QStringLiteral("managerUserName"));
    name->setStyleSheet(labelCss(Theme::deskTextBright, 15, 700));
    name->setFullText(ms::displayName(row));
    name->setMinimumWidth(1);
    nameRow->addWidget(name);
    // Only a JSON true shows the badge; a missing value, null, the number 1 or the text "true"
    // does not.
    if (row.value(QStringLiteral("is_admin")) == QJsonValue(true)) {
        QLabel *admin =
            plainLabel(QStringLiteral("ADMIN"), labelCss(Qt::white, 10, 800), card, QStringLiteral("managerUserAdmin"));
        admin->setStyleSheet(
            admin->styleSheet() +
            QStringLiteral(" background: %1; border-radius: 6px; padding: 1px 6px;").arg(Theme::hex(searchRed)));
        nameRow->addWidget(admin);
    }
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    QLabel *email =
        plainLabel(textOf(row, "email"), labelCss(Theme::deskTextGrey, 13), card, QStringLiteral("managerUserEmail"));
    // An explicit minimum overrides the label's own, which for unwrapped text is its full width.
    // Without it a long address would force the card, and the page with it, to grow wider.
    email->setMinimumWidth(1);
    texts->addWidget(email);
    top->addLayout(texts, 1);
    QLabel *status = plainLabel(premium ? QStringLiteral("PREMIUM") : QStringLiteral("FREE"), labelCss(accent, 12, 800),
                                card, QStringLiteral("managerUserStatus"));
    status->setStyleSheet(
        status->styleSheet() +
        QStringLiteral(" background: %1; border-radius: 8px; padding: 3px 10px;").arg(Theme::rgba(accent, 0.15)));
    top->addWidget(status, 0, Qt::AlignTop);
    column->addLayout(top);

    auto *rule = new QFrame(card);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(Theme::hex(Theme::deskBorder)));
    column->addWidget(rule);

    auto *idRow = new QHBoxLayout;
    idRow->setSpacing(10);
    auto *idTexts = new QVBoxLayout;
    idTexts->setSpacing(3);
    auto *numberRow = new QHBoxLayout;
    numberRow->setSpacing(6);
    // Empty when no number is stored. That turns the icon, text and style to the grey "Brak
    // Vantage ID" form, and it is also the text the edit dialog starts with.
    const QString vantage = ms::vantageId(row);
    numberRow->addWidget(
        Icons::label(QStringLiteral("badge"), 18, vantage.isEmpty() ? Theme::deskTextGrey : searchCyan, card));
    numberRow->addWidget(
        plainLabel(vantage.isEmpty() ? QStringLiteral("Brak Vantage ID") : QStringLiteral("ID: ") + vantage,
                   vantage.isEmpty() ? labelCss(Theme::deskTextGrey, 13) : labelCss(searchCyan, 13, 700), card,
                   QStringLiteral("managerUserVantage")),
        1);
    idTexts->addLayout(numberRow);
    const QJsonValue created = row.value(QStringLiteral("created_at"));
    // A missing or null date leaves the line out altogether, while text that cannot be parsed is
    // still shown as it came.
    if (created.isString())
        idTexts->addWidget(plainLabel(QStringLiteral("Dołączył: ") + ms::formatJoinDate(created.toString()),
                                      labelCss(Theme::deskTextGrey, 12), card, QStringLiteral("managerUserJoined")));
    idRow->addLayout(idTexts, 1);
    QPushButton *idButton =
        pill(QStringLiteral("ID"), QStringLiteral("edit"), searchCyan, QStringLiteral("managerUserId"), card);
    const QString fullName = QString(textOf(row, "first_name") + u' ' + textOf(row, "last_name")).trimmed();
    // Without a name the dialog gets the whole e-mail, unlike the card's heading, which shows only
    // the part before the "@". That tells apart accounts that share the same first part.
    const QString label = fullName.isEmpty() ? textOf(row, "email") : fullName;
    // The handler holds copies, so it does not depend on the row the card was built from. The
    // number in it is the one known when the card was built; the render() after a save makes a new
    // card with the new one.
    connect(idButton, &QPushButton::clicked, this,
            [this, id, vantage, label] { runDetached(_editUserVantageId(id, vantage, label)); });
    idRow->addWidget(idButton, 0, Qt::AlignVCenter);
    column->addLayout(idRow);

    if (showAssignButton) {
        // Judged from the rows of the last list load, without asking the server again.
        if (ms::containsId(_referralUsers, id)) {
            auto *note = new QFrame(card);
            note->setObjectName(QStringLiteral("managerAssignedNote"));
            note->setStyleSheet(QStringLiteral("QFrame#managerAssignedNote { background: %1; border-radius: 10px; }")
                                    .arg(Theme::rgba(searchGreen, 0.14)));
            auto *noteRow = new QHBoxLayout(note);
            noteRow->setContentsMargins(12, 10, 12, 10);
            noteRow->setSpacing(8);
            noteRow->addWidget(Icons::label(QStringLiteral("check_circle"), 20, searchGreen, note));
            noteRow->addWidget(plainLabel(QStringLiteral("Już przypisany do Brastow"), labelCss(searchGreen, 14, 700),
                                          note, QStringLiteral("managerAssigned")),
                               1);
            column->addWidget(note);
        } else {
            QPushButton *assign = filledButton(QStringLiteral("Przypisz do Brastow"), QStringLiteral("managerAssign"),
                                               searchGreen, Theme::onPrimary, card);
            assign->setIcon(Icons::icon(QStringLiteral("person_add"), Theme::onPrimary));
            // _processing is set once the manager confirms and cleared when the write has
            // succeeded or failed, so a click in between starts nothing. No account is captured
            // here: _assignToBrastow() reads _foundUser itself.
            connect(assign, &QPushButton::clicked, this, [this] {
                if (!_processing)
                    runDetached(_assignToBrastow());
            });
            column->addWidget(assign);
        }
    }
    return card;
}

// Used when the list has accounts but none passes the search and filter. In the message a search
// text goes before the status filter: with "abc" typed and FREE chosen it reads "Brak wyników dla
// "abc"".
QWidget *ManagerUserSearchScreen::_buildEmptyResults(QWidget *parent) {
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("managerEmptyResults"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(10);
    column->addWidget(Icons::label(QStringLiteral("search_off"), 48, Theme::deskTextGrey, box), 0, Qt::AlignHCenter);
    QString text;
    if (!_listSearchText.isEmpty())
        text = QStringLiteral("Brak wyników dla \"") + _listSearchText + u'"';
    else if (_statusFilter == ms::filterFree)
        text = QStringLiteral("Brak użytkowników FREE");
    else if (_statusFilter == ms::filterPremium)
        text = QStringLiteral("Brak użytkowników PREMIUM");
    else
        text = QStringLiteral("Brak użytkowników");
    QLabel *label = plainLabel(text, labelCss(Theme::deskTextGrey, 15), box, QStringLiteral("managerEmptyText"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    column->addWidget(label);
    // The button lifts the status filter but keeps the search text. If the search alone still
    // finds nothing, this box comes back without the button.
    if (_statusFilter != ms::filterAll) {
        QPushButton *all =
            pill(QStringLiteral("Pokaż wszystkich"), {}, searchOrange, QStringLiteral("managerShowAll"), box);
        connect(all, &QPushButton::clicked, this, [this] { setStatusFilter(ms::filterAll); });
        column->addWidget(all, 0, Qt::AlignHCenter);
    }
    return box;
}

// --- Showing the state ---------------------------------------------------------------------------

void ManagerUserSearchScreen::render() {
    // A mode other than "email" is drawn as the referral mode. From here on the screen is derived
    // from the fields, so callers must have set them before they call render().
    const bool emailMode = _viewMode == QLatin1String("email");
    _modeEmail->setChecked(emailMode);
    _modeReferral->setChecked(!emailMode);
    _emailBox->setVisible(emailMode);
    _referralBox->setVisible(!emailMode);
    // One flag drives both boxes, so the buttons and rings change together although just one box
    // is visible at a time.
    _searchButton->setVisible(!_loading);
    _searchButton->setEnabled(!_loading);
    _searchRing->setVisible(_loading);
    _refreshButton->setVisible(!_loading);
    _refreshButton->setEnabled(!_loading);
    _refreshRing->setVisible(_loading);
    // A list load clears the rows before it waits, so their number would read 0 meanwhile; the
    // loading text stands in for it.
    _referralCount->setText(_loading ? QStringLiteral("Ładowanie...")
                                     : QString::number(_referralUsers.size()) +
                                           QStringLiteral(" użytkowników z kodem \"brastow\""));
    const QList<QJsonObject> filtered = filteredReferralUsers();
    // Shown only for a typed search that really leaves rows out: with 40 accounts and 7 matches it
    // reads "Wyświetlono 7 z 40". A status filter on its own does not bring it up.
    const bool narrowed = !_listSearchText.isEmpty() && filtered.size() < _referralUsers.size();
    _searchShown->setVisible(narrowed);
    _searchShown->setText(QStringLiteral("Wyświetlono ") + QString::number(filtered.size()) + QStringLiteral(" z ") +
                          QString::number(_referralUsers.size()));

    // The part under the boxes is built again from the state; the fields above keep their text and focus.
    if (_dynamic) {
        // Hidden at once, so the old part takes no space beside the new one, but deleted only
        // later. render() may be running from a click on a button inside this very part, and that
        // button has to survive until its signal has returned.
        _dynamic->hide();
        _dynamic->deleteLater();
    }
    _dynamic = new QWidget(_content);
    _dynamic->setObjectName(QStringLiteral("managerResults"));
    auto *column = new QVBoxLayout(_dynamic);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (_errorMessage)
        column->addWidget(_buildBanner(QStringLiteral("managerError"), QStringLiteral("error_outline"), searchRed,
                                       *_errorMessage, _dynamic));
    if (_successMessage)
        column->addWidget(_buildBanner(QStringLiteral("managerSuccess"), QStringLiteral("check_circle"), searchGreen,
                                       *_successMessage, _dynamic));
    if (_foundUser)
        column->addWidget(_buildUserCard(*_foundUser, true, _dynamic));
    // The old layout goes away with the old part, so the pointer must not outlive it. While it is
    // null appendCards() does nothing, which covers e-mail mode, an empty list and a search
    // without results.
    _cardsColumn = nullptr;
    _shownRows.clear();
    _cardsShown = 0;
    // The filter buttons depend on the whole list, not on the narrowed one, so they stay in reach
    // when the chosen filter leaves nothing.
    if (!emailMode && !_referralUsers.isEmpty()) {
        column->addWidget(_buildStatusFilterButtons(_dynamic));
        if (!filtered.isEmpty()) {
            column->addWidget(
                plainLabel(QStringLiteral("Wyświetlono ") + QString::number(filtered.size()) + QStringLiteral(" z ") +
                               QString::number(_referralUsers.size()) + QStringLiteral(" użytkowników"),
                           labelCss(Theme::deskTextGrey, 13, 600), _dynamic, QStringLiteral("managerListCount")));
            _cardsColumn = new QVBoxLayout;
            _cardsColumn->setSpacing(10);
            column->addLayout(_cardsColumn);
            // Has to be set before appendCards(), which reads it. Batches added later by scrolling
            // come from this same list, so they match the number shown above until the next
            // render().
            _shownRows = filtered;
            appendCards();
        } else {
            column->addWidget(_buildEmptyResults(_dynamic));
        }
    }
    // Stands in for results in e-mail mode. It also shows during a lookup, because _searchUser()
    // clears both the account and the error before it waits.
    if (emailMode && !_foundUser && !_errorMessage) {
        auto *hint = new QWidget(_dynamic);
        auto *hintColumn = new QVBoxLayout(hint);
        hintColumn->setContentsMargins(0, 32, 0, 32);
        hintColumn->addWidget(Icons::label(QStringLiteral("person_search"), 56, Theme::deskTextFaint, hint), 0,
                              Qt::AlignHCenter);
        QLabel *text = plainLabel(QStringLiteral("Wpisz email i kliknij szukaj"), labelCss(Theme::deskTextGrey, 15),
                                  hint, QStringLiteral("managerEmailHint"));
        text->setAlignment(Qt::AlignCenter);
        hintColumn->addWidget(text);
        column->addWidget(hint);
    }
    // Before the final stretch.
    _column->insertWidget(_column->count() - 1, _dynamic);
    // A widget created under a parent that is already visible starts out hidden; showing it here
    // also brings up the children built inside it.
    _dynamic->show();
}

// Continues from _cardsShown, which lasts between calls. With 60 rows, render() builds the first
// 25 cards, and scrolling brings the total to 50 and then to 60.
void ManagerUserSearchScreen::appendCards() {
    if (!_cardsColumn || _cardsShown >= _shownRows.size())
        return;
    // Cuts the last batch to what is left: with 50 of 60 rows shown it takes the smaller of 60 and
    // 75.
    const int end = int(qMin<qsizetype>(_shownRows.size(), _cardsShown + cardsPerBatch));
    for (; _cardsShown < end; ++_cardsShown)
        _cardsColumn->addWidget(_buildUserCard(_shownRows[_cardsShown], false, _dynamic));
}

// Changes what is shown but reads nothing from the server: the loaded list, its search text, the
// status filter and the typed address are kept. Pressing "Po emailu" drops the found account even
// if that mode is already on.
void ManagerUserSearchScreen::setViewMode(const QString &mode) {
    _viewMode = mode;
    if (mode == QLatin1String("email"))
        _foundUser.reset();
    _errorMessage.reset();
    _successMessage.reset();
    render();
}

// Works on the rows already loaded and leaves the banners as they are. The cards start again from
// the first batch.
void ManagerUserSearchScreen::setStatusFilter(const QString &filter) {
    _statusFilter = filter;
    render();
}

// --- Loading -------------------------------------------------------------------------------------

QCoro::Task<> ManagerUserSearchScreen::_loadBrastowUsers() {
    // Turns null when the screen is destroyed, which can happen during a wait. It is tested after
    // each co_await, and in the catch block too, because a call may also fail after the screen has
    // gone.
    QPointer<ManagerUserSearchScreen> self(this);
    // Drawn before the first wait, so the ring replaces the button and the old cards disappear at
    // once. _successMessage is left alone on purpose of order: the reload started by an assignment
    // must not wipe the text that reports it.
    _loading = true;
    _errorMessage.reset();
    _referralUsers.clear();
    render();
    auto &client = SupabaseClient::instance();
    try {
        const QString code = brastow();
        // First of two steps: the referrals give only account ids. ilike ignores case, and as the
        // code holds no wildcard the whole value has to match, so "Brastow" is found too.
        const auto referred = co_await client.from(QStringLiteral("referrals"))
                                  .select(QStringLiteral("referred_id"))
                                  .ilike(QStringLiteral("referral_code"), code)
                                  .execute();
        if (!self)
            co_return;
        QStringList ids;
        // The set makes the duplicate test quick while the list keeps the order. Rows with the ids
        // a, b, a and one empty id give a and b.
        QSet<QString> seen;
        for (const QJsonObject &row : referred.rows()) {
            const QString id = row.value(QStringLiteral("referred_id")).toString();
            if (!id.isEmpty() && !seen.contains(id)) {
                seen.insert(id);
                ids.append(id);
            }
        }
        // No second read is made without ids. The empty result is reported through the error
        // banner, since the list part is not drawn for an empty list.
        if (ids.isEmpty()) {
            _errorMessage = QStringLiteral("Nie znaleziono użytkowników z kodem \"brastow\"");
        } else {
            // Gathered apart from _referralUsers and handed over once each part has arrived, so a
            // failure in a later part does not leave half a list behind.
            QList<QJsonObject> accounts;
            QSet<QString> listed;
            for (qsizetype start = 0; start < ids.size(); start += idsPerRead) {
                // mid() stops at the end of the list, so 320 ids are read as 150, 150 and 20.
                const QStringList part = ids.mid(start, idsPerRead);
                const auto rows = co_await client.from(managerDirectory)
                                      .select(listColumns)
                                      .inList(QStringLiteral("id"), part)
                                      .execute();
                if (!self)
                    co_return;
                for (const QJsonObject &row : rows.rows()) {
                    const QString id = row.value(QStringLiteral("id")).toString();
                    // Keeps the first row of an account if the directory returns it more than
                    // once, so that it gets one card and is counted once.
                    if (!listed.contains(id)) {
                        listed.insert(id);
                        accounts.append(row);
                    }
                }
            }
            // An id for which the directory returned no row is simply absent, so the list can be
            // shorter than the number of referred ids. No order is requested, so rows stay as they
            // came, part after part.
            _referralUsers = accounts;
            _errorMessage.reset();
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // The log gets the raw exception text, while the banner gets the wording from
        // failureText().
        Log::print(QStringLiteral("❌ [MANAGER_SEARCH] Error loading brastow users: ") + QString::fromUtf8(e.what()));
        _errorMessage = QStringLiteral("Błąd ładowania: ") + back_office::failureText(e);
        _referralUsers.clear();
    }
    // Success, an empty result and a caught failure all come through here; the early returns above
    // happen only when the screen no longer exists. Without this step the rings would keep
    // turning.
    _loading = false;
    render();
}

// --- Actions -------------------------------------------------------------------------------------

QCoro::Task<> ManagerUserSearchScreen::_searchUser() {
    QPointer<ManagerUserSearchScreen> self(this);
    const QString email = ms::prepareEmail(_emailField->text());
    // A refused address ends here, before a read and without touching _loading. The earlier
    // account is dropped too, so that the error does not stand beside a card from another search.
    if (const auto problem = ms::emailProblem(email)) {
        _errorMessage = *problem;
        _foundUser.reset();
        render();
        co_return;
    }
    // The state is cleared and drawn before the wait, so an old card cannot be taken for the
    // answer to the new address, nor be assigned while the lookup runs.
    _loading = true;
    _errorMessage.reset();
    _successMessage.reset();
    _foundUser.reset();
    render();
    try {
        // maybeSingle() treats a missing row as a normal answer, so an unknown address ends in the
        // "Nie znaleziono" branch below and not in the catch block.
        const auto found = co_await SupabaseClient::instance()
                               .from(managerDirectory)
                               .select(lookupColumns)
                               .eq(QStringLiteral("email"), email)
                               .maybeSingle()
                               .execute();
        if (!self)
            co_return;
        if (const auto row = found.row()) {
            _foundUser = *row;
            _errorMessage.reset();
        } else {
            _errorMessage = QStringLiteral("Nie znaleziono użytkownika z tym emailem");
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // Worded apart from the message for an unknown address, so the manager can tell a failed
        // read from an account that does not exist.
        _errorMessage = QStringLiteral("Błąd wyszukiwania: ") + back_office::failureText(e);
        _foundUser.reset();
    }
    _loading = false;
    render();
}

QCoro::Task<> ManagerUserSearchScreen::_assignToBrastow() {
    QPointer<ManagerUserSearchScreen> self(this);
    if (!_foundUser)
        co_return;
    // Copied before the first wait: a new lookup or a mode switch may replace or clear _foundUser
    // while the dialog or a server call is pending, and the confirmed account must be the one
    // written.
    const QString id = textOf(*_foundUser, "id");
    const QString email = textOf(*_foundUser, "email");
    // Makes the same test as the card, against the list as it stands at the click, and ends before
    // the dialog opens.
    if (ms::containsId(_referralUsers, id)) {
        _errorMessage = QStringLiteral("Ten użytkownik jest już przypisany do kodu \"brastow\"");
        render();
        co_return;
    }
    const QString title = QStringLiteral("Przypisać do Brastow?");
    const QString message = QStringLiteral("Użytkownik ") + email +
                            QStringLiteral(" zostanie przypisany do kodu referralnego \"brastow\".");
    // Cancelling changes nothing, and banners already on the screen stay. The flag and the redraw
    // come only after a yes.
    const bool confirmed = co_await _showConfirmDialog(title, message);
    if (!self || !confirmed)
        co_return;
    _processing = true;
    _errorMessage.reset();
    _successMessage.reset();
    render();
    auto &client = SupabaseClient::instance();
    try {
        const QString code = brastow();
        // The referral row needs the id of the code's owner as the referrer, so the owner is
        // looked up first, with the code compared in any case.
        const auto owner = co_await client.from(QStringLiteral("referral_codes"))
                               .select(QStringLiteral("user_id"))
                               .ilike(QStringLiteral("code"), code)
                               .maybeSingle()
                               .execute();
        if (!self)
            co_return;
        const auto ownerRow = owner.row();
        // Thrown instead of handled on the spot, so a missing code takes the same way out as a
        // failed call: logged, shown in the banner, and _processing cleared.
        if (!ownerRow)
            throw back_office::ScreenError(QStringLiteral("Nie znaleziono kodu \"brastow\" w bazie"));
        // Links the code's owner to the chosen account. The next list load finds the row through
        // its referral_code and the account through its referred_id.
        const QJsonObject referral{{QStringLiteral("referrer_id"), ownerRow->value(QStringLiteral("user_id"))},
                                   {QStringLiteral("referred_id"), id},
                                   {QStringLiteral("referral_code"), code}};
        co_await client.from(QStringLiteral("referrals")).insert(referral).execute();
        if (!self)
            co_return;
        // A QCoro task runs at once up to its first wait, so the reload has already cleared the
        // list and set _loading when the success text is stored. It is not awaited, so a failure
        // in it shows as a loading error and not as a failed assignment.
        _processing = false;
        runDetached(_loadBrastowUsers());
        _successMessage = QStringLiteral("✅ Przypisano ") + email + QStringLiteral(" do kodu \"brastow\"");
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        Log::print(QStringLiteral("❌ [MANAGER_SEARCH] Error assigning to brastow: ") + QString::fromUtf8(e.what()));
        _errorMessage = QStringLiteral("Błąd przypisywania: ") + back_office::failureText(e);
        // _foundUser is kept after a failure, so the manager can press the button again without a
        // new lookup.
        _processing = false;
    }
    render();
}

// Builds the box first and waits last. The two references are read only before the wait, and
// afterwards no member is used, so there is no QPointer here; the caller checks its own.
QCoro::Task<bool> ManagerUserSearchScreen::_showConfirmDialog(const QString &title, const QString &message) {
    QWidget *box = admin_parts::dialogFrame(QStringLiteral("managerConfirmDialog"), this);
    QVBoxLayout *column = admin_parts::dialogColumn(box, 12);
    column->addWidget(plainLabel(title, labelCss(Theme::deskTextBright, 18, 800), box));
    QLabel *text = plainLabel(message, labelCss(Theme::deskText, 14), box, QStringLiteral("managerConfirmMessage"));
    text->setWordWrap(true);
    column->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton *cancel = filledButton(QStringLiteral("Anuluj"), QStringLiteral("managerDialogCancel"),
                                       Theme::deskRaised, Theme::deskText, box);
    // The box is the context of the connection, so the handler goes away with the dialog. The
    // value given to closeBarrierDialog() is what the wait below returns.
    connect(cancel, &QPushButton::clicked, box, [box] { closeBarrierDialog(box, false); });
    QPushButton *confirm = filledButton(_polish ? QStringLiteral("Potwierdź") : QStringLiteral("Confirm"),
                                        QStringLiteral("managerDialogConfirm"), searchOrange, Theme::onPrimary, box);
    connect(confirm, &QPushButton::clicked, box, [box] { closeBarrierDialog(box, true); });
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    BarrierDialogOptions options;
    options.maxWidth = 460;
    const QVariant answer = co_await showBarrierDialog(this, box, options);
    // An invalid answer means the dialog was closed without a choice and counts as a no, so only
    // the confirm button leads to a write.
    co_return answer.isValid() && answer.toBool();
}

// The texts are taken by value because a coroutine keeps its parameters in its own frame. userId
// and currentId are read again after the waits, when the card whose handler passed them may
// already be deleted.
QCoro::Task<> ManagerUserSearchScreen::_editUserVantageId(QString userId, QString currentId, QString label) {
    QPointer<ManagerUserSearchScreen> self(this);
    QWidget *box = admin_parts::dialogFrame(QStringLiteral("managerVantageDialog"), this);
    QVBoxLayout *column = admin_parts::dialogColumn(box, 10);
    auto *title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(Icons::label(QStringLiteral("badge"), 24, searchCyan, box));
    title->addWidget(plainLabel(QStringLiteral("Vantage ID"), labelCss(Theme::deskTextBright, 18, 700), box), 1);
    column->addLayout(title);
    column->addWidget(plainLabel(label, labelCss(Theme::deskTextGrey, 13), box, QStringLiteral("managerVantageWho")));
    QLineEdit *field = admin_parts::deskLineEdit(QStringLiteral("managerVantageField"), QStringLiteral("np. 1234567"),
                                                 searchOrange, box);
    field->setText(currentId);
    // The hint only suggests a keyboard to the input method; it does not limit what can be typed.
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    field->addAction(Icons::icon(QStringLiteral("tag"), Theme::deskTextGrey), QLineEdit::LeadingPosition);
    column->addWidget(field);
    column->addWidget(plainLabel(QStringLiteral("ID konta z Vantage Markets"), labelCss(Theme::deskTextGrey, 12), box));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton *cancel = filledButton(QStringLiteral("Anuluj"), QStringLiteral("managerDialogCancel"),
                                       Theme::deskRaised, Theme::deskText, box);
    // Closes without a value, which the check after the wait tells apart from an empty text.
    // Cancelling keeps the number, while saving an empty field removes it.
    connect(cancel, &QPushButton::clicked, box, [box] { closeBarrierDialog(box); });
    QPushButton *save = filledButton(_polish ? QStringLiteral("Zapisz") : QStringLiteral("Save"),
                                     QStringLiteral("managerDialogSave"), searchCyan, Theme::onPrimary, box);
    connect(save, &QPushButton::clicked, box, [box, field] { closeBarrierDialog(box, field->text().trimmed()); });
    // Enter clicks the save button, so both ways trim and return the text alike.
    connect(field, &QLineEdit::returnPressed, save, &QPushButton::click);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    // Queued because the box is not on the screen yet; it runs when control is back in the event
    // loop. With the field as context, the call is dropped if the dialog is gone by then.
    QTimer::singleShot(0, field, [field] { field->setFocus(); });
    BarrierDialogOptions options;
    options.maxWidth = 460;
    const QVariant answer = co_await showBarrierDialog(this, box, options);
    if (!self || !answer.isValid())
        co_return;
    const QString number = answer.toString();
    // An unchanged number ends here without a server call or a message, and so does an empty field
    // for an account that had none.
    if (number == currentId)
        co_return;
    try {
        const QJsonObject params{{QStringLiteral("p_target_user_id"), userId},
                                 {QStringLiteral("p_vantage_user_id"), number}};
        const auto result =
            co_await SupabaseClient::instance().rpc(QStringLiteral("affiliate_set_vantage_id"), params).execute();
        if (!self)
            co_return;
        // The procedure can report a refusal in its result without an exception, so the result is
        // examined before the local rows are changed.
        if (const auto failure = back_office::procedureFailure(result.data, true)) {
            _errorMessage = QStringLiteral("Błąd: ") + *failure;
        } else {
            // A removed number is kept as JSON null instead of empty text; vantageId() is then
            // read for the card like that of an account without a number.
            const QJsonValue stored = number.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(number);
            // The account may be held twice, as the found one and in the list, so both copies are
            // updated and no reload is needed. The id is compared because a new lookup may have
            // replaced _foundUser during the waits.
            if (_foundUser && textOf(*_foundUser, "id") == userId)
                _foundUser->insert(QStringLiteral("vantage_user_id"), stored);
            // The loop takes each row by reference, since a copy would be changed and then lost.
            // _shownRows still holds the old values until render() fills it again.
            for (QJsonObject &row : _referralUsers)
                if (textOf(row, "id") == userId)
                    row.insert(QStringLiteral("vantage_user_id"), stored);
            _successMessage = number.isEmpty() ? QStringLiteral("🗑️ Vantage ID usunięte!")
                                               : QStringLiteral("✅ Vantage ID: ") + number;
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // The local rows are changed only after the server has accepted the number, so a failed
        // call leaves the old one on the cards.
        _errorMessage = QStringLiteral("Błąd zapisu Vantage ID: ") + back_office::failureText(e);
    }
    // Rebuilds the cards, so the ID buttons carry the new number. The search runs again as well:
    // if the list was narrowed by "123" and the number changed to "456", the card drops out unless
    // another column matches.
    render();
}
