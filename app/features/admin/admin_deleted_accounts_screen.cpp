/*
 * Lists the soft-deleted accounts as cards and lets an admin give one a new address and password.
 * Each load runs as a detached coroutine that turns rows into models, stores them in the screen
 * and calls render(), which picks one of four stacked pages. A click on a card opens a bottom
 * sheet with its own copy of the account; a successful restore there closes the sheet and reloads
 * the list. Because widgets can vanish while a request is pending, code after an await checks a
 * QPointer before it touches members.
 */
#include "features/admin/admin_deleted_accounts_screen.h"

#include "core/detached.h"
#include "core/env_loader.h"
#include "core/log.h"
#include "features/admin/admin_list_parts.h"
#include "features/admin/back_office.h"
#include "supabase/backend_error.h"
#include "supabase/supabase_client.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/clamped_label.h"
#include "widgets/premium_screen_header.h"
#include "widgets/progress_ring.h"
#include "widgets/refresh_scroll_area.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

using Theme = OrvantaTheme;
using supabase::SupabaseClient;

namespace {

const QColor deletedRed{0xFF, 0x3B, 0x30};
const QColor deletedYellow{0xFF, 0xD6, 0x0A};
const QColor deletedGreen{0x00, 0xD4, 0x6E};
const QColor deletedCyan{0x00, 0xCF, 0xFF};
// A reference, not a copy, so the theme's colour is read when it is used, whatever order the
// globals of different source files are initialised in.
const QColor &deletedGrey = Theme::textDisabled;

// Set by tests; otherwise the deployment setting.
std::optional<QString> deletedDomain;

// Both texts are UTF-8 literals with Polish letters and emoji, hence fromUtf8. The free function
// serves the sheet, the screen's t() and the static rules, which have no instance to ask for the
// language.
QString deletedText(bool polish, const char *pl, const char *en) {
    return QString::fromUtf8(polish ? pl : en);
}

// A missing key, a JSON null and a value of another type all give nullopt. An empty string is kept
// as a value, so callers that need real text ask deletedHasText as well.
std::optional<QString> deletedOptionalText(const QJsonObject &row, const char *key) {
    const QJsonValue value = row.value(QLatin1String(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

bool deletedHasText(const std::optional<QString> &value) {
    return value && !value->isEmpty();
}

QLineEdit *deletedField(const QString &name, QWidget *parent) {
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setStyleSheet(Theme::css(
        QStringLiteral("QLineEdit { background: @deskRaised; color: @deskTextBright; border: 1px solid @deskBorder;"
                       " border-radius: 10px; padding: 10px 12px; font-size: 14px; }"
                       "QLineEdit:focus { border-color: @primary; }")));
    return field;
}

// Shows a snack bar over the given widget, or does nothing when that widget is null. The text is
// black on the two bright fills, cyan and green, and white on any other colour, so a new bright
// colour has to be added to the test to stay readable.
void deletedSay(QWidget *context, const QString &text, const QColor &colour, int durationMs = 4000) {
    if (!context)
        return;
    SnackBarOptions options;
    options.background = colour;
    options.foreground = colour == deletedCyan || colour == deletedGreen ? QColor(Qt::black) : QColor(Qt::white);
    options.durationMs = durationMs;
    SnackBar::show(context, text, options);
}

// The account's detail sheet and its restore form.
class AccountDetailsSheet final : public QWidget {
public:
    // The account is taken by value, so the sheet keeps its data when a reload replaces the
    // screen's list. build() has to run first: it creates the fields filled below and the button
    // and ring that refresh() changes.
    AccountDetailsSheet(DeletedAccountModel account, QPointer<AdminDeletedAccountsScreen> screen, bool polish)
        : _account(std::move(account)), _screen(std::move(screen)), _polish(polish) {
        setObjectName(QStringLiteral("deletedSheet"));
        build();
        // The initial address: the kept one, else the stored one unless it is anonymised.
        if (deletedHasText(_account.realEmail))
            _email->setText(*_account.realEmail);
        else if (!_account.isAnonymized())
            _email->setText(_account.email);
        refresh();
    }

    // Checks the form, sends the request and reports the outcome. Email and password are read into
    // locals before the await, so later edits in the fields change neither the request nor the
    // message shown at the end.
    QCoro::Task<> _restoreAccount() {
        QPointer<AccountDetailsSheet> self(this);
        const QString email = _email->text().trimmed();
        const QString password = _password->text();
        // Bad input stops here, before the button is locked and before anything is sent, so the
        // form stays usable.
        if (const auto problem = AdminDeletedAccountsScreen::restoreInputError(email, password, _polish)) {
            deletedSay(window(), *problem, deletedRed);
            co_return;
        }
        // Set before the await: the click handler and the disabled button both depend on it, and
        // together they keep a second request from starting while this one runs.
        _restoring = true;
        refresh();
        // A local copy, because it is needed after the sheet has been closed, when the sheet's own
        // members may no longer be read.
        QPointer<AdminDeletedAccountsScreen> screen = _screen;
        std::optional<QString> failure;
        try {
            const QJsonObject body = AdminDeletedAccountsScreen::restoreBody(_account.id, email, password);
            const auto answer =
                co_await SupabaseClient::instance().functions().invoke(QStringLiteral("account-restore"), body);
            // A call that returns normally can still carry a refusal in its body. This turns such
            // an answer into an exception, so transport errors and refusals take the same path
            // below.
            AdminDeletedAccountsScreen::requireRestored(answer.data);
        } catch (const std::exception &e) {
            // Only the text is kept here. Showing it needs the sheet, and whether that still
            // exists is checked after the handler.
            failure = back_office::failureText(e);
        }
        // The sheet can be dismissed while the server answers. From here on window(), _polish and
        // the widgets are used, all of which need a living sheet.
        if (!self)
            co_return;
        if (failure) {
            Log::print(QStringLiteral("❌ [RESTORE] Error: ") + *failure);
            deletedSay(window(), deletedText(_polish, "Błąd przywracania: ", "Error restoring: ") + *failure,
                       deletedRed);
            // Unlocks the button with the typed values still in place, so the admin can correct
            // them and try again. The success path leaves the flag set, since the sheet closes.
            _restoring = false;
            refresh();
            co_return;
        }
        // Built before the sheet is closed, because it reads _polish.
        const QString done = _polish ? QStringLiteral("Konto ") + email + QStringLiteral(" zostało przywrócone!")
                                     : QStringLiteral("Account ") + email + QStringLiteral(" has been restored!");
        closeBottomSheet(this);
        // Only locals are used after the close, so it makes no difference whether closing destroys
        // the sheet at once. The message is attached to the screen because the sheet's own window
        // context is finished with.
        if (screen) {
            screen->reload();
            deletedSay(screen, done, deletedGreen);
        }
    }

    void _copyToClipboard(const QString &value, const QString &label) {
        QGuiApplication::clipboard()->setText(value);
        deletedSay(window(), deletedText(_polish, "Skopiowano ", "Copied ") + label, deletedCyan, 2000);
    }

private:
    QString t(const char *pl, const char *en) const { return deletedText(_polish, pl, en); }

    // Adds one caption and value line to the sheet. The widgets start as children of the sheet;
    // adding the row to the column, which is the layout of the scrolled body, moves them into that
    // body. The fixed caption width lines the values up across rows.
    void _buildDetailRow(QVBoxLayout *column, const QString &name, const QString &label, const QString &value,
                         bool canCopy = false, bool highlight = false) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        QLabel *caption = plainLabel(label, labelCss(Theme::deskTextGrey, 13, 600), this);
        caption->setFixedWidth(190);
        row->addWidget(caption);
        QLabel *shown = plainLabel(
            value, highlight ? labelCss(deletedGreen, 14, 700) : labelCss(Theme::deskTextBright, 14), this, name);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        shown->setWordWrap(true);
        row->addWidget(shown, 1);
        if (canCopy) {
            // The button's object name is the value's name plus "Copy", so "deletedRowId" gets
            // "deletedRowIdCopy". The handler captures the value and label by copy, as both are
            // references that end with this call.
            auto *copy = new QToolButton(this);
            copy->setObjectName(name + QStringLiteral("Copy"));
            copy->setIcon(Icons::icon(QStringLiteral("content_copy"), Theme::deskTextGrey));
            copy->setIconSize({18, 18});
            copy->setCursor(Qt::PointingHandCursor);
            copy->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
            connect(copy, &QToolButton::clicked, this, [this, value, label] { _copyToClipboard(value, label); });
            row->addWidget(copy);
        }
        column->addLayout(row);
    }

    void build() {
        // Asks Qt to paint the style sheet's background for this custom widget. The selector names
        // the sheet's id, so the rounded surface is not repeated on the child widgets.
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("QWidget#deletedSheet { background: %1; border-top-left-radius: 20px;"
                                     " border-top-right-radius: 20px; }")
                          .arg(Theme::hex(Theme::deskSurface)));
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 10, 0, 0);
        auto *handle = new QFrame(this);
        handle->setFixedSize(44, 5);
        handle->setStyleSheet(
            QStringLiteral("QFrame { background: %1; border-radius: 2px; }").arg(Theme::hex(Theme::disabledFill)));
        outer->addWidget(handle, 0, Qt::AlignHCenter);
        // Only the part below the drag handle scrolls; the handle sits in the outer layout and
        // stays at the top.
        auto *scroll = new QScrollArea(this);
        back_office::clearScroll(scroll);
        QWidget *body = back_office::clearHolder(QStringLiteral("deletedSheetBody"));
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(24, 8, 24, 24);
        column->setSpacing(12);

        column->addWidget(plainLabel(t("Szczegóły usuniętego konta", "Deleted account details"),
                                     labelCss(Theme::deskTextBright, 20, 700), body));
        column->addWidget(
            plainLabel(t("Usunięto:", "Deleted at:") + u' ' +
                           (_account.deletedAt ? AdminDeletedAccountsScreen::deletionText(*_account.deletedAt)
                                               : QStringLiteral("Nieznana")),
                       labelCss(Theme::deskTextGrey, 13), body, QStringLiteral("deletedSheetAt")));
        column->addSpacing(6);

        _buildDetailRow(column, QStringLiteral("deletedRowId"), QStringLiteral("UUID"), _account.id, true);
        // An anonymised address is a generated one that nobody can be reached at, so its row gets
        // a different caption and no copy button.
        const bool anonymised = _account.isAnonymized();
        _buildDetailRow(column, QStringLiteral("deletedRowEmail"),
                        anonymised ? t("Email (anonimizowany)", "Email (anonymized)")
                                   : t("Email użytkownika", "User email"),
                        _account.email, !anonymised);
        if (deletedHasText(_account.realEmail))
            _buildDetailRow(column, QStringLiteral("deletedRowRealEmail"), t("Oryginalny email", "Original email"),
                            *_account.realEmail, true, true);
        // The note applies only when the real address is lost: none was kept and the stored one
        // was overwritten. If the stored address is not anonymised it is still the user's own, and
        // the constructor puts it in the form.
        if (!_account.realEmail && anonymised) {
            QLabel *note = plainLabel(t("Oryginalny email nie został zachowany. Użytkownik musi podać swój email przy "
                                        "kontakcie.",
                                        "Original email was not preserved. User must provide their email when "
                                        "contacting."),
                                      labelCss(deletedYellow, 13), body, QStringLiteral("deletedNotPreserved"));
            note->setWordWrap(true);
            column->addWidget(note);
        }
        if (_account.memberId)
            _buildDetailRow(column, QStringLiteral("deletedRowMemberId"), QStringLiteral("Member ID"),
                            *_account.memberId, true);
        if (_account.membershipStatus)
            _buildDetailRow(column, QStringLiteral("deletedRowStatus"),
                            t("Status (przed usunięciem)", "Status (before deletion)"), *_account.membershipStatus);

        auto *rule = new QFrame(body);
        rule->setFixedHeight(1);
        rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(Theme::hex(Theme::deskBorder)));
        column->addSpacing(4);
        column->addWidget(rule);
        column->addSpacing(4);

        column->addWidget(plainLabel(QStringLiteral("♻️ ") + t("Przywracanie konta", "Account restoration"),
                                     labelCss(Theme::deskTextBright, 17, 700), body));
        QLabel *explain = plainLabel(
            t("Aby przywrócić konto, musisz utworzyć nowe dane logowania w auth.users. Użytkownik będzie mógł "
              "zalogować się nowym hasłem.",
              "To restore an account, you must create new login credentials in auth.users. The user will be able to "
              "log in with the new password."),
            labelCss(Theme::deskTextGrey, 13), body);
        explain->setWordWrap(true);
        column->addWidget(explain);
        column->addWidget(plainLabel(t("Email użytkownika", "User email"), labelCss(Theme::deskText, 13, 600), body));
        _email = deletedField(QStringLiteral("deletedRestoreEmail"), body);
        // Only a hint to on-screen keyboards. It does not stop other text from being entered, so
        // _restoreAccount still has to check the address.
        _email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        column->addWidget(_email);
        column->addWidget(plainLabel(t("Nowe hasło (min. 8 znaków)", "New password (min. 8 characters)"),
                                     labelCss(Theme::deskText, 13, 600), body));
        _password = deletedField(QStringLiteral("deletedRestorePassword"), body);
        _password->setEchoMode(QLineEdit::Password);
        column->addWidget(_password);
        QLabel *warning = plainLabel(t("Po przywróceniu użytkownik musi zalogować się nowym hasłem.",
                                       "After restoration, the user must log in with the new password."),
                                     labelCss(deletedYellow, 13), body);
        warning->setWordWrap(true);
        column->addWidget(warning);

        // Created without text; refresh() sets the text and icon for both the idle and the busy
        // state.
        _restore = admin_parts::filledButton({}, QStringLiteral("deletedRestore"), deletedGreen, Qt::black, body);
        _restore->setMinimumHeight(46);
        // The ring lives in a layout inside the button, 16 px from the left edge, where it stands
        // in for the icon during a request. The stretch keeps it from drifting to the centre.
        auto *ringRow = new QHBoxLayout(_restore);
        ringRow->setContentsMargins(16, 0, 0, 0);
        _ring = new ProgressRing(18, _restore);
        _ring->setColour(Qt::black);
        ringRow->addWidget(_ring, 0, Qt::AlignLeft | Qt::AlignVCenter);
        ringRow->addStretch();
        // The flag is tested here as well as through the disabled state, so the handler does not
        // depend on the button having been updated. The task is detached because a signal handler
        // cannot wait for it.
        connect(_restore, &QPushButton::clicked, this, [this] {
            if (!_restoring)
                runDetached(_restoreAccount());
        });
        column->addWidget(_restore);
        column->addStretch();
        scroll->setWidget(body);
        // Without its own fill the viewport lets the sheet's surface colour show through behind
        // the text.
        scroll->viewport()->setAutoFillBackground(false);
        outer->addWidget(scroll, 1);
    }

    // Derives the button's whole look from _restoring, so it has to be called after each change of
    // that flag. The icon is removed while busy to leave its place to the ring.
    void refresh() {
        _restore->setEnabled(!_restoring);
        _restore->setText(_restoring ? t("Przywracanie...", "Restoring...") : t("Przywróć konto", "Restore account"));
        _restore->setIcon(_restoring ? QIcon() : Icons::icon(QStringLiteral("restore"), Qt::black));
        _ring->setVisible(_restoring);
    }

    DeletedAccountModel _account;
    // Guarded rather than raw, because the screen can be destroyed while a restore started from
    // its sheet is still running.
    QPointer<AdminDeletedAccountsScreen> _screen;
    bool _polish;
    bool _restoring = false;
    QLineEdit *_email = nullptr;
    QLineEdit *_password = nullptr;
    QPushButton *_restore = nullptr;
    ProgressRing *_ring = nullptr;
};

// A card that opens on a click; its own layout gives its height (a push button would not).
class DeletedCard final : public QFrame {
public:
    // The callback is called without a test for emptiness, and an empty std::function throws when
    // called, so a card must be given a real one.
    DeletedCard(std::function<void()> onClick, QWidget *parent) : QFrame(parent), _onClick(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Accepting the press makes the card receive the matching release. A QFrame ignores presses by
    // default, so the press would go on to the parent and the click would be lost.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        QFrame::mouseReleaseEvent(event);
        // Acts on release and only inside the card, so pressing, dragging off and letting go
        // cancels the click. The callback comes last and nothing touches the card after it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            _onClick();
    }

private:
    std::function<void()> _onClick;
};

// Keeps the header's title red: the header sets its own colour whenever it lays itself out.
class DeletedTitleTint final : public QObject {
public:
    using QObject::QObject;

protected:
    // Swaps the accent colour for red in the label's style sheet. Setting the sheet raises another
    // StyleChange, which brings the code back here; on that pass no accent is left, the two
    // strings are equal and the recursion ends. Returning false lets the label handle the event
    // itself.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::StyleChange || event->type() == QEvent::Show)
            if (auto *label = qobject_cast<QLabel *>(watched)) {
                const QString sheet = label->styleSheet();
                const QString tinted = QString(sheet).replace(Theme::hex(Theme::appBarAccent), Theme::hex(deletedRed));
                if (tinted != sheet)
                    label->setStyleSheet(tinted);
            }
        return false;
    }
};

// The guard is taken by value, so the coroutine owns its copy for as long as it is suspended. The
// options are a local for the same reason: they live until the await ends.
QCoro::Task<> deletedShowSheet(QPointer<QWidget> context, QWidget *sheet) {
    BottomSheetOptions options;
    options.heightFraction = 0.85;
    options.accessibleName = QStringLiteral("deletedSheetBarrier");
    co_await showModalBottomSheet(context, sheet, options);
}

} // namespace

// --- The model -----------------------------------------------------------------------------------

QString DeletedAccountModel::anonymisationDomain() {
    // Looked up on each call, so a changed override affects models that already exist, as they
    // store only the address and not a verdict on it.
    if (deletedDomain)
        return *deletedDomain;
    return EnvLoader::getOptional(QStringLiteral("ACCOUNT_ANONYMISATION_DOMAIN"),
                                  QStringLiteral("deleted.orvanta.invalid"));
}

void DeletedAccountModel::setAnonymisationDomain(const QString &domain) {
    deletedDomain = domain;
}

// Strict where a wrong value would mislead and lenient elsewhere: a bad id, name or deletion time
// throws, while an unusable email, member id or status just counts as absent. The loader converts
// all rows in one try block, so a single throwing row fails the whole load.
DeletedAccountModel DeletedAccountModel::fromJson(const QJsonObject &row) {
    const QJsonValue id = row.value(QStringLiteral("id"));
    if (!id.isString())
        throw std::invalid_argument("an account row without a text id");
    // The names are checked but not stored. Null and missing pass; a number or an object, for
    // example, throws.
    for (const char *key : {"first_name", "last_name"}) {
        const QJsonValue name = row.value(QLatin1String(key));
        if (!name.isString() && !name.isNull() && !name.isUndefined())
            throw std::invalid_argument(std::string("a ") + key + " that is not text");
    }
    DeletedAccountModel model;
    model.id = id.toString();
    // The placeholder gives the card something to show for a row without an address. It contains
    // no '@', so restoreInputError refuses it if it is left in the form.
    model.email = deletedOptionalText(row, "email").value_or(QStringLiteral("Brak emaila"));
    model.realEmail = deletedOptionalText(row, "real_email");
    model.memberId = deletedOptionalText(row, "member_id");
    model.membershipStatus = deletedOptionalText(row, "membership_status");
    const QJsonValue deleted = row.value(QStringLiteral("deleted_at"));
    if (deleted.isString()) {
        // An offset in the text is kept in the parsed value and converted to UTC only for display.
        // Text that does not parse throws instead of passing as an unknown date.
        QDateTime parsed = QDateTime::fromString(deleted.toString(), Qt::ISODateWithMs);
        if (!parsed.isValid())
            throw std::invalid_argument("a deletion time that does not parse: " + deleted.toString().toStdString());
        model.deletedAt = parsed;
    } else if (!deleted.isNull() && !deleted.isUndefined()) {
        // Reached for a number, boolean, array or object. Null and a missing key are valid and
        // leave deletedAt empty, which the views show as an unknown date.
        throw std::invalid_argument("a deletion time that is not text");
    }
    return model;
}

bool DeletedAccountModel::isAnonymized() const {
    return email.startsWith(QStringLiteral("deleted_")) && email.contains(u'@' + anonymisationDomain());
}

// Decides only whether the card shows the badge. The sheet offers the restore form for any
// account, since the admin can type an address the user supplies.
bool DeletedAccountModel::canRestore() const {
    return deletedHasText(realEmail);
}

QString DeletedAccountModel::displayEmail() const {
    if (deletedHasText(realEmail))
        return *realEmail;
    if (!isAnonymized())
        return email;
    QString identifier = email;
    identifier.remove(QStringLiteral("deleted_"));
    identifier.remove(u'@' + anonymisationDomain());
    // Eight characters and an ellipsis; an identifier shorter than that is shown whole.
    const QString shown = identifier.size() >= 8 ? identifier.left(8) + QStringLiteral("...") : identifier;
    return QStringLiteral("Usunięte konto (UUID: ") + shown + u')';
}

// --- Rules ---------------------------------------------------------------------------------------

QString AdminDeletedAccountsScreen::deletionText(const QDateTime &time) {
    // Always in UTC, so every admin reads the same time whatever the machine's zone:
    // 2025-01-02T23:30:00+02:00 becomes "02.01.2025 21:30". The text itself does not name the
    // zone.
    return time.toUTC().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

// Returns the first problem found, the address before the password, or nullopt when the form can
// be sent. It needs no instance and changes nothing.
std::optional<QString> AdminDeletedAccountsScreen::restoreInputError(const QString &email, const QString &password,
                                                                     bool polish) {
    const QString address = email.trimmed();
    if (address.isEmpty() || !address.contains(u'@'))
        return deletedText(polish, "Wprowadź prawidłowy adres email", "Enter a valid email address");
    // The password is measured as typed, with any spaces at its ends, and is sent the same way;
    // only the address is trimmed.
    if (password.size() < 8)
        return QStringLiteral("Hasło musi mieć min. 8 znaków");
    return std::nullopt;
}

// The keys are what the account-restore function is called with, so they have to change together
// with it. The id is the one from the users_auth row. The address is trimmed again here, so the
// result does not depend on the caller having done it.
QJsonObject AdminDeletedAccountsScreen::restoreBody(const QString &accountId, const QString &email,
                                                    const QString &password) {
    return {{QStringLiteral("user_auth_id"), accountId},
            {QStringLiteral("new_email"), email.trimmed()},
            {QStringLiteral("new_password"), password}};
}

// Only an object whose "ok" is the boolean true passes; {"ok": 1} does not. {"ok": false, "error":
// "busy"} throws "busy". An answer that is no object becomes an empty one here, has no error text
// and ends in the general message.
void AdminDeletedAccountsScreen::requireRestored(const QJsonValue &answer) {
    const QJsonObject body = answer.toObject();
    if (answer.isObject() && body.value(QStringLiteral("ok")) == QJsonValue(true))
        return;
    const QJsonValue error = body.value(QStringLiteral("error"));
    if (error.isString() && !error.toString().isEmpty())
        throw back_office::ScreenError(error.toString());
    throw back_office::ScreenError(QStringLiteral("Nieznany błąd"));
}

// --- Construction --------------------------------------------------------------------------------

AdminDeletedAccountsScreen::AdminDeletedAccountsScreen(QWidget *parent)
    : QWidget(parent), _polish(back_office::isPolish(this)) {
    // The order matters: render() uses the widgets that build() creates. reload() then runs up to
    // its first network wait before it returns, so the loading page is already selected when the
    // constructor ends.
    back_office::shellScreen(this, QStringLiteral("admin_deleted_accounts_screen"));
    build();
    render();
    reload();
}

AdminDeletedAccountsScreen::~AdminDeletedAccountsScreen() = default;

QString AdminDeletedAccountsScreen::t(const char *pl, const char *en) const {
    return deletedText(_polish, pl, en);
}

void AdminDeletedAccountsScreen::build() {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new PremiumScreenHeader(
        QStringLiteral("🗑️ ") + t("Usunięte konta", "Deleted accounts"), this, {}, nullptr,
        {admin_parts::refreshButton(QStringLiteral("deletedRefresh"), t("Odśwież", "Refresh"), [this] { reload(); })});
    // The filter is a child of the label it watches, so it is destroyed with it and needs no
    // member.
    header->titleLabel()->installEventFilter(new DeletedTitleTint(header->titleLabel()));
    layout->addWidget(header);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(12);
    column->addWidget(buildInfoBox());

    auto *bodyHost = new QWidget(content);
    // render() selects these pages by number, so they must be added in this order: 0 loading, 1
    // error, 2 empty, 3 list. A new page belongs at the end unless render() is changed too.
    _body = new QStackedLayout(bodyHost);
    auto *loading = new QWidget(bodyHost);
    auto *loadingColumn = new QVBoxLayout(loading);
    auto *ring = new ProgressRing(36, loading);
    ring->setObjectName(QStringLiteral("deletedLoading"));
    ring->setColour(deletedRed);
    loadingColumn->addWidget(ring, 0, Qt::AlignCenter);
    _body->addWidget(loading);

    const auto error =
        admin_parts::errorView(QStringLiteral("deletedError"), {}, t("Spróbuj ponownie", "Try again"), bodyHost);
    _errorText = error.text;
    connect(error.retry, &QPushButton::clicked, this, [this] { reload(); });
    _body->addWidget(error.widget);

    _body->addWidget(admin_parts::emptyView(
        QStringLiteral("deletedEmpty"), QStringLiteral("check_circle"), deletedGreen,
        t("Brak usuniętych kont", "No deleted accounts"),
        t("Żaden użytkownik nie usunął swojego konta.", "No user has deleted their account."), bodyHost));

    // The list page. The scroll area and its holder are made once; render() replaces only the
    // content inside _listColumn.
    auto *scroll = new RefreshScrollArea(bodyHost);
    scroll->setObjectName(QStringLiteral("deletedList"));
    back_office::clearScroll(scroll);
    connect(scroll, &RefreshScrollArea::refreshRequested, this, [this] { reload(); });
    QWidget *holder = back_office::clearHolder(QStringLiteral("deletedListHolder"));
    _listColumn = new QVBoxLayout(holder);
    _listColumn->setContentsMargins(0, 4, 0, 24);
    _listColumn->setSpacing(10);
    scroll->setWidget(holder);
    scroll->viewport()->setAutoFillBackground(false);
    _body->addWidget(scroll);
    column->addWidget(bodyHost, 1);
    layout->addWidget(back_office::centredPage(content, 900, this), 1);
}

// Built once. Afterwards only the migration warning's visibility and the count's text change, both
// from render().
QWidget *AdminDeletedAccountsScreen::buildInfoBox() {
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("deletedInfo"));
    // The rule is bound to the object name because QLabel is itself a QFrame: a plain QFrame rule
    // would draw the border round each line of text in the box.
    box->setStyleSheet(
        QStringLiteral("QFrame#deletedInfo { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(Theme::rgba(deletedRed, 0.08), Theme::rgba(deletedRed, 0.35)));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->addWidget(Icons::label(QStringLiteral("info_outline"), 20, deletedRed, box));
    head->addWidget(
        plainLabel(t("Informacje o usuwaniu kont", "Account deletion information"), labelCss(deletedRed, 15, 700), box),
        1);
    column->addLayout(head);
    const char *const lines[][2] = {
        {"• Konta są SOFT-DELETE w users_auth (zachowujemy rekord)",
         "• Accounts are SOFT-DELETE in users_auth (we keep the record)"},
        // This back end keeps the sign-in account of a deleted member (with its id) and only refuses it.
        {"• Konto logowania (auth.users) zostaje, ale nie może się zalogować (sesje są zakończone)",
         "• The sign-in account (auth.users) is kept but cannot log in (its sessions are ended)"},
        {"• Przywrócenie daje temu kontu logowania nowy email i hasło",
         "• Restoration gives that sign-in account a new email and password"}};
    for (const auto &line : lines) {
        QLabel *label = plainLabel(t(line[0], line[1]), labelCss(Theme::deskText, 13), box);
        label->setWordWrap(true);
        column->addWidget(label);
    }

    // The warning has a widget of its own, so that render() can hide its title and lines with a
    // single call once the real_email column is known to exist.
    _migrationWarning = new QWidget(box);
    _migrationWarning->setObjectName(QStringLiteral("deletedMigrationWarning"));
    auto *warning = new QVBoxLayout(_migrationWarning);
    warning->setContentsMargins(0, 6, 0, 0);
    warning->setSpacing(2);
    warning->addWidget(plainLabel(QStringLiteral("⚠️ ") + t("MIGRACJA NIE URUCHOMIONA!", "MIGRATION NOT RUN!"),
                                  labelCss(deletedRed, 13, 800), _migrationWarning));
    for (const auto &line : {std::pair{"Oryginalne emaile nie są zachowywane przy usuwaniu kont.",
                                       "Original emails are not preserved when deleting accounts."},
                             std::pair{"Uruchom migrację: 20251210_000001_fix_account_delete_preserve_email.sql",
                                       "Run migration: 20251210_000001_fix_account_delete_preserve_email.sql"}}) {
        QLabel *label = plainLabel(t(line.first, line.second), labelCss(deletedRed, 12), _migrationWarning);
        label->setWordWrap(true);
        warning->addWidget(label);
    }
    column->addWidget(_migrationWarning);

    _count = admin_parts::badge({}, deletedRed, box, QStringLiteral("deletedCount"));
    column->addSpacing(4);
    column->addWidget(_count, 0, Qt::AlignLeft);
    return box;
}

// The callback holds a guard and its own copy of the account, so it depends neither on the screen
// outliving the card nor on the list entry it was built from.
QWidget *AdminDeletedAccountsScreen::_buildAccountCard(const DeletedAccountModel &account, QWidget *parent) {
    QPointer<AdminDeletedAccountsScreen> self(this);
    auto *card = new DeletedCard(
        [self, account] {
            if (self)
                self->_showAccountDetails(account);
        },
        parent);
    card->setObjectName(QStringLiteral("deletedCard"));
    // The cards all share one object name; this property tells which account a card stands for.
    card->setProperty("accountId", account.id);
    // Yellow marks an account whose original address was kept, grey one without it.
    const QColor border = deletedHasText(account.realEmail) ? deletedYellow : deletedGrey;
    card->setStyleSheet(
        QStringLiteral("QFrame#deletedCard { background: %1; border: 1px solid %2; border-radius: 14px; }"
                       "QFrame#deletedCard:hover { background: %3; }")
            .arg(Theme::hex(Theme::deskSurface), Theme::rgba(border, 0.8), Theme::hex(Theme::deskRaised)));
    card->setProperty("borderColour", border);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(6);
    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(Icons::label(QStringLiteral("person_off"), 22, deletedGrey, card));
    auto *email = new ClampedLabel(1, card);
    email->setObjectName(QStringLiteral("deletedCardEmail"));
    email->setStyleSheet(labelCss(Theme::deskTextBright, 15, 700));
    email->setFullText(account.displayEmail());
    email->setToolTip(account.displayEmail());
    top->addWidget(email, 1);
    column->addLayout(top);
    auto *when = new QHBoxLayout;
    when->setSpacing(6);
    when->addWidget(Icons::label(QStringLiteral("calendar_today"), 16, Theme::deskTextGrey, card));
    when->addWidget(
        plainLabel(t("Usunięto:", "Deleted at:") + u' ' +
                       (account.deletedAt ? deletionText(*account.deletedAt) : QStringLiteral("Nieznana data")),
                   labelCss(Theme::deskTextGrey, 13), card, QStringLiteral("deletedCardAt")),
        1);
    column->addLayout(when);
    if (account.canRestore())
        column->addWidget(admin_parts::badge(t("Możliwe przywrócenie", "Can be restored"), deletedGreen, card,
                                             QStringLiteral("deletedCardRestorable")),
                          0, Qt::AlignLeft);
    if (account.memberId)
        column->addWidget(plainLabel(QStringLiteral("Member ID: ") + *account.memberId,
                                     labelCss(Theme::deskTextGrey, 12) + u"font-family: monospace;", card,
                                     QStringLiteral("deletedCardMemberId")));
    // Makes a press on a label or icon reach the card, which handles the click. It has to stay
    // after the last child is added, since only widgets that exist at this point are covered.
    for (QWidget *child : card->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    return card;
}

// Shows the current state; call it after changing any of the fields it reads. The warning and
// count are updated before the early returns, so they are right on every page. Loading wins over
// an error, and an error over the list.
void AdminDeletedAccountsScreen::render() {
    _migrationWarning->setVisible(!_hasRealEmailColumn);
    _count->setText(t("Liczba usuniętych: ", "Deleted count: ") + QString::number(_accounts.size()));
    if (_isLoading) {
        _body->setCurrentIndex(0);
        return;
    }
    if (_error) {
        _errorText->setText(*_error);
        _body->setCurrentIndex(1);
        return;
    }
    if (_accounts.isEmpty()) {
        _body->setCurrentIndex(2);
        return;
    }
    // The cards are rebuilt each time rather than updated. _listContent is read only after this
    // call, because the new cards need the fresh widget as their parent.
    QVBoxLayout *cards = admin_parts::freshContent(_listContent, {}, 10);
    for (const DeletedAccountModel &account : _accounts)
        cards->addWidget(_buildAccountCard(account, _listContent));
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    cards->addStretch();
    _listColumn->addWidget(_listContent);
    _body->setCurrentIndex(3);
}

// --- Loading -------------------------------------------------------------------------------------

void AdminDeletedAccountsScreen::reload() {
    // The common way in for the constructor, the header button, the retry button, the pull gesture
    // and a finished restore. It does not wait for the result, and calls may overlap;
    // _loadDeletedAccounts sorts out which one counts.
    runDetached(_loadDeletedAccounts());
}

QCoro::Task<> AdminDeletedAccountsScreen::_loadDeletedAccounts() {
    QPointer<AdminDeletedAccountsScreen> self(this);
    // Numbers the loads so that only the latest may change the screen. If load 1 is slow and load
    // 2 starts, the counter is 2; when 1 finishes it finds 1 != 2 and drops its result, whichever
    // of them ends first.
    const int generation = ++_loadGeneration;
    const bool polish = _polish;
    // The old accounts stay in _accounts during the load, so the count keeps its last value while
    // the loading page is shown.
    _isLoading = true;
    _error.reset();
    render();

    SupabaseClient &client = SupabaseClient::instance();
    // Results are gathered in locals and moved into the members only after the check below, so a
    // dropped or failed load leaves the shown data as it was.
    bool hasColumn = true;
    std::optional<QList<DeletedAccountModel>> accounts;
    std::optional<QString> failure;
    try {
        QList<QJsonObject> rows;
        try {
            const auto result = co_await client.from(QStringLiteral("users_auth"))
                                    .select(columnsWithRealEmail)
                                    .orFilter(deletedFilter)
                                    .order(QStringLiteral("deleted_at"), supabase::Order::Desc, supabase::Nulls::Last)
                                    .execute();
            rows = result.rows();
        } catch (const supabase::BackendError &e) {
            // Only a missing column falls back; any other failure is the load's.
            if (e.code() != u"42703")
                throw;
            // Only a flag is set here, because C++ does not allow co_await inside a catch handler;
            // the second query has to run after it.
            hasColumn = false;
        }
        if (!hasColumn) {
            Log::print(QStringLiteral("⚠️ [DELETED_ACCOUNTS] real_email column not found, using fallback query"));
            // Filter and order are the same as in the first query, so the fallback differs only in
            // its columns: newest deletion first, rows without a time last. The models then simply
            // have no realEmail.
            const auto result = co_await client.from(QStringLiteral("users_auth"))
                                    .select(columnsWithoutRealEmail)
                                    .orFilter(deletedFilter)
                                    .order(QStringLiteral("deleted_at"), supabase::Order::Desc, supabase::Nulls::Last)
                                    .execute();
            rows = result.rows();
        }
        QList<DeletedAccountModel> models;
        for (const QJsonObject &row : rows)
            models.append(DeletedAccountModel::fromJson(row));
        accounts = std::move(models);
    } catch (const std::exception &e) {
        failure = back_office::failureText(e);
    }
    // The guard is tested first, because _loadGeneration is a member and may be read only while
    // the screen exists. A superseded load leaves _isLoading alone too, as the newer load is
    // responsible for it.
    if (!self || generation != _loadGeneration)
        co_return;
    // On failure the accounts and the column flag keep their values from the last good load, and
    // render() shows the error page instead of the list.
    if (failure) {
        Log::print(QStringLiteral("❌ [DELETED_ACCOUNTS] Error loading: ") + *failure);
        _error = deletedText(polish, "Błąd ładowania: ", "Loading error: ") + *failure;
    } else {
        _accounts = std::move(*accounts);
        _hasRealEmailColumn = hasColumn;
        Log::print(QStringLiteral("📊 [DELETED_ACCOUNTS] Loaded ") + QString::number(_accounts.size()) +
                   QStringLiteral(" deleted accounts"));
    }
    _isLoading = false;
    render();
}

// The sheet copies the account, so a reload while it is open does not affect it. Showing it is
// detached, so this returns without waiting for the sheet to close.
void AdminDeletedAccountsScreen::_showAccountDetails(const DeletedAccountModel &account) {
    auto *sheet = new AccountDetailsSheet(account, QPointer<AdminDeletedAccountsScreen>(this), _polish);
    runDetached(deletedShowSheet(QPointer<QWidget>(this), sheet));
}
