/*
 * Lets an administrator create, list, copy and delete referral codes, edit the contacts stored
 * with a code, and look up the users referred by its owner. Two groups of state drive the display:
 * the messages and the busy flag, shown by renderMessages(), and the loaded rows and the loading
 * flag, shown by render(). Change the state first, then call the matching method. Editing and
 * deleting run as dialog, table write, reload of the list, then a message. The coroutines can
 * outlive the screen, so they test a QPointer after a wait before they touch a member again.
 */
#include "features/admin/admin_referral_manager_screen.h"

#include "core/detached.h"
#include "core/env_loader.h"
#include "core/log.h"
#include "features/admin/admin_list_parts.h"
#include "features/admin/back_office.h"
#include "supabase/supabase_client.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/premium_screen_header.h"
#include "widgets/progress_ring.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using Theme = OrvantaTheme;
using referrals::ReferredUser;
using supabase::SupabaseClient;

namespace {

// References rather than copies: nothing is read from the theme while this unit's static objects
// are being initialised, only when a widget is styled.
const QColor &referralGreen = Theme::secondary;
const QColor &referralGold = Theme::gold;
// The part after "!" names the foreign key to follow from a code to its owner. The owner comes
// back as an object nested under "users_auth", which is where ownerName() and ownerEmail() look. A
// column dropped here reads as empty text in the cards and in the contacts dialog, with no error.
const QString kCodeColumns =
    QStringLiteral("id, code, user_id, created_at, broker_link, whatsapp, telegram, instagram, "
                   "users_auth!referral_codes_user_id_fkey(email, first_name, last_name)");
// The hints' example values are settings.
QString referralExample(const char *key, const char *fallback) {
    // Both literals are decoded as Latin-1, so keep them plain ASCII; Polish letters in a UTF-8
    // source would come out garbled.
    return EnvLoader::getOptional(QString::fromLatin1(key), QString::fromLatin1(fallback));
}

// Reads a field as text without ever failing: a missing key, a null and a value that is not a JSON
// string all give an empty string. A numeric 7 therefore gives "" and not "7", so the fields read
// through here have to arrive as strings.
QString referralText(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// The disabled look is the same fill at 45% opacity, so the create button keeps its colour while a
// request runs.
QPushButton *referralButton(const QString &text, const QString &name, const QColor &fill, const QColor &textColour,
                            QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                                    " padding: 10px 18px; font-size: 14px; font-weight: 700; }"
                                    "QPushButton:disabled { background: %3; }")
                         .arg(Theme::rgba(fill), Theme::rgba(textColour), Theme::rgba(fill, 0.45)));
    return b;
}

// A labelled single-line field; `under` is the line below it, when any.
QLineEdit *referralField(QVBoxLayout *column, const QString &name, const QString &label, const QString &hint,
                         const QString &under, const QString &icon, QWidget *parent) {
    column->addWidget(plainLabel(label, labelCss(Theme::deskTextGrey, 12, 600), parent));
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    // An empty icon name means no leading icon; the contacts dialog passes one for its four
    // fields.
    if (!icon.isEmpty())
        field->addAction(Icons::icon(icon, Theme::deskTextGrey), QLineEdit::LeadingPosition);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                                        " border-radius: 10px; padding: 9px 10px; font-size: 14px; }"
                                        "QLineEdit:focus { border-color: %4; }")
                             .arg(Theme::hex(Theme::deskSurface), Theme::hex(Theme::deskTextBright),
                                  Theme::hex(Theme::deskBorder), Theme::hex(Theme::primary)));
    column->addWidget(field);
    // An empty `under` adds no label at all, so the column gets no extra gap below the field.
    if (!under.isEmpty()) {
        QLabel *line = plainLabel(under, labelCss(Theme::deskTextGrey, 11), parent);
        line->setWordWrap(true);
        column->addWidget(line);
    }
    return field;
}

// Returns the box and hands its label back through `text`, which must not be null. The label is a
// child of the box and lives as long as it does, so the caller may keep both pointers and change
// the text later.
QFrame *referralMessageBox(const QString &name, const QColor &colour, const QString &icon, QLabel **text,
                           QWidget *parent) {
    auto *box = new QFrame(parent);
    box->setObjectName(name);
    // The selector carries the object name because QLabel is itself a QFrame: a bare "QFrame" rule
    // would draw the border and the background around the icon and the text as well.
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
                           .arg(name, Theme::rgba(colour, 0.12), Theme::rgba(colour, 0.5)));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    row->addWidget(Icons::label(icon, 20, colour, box), 0, Qt::AlignTop);
    *text = plainLabel({}, labelCss(colour, 14, 600), box, name + QStringLiteral("Text"));
    (*text)->setWordWrap(true);
    row->addWidget(*text, 1);
    return box;
}

} // namespace

// --- Rules ---------------------------------------------------------------------------------------

QJsonObject AdminReferralManagerScreen::contactValues(const QString &brokerLink, const QString &whatsapp,
                                                      const QString &telegram, const QString &instagram) {
    // Blank input becomes JSON null rather than an empty string. For example " t.me/jan " gives
    // "t.me/jan", while "   " gives null.
    const auto value = [](const QString &text) {
        const QString trimmed = text.trimmed();
        return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
    };
    // All four keys are present every time, so an update writes all four columns: a field emptied
    // in the dialog clears the stored contact instead of leaving it as it was.
    return {{QStringLiteral("broker_link"), value(brokerLink)},
            {QStringLiteral("whatsapp"), value(whatsapp)},
            {QStringLiteral("telegram"), value(telegram)},
            {QStringLiteral("instagram"), value(instagram)}};
}

// Trimming removes the joining space when a part is missing: "Jan" with no last name gives "Jan",
// and a row without an owner object gives an empty string. The explicit QString is needed when
// string concatenation yields a QStringBuilder, which has no trimmed().
QString AdminReferralManagerScreen::ownerName(const QJsonObject &codeRow) {
    const QJsonObject owner = codeRow.value(QStringLiteral("users_auth")).toObject();
    return QString(referralText(owner, "first_name") + u' ' + referralText(owner, "last_name")).trimmed();
}

// A missing or null owner turns into an empty object, so the result is then an empty string.
QString AdminReferralManagerScreen::ownerEmail(const QJsonObject &codeRow) {
    return referralText(codeRow.value(QStringLiteral("users_auth")).toObject(), "email");
}

// Picks by the language flag read once at construction, so a later change of language does not
// reach a screen that is already open. The literals are decoded as UTF-8, which the Polish letters
// need. It serves the dialogs' common buttons; the other texts are Polish whatever the flag says.
QString AdminReferralManagerScreen::t(const char *pl, const char *en) const {
    return QString::fromUtf8(_polish ? pl : en);
}

// --- Construction --------------------------------------------------------------------------------

AdminReferralManagerScreen::AdminReferralManagerScreen(QWidget *parent)
    : QWidget(parent), _polish(back_office::isPolish(this)) {
    back_office::shellScreen(this, QStringLiteral("admin_referral_manager_screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new PremiumScreenHeader(QStringLiteral("🎫 Zarządzanie Kodami Referral"), this));

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("referralScroll"));
    back_office::clearScroll(scroll);
    QWidget *holder = back_office::clearHolder(QStringLiteral("referralHolder"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(16);
    column->addWidget(buildCreationCard(content));
    // Created without text; render() writes the title together with the number of codes.
    _heading = plainLabel({}, labelCss(Theme::deskTextBright, 18, 700), content, QStringLiteral("referralHeading"));
    column->addWidget(_heading);
    // This layout stays for the life of the screen and marks the list's place in the column.
    // render() puts newly built content into it, so the creation card and what has been typed
    // there are left alone.
    _listColumn = new QVBoxLayout;
    _listColumn->setSpacing(10);
    column->addLayout(_listColumn);
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    column->addStretch();
    back_office::fillScroll(scroll, holder, content, 900);
    layout->addWidget(scroll, 1);

    // Gives the message boxes and the progress ring their first visibility. It uses the widgets
    // made by buildCreationCard(), so it has to come after that call.
    renderMessages();
    render();
    // A constructor cannot await, so the load runs detached. A QCoro task starts at once and runs
    // up to its first wait, which includes a render(); the heading and the list column must
    // therefore exist by now.
    runDetached(_loadExistingCodes());
}

// Nothing here waits for requests still under way. Their coroutines find the QPointer empty when
// they resume and return.
AdminReferralManagerScreen::~AdminReferralManagerScreen() = default;

// Besides returning the card, this fills the member pointers to the two fields, the message boxes,
// the button and its ring. renderMessages() and _createReferralCode() use them unchecked, so it
// must run before either.
QWidget *AdminReferralManagerScreen::buildCreationCard(QWidget *parent) {
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("referralCreateCard"));
    card->setStyleSheet(QStringLiteral("QFrame#referralCreateCard { background: %1; border: 1px solid %2;"
                                       " border-radius: 16px; }")
                            .arg(Theme::hex(Theme::deskRaised), Theme::rgba(referralGreen, 0.35)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(8);
    column->addWidget(plainLabel(QStringLiteral("➕ Utwórz nowy kod"), labelCss(Theme::deskTextBright, 17, 700), card));
    _emailField = referralField(column, QStringLiteral("referralEmail"), QStringLiteral("Email użytkownika"),
                                referralExample("REFERRAL_EMAIL_EXAMPLE", "uzytkownik@example.com"), {},
                                QStringLiteral("email"), card);
    _codeField = referralField(column, QStringLiteral("referralCode"), QStringLiteral("Kod polecający"),
                               QStringLiteral("TRADING2025"), {}, QStringLiteral("card_giftcard"), card);
    _codeField->setMaxLength(codeMaxLength);
    // Only a hint to on-screen keyboards. Nothing here changes the case: a code typed in lower
    // case is sent in lower case.
    _codeField->setInputMethodHints(Qt::ImhPreferUppercase);
    _errorBox = referralMessageBox(QStringLiteral("referralError"), Theme::error, QStringLiteral("error_outline"),
                                   &_errorText, card);
    column->addWidget(_errorBox);
    _successBox = referralMessageBox(QStringLiteral("referralSuccess"), referralGreen, QStringLiteral("check_circle"),
                                     &_successText, card);
    column->addWidget(_successBox);
    column->addSpacing(4);
    _createButton = referralButton(QStringLiteral("Utwórz kod"), QStringLiteral("referralCreate"), referralGreen,
                                   Theme::onPrimary, card);
    // Keeps the button at least 44 pixels high while renderMessages() blanks its text to make room
    // for the ring.
    _createButton->setMinimumHeight(44);
    // The button gets a layout of its own so that the ring sits centred inside it and follows its
    // size.
    auto *ringRow = new QHBoxLayout(_createButton);
    ringRow->setContentsMargins(0, 0, 0, 0);
    _createRing = new ProgressRing(18, _createButton);
    _createRing->setColour(Theme::onPrimary);
    ringRow->addWidget(_createRing, 0, Qt::AlignCenter);
    connect(_createButton, &QPushButton::clicked, this, [this] { runDetached(_createReferralCode()); });
    // Enter goes through the button rather than calling the coroutine directly.
    // QPushButton::click() does nothing on a disabled button, so Enter is ignored while a creation
    // is running.
    connect(_codeField, &QLineEdit::returnPressed, _createButton, &QPushButton::click);
    column->addWidget(_createButton);
    return card;
}

// Builds one card from a loaded row. The button handlers keep their own copies of the row or the
// code, because a reload replaces _codes and rebuilds the cards while a dialog or a request may
// still be open.
QWidget *AdminReferralManagerScreen::buildCodeCard(const QJsonObject &row, QWidget *parent) {
    const QString code = referralText(row, "code");
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("referralCodeCard"));
    card->setProperty("codeId", referralText(row, "id"));
    card->setProperty("code", code);
    card->setStyleSheet(QStringLiteral("QFrame#referralCodeCard { background: %1; border: 1px solid %2;"
                                       " border-radius: 14px; }")
                            .arg(Theme::hex(Theme::deskRaised), Theme::hex(Theme::deskBorder)));
    auto *layout = new QHBoxLayout(card);
    layout->setContentsMargins(14, 12, 10, 12);
    layout->setSpacing(12);
    QLabel *avatar = Icons::label(QStringLiteral("person"), 24, referralGreen, card);
    // A 44 pixel square with a corner radius of 22, half its side, is drawn as a circle. Change
    // the two together.
    avatar->setFixedSize(44, 44);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(
        QStringLiteral("QLabel { background: %1; border-radius: 22px; }").arg(Theme::rgba(referralGreen, 0.15)));
    layout->addWidget(avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(code, labelCss(referralGreen, 17, 800, 1), card, QStringLiteral("referralCardCode")));
    QLabel *name =
        plainLabel(ownerName(row), labelCss(Theme::deskTextBright, 14, 600), card, QStringLiteral("referralCardName"));
    // Overrides the minimum width a label takes from its text, so a long name or address is cut
    // off instead of forcing the card wider than the window.
    name->setMinimumWidth(1);
    texts->addWidget(name);
    QLabel *email =
        plainLabel(ownerEmail(row), labelCss(Theme::deskTextGrey, 13), card, QStringLiteral("referralCardEmail"));
    email->setMinimumWidth(1);
    texts->addWidget(email);
    layout->addLayout(texts, 1);

    QToolButton *edit = admin_parts::iconButton(QStringLiteral("referralEditContacts"), QStringLiteral("contact_phone"),
                                                Theme::primary, QStringLiteral("Edytuj kontakty"), card);
    // The dialog starts from the row as it was loaded and does not fetch it again, so a change
    // made elsewhere since then shows up only after a reload.
    connect(edit, &QToolButton::clicked, this, [this, row] { runDetached(_editAffiliateContacts(row)); });
    QToolButton *users = admin_parts::iconButton(QStringLiteral("referralViewUsers"), QStringLiteral("people"),
                                                 Theme::deskAccent, QStringLiteral("Zobacz użytkowników"), card);
    // The lookup goes by the owner's user_id; the code is passed along only for the dialog's
    // title. Two codes of the same owner would therefore show the same people.
    connect(users, &QToolButton::clicked, this,
            [this, row, code] { runDetached(_viewAffiliateUsers(referralText(row, "user_id"), code)); });
    QToolButton *copy = admin_parts::iconButton(QStringLiteral("referralCopy"), QStringLiteral("content_copy"),
                                                Theme::deskTextGrey, QStringLiteral("Skopiuj kod"), card);
    connect(copy, &QToolButton::clicked, this, [this, code] { copyCode(code); });
    QToolButton *remove = admin_parts::iconButton(QStringLiteral("referralDelete"), QStringLiteral("delete_outline"),
                                                  Theme::error, QStringLiteral("Usuń kod"), card);
    connect(remove, &QToolButton::clicked, this, [this, row] { runDetached(_deleteCode(row)); });
    // The order in the braces is the order on the card, from left to right.
    for (QToolButton *b : {edit, users, copy, remove})
        layout->addWidget(b, 0, Qt::AlignVCenter);
    return card;
}

// --- Showing the state ---------------------------------------------------------------------------

void AdminReferralManagerScreen::renderMessages() {
    _errorBox->setVisible(_errorMessage.has_value());
    _errorText->setText(_errorMessage.value_or(QString()));
    _successBox->setVisible(_successMessage.has_value());
    _successText->setText(_successMessage.value_or(QString()));
    _createButton->setEnabled(!_isBusy);
    // The text and the ring share the middle of the button, so the text is emptied for as long as
    // the ring shows.
    _createButton->setText(_isBusy ? QString() : QStringLiteral("Utwórz kod"));
    _createRing->setVisible(_isBusy);
}

// Rebuilds the list from _codes and _isLoading as exactly one of three views: the ring, the empty
// note or the cards.
void AdminReferralManagerScreen::render() {
    // The count comes from _codes even during a reload, so the heading keeps the earlier number
    // until the new rows arrive.
    _heading->setText(QStringLiteral("📋 Istniejące kody (") + QString::number(_codes.size()) + u')');
    // From here on _listContent is the parent for whatever this pass shows; it goes into the list
    // column at the end, once it has been filled.
    QVBoxLayout *column = admin_parts::freshContent(_listContent, QStringLiteral("referralList"), 10);
    // Tested before the empty case, so that a first load shows the ring and not the note that
    // there are no codes.
    if (_isLoading) {
        auto *ring = new ProgressRing(32, _listContent);
        ring->setObjectName(QStringLiteral("referralLoading"));
        column->addWidget(ring, 0, Qt::AlignHCenter);
    } else if (_codes.isEmpty()) {
        QLabel *none = plainLabel(QStringLiteral("Brak kodów polecających"), labelCss(Theme::deskTextGrey, 14),
                                  _listContent, QStringLiteral("referralNone"));
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none);
    } else {
        // std::as_const keeps the range loop from detaching the implicitly shared list, which
        // could copy it.
        for (const QJsonObject &row : std::as_const(_codes))
            column->addWidget(buildCodeCard(row, _listContent));
    }
    _listColumn->addWidget(_listContent);
}

// --- Loading and writing -------------------------------------------------------------------------

QCoro::Task<> AdminReferralManagerScreen::_loadExistingCodes() {
    QPointer<AdminReferralManagerScreen> self(this);
    _isLoading = true;
    render();
    try {
        const auto result = co_await SupabaseClient::instance()
                                .from(QStringLiteral("referral_codes"))
                                .select(kCodeColumns)
                                .order(QStringLiteral("created_at"), supabase::Order::Desc)
                                .execute();
        // The screen may have been destroyed during the wait. The local QPointer is still valid
        // then, while `this` is not, so the test has to come before any member is used.
        if (!self)
            co_return;
        _codes = result.rows();
        _isLoading = false;
        render();
        Log::print(QStringLiteral("📋 Loaded ") + QString::number(_codes.size()) + QStringLiteral(" referral codes"));
    } catch (const std::exception &e) {
        // The failure stops here and goes to the log only. _codes keeps its earlier rows, and a
        // caller that awaited the reload carries on to its own success message, since its write
        // did go through.
        if (!self)
            co_return;
        _isLoading = false;
        render();
        Log::print(QStringLiteral("❌ Error loading codes: ") + QString::fromUtf8(e.what()));
    }
}

// Checks the input, asks the server procedure to create the code and reports in the card's message
// boxes. The server finds the user by the email address; nothing here looks the address up first.
QCoro::Task<> AdminReferralManagerScreen::_createReferralCode() {
    QPointer<AdminReferralManagerScreen> self(this);
    // There is no wait between this test and the line that sets the flag, so two clicks handled on
    // the GUI thread cannot both get past it.
    if (_isBusy)
        co_return;
    const QString email = _emailField->text().trimmed();
    const QString code = _codeField->text().trimmed();
    // Tested after trimming, so input made only of spaces counts as missing. This return comes
    // before the busy flag is set and has nothing to undo.
    if (email.isEmpty() || code.isEmpty()) {
        _errorMessage = QStringLiteral("Email i kod są wymagane");
        renderMessages();
        co_return;
    }
    _isBusy = true;
    // Both messages of the previous attempt go before the request starts, so an old result is not
    // read as the answer to this one.
    _errorMessage.reset();
    _successMessage.reset();
    renderMessages();
    try {
        const auto user = SupabaseClient::instance().auth().currentUser();
        // With nobody signed in the parameter is sent as an explicit null; the key is still there,
        // and the decision is left to the server.
        const QJsonValue adminId = user ? QJsonValue(user->id) : QJsonValue(QJsonValue::Null);
        const QJsonObject params{{QStringLiteral("p_admin_id"), adminId},
                                 {QStringLiteral("p_target_email"), email},
                                 {QStringLiteral("p_code"), code}};
        const auto result =
            co_await SupabaseClient::instance().rpc(QStringLiteral("admin_create_referral_code"), params).execute();
        if (!self)
            co_return;
        // The procedure can report a refusal in a normal answer, without an exception, so the data
        // has to be examined too. The two fields keep their text in that case and the
        // administrator can correct it.
        if (const auto failure = back_office::procedureFailure(result.data, true)) {
            _errorMessage = *failure;
        } else {
            // The message quotes the code from the server's answer, not the typed one. Going
            // through QVariant also turns a number into text, and a missing code leaves the quotes
            // empty.
            const QJsonValue created = result.data.toObject().value(QStringLiteral("code"));
            _successMessage =
                QStringLiteral("✅ Kod \"") + created.toVariant().toString() + QStringLiteral("\" utworzony!");
            _emailField->clear();
            _codeField->clear();
            // Shows the success at once, before the reload. _isBusy is still set, so the button
            // stays disabled with its ring until the list has been refreshed.
            renderMessages();
            co_await _loadExistingCodes();
            if (!self)
                co_return;
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        _errorMessage = QStringLiteral("Błąd: ") + back_office::failureText(e);
    }
    // Reached after a success, a refusal and an exception alike. The returns that skip it after
    // the flag was set are those where the screen no longer exists.
    _isBusy = false;
    renderMessages();
}

// The row is taken by value: the coroutine is suspended while the dialog is open, and a reference
// could point into a card or a list that has since been replaced.
QCoro::Task<> AdminReferralManagerScreen::_editAffiliateContacts(QJsonObject row) {
    QPointer<AdminReferralManagerScreen> self(this);
    QWidget *box = admin_parts::dialogFrame(QStringLiteral("referralContactsDialog"), this);
    QVBoxLayout *column = admin_parts::dialogColumn(box, 6);
    column->addWidget(plainLabel(QStringLiteral("Edytuj kontakty: ") + referralText(row, "code"),
                                 labelCss(Theme::deskTextBright, 18, 700), box));
    column->addSpacing(6);
    QLineEdit *broker = referralField(
        column, QStringLiteral("referralBrokerLink"), QStringLiteral("Link brokera (afiliacyjny)"),
        referralExample("REFERRAL_BROKER_LINK_EXAMPLE", "https://vantagemarkets.com/open-live-account/?affid=TWOJKOD"),
        QStringLiteral("Pełny link afiliacyjny do brokera"), {}, box);
    QLineEdit *whatsapp =
        referralField(column, QStringLiteral("referralWhatsApp"), QStringLiteral("WhatsApp (opcjonalne)"),
                      referralExample("REFERRAL_WHATSAPP_EXAMPLE", "+48 600 000 000"),
                      QStringLiteral("Format: +48XXXXXXXXX lub https://wa.me/48XXXXXXXXX"), {}, box);
    QLineEdit *telegram = referralField(column, QStringLiteral("referralTelegram"),
                                        QStringLiteral("Telegram (opcjonalne)"), QStringLiteral("t.me/twoj_nick"),
                                        QStringLiteral("Format: t.me/nick, @nick lub https://t.me/nick"), {}, box);
    QLineEdit *instagram = referralField(
        column, QStringLiteral("referralInstagram"), QStringLiteral("Instagram (opcjonalne)"),
        QStringLiteral("instagram.com/twoj_nick"), QStringLiteral("Format: instagram.com/nick lub @nick"), {}, box);
    // Fills in what is stored; a null contact shows as an empty field, and saving it unchanged
    // writes null again.
    broker->setText(referralText(row, "broker_link"));
    whatsapp->setText(referralText(row, "whatsapp"));
    telegram->setText(referralText(row, "telegram"));
    instagram->setText(referralText(row, "instagram"));
    // The back end's limits.
    broker->setMaxLength(500);
    for (QLineEdit *f : {whatsapp, telegram, instagram})
        f->setMaxLength(200);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton *cancel = referralButton(t("Anuluj", "Cancel"), QStringLiteral("referralDialogCancel"),
                                         Theme::deskRaised, Theme::deskText, box);
    // Closes without a value, which turns into an empty list below, so nothing is written.
    connect(cancel, &QPushButton::clicked, box, [box] { closeBarrierDialog(box); });
    QPushButton *save = referralButton(QStringLiteral("Zapisz"), QStringLiteral("referralDialogSave"), Theme::primary,
                                       Theme::onPrimary, box);
    // The texts are read at the moment of the click and travel as the dialog's answer, so the code
    // after the wait does not need the fields, which may be gone by then. The order here must
    // match the indexes passed to contactValues().
    connect(save, &QPushButton::clicked, box, [=] {
        closeBarrierDialog(box, QStringList{broker->text(), whatsapp->text(), telegram->text(), instagram->text()});
    });
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addSpacing(8);
    column->addLayout(buttons);
    BarrierDialogOptions options;
    options.maxWidth = 520;
    const QVariant answer = co_await showBarrierDialog(this, box, options);
    // Only "Zapisz" answers with the fields' texts.
    const QStringList texts = answer.toStringList();
    // The size test tells saving from any other way of closing, and it also protects the four
    // index accesses that follow.
    if (!self || texts.size() != 4)
        co_return;
    const QJsonObject values = contactValues(texts[0], texts[1], texts[2], texts[3]);
    try {
        // Asking for the id back makes the server return the rows it changed. Without the select
        // an update that touched nothing would look just like one that worked.
        const auto written = co_await SupabaseClient::instance()
                                 .from(QStringLiteral("referral_codes"))
                                 .update(values)
                                 .eq(QStringLiteral("id"), referralText(row, "id"))
                                 .select(QStringLiteral("id"))
                                 .execute();
        if (!self)
            co_return;
        // Row level security filters out rows instead of raising an error, so a forbidden update
        // comes back as an empty list. Throwing sends it through the same failure message as a
        // network error. A code deleted in the meantime ends here too.
        if (written.rows().isEmpty())
            throw back_office::ScreenError(QStringLiteral("Brak uprawnień"));
        // Reloaded before the message, so the cards already carry the new contacts for the next
        // time the dialog opens.
        co_await _loadExistingCodes();
        if (!self)
            co_return;
        back_office::showSuccess(this, QStringLiteral("✅ Dane kontaktowe zapisane"));
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        back_office::showFailure(this, QStringLiteral("❌ Błąd: ") + back_office::failureText(e));
    }
}

// Asks first, then deletes the row by its id. The row is a copy for the same reason as in
// _editAffiliateContacts().
QCoro::Task<> AdminReferralManagerScreen::_deleteCode(QJsonObject row) {
    QPointer<AdminReferralManagerScreen> self(this);
    QWidget *box = admin_parts::dialogFrame(QStringLiteral("referralDeleteDialog"), this);
    QVBoxLayout *column = admin_parts::dialogColumn(box, 10);
    column->addWidget(plainLabel(QStringLiteral("Usuń kod"), labelCss(Theme::deskTextBright, 18, 700), box));
    QLabel *text = plainLabel(QStringLiteral("Czy na pewno chcesz usunąć ten kod polecający?"),
                              labelCss(Theme::deskText, 14), box);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton *cancel = referralButton(t("Anuluj", "Cancel"), QStringLiteral("referralDialogCancel"),
                                         Theme::deskRaised, Theme::deskText, box);
    connect(cancel, &QPushButton::clicked, box, [box] { closeBarrierDialog(box, false); });
    QPushButton *confirm =
        referralButton(t("Usuń", "Delete"), QStringLiteral("referralDialogConfirm"), Theme::error, Qt::white, box);
    connect(confirm, &QPushButton::clicked, box, [box] { closeBarrierDialog(box, true); });
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    BarrierDialogOptions options;
    options.maxWidth = 460;
    const QVariant answer = co_await showBarrierDialog(this, box, options);
    // Only the confirming button answers true. Cancel answers false, and an empty answer also
    // converts to false, so closing the dialog in another way deletes nothing.
    if (!self || !answer.toBool())
        co_return;
    try {
        // The deleted ids are requested back as proof: an empty answer means that no row was
        // removed, and it is reported as a failure.
        const auto removed = co_await SupabaseClient::instance()
                                 .from(QStringLiteral("referral_codes"))
                                 .remove()
                                 .eq(QStringLiteral("id"), referralText(row, "id"))
                                 .select(QStringLiteral("id"))
                                 .execute();
        if (!self)
            co_return;
        if (removed.rows().isEmpty())
            throw back_office::ScreenError(QStringLiteral("Brak uprawnień"));
        co_await _loadExistingCodes();
        if (!self)
            co_return;
        back_office::showSuccess(this, QStringLiteral("✅ Kod usunięty"));
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        back_office::showFailure(this, QStringLiteral("❌ Błąd: ") + back_office::failureText(e));
    }
}

// Fetches the people referred by the owner and hands them to showUsersDialog(). The dialog opens
// after the answer has arrived, so a failure shows a message and no empty dialog.
QCoro::Task<> AdminReferralManagerScreen::_viewAffiliateUsers(QString ownerId, QString code) {
    QPointer<AdminReferralManagerScreen> self(this);
    try {
        const QJsonObject params{{QStringLiteral("p_affiliate_id"), ownerId}};
        const auto answer =
            co_await SupabaseClient::instance().rpc(QStringLiteral("get_affiliate_referrals"), params).execute();
        if (!self)
            co_return;
        // A null answer is accepted as nobody referred, since toArray() makes an empty list of it.
        // An object, a text or a number is an error; without this test it would turn into an empty
        // list as well and pass for no users.
        if (!answer.data.isNull() && !answer.data.isArray())
            throw back_office::ScreenError(QStringLiteral("get_affiliate_referrals answered no list"));
        QList<ReferredUser> users;
        for (const QJsonValue &record : answer.data.toArray())
            users.append(ReferredUser::fromRecord(record.toObject()));
        // No test of the screen is needed after this wait, as nothing of it is used any more on
        // the normal path.
        co_await showUsersDialog(code, users);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        back_office::showFailure(this, QStringLiteral("❌ Błąd: ") + back_office::failureText(e));
    }
}

// Shows the list and finishes when the dialog closes, with true for the close button. The caller
// above ignores the result. After its wait it uses only the local answer, so it does without a
// QPointer.
QCoro::Task<bool> AdminReferralManagerScreen::showUsersDialog(QString code, QList<ReferredUser> users) {
    QWidget *box = admin_parts::dialogFrame(QStringLiteral("referralUsersDialog"), this);
    QVBoxLayout *column = admin_parts::dialogColumn(box, 10);
    auto *title = new QHBoxLayout;
    // The title is made of two labels so that the code can have its own colour; with no spacing
    // between them they read as one line.
    title->setSpacing(0);
    title->addWidget(plainLabel(QStringLiteral("Użytkownicy kodu: "), labelCss(Theme::deskTextBright, 18, 700), box));
    title->addWidget(plainLabel(code, labelCss(referralGreen, 18, 800), box));
    title->addStretch();
    column->addLayout(title);
    if (users.isEmpty()) {
        column->addWidget(plainLabel(QStringLiteral("Brak poleconych użytkowników"), labelCss(Theme::deskTextGrey, 14),
                                     box, QStringLiteral("referralUsersNone")));
    } else {
        auto *scroll = new QScrollArea(box);
        back_office::clearScroll(scroll);
        QWidget *list = back_office::clearHolder(QStringLiteral("referralUsersList"));
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(8);
        for (const ReferredUser &user : users) {
            // Worked out once per user; the accent, the icon and the status label all follow from
            // it, so they cannot disagree.
            const bool premium = user.isPremium();
            const QColor accent = premium ? referralGold : Theme::deskTextGrey;
            auto *line = new QWidget(list);
            line->setObjectName(QStringLiteral("referralUserLine"));
            line->setProperty("userId", user.userId);
            auto *lineRow = new QHBoxLayout(line);
            lineRow->setContentsMargins(0, 4, 0, 4);
            lineRow->setSpacing(10);
            QLabel *avatar =
                Icons::label(premium ? QStringLiteral("star") : QStringLiteral("person"), 20, accent, line);
            avatar->setFixedSize(36, 36);
            avatar->setAlignment(Qt::AlignCenter);
            avatar->setStyleSheet(
                QStringLiteral("QLabel { background: %1; border-radius: 18px; }").arg(Theme::rgba(accent, 0.15)));
            lineRow->addWidget(avatar);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(0);
            texts->addWidget(plainLabel(user.fullName(), labelCss(Theme::deskTextBright, 14, 600), line,
                                        QStringLiteral("referralUserName")));
            texts->addWidget(plainLabel(user.email, labelCss(Theme::deskTextGrey, 12), line));
            lineRow->addLayout(texts, 1);
            QLabel *chip = plainLabel(premium ? QStringLiteral("PREMIUM") : QStringLiteral("FREE"), {}, line,
                                      QStringLiteral("referralUserStatus"));
            chip->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px;"
                                               " padding: 2px 8px; font-size: 11px; font-weight: 800; }")
                                    .arg(Theme::rgba(accent, premium ? 0.2 : 0.12),
                                         Theme::hex(premium ? referralGold : Theme::deskText)));
            lineRow->addWidget(chip, 0, Qt::AlignVCenter);
            rows->addWidget(line);
        }
        rows->addStretch();
        scroll->setWidget(list);
        // Reserves 52 pixels per user up to a limit of 360: three users give 156, six give 312,
        // and seven would give 364 and are held at 360. Longer lists scroll.
        scroll->setMinimumHeight(qMin(int(users.size()) * 52, 360));
        column->addWidget(scroll, 1);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton *close = referralButton(t("Zamknij", "Close"), QStringLiteral("referralDialogClose"), Theme::deskRaised,
                                        Theme::deskText, box);
    connect(close, &QPushButton::clicked, box, [box] { closeBarrierDialog(box, true); });
    buttons->addWidget(close);
    column->addLayout(buttons);
    BarrierDialogOptions options;
    options.maxWidth = 520;
    const QVariant answer = co_await showBarrierDialog(this, box, options);
    co_return answer.toBool();
}

// Puts the bare code on the clipboard, without the owner or a link, and confirms it with a note
// set to last one second.
void AdminReferralManagerScreen::copyCode(const QString &code) {
    QGuiApplication::clipboard()->setText(code);
    SnackBarOptions options;
    options.durationMs = 1000;
    SnackBar::show(this, QStringLiteral("📋 Kod skopiowany"), options);
}
