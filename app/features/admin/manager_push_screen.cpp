#include "features/admin/manager_push_screen.h"

#include "core/clock.h"
#include "core/detached.h"
#include "core/iso_date_time.h"
#include "features/admin/admin_list_parts.h"
#include "features/admin/back_office.h"
#include "supabase/supabase_client.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/clamped_label.h"
#include "widgets/desk_field.h"
#include "widgets/premium_screen_header.h"
#include "widgets/progress_ring.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using Theme = OrvantaTheme;

namespace {

const QString managerAnon = QStringLiteral("ANON");
const QString managerFree = QStringLiteral("FREE");
const QString managerPremium = QStringLiteral("PREMIUM");

QString managerText(bool polish, const char *pl, const char *en) {
    return QString::fromUtf8(polish ? pl : en);
}

QString managerChipCss(bool on, const QColor &colour) {
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 14px;"
                          " padding: 6px 16px; font-size: 13px; font-weight: 700; }")
        .arg(on ? Theme::rgba(colour, 0.22) : QStringLiteral("transparent"),
             on ? Theme::rgba(colour) : Theme::hex(Theme::deskTextGrey),
             on ? Theme::rgba(colour) : Theme::hex(Theme::deskBorder));
}

// The section's own title stands above the field: its empty caption would only leave a gap. The
// caption is the field's first label.
void managerDropCaption(DeskField *field) {
    if (QLabel *caption = field->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly).value(0))
        caption->hide();
}

QPushButton *managerChip(const QString &text, const QString &name, QWidget *parent) {
    auto *chip = new QPushButton(text, parent);
    chip->setObjectName(name);
    chip->setCursor(Qt::PointingHandCursor);
    return chip;
}

} // namespace

// --- Rules ---------------------------------------------------------------------------------------

QStringList ManagerPushScreen::Audience::selected() const {
    if (all)
        return {managerAnon, managerFree, managerPremium};
    QStringList groups;
    if (anon)
        groups << managerAnon;
    if (free)
        groups << managerFree;
    if (premium)
        groups << managerPremium;
    return groups;
}

ManagerPushScreen::Audience ManagerPushScreen::Audience::toggledAll() const {
    Audience next = *this;
    next.all = !all;
    if (next.all)
        next.anon = next.free = next.premium = false;
    return next;
}

ManagerPushScreen::Audience ManagerPushScreen::Audience::toggledGroup(const QString &group) const {
    Audience next = *this;
    if (group == managerAnon)
        next.anon = !anon;
    else if (group == managerFree)
        next.free = !free;
    else if (group == managerPremium)
        next.premium = !premium;
    next.all = false;
    return next;
}

QString ManagerPushScreen::targetDescription(const Audience &audience, const QString &language, bool polish) {
    QString text;
    if (audience.all) {
        text = managerText(polish, "Wszyscy użytkownicy", "All users");
    } else {
        const QStringList groups = audience.selected();
        if (groups.isEmpty())
            return managerText(polish, "Wybierz odbiorców", "Select recipients");
        text = groups.join(QStringLiteral(" + "));
    }
    return text + (language == u"pl" ? QStringLiteral(" (PL)") : QStringLiteral(" (EN)"));
}

std::optional<QString> ManagerPushScreen::titleError(const QString &text, bool polish) {
    if (text.trimmed().isEmpty())
        return managerText(polish, "Nagłówek jest wymagany", "Title is required");
    if (text.size() > 100)
        return managerText(polish, "Maksymalnie 100 znaków", "Max 100 characters");
    return std::nullopt;
}

std::optional<QString> ManagerPushScreen::messageError(const QString &text, bool polish) {
    if (text.trimmed().isEmpty())
        return managerText(polish, "Treść jest wymagana", "Message content is required");
    if (text.size() > 500)
        return managerText(polish, "Maksymalnie 500 znaków", "Max 500 characters");
    return std::nullopt;
}

// --- Construction --------------------------------------------------------------------------------

ManagerPushScreen::ManagerPushScreen(QWidget *parent) : QWidget(parent), _polish(back_office::isPolish(this)) {
    back_office::shellScreen(this, QStringLiteral("manager_push_screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new PremiumScreenHeader(t("Wyślij powiadomienie", "Send notification"), this,
                                              Icons::icon(QStringLiteral("campaign"), Theme::orange)));
    layout->addWidget(buildForm(), 1);
    refresh();
}

ManagerPushScreen::~ManagerPushScreen() = default;

QString ManagerPushScreen::t(const char *pl, const char *en) const {
    return managerText(_polish, pl, en);
}

QWidget *ManagerPushScreen::sectionTitle(const QString &text, QWidget *parent) {
    return plainLabel(text, labelCss(Theme::deskTextBright, 15, 700), parent);
}

QWidget *ManagerPushScreen::buildForm() {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("managerPushForm"));
    back_office::clearScroll(scroll);
    QWidget *holder = back_office::clearHolder(QStringLiteral("managerPushHolder"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 24);
    column->setSpacing(12);

    column->addWidget(sectionTitle(t("Odbiorcy", "Recipients"), content));
    column->addWidget(_buildAudienceSelector(content));
    column->addSpacing(6);
    column->addWidget(sectionTitle(t("Język urządzeń", "Device language"), content));
    column->addWidget(_buildLanguageSelector(content));
    column->addSpacing(6);
    column->addWidget(sectionTitle(t("Nagłówek", "Title"), content));
    _title =
        DeskField::text(QStringLiteral("managerTitle"), {}, t("np. \"Dzień dobry!\"", "e.g. \"Hello!\""), 1, content);
    _title->setValidator(
        [polish = _polish](const std::optional<QString> &v) { return titleError(v.value_or(QString()), polish); });
    connect(_title, &DeskField::edited, this, [this] { refresh(); });
    managerDropCaption(_title);
    column->addWidget(_title);
    column->addWidget(sectionTitle(t("Treść wiadomości", "Message content"), content));
    _message = DeskField::text(QStringLiteral("managerMessage"), {},
                               t("Napisz wiadomość do użytkowników...", "Write your message to users..."), 4, content);
    _message->setValidator(
        [polish = _polish](const std::optional<QString> &v) { return messageError(v.value_or(QString()), polish); });
    connect(_message, &DeskField::edited, this, [this] { refresh(); });
    managerDropCaption(_message);
    column->addWidget(_message);
    column->addWidget(_buildPreviewCard(content));

    _send = new QPushButton(content);
    _send->setObjectName(QStringLiteral("managerSend"));
    _send->setCursor(Qt::PointingHandCursor);
    _send->setMinimumHeight(50);
    _send->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px;"
                                        " padding: 14px; font-size: 14px; font-weight: 800; }"
                                        "QPushButton:disabled { background: %3; color: %4; }")
                             .arg(Theme::hex(Theme::orange), Theme::hex(Theme::onPrimary),
                                  Theme::hex(Theme::disabledFill), Theme::hex(Theme::deskTextGrey)));
    auto *ringRow = new QHBoxLayout(_send);
    ringRow->setContentsMargins(0, 0, 0, 0);
    _ring = new ProgressRing(20, _send);
    _ring->setColour(Theme::onPrimary);
    ringRow->addWidget(_ring, 0, Qt::AlignCenter);
    connect(_send, &QPushButton::clicked, this, [this] { runDetached(_sendPushNotification()); });
    column->addSpacing(6);
    column->addWidget(_send);

    auto *info = new QFrame(content);
    info->setObjectName(QStringLiteral("managerInfo"));
    info->setStyleSheet(QStringLiteral("QFrame#managerInfo { background: %1; border-radius: 12px; }")
                            .arg(Theme::rgba(Theme::primary, 0.08)));
    auto *infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(14, 12, 14, 12);
    infoRow->setSpacing(10);
    infoRow->addWidget(Icons::label(QStringLiteral("info_outline"), 20, Theme::primary, info), 0, Qt::AlignTop);
    QLabel *infoText = plainLabel(t("Powiadomienie zostanie wysłane natychmiast do wybranych grup użytkowników.",
                                    "The notification will be sent immediately to the selected user groups."),
                                  labelCss(Theme::deskText, 13), info);
    infoText->setWordWrap(true);
    infoRow->addWidget(infoText, 1);
    column->addWidget(info);
    column->addStretch();

    back_office::fillScroll(scroll, holder, content, 900);
    return scroll;
}

QWidget *ManagerPushScreen::_buildAudienceSelector(QWidget *parent) {
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("managerAudience"));
    box->setStyleSheet(QStringLiteral("QFrame#managerAudience { background: %1; border: 1px solid %2;"
                                      " border-radius: 12px; }")
                           .arg(Theme::hex(Theme::deskRaised), Theme::hex(Theme::deskBorder)));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(14, 12, 14, 14);
    column->setSpacing(10);
    _allUsers = new QPushButton(box);
    _allUsers->setObjectName(QStringLiteral("managerAllUsers"));
    _allUsers->setCursor(Qt::PointingHandCursor);
    _allUsers->setMinimumHeight(52);
    auto *row = new QHBoxLayout(_allUsers);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(12);
    auto *tick = Icons::label(QStringLiteral("check_box"), 24, Theme::neonGreen, _allUsers);
    tick->setObjectName(QStringLiteral("managerAllUsersTick"));
    row->addWidget(tick);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(plainLabel(QStringLiteral("Wszyscy"), labelCss(Theme::deskTextBright, 15, 700), _allUsers));
    texts->addWidget(plainLabel(QStringLiteral("ANON + FREE + PREMIUM"), labelCss(Theme::deskTextGrey, 12), _allUsers));
    row->addLayout(texts, 1);
    for (QWidget *child : _allUsers->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(_allUsers, &QPushButton::clicked, this, [this] {
        _audience = _audience.toggledAll();
        refresh();
    });
    column->addWidget(_allUsers);
    QLabel *separator = plainLabel(QStringLiteral("lub wybierz"), labelCss(Theme::deskTextGrey, 12), box);
    separator->setAlignment(Qt::AlignCenter);
    column->addWidget(separator);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    chips->addStretch();
    for (const QString &group : {managerAnon, managerFree, managerPremium}) {
        QPushButton *chip = managerChip(group, QStringLiteral("managerChip_") + group, box);
        connect(chip, &QPushButton::clicked, this, [this, group] {
            _audience = _audience.toggledGroup(group);
            refresh();
        });
        _groupChips.append(chip);
        chips->addWidget(chip);
    }
    chips->addStretch();
    column->addLayout(chips);
    return box;
}

QWidget *ManagerPushScreen::_buildLanguageSelector(QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (const QString &language : {QStringLiteral("pl"), QStringLiteral("en")}) {
        QPushButton *chip = managerChip(language.toUpper(), QStringLiteral("managerLanguage_") + language, box);
        chip->setProperty("language", language);
        connect(chip, &QPushButton::clicked, this, [this, language] {
            _targetLanguage = language;
            refresh();
        });
        _languageChips.append(chip);
        row->addWidget(chip);
    }
    row->addStretch();
    return box;
}

QWidget *ManagerPushScreen::_buildPreviewCard(QWidget *parent) {
    _preview = new QFrame(parent);
    _preview->setObjectName(QStringLiteral("managerPreview"));
    _preview->setStyleSheet(QStringLiteral("QFrame#managerPreview { background: %1; border: 1px solid %2;"
                                           " border-radius: 12px; }")
                                .arg(Theme::hex(Theme::deskRaised), Theme::rgba(Theme::orange, 0.4)));
    auto *column = new QVBoxLayout(_preview);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(Icons::label(QStringLiteral("notifications"), 18, Theme::orange, _preview));
    head->addWidget(plainLabel(t("Podgląd powiadomienia", "Notification preview"),
                               labelCss(Theme::deskTextGrey, 12, 600), _preview),
                    1);
    column->addLayout(head);
    _previewTitle =
        plainLabel({}, labelCss(Theme::deskTextBright, 15, 700), _preview, QStringLiteral("managerPreviewTitle"));
    _previewTitle->setWordWrap(true);
    column->addWidget(_previewTitle);
    auto *body = new ClampedLabel(3, _preview);
    body->setObjectName(QStringLiteral("managerPreviewBody"));
    body->setStyleSheet(labelCss(Theme::deskText, 13));
    _previewBody = body;
    column->addWidget(body);
    return _preview;
}

void ManagerPushScreen::refresh() {
    const QString description = targetDescription(_audience, _targetLanguage, _polish);
    _allUsers->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 10px; text-align: left; }")
            .arg(_audience.all ? Theme::rgba(Theme::neonGreen, 0.12) : QStringLiteral("transparent"),
                 _audience.all ? Theme::rgba(Theme::neonGreen, 0.7) : Theme::hex(Theme::deskBorder)));
    _allUsers->setProperty("selected", _audience.all);
    if (auto *tick = _allUsers->findChild<QLabel *>(QStringLiteral("managerAllUsersTick")))
        tick->setPixmap(
            Icons::icon(_audience.all ? QStringLiteral("check_box") : QStringLiteral("check_box_outline_blank"),
                        _audience.all ? Theme::neonGreen : Theme::deskTextGrey)
                .pixmap(24, 24));
    const QColor groupColours[] = {Theme::textDisabled, Theme::primary, Theme::gold};
    for (qsizetype i = 0; i < _groupChips.size(); ++i) {
        const QString group = _groupChips.at(i)->text();
        const bool on = !_audience.all && _audience.selected().contains(group);
        _groupChips.at(i)->setProperty("selected", on);
        _groupChips.at(i)->setStyleSheet(managerChipCss(on, groupColours[i]));
    }
    for (QPushButton *chip : std::as_const(_languageChips)) {
        const bool on = chip->property("language").toString() == _targetLanguage;
        chip->setProperty("selected", on);
        chip->setStyleSheet(managerChipCss(on, Theme::deskAccent));
    }
    const QString title = _title->text();
    const QString message = _message->text();
    _preview->setVisible(!title.isEmpty() || !message.isEmpty());
    _previewTitle->setText(title);
    _previewTitle->setVisible(!title.isEmpty());
    static_cast<ClampedLabel *>(_previewBody)->setFullText(message);
    _previewBody->setVisible(!message.isEmpty());
    _send->setEnabled(!_sending && !_audience.selected().isEmpty());
    _send->setText(_sending ? QString() : (t("Wyślij do: ", "Send to: ") + description).toUpper());
    _send->setIcon(_sending ? QIcon() : Icons::icon(QStringLiteral("send"), Theme::onPrimary));
    _ring->setVisible(_sending);
}

// --- Sending -------------------------------------------------------------------------------------

QCoro::Task<bool> ManagerPushScreen::confirm(QString description) {
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("managerConfirm"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("QWidget#managerConfirm { background: %1; border: 1px solid %2;"
                                      " border-radius: 16px; }")
                           .arg(Theme::hex(Theme::deskSurface), Theme::hex(Theme::deskBorder)));
    QVBoxLayout *column = admin_parts::dialogColumn(box, 10);
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(Icons::label(QStringLiteral("send"), 22, Theme::orange, box));
    head->addWidget(
        plainLabel(t("Wysłać powiadomienie?", "Send notification?"), labelCss(Theme::deskTextBright, 18, 700), box), 1);
    column->addLayout(head);
    column->addWidget(plainLabel(t("Do: ", "To: ") + description, labelCss(Theme::deskText, 14, 600), box,
                                 QStringLiteral("managerConfirmTo")));
    column->addWidget(plainLabel(_targetLanguage == u"pl"
                                     ? t("Tylko urządzenia z językiem polskim", "Polish language devices only")
                                     : t("Tylko urządzenia z językiem angielskim", "English language devices only"),
                                 labelCss(Theme::deskTextGrey, 13), box, QStringLiteral("managerConfirmLanguage")));
    QLabel *quoted = plainLabel(u'"' + _title->text() + u'"', labelCss(Theme::deskTextBright, 14), box);
    quoted->setWordWrap(true);
    column->addWidget(quoted);
    admin_parts::confirmButtons(
        box, column, admin_parts::cancelButton(t("Anuluj", "Cancel"), QStringLiteral("managerConfirmCancel"), box),
        admin_parts::styledButton(t("Wyślij", "Send"), QStringLiteral("managerConfirmSend"),
                                  admin_parts::sendButtonCss(), box));
    BarrierDialogOptions options;
    options.maxWidth = 460;
    const QVariant answer = co_await showBarrierDialog(this, box, options);
    co_return answer.isValid() && answer.toBool();
}

QCoro::Task<> ManagerPushScreen::_sendPushNotification() {
    if (_sending || _audience.selected().isEmpty())
        co_return;
    FormGroup form;
    form.add(_title);
    form.add(_message);
    if (!form.validate())
        co_return;
    QPointer<ManagerPushScreen> self(this);
    const QString description = targetDescription(_audience, _targetLanguage, _polish);
    const bool yes = co_await confirm(description);
    if (!self || !yes)
        co_return;
    _sending = true;
    refresh();
    std::optional<QString> failure;
    try {
        supabase::SupabaseClient &client = supabase::SupabaseClient::instance();
        const auto user = client.auth().currentUser();
        const QJsonObject row{{QStringLiteral("title"), _title->text().trimmed()},
                              {QStringLiteral("body"), _message->text().trimmed()},
                              {QStringLiteral("target_audience"), QJsonArray::fromStringList(_audience.selected())},
                              {QStringLiteral("target_language"), _targetLanguage},
                              {QStringLiteral("target_screen"), QStringLiteral("home")},
                              {QStringLiteral("created_by"), user ? QJsonValue(user->id) : QJsonValue()},
                              {QStringLiteral("is_sent"), true},
                              {QStringLiteral("sent_at"), formatIsoDateTime(Clock::now().toUTC())}};
        co_await client.from(QStringLiteral("manual_notifications")).insert(row).execute();
    } catch (const std::exception &e) {
        failure = back_office::failureText(e);
    }
    if (!self)
        co_return;
    _sending = false;
    if (failure) {
        back_office::showFailure(this, t("Błąd: ", "Error: ") + *failure);
    } else {
        back_office::showSuccess(this, QStringLiteral("✓ ") + t("Wysłano do: ", "Sent to: ") + description);
        _title->setText({});
        _message->setText({});
        _audience = Audience{};
    }
    refresh();
}
