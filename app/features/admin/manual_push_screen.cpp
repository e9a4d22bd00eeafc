/*
 * Builds a form for a push message and sends it through ManualPushService once the user has
 * confirmed. The form holds a title, a description, an optional https link and an in-app
 * destination. The static rules check the text fields, and the dropdown keeps _targetScreen in
 * step with the picked destination. A click on the send button starts a coroutine that validates,
 * asks, sends and then reports the result. The _sending flag marks a request in progress, and
 * refresh() turns it into the button's look, so each change of the flag is followed by a
 * refresh().
 */
#include "features/admin/manual_push_screen.h"

#include "core/detached.h"
#include "features/admin/admin_list_parts.h"
#include "features/admin/back_office.h"
#include "services/manual_push_service.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/desk_field.h"
#include "widgets/premium_screen_header.h"
#include "widgets/progress_ring.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

using Theme = OrvantaTheme;

namespace {

// Both texts are UTF-8 bytes picked at run time, so they are decoded here rather than with
// QStringLiteral, which takes only a literal. Polish letters depend on that decoding.
QString manualPushText(bool polish, const char *pl, const char *en) {
    return QString::fromUtf8(polish ? pl : en);
}

// The disabled rule keeps the orange at 40% opacity, so the button stays recognisable behind the
// ring while a request runs.
QString manualPushSendCss() {
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px;"
                          " padding: 14px; font-size: 15px; font-weight: 800; letter-spacing: 0.5px; }"
                          "QPushButton:disabled { background: %3; }")
        .arg(Theme::hex(Theme::orange), Theme::hex(Theme::onPrimary), Theme::rgba(Theme::orange, 0.4));
}

} // namespace

// The order matters: _polish is set first because buildForm() picks its placeholders by it, and
// refresh() comes last because it dereferences _send and _ring, which buildForm() creates.
ManualPushScreen::ManualPushScreen(QWidget *parent) : QWidget(parent), _polish(back_office::isPolish(this)) {
    back_office::shellScreen(this, QStringLiteral("manual_push_screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new PremiumScreenHeader(QStringLiteral("📢 Manual Push"), this));
    layout->addWidget(buildForm(), 1);
    refresh();
}

ManualPushScreen::~ManualPushScreen() = default;

// --- Rules ---------------------------------------------------------------------------------------

const QList<ManualPushScreen::TargetScreen> &ManualPushScreen::targetScreens() {
    // The value is what goes to the service, the label is what the dropdown and the confirmation
    // show. The list is built once, on the first call. "home" has to stay in it, because the form
    // returns to that value after a successful send.
    static const QList<TargetScreen> screens{{QStringLiteral("home"), QStringLiteral("Strona główna")},
                                             {QStringLiteral("signals"), QStringLiteral("Sygnały")},
                                             {QStringLiteral("macro"), QStringLiteral("Kalendarz makro")},
                                             {QStringLiteral("social"), QStringLiteral("Społeczność")},
                                             {QStringLiteral("profile"), QStringLiteral("Profil")}};
    return screens;
}

// Returns the message to show, or nullopt when the text is acceptable. Text made only of spaces
// counts as empty.
std::optional<QString> ManualPushScreen::titleError(const QString &text) {
    if (text.trimmed().isEmpty())
        return QStringLiteral("Nagłówek jest wymagany");
    // The length is taken before trimming and in UTF-16 units: 100 letters pass, 100 letters and a
    // trailing space make 101 and fail, and an emoji outside the basic plane counts as two.
    if (text.size() > 100)
        return QStringLiteral("Nagłówek nie może być dłuższy niż 100 znaków");
    return std::nullopt;
}

// Works like titleError(), with a limit of 500 units: spaces alone are refused, and outer spaces
// count towards the length.
std::optional<QString> ManualPushScreen::descriptionError(const QString &text) {
    if (text.trimmed().isEmpty())
        return QStringLiteral("Opis jest wymagany");
    if (text.size() > 500)
        return QStringLiteral("Opis nie może być dłuższy niż 500 znaków");
    return std::nullopt;
}

bool ManualPushScreen::isAcceptedLink(const QString &link) {
    // The back end's rule: https, a host name (no user part), an optional port, then a path, query
    // or fragment without spaces.
    static const QRegularExpression https(
        QStringLiteral(R"(^https://[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]{1,5})?([/?#]\S*)?$)"));
    // The pattern is anchored at both ends, so the whole trimmed text must fit. A host "a-b"
    // passes, while "a-" fails because the last character must be a letter or digit, and "u@h"
    // fails because @ is not allowed there. The match is case-sensitive, so the scheme must be in
    // lower case. The port is checked only for one to five digits, not for its range, so 99999
    // passes.
    return https.match(link.trimmed()).hasMatch();
}

std::optional<QString> ManualPushScreen::linkError(const QString &text) {
    // The link is optional, so a blank field is valid and means that the chosen app section is
    // opened instead.
    if (text.trimmed().isEmpty() || isAcceptedLink(text))
        return std::nullopt;
    return QStringLiteral("Podaj prawidłowy URL");
}

// --- Form ----------------------------------------------------------------------------------------

QWidget *ManualPushScreen::buildForm() {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("pushForm"));
    back_office::clearScroll(scroll);
    QWidget *holder = back_office::clearHolder(QStringLiteral("pushFormHolder"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 24);
    column->setSpacing(18);

    _title =
        DeskField::text(QStringLiteral("pushTitle"), {},
                        manualPushText(_polish, "np. \"Velko wrzucił...\"", "e.g. \"Velko posted...\""), 1, content);
    // A field without a value is handed on as an empty string, so it gets the "required" message.
    _title->setValidator([](const std::optional<QString> &v) { return titleError(v.value_or(QString())); });
    column->addWidget(section(QStringLiteral("Nagłówek powiadomienia"),
                              QStringLiteral("Krótki, przyciągający uwagę tytuł"), _title, content));
    _description = DeskField::text(
        QStringLiteral("pushDescription"), {},
        manualPushText(_polish, "np. \"Wstawiłem dla was kurs...\"", "e.g. \"I posted a new course about...\""), 4,
        content);
    _description->setValidator([](const std::optional<QString> &v) { return descriptionError(v.value_or(QString())); });
    column->addWidget(section(QStringLiteral("Opis powiadomienia"),
                              QStringLiteral("Szczegółowy opis tego, co chcesz przekazać użytkownikom"), _description,
                              content));
    _link = DeskField::text(QStringLiteral("pushLink"), {}, QStringLiteral("https://www.youtube.com/watch?v=..."), 1,
                            content);
    _link->lineEdit()->addAction(Icons::icon(QStringLiteral("link"), Theme::deskTextGrey), QLineEdit::LeadingPosition);
    // This is only a hint for input methods; what may be sent is still decided by linkError().
    _link->lineEdit()->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    _link->setValidator([](const std::optional<QString> &v) { return linkError(v.value_or(QString())); });
    column->addWidget(section(QStringLiteral("Link zewnętrzny (opcjonalnie)"),
                              QStringLiteral("Jeśli chcesz przenieść użytkowników do zewnętrznej strony"), _link,
                              content));
    // The two lists run in parallel: the same index must hold the value and the label of one
    // screen.
    QStringList values, labels;
    for (const TargetScreen &screen : targetScreens()) {
        values << screen.value;
        labels << screen.label;
    }
    _target = DeskField::dropdown(QStringLiteral("pushTarget"), {}, values, labels, content);
    // The dropdown starts on the member's value, so what is shown and what would be sent agree
    // before the first edit.
    _target->setValue(_targetScreen);
    connect(_target, &DeskField::edited, this, [this] {
        // With no value picked, the previous destination is kept, so _targetScreen is not
        // overwritten with nothing.
        if (const auto picked = _target->value())
            _targetScreen = *picked;
    });
    column->addWidget(section(QStringLiteral("Gdzie przenieść w aplikacji"),
                              QStringLiteral("Jeśli nie ma linku zewnętrznego, gdzie przenieść użytkowników"), _target,
                              content));

    _send = new QPushButton(content);
    _send->setObjectName(QStringLiteral("pushSend"));
    _send->setCursor(Qt::PointingHandCursor);
    _send->setMinimumHeight(50);
    _send->setStyleSheet(manualPushSendCss());
    // The ring lies in a layout inside the button, in the same place as its text. refresh() shows
    // one or the other, so they don't overlap.
    auto *ringRow = new QHBoxLayout(_send);
    ringRow->setContentsMargins(0, 0, 0, 0);
    _ring = new ProgressRing(20, _send);
    _ring->setColour(Theme::onPrimary);
    ringRow->addWidget(_ring, 0, Qt::AlignCenter);
    // The click handler cannot wait for the coroutine, so it is started detached;
    // _sendPushNotification() therefore has to check for itself whether the screen still exists.
    connect(_send, &QPushButton::clicked, this, [this] { runDetached(_sendPushNotification()); });
    column->addWidget(_send);

    auto *info = new QFrame(content);
    info->setObjectName(QStringLiteral("pushInfo"));
    // The selector names the frame because QLabel is itself a QFrame: a plain QFrame rule would
    // also draw the border around each label inside.
    info->setStyleSheet(QStringLiteral("QFrame#pushInfo { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(Theme::rgba(Theme::primary, 0.08), Theme::rgba(Theme::primary, 0.35)));
    auto *infoColumn = new QVBoxLayout(info);
    infoColumn->setContentsMargins(16, 14, 16, 14);
    infoColumn->setSpacing(6);
    auto *infoHead = new QHBoxLayout;
    infoHead->addWidget(Icons::label(QStringLiteral("info_outline"), 20, Theme::primary, info));
    infoHead->addWidget(plainLabel(QStringLiteral("Informacje"), labelCss(Theme::primary, 15, 700), info), 1);
    infoColumn->addLayout(infoHead);
    for (const char *line : {"• Push zostanie wysłany do wszystkich użytkowników aplikacji",
                             "• Jeśli podasz link zewnętrzny, użytkownicy zostaną tam przeniesieni",
                             "• Jeśli nie ma linku, użytkownicy zostaną przeniesieni do wybranej sekcji aplikacji",
                             "• Powiadomienie pojawi się natychmiast na wszystkich urządzeniach"}) {
        QLabel *label = plainLabel(QString::fromUtf8(line), labelCss(Theme::deskText, 13), info);
        label->setWordWrap(true);
        infoColumn->addWidget(label);
    }
    column->addWidget(info);
    column->addStretch();

    back_office::fillScroll(scroll, holder, content, 900);
    return scroll;
}

// Puts a title and an explanation above a field and returns the box holding them. The field is
// created under another parent and moves into this box, which then owns it.
QWidget *ManualPushScreen::section(const QString &title, const QString &explanation, QWidget *field, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(plainLabel(title, labelCss(Theme::deskTextBright, 16, 700), box));
    QLabel *sub = plainLabel(explanation, labelCss(Theme::deskTextGrey, 13), box);
    sub->setWordWrap(true);
    column->addWidget(sub);
    column->addSpacing(4);
    // The section's title stands above the field: its empty caption (the field's first label)
    // would only leave a gap.
    if (QLabel *caption = field->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly).value(0))
        caption->hide();
    field->setParent(box);
    column->addWidget(field);
    return box;
}

// Derives the button's whole look from _sending, so it can be called at any time after buildForm()
// and repeated without harm.
void ManualPushScreen::refresh() {
    _send->setEnabled(!_sending);
    _send->setText(_sending ? QString() : QStringLiteral("WYŚLIJ PUSH NOTIFICATION"));
    _send->setIcon(_sending ? QIcon() : Icons::icon(QStringLiteral("send"), Theme::onPrimary));
    _ring->setVisible(_sending);
}

// --- Sending -------------------------------------------------------------------------------------

// Asked first, as the manager's composer does: the message reaches every device at once.
QCoro::Task<bool> ManualPushScreen::confirm() {
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("manualPushConfirm"));
    // A plain QWidget needs this attribute to paint the border and rounded corners from its style
    // sheet.
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("QWidget#manualPushConfirm { background: %1; border: 1px solid %2;"
                                      " border-radius: 16px; }")
                           .arg(Theme::hex(Theme::deskSurface), Theme::hex(Theme::deskBorder)));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(Icons::label(QStringLiteral("send"), 22, Theme::orange, box));
    head->addWidget(plainLabel(manualPushText(_polish, "Wysłać powiadomienie?", "Send notification?"),
                               labelCss(Theme::deskTextBright, 18, 700), box),
                    1);
    column->addLayout(head);
    column->addWidget(plainLabel(manualPushText(_polish, "Do: Wszyscy użytkownicy (ANON + FREE + PREMIUM)",
                                                "To: All users (ANON + FREE + PREMIUM)"),
                                 labelCss(Theme::deskText, 14, 600), box, QStringLiteral("manualPushConfirmTo")));
    const QString link = _link->text().trimmed();
    // The raw value is the fallback label, used if no entry of targetScreens() matches.
    QString screenLabel = _targetScreen;
    for (const TargetScreen &screen : targetScreens())
        if (screen.value == _targetScreen)
            screenLabel = screen.label;
    // A link takes precedence over the app section: with no link and "macro" chosen the line reads
    // "Otworzy: Kalendarz makro", with a link only the link is named.
    QLabel *where = plainLabel(link.isEmpty() ? manualPushText(_polish, "Otworzy: ", "Opens: ") + screenLabel
                                              : manualPushText(_polish, "Otworzy link: ", "Opens the link: ") + link,
                               labelCss(Theme::deskTextGrey, 13), box, QStringLiteral("manualPushConfirmTarget"));
    where->setWordWrap(true);
    column->addWidget(where);
    QLabel *quoted = plainLabel(u'"' + _title->text().trimmed() + u'"', labelCss(Theme::deskTextBright, 14), box,
                                QStringLiteral("manualPushConfirmTitle"));
    quoted->setWordWrap(true);
    column->addWidget(quoted);
    admin_parts::confirmButtons(
        box, column,
        admin_parts::cancelButton(manualPushText(_polish, "Anuluj", "Cancel"),
                                  QStringLiteral("manualPushConfirmCancel"), box),
        admin_parts::styledButton(manualPushText(_polish, "Wyślij", "Send"), QStringLiteral("manualPushConfirmSend"),
                                  admin_parts::sendButtonCss(), box));
    BarrierDialogOptions options;
    options.maxWidth = 460;
    const QVariant answer = co_await showBarrierDialog(this, box, options);
    // An answer without a value counts as a refusal, so only an explicit true lets the message go
    // out.
    co_return answer.isValid() && answer.toBool();
}

// Runs in order: validate, confirm, lock, send, report. A refusal at either of the first two steps
// leaves the form as it was.
QCoro::Task<> ManualPushScreen::_sendPushNotification() {
    if (_sending)
        co_return;
    // The dropdown is left out, as it has no validator and _targetScreen always holds a value.
    FormGroup form;
    form.add(_title);
    form.add(_description);
    form.add(_link);
    if (!form.validate())
        co_return;
    // The screen may be destroyed while the coroutine is suspended. The guarded pointer then
    // becomes null, and it must be tested after each co_await before any member is touched.
    QPointer<ManualPushScreen> self(this);
    const bool yes = co_await confirm();
    // self is tested first because _sending is a member. _sending is tested again because it is
    // set only after the confirmation: two runs could both have passed the first check, and the
    // second must not send again.
    if (!self || !yes || _sending)
        co_return;
    _sending = true;
    refresh();
    const QString link = _link->text().trimmed();
    // A blank link becomes nullopt, so the service can tell "no link" from a text. The trimmed
    // form sent here is also the one that isAcceptedLink() tested.
    const std::optional<QString> externalUrl = link.isEmpty() ? std::nullopt : std::optional<QString>(link);
    const QString title = _title->text().trimmed();
    const QString description = _description->text().trimmed();
    const bool sent = co_await ManualPushService::sendPushNotification(title, description, externalUrl, _targetScreen);
    if (!self)
        co_return;
    // Cleared on both outcomes, so the refresh() at the end makes the button usable again.
    _sending = false;
    if (sent) {
        back_office::showSuccess(
            this, manualPushText(_polish, "Push notification został wysłany!", "Push notification has been sent!"));
        // Only a success empties the form. After a failure the texts and the destination stay, so
        // the user can try again without retyping.
        _title->setText({});
        _description->setText({});
        _link->setText({});
        // The member and the dropdown are both set, so the next message starts from the
        // destination that is shown.
        _targetScreen = QStringLiteral("home");
        _target->setValue(_targetScreen);
    } else {
        back_office::showFailure(this, manualPushText(_polish, "Błąd: ", "Error: ") +
                                           QStringLiteral("Exception: Nie udało się wysłać powiadomienia"));
    }
    refresh();
}
