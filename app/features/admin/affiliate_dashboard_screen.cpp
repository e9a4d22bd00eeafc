#include "features/admin/affiliate_dashboard_screen.h"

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
#include "widgets/refresh_scroll_area.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

using Theme = OrvantaTheme;
using referrals::ReferredUser;
using supabase::SupabaseClient;

namespace {

QColor affiliateFaded(const QColor &colour, qreal alpha) {
    return Theme::withAlpha(colour, qBound(0, int(alpha * 255), 255));
}

const QColor &affiliateCyan = Theme::primary;
const QColor &affiliateGold = Theme::gold;
const QColor affiliateWhatsApp{0x25, 0xD3, 0x66};
const QColor affiliateTelegram{0x26, 0xA5, 0xE4};
const QColor affiliateInstagram{0xE1, 0x30, 0x6C};

struct ContactInfo {
    const char *label;
    const char *column;
    const char *icon;
    const QColor *colour;
    // The setting that holds the example forms shown as the field's hint and under it.
    const char *exampleKey;
    const char *exampleDefault;
};
const ContactInfo contactInfos[] = {
    {"WhatsApp", "whatsapp", "chat", &affiliateWhatsApp, "AFFILIATE_WHATSAPP_EXAMPLE",
     "+48 600 000 000 lub https://wa.me/48600000000"},
    {"Telegram", "telegram", "send", &affiliateTelegram, "AFFILIATE_TELEGRAM_EXAMPLE",
     "@twoj_nick lub https://t.me/twoj_nick"},
    {"Instagram", "instagram", "photo_camera", &affiliateInstagram, "AFFILIATE_INSTAGRAM_EXAMPLE",
     "@twoj_nick lub https://instagram.com/twoj_nick"},
};

QString exampleOf(const ContactInfo &info) {
    return EnvLoader::getOptional(QString::fromLatin1(info.exampleKey), QString::fromUtf8(info.exampleDefault));
}
// The back end keeps contacts within this length; the field stops there too.
constexpr int contactMaxLength = 200;

const ContactInfo &infoOf(AffiliateDashboardScreen::Contact contact) {
    return contactInfos[int(contact)];
}

QString affiliateButtonCss(const QColor &fill, const QColor &text) {
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                          " padding: 9px 18px; font-size: 14px; font-weight: 700; }")
        .arg(Theme::rgba(fill), Theme::rgba(text));
}

QPushButton *affiliateButton(const QString &text, const QString &name, const QColor &fill, const QColor &textColour,
                             QWidget *parent) {
    return admin_parts::styledButton(text, name, affiliateButtonCss(fill, textColour), parent);
}

QLineEdit *affiliateField(const QString &name, const QString &text, const QString &hint, QWidget *parent) {
    QLineEdit *field = admin_parts::deskLineEdit(name, hint, affiliateCyan, parent);
    field->setText(text);
    return field;
}

// Ends a one-field dialog with its cancel and save buttons, shows it and answers with the trimmed
// text on save (Enter saves too), or nothing when cancelled.
QCoro::Task<QVariant> askForField(QWidget *context, QWidget *box, QVBoxLayout *column, QLineEdit *field,
                                  const QString &saveLabel) {
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton *cancel = affiliateButton(QStringLiteral("Anuluj"), QStringLiteral("affiliateDialogCancel"),
                                          Theme::deskRaised, Theme::deskText, box);
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { closeBarrierDialog(box); });
    QPushButton *save =
        affiliateButton(saveLabel, QStringLiteral("affiliateDialogSave"), affiliateCyan, Theme::onPrimary, box);
    QObject::connect(save, &QPushButton::clicked, box,
                     [box, field] { closeBarrierDialog(box, field->text().trimmed()); });
    QObject::connect(field, &QLineEdit::returnPressed, save, &QPushButton::click);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    QTimer::singleShot(0, field, [field] { field->setFocus(); });
    BarrierDialogOptions options;
    options.maxWidth = 460;
    co_return co_await showBarrierDialog(context, box, options);
}

void showFloating(QWidget *context, const QString &text, const QColor &background, int durationMs = 4000) {
    SnackBarOptions options;
    options.background = background;
    options.foreground = background == Theme::tertiary || background == affiliateCyan ? Theme::onPrimary : Qt::white;
    options.durationMs = durationMs;
    SnackBar::show(context, text, options);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The code card: the code in large letters, its copy button, a slow glow and a sweeping light band.

class AffiliateDashboardScreen::CodeCard final : public QFrame {
public:
    CodeCard(QWidget *parent) : QFrame(parent) {
        setObjectName(QStringLiteral("affiliateCodeCard"));
        setAttribute(Qt::WA_StyledBackground, false);
        setMinimumHeight(150);
    }
    void setPulse(qreal pulse) {
        _pulse = pulse;
        update();
    }
    void setSweep(qreal sweep) {
        _sweep = sweep;
        update();
    }
    void setCode(const QString &code) {
        _codeLabel->setText(code);
        fitCode();
    }
    QLabel *_codeLabel = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override {
        QFrame::resizeEvent(event);
        fitCode();
    }

    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
        QPainterPath shape;
        shape.addRoundedRect(box, 18, 18);
        QLinearGradient fill(box.topLeft(), box.bottomRight());
        fill.setColorAt(0, affiliateFaded(affiliateCyan, 0.16 * _pulse));
        fill.setColorAt(1, affiliateFaded(Theme::brandDeep, 0.22 * _pulse));
        p.fillPath(shape, Theme::deskRaised);
        p.fillPath(shape, fill);
        // The band crosses from beyond the left edge to beyond the right one.
        const qreal bandWidth = box.width() * 0.35;
        const qreal x = box.left() - bandWidth + (box.width() + 2 * bandWidth) * _sweep;
        QLinearGradient band(QPointF(x, 0), QPointF(x + bandWidth, 0));
        band.setColorAt(0, QColor(255, 255, 255, 0));
        band.setColorAt(0.5, QColor(255, 255, 255, 18));
        band.setColorAt(1, QColor(255, 255, 255, 0));
        p.save();
        p.setClipPath(shape);
        p.fillRect(box, band);
        p.restore();
        QPen pen(affiliateFaded(affiliateCyan, 0.35 + 0.5 * (_pulse - 0.8) / 0.2), 1.5);
        p.setPen(pen);
        p.drawPath(shape);
    }

private:
    // The code's letters shrink until the whole code fits the card's width.
    void fitCode() {
        if (!_codeLabel)
            return;
        const int room = qMax(60, width() - 48 - 140);
        int size = 34;
        for (; size > 14; size -= 2) {
            QFont font = _codeLabel->font();
            font.setPixelSize(size);
            font.setWeight(QFont::ExtraBold);
            font.setLetterSpacing(QFont::AbsoluteSpacing, 3);
            if (QFontMetrics(font).horizontalAdvance(_codeLabel->text()) <= room)
                break;
        }
        _codeLabel->setStyleSheet(labelCss(affiliateCyan, size, 800, 3));
    }

    qreal _pulse = 0.8;
    qreal _sweep = 0;
};

// ---------------------------------------------------------------------------------------------

QString AffiliateDashboardScreen::columnOf(Contact contact) {
    return QString::fromLatin1(infoOf(contact).column);
}

std::optional<QString> AffiliateDashboardScreen::contact(Contact contact) const {
    return _contacts[int(contact)];
}

QString AffiliateDashboardScreen::t(const char *pl, const char *en) const {
    return QString::fromUtf8(_polish ? pl : en);
}

AffiliateDashboardScreen::AffiliateDashboardScreen(QWidget *parent)
    : QWidget(parent), _polish(back_office::isPolish(this)) {
    back_office::shellScreen(this, QStringLiteral("affiliate_dashboard_screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _refresh = admin_parts::iconButton(QStringLiteral("affiliateRefresh"), QStringLiteral("refresh"), affiliateCyan,
                                       t("Odśwież", "Refresh"), nullptr);
    connect(_refresh, &QToolButton::clicked, this, [this] { reload(); });
    auto *header = new PremiumScreenHeader(t("Panel Afilianta", "Affiliate Panel"), this, {}, nullptr, {_refresh});
    header->titleLabel()->setAlignment(Qt::AlignCenter);
    layout->addWidget(header);

    auto *bodyHost = new QWidget(this);
    _body = new QStackedLayout(bodyHost);

    auto *loading = new QWidget(bodyHost);
    loading->setObjectName(QStringLiteral("affiliateLoading"));
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch();
    loadingColumn->addWidget(new ProgressRing(36, loading), 0, Qt::AlignCenter);
    loadingColumn->addSpacing(12);
    QLabel *loadingText =
        plainLabel(t("Ładowanie dashboardu...", "Loading dashboard..."), labelCss(Theme::deskTextGrey, 14), loading);
    loadingText->setAlignment(Qt::AlignCenter);
    loadingColumn->addWidget(loadingText);
    loadingColumn->addStretch();
    _body->addWidget(loading);

    auto *noCode = new QWidget(bodyHost);
    noCode->setObjectName(QStringLiteral("affiliateNoCode"));
    auto *noCodeColumn = new QVBoxLayout(noCode);
    noCodeColumn->addStretch();
    noCodeColumn->addWidget(Icons::label(QStringLiteral("card_giftcard"), 80, Theme::deskTextGrey, noCode), 0,
                            Qt::AlignHCenter);
    noCodeColumn->addSpacing(12);
    QLabel *noCodeTitle = plainLabel(t("Nie masz kodu polecającego", "You don't have a referral code"),
                                     labelCss(Theme::deskTextBright, 20, 700), noCode);
    noCodeTitle->setAlignment(Qt::AlignCenter);
    noCodeColumn->addWidget(noCodeTitle);
    QLabel *noCodeText = plainLabel(t("Skontaktuj się z administratorem aby otrzymać kod afilianta",
                                      "Contact the administrator to get an affiliate code"),
                                    labelCss(Theme::deskTextGrey, 14), noCode);
    noCodeText->setAlignment(Qt::AlignCenter);
    noCodeText->setWordWrap(true);
    noCodeColumn->addWidget(noCodeText);
    noCodeColumn->addStretch();
    _body->addWidget(noCode);

    auto *scroll = _scroll = new RefreshScrollArea(bodyHost);
    scroll->setObjectName(QStringLiteral("affiliateScroll"));
    back_office::clearScroll(scroll);
    connect(scroll, &RefreshScrollArea::refreshRequested, this, [this] { reload(); });
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value >= _scroll->verticalScrollBar()->maximum() - 600)
            appendUserCards();
    });
    QWidget *holder = back_office::clearHolder(QStringLiteral("affiliateHolder"));
    _content = new QWidget;
    _column = new QVBoxLayout(_content);
    _column->setContentsMargins(16, 16, 16, 24);
    _column->setSpacing(18);
    _column->addWidget(_buildReferralCodeCard(_content));
    back_office::fillScroll(scroll, holder, _content, 900);
    _body->addWidget(scroll);
    layout->addWidget(bodyHost, 1);

    _idIcon = Icons::icon(QStringLiteral("badge"), affiliateCyan);
    _pulseController = new QVariantAnimation(this);
    _pulseController->setStartValue(0.8);
    _pulseController->setEndValue(1.0);
    _pulseController->setDuration(2000);
    _pulseController->setEasingCurve(QEasingCurve::InOutCubic);
    connect(_pulseController, &QVariantAnimation::finished, this, [this] {
        _pulseController->setDirection(_pulseController->direction() == QAbstractAnimation::Forward
                                           ? QAbstractAnimation::Backward
                                           : QAbstractAnimation::Forward);
        _pulseController->start();
    });
    _shimmerController = new QVariantAnimation(this);
    _shimmerController->setStartValue(0.0);
    _shimmerController->setEndValue(1.0);
    _shimmerController->setDuration(3000);
    _shimmerController->setLoopCount(-1);
    auto *card = findChild<CodeCard *>(QStringLiteral("affiliateCodeCard"));
    connect(_pulseController, &QVariantAnimation::valueChanged, card,
            [card](const QVariant &v) { card->setPulse(v.toReal()); });
    connect(_shimmerController, &QVariantAnimation::valueChanged, card,
            [card](const QVariant &v) { card->setSweep(v.toReal()); });
    _pulseController->start();
    _shimmerController->start();

    render();
    reload();
}

AffiliateDashboardScreen::~AffiliateDashboardScreen() {
    _pulseController->stop();
    _shimmerController->stop();
}

// --- Building ------------------------------------------------------------------------------------

QWidget *AffiliateDashboardScreen::_buildReferralCodeCard(QWidget *parent) {
    auto *card = new CodeCard(parent);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(10);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(Icons::label(QStringLiteral("card_giftcard"), 22, affiliateCyan, card));
    heading->addWidget(
        plainLabel(t("Twój kod polecający", "Your referral code"), labelCss(Theme::deskTextBright, 16, 700), card));
    heading->addStretch();
    column->addLayout(heading);
    auto *row = new QHBoxLayout;
    QLabel *code = plainLabel({}, labelCss(affiliateCyan, 34, 800, 3), card, QStringLiteral("affiliateCode"));
    code->setMinimumWidth(1);
    card->_codeLabel = code;
    row->addWidget(code, 1);
    QPushButton *copy =
        affiliateButton(t("Kopiuj", "Copy"), QStringLiteral("affiliateCopy"), affiliateCyan, Theme::onPrimary, card);
    copy->setIcon(Icons::icon(QStringLiteral("content_copy"), Theme::onPrimary));
    connect(copy, &QPushButton::clicked, this, [this] { copyCode(); });
    row->addWidget(copy, 0, Qt::AlignVCenter);
    column->addLayout(row);
    return card;
}

QWidget *AffiliateDashboardScreen::_buildContactsSection(QWidget *parent) {
    QFrame *box = admin_parts::raisedBox(QStringLiteral("affiliateContacts"), parent, Theme::deskBorder);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(18, 16, 18, 12);
    column->setSpacing(6);
    column->addWidget(plainLabel(t("Twoje kontakty", "Your contacts"), labelCss(Theme::deskTextBright, 17, 700), box));
    QLabel *note = plainLabel(t("Te dane będą wyświetlane Twoim poleconym użytkownikom",
                                "This data will be displayed to your referred users"),
                              labelCss(Theme::deskTextGrey, 13), box);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addSpacing(4);
    for (Contact c : {Contact::WhatsApp, Contact::Telegram, Contact::Instagram})
        column->addWidget(_buildContactRow(c, box));
    return box;
}

QWidget *AffiliateDashboardScreen::_buildContactRow(Contact contact, QWidget *parent) {
    const ContactInfo &info = infoOf(contact);
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("affiliateContact_") + QLatin1String(info.column));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(12);
    QLabel *icon = Icons::label(QString::fromLatin1(info.icon), 22, *info.colour, row);
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(
        QStringLiteral("QLabel { background: %1; border-radius: 10px; }").arg(Theme::rgba(*info.colour, 0.15)));
    layout->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(QString::fromLatin1(info.label), labelCss(Theme::deskTextGrey, 12, 600), row));
    const std::optional<QString> &value = _contacts[int(contact)];
    const bool set = value && !value->isEmpty();
    QLabel *shown = plainLabel(set ? *value : QStringLiteral("Nie ustawiono"),
                               set ? labelCss(Theme::deskTextBright, 15, 600)
                                   : labelCss(Theme::deskTextFaint, 15) + QStringLiteral(" font-style: italic;"),
                               row, QStringLiteral("affiliateContactValue"));
    shown->setMinimumWidth(1);
    texts->addWidget(shown);
    layout->addLayout(texts, 1);
    QToolButton *edit = admin_parts::iconButton(QStringLiteral("affiliateContactEdit"), QStringLiteral("edit"),
                                                affiliateCyan, t("Edytuj", "Edit"), row);
    connect(edit, &QToolButton::clicked, this, [this, contact] { runDetached(_editContact(contact)); });
    layout->addWidget(edit);
    // The delete button keeps its place while there is nothing to delete, so that saving a contact
    // never moves the pencil to where the delete button then appears.
    QToolButton *remove =
        admin_parts::iconButton(QStringLiteral("affiliateContactDelete"), QStringLiteral("delete_outline"),
                                Theme::error, t("Usuń", "Delete"), row);
    QSizePolicy keepsPlace = remove->sizePolicy();
    keepsPlace.setRetainSizeWhenHidden(true);
    remove->setSizePolicy(keepsPlace);
    remove->setVisible(value.has_value());
    connect(remove, &QToolButton::clicked, this, [this, contact] { runDetached(_deleteContact(contact)); });
    layout->addWidget(remove);
    return row;
}

QWidget *AffiliateDashboardScreen::_buildStatsSection(QWidget *parent) {
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("affiliateStats"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(plainLabel(t("Statystyki", "Statistics"), labelCss(Theme::deskTextBright, 17, 700), section));
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    const referrals::StatusCounts counts = referrals::countStatuses(_allUsers);
    const struct {
        const char *label;
        int number;
        const QColor *colour;
        const char *name;
    } stats[] = {{"Wszyscy", counts.all, &affiliateCyan, "affiliateStatAll"},
                 {"FREE", counts.free, &Theme::deskTextGrey, "affiliateStatFree"},
                 {"PREMIUM", counts.premium, &affiliateGold, "affiliateStatPremium"}};
    for (const auto &s : stats) {
        QFrame *tile =
            admin_parts::raisedBox(QStringLiteral("affiliateStatTile"), section, affiliateFaded(*s.colour, 0.35));
        auto *tileColumn = new QVBoxLayout(tile);
        tileColumn->setContentsMargins(12, 14, 12, 14);
        tileColumn->setSpacing(2);
        QLabel *number =
            plainLabel(QString::number(s.number), labelCss(*s.colour, 28, 800), tile, QString::fromLatin1(s.name));
        number->setAlignment(Qt::AlignCenter);
        tileColumn->addWidget(number);
        QLabel *label = plainLabel(QString::fromLatin1(s.label), labelCss(Theme::deskTextGrey, 12, 600), tile);
        label->setAlignment(Qt::AlignCenter);
        tileColumn->addWidget(label);
        tiles->addWidget(tile, 1);
    }
    column->addLayout(tiles);
    return section;
}

QWidget *AffiliateDashboardScreen::_buildSearchBar(QWidget *parent) {
    _search = affiliateField(QStringLiteral("affiliateSearch"), {},
                             QStringLiteral("🔍 Szukaj: email, imię, nazwisko, Vantage ID..."), parent);
    _search->setClearButtonEnabled(true);
    connect(_search, &QLineEdit::textChanged, this, [this] { _filterUsers(); });
    return _search;
}

QWidget *AffiliateDashboardScreen::_buildEmptyState(const QString &title, const QString &text, QWidget *parent) {
    QFrame *box = admin_parts::raisedBox(QStringLiteral("affiliateEmpty"), parent, Theme::deskBorder);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(20, 28, 20, 28);
    column->setSpacing(8);
    column->addWidget(Icons::label(QStringLiteral("people_outline"), 48, Theme::deskTextGrey, box), 0,
                      Qt::AlignHCenter);
    QLabel *titleLabel =
        plainLabel(title, labelCss(Theme::deskTextBright, 16, 700), box, QStringLiteral("affiliateEmptyTitle"));
    titleLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(titleLabel);
    QLabel *textLabel = plainLabel(text, labelCss(Theme::deskTextGrey, 14), box, QStringLiteral("affiliateEmptyText"));
    textLabel->setAlignment(Qt::AlignCenter);
    textLabel->setWordWrap(true);
    column->addWidget(textLabel);
    return box;
}

namespace {

// One style sheet for every user card, set on their section: a sheet per card would be parsed and
// polished again for each of thousands of cards.
QString affiliateUserCardsCss() {
    const QColor &grey = Theme::deskTextGrey;
    return QStringLiteral(
               "QFrame#affiliateUserCard { background: %1; border: 1px solid %2; border-radius: 14px; }"
               "QFrame#affiliateUserCard[premium=\"true\"] { background: %3; border-color: %4; }"
               "QLabel#affiliateUserAvatar { background: %5; border-radius: 22px; }"
               "QLabel#affiliateUserAvatar[premium=\"true\"] { background: %6; }"
               "QLabel#affiliateUserName { color: %7; font-size: 15px; font-weight: 700; background: transparent; }"
               "QLabel#affiliateUserEmail { color: %8; font-size: 13px; background: transparent; }"
               "QLabel#affiliateUserVantage { color: %9; font-size: 13px; background: transparent; }"
               "QLabel#affiliateUserVantage[hasId=\"true\"] { color: %10; font-weight: 600; }"
               "QLabel#affiliateUserStatus { background: %11; color: %8; border-radius: 8px; padding: 2px 8px;"
               " font-size: 11px; font-weight: 800; }"
               "QLabel#affiliateUserStatus[premium=\"true\"] { background: %12; color: %13; }")
        .arg(Theme::hex(Theme::deskRaised), Theme::rgba(grey, 0.3), Theme::rgba(affiliateGold, 0.06),
             Theme::rgba(affiliateGold, 0.6), Theme::rgba(grey, 0.15), Theme::rgba(affiliateGold, 0.15),
             Theme::hex(Theme::deskTextBright), Theme::hex(grey), Theme::hex(Theme::deskTextFaint))
        .arg(Theme::hex(affiliateCyan), Theme::rgba(grey, 0.18), Theme::rgba(affiliateGold, 0.18),
             Theme::hex(affiliateGold));
}

} // namespace

QWidget *AffiliateDashboardScreen::_buildUserCard(const ReferredUser &user, QWidget *parent) {
    const bool premium = user.isPremium();
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("affiliateUserCard"));
    card->setProperty("userId", user.userId);
    card->setProperty("premium", premium);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    QLabel *avatar = new QLabel(card);
    avatar->setObjectName(QStringLiteral("affiliateUserAvatar"));
    avatar->setProperty("premium", premium);
    avatar->setPixmap(Icons::pixmap(premium ? QStringLiteral("star") : QStringLiteral("person"), 24,
                                    premium ? affiliateGold : Theme::deskTextGrey));
    avatar->setFixedSize(44, 44);
    avatar->setAlignment(Qt::AlignCenter);
    row->addWidget(avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    const auto label = [card](const QString &text, const QString &name) {
        auto *l = new QLabel(text, card);
        l->setTextFormat(Qt::PlainText);
        l->setObjectName(name);
        return l;
    };
    QLabel *name = label(user.displayName(), QStringLiteral("affiliateUserName"));
    name->setMinimumWidth(1);
    nameRow->addWidget(name);
    QLabel *chip =
        label(premium ? QStringLiteral("PREMIUM") : QStringLiteral("FREE"), QStringLiteral("affiliateUserStatus"));
    chip->setProperty("premium", premium);
    nameRow->addWidget(chip);
    nameRow->addStretch();
    texts->addLayout(nameRow);
    QLabel *email = label(user.email, QStringLiteral("affiliateUserEmail"));
    email->setMinimumWidth(1);
    texts->addWidget(email);
    const bool hasId = !user.vantageUserId.isEmpty();
    QLabel *vantage = label(hasId ? QStringLiteral("ID: ") + user.vantageUserId : QStringLiteral("Brak Vantage ID"),
                            QStringLiteral("affiliateUserVantage"));
    vantage->setProperty("hasId", hasId);
    texts->addWidget(vantage);
    row->addLayout(texts, 1);
    auto *idButton = new QPushButton(QStringLiteral("ID"), card);
    idButton->setObjectName(QStringLiteral("affiliateUserId"));
    idButton->setCursor(Qt::PointingHandCursor);
    idButton->setIcon(_idIcon);
    connect(idButton, &QPushButton::clicked, this, [this, user] { runDetached(_editUserVantageId(user)); });
    row->addWidget(idButton, 0, Qt::AlignVCenter);
    return card;
}

// --- Showing the state ---------------------------------------------------------------------------

void AffiliateDashboardScreen::render() {
    _refresh->setVisible(!_isLoading && _hasCode);
    if (_isLoading) {
        _body->setCurrentIndex(0);
        return;
    }
    if (!_hasCode) {
        _body->setCurrentIndex(1);
        return;
    }
    findChild<CodeCard *>(QStringLiteral("affiliateCodeCard"))->setCode(_code.value_or(QString()));
    // The sections under the card are built again from the state; the search field stays.
    while (_column->count() > 1) {
        QLayoutItem *item = _column->takeAt(1);
        if (QWidget *w = item->widget(); w && w != _search) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    _column->addWidget(_buildContactsSection(_content));
    _column->addWidget(_buildStatsSection(_content));
    if (!_search)
        _buildSearchBar(_content);
    _column->addWidget(_search);
    _search->setVisible(!_allUsers.isEmpty());

    auto *users = new QWidget(_content);
    users->setObjectName(QStringLiteral("affiliateUsers"));
    users->setStyleSheet(affiliateUserCardsCss() +
                         affiliateButtonCss(affiliateFaded(affiliateCyan, 0.15), affiliateCyan)
                             .replace(QStringLiteral("QPushButton"), QStringLiteral("QPushButton#affiliateUserId")));
    auto *usersLayout = new QVBoxLayout(users);
    usersLayout->setContentsMargins(0, 0, 0, 0);
    usersLayout->setSpacing(10);
    auto *heading = new QHBoxLayout;
    heading->addWidget(plainLabel(QStringLiteral("Twoi użytkownicy"), labelCss(Theme::deskTextBright, 17, 700), users));
    _usersCounter = plainLabel({}, labelCss(affiliateCyan, 14, 700), users, QStringLiteral("affiliateUsersCounter"));
    heading->addWidget(_usersCounter);
    heading->addStretch();
    usersLayout->addLayout(heading);
    _usersContent = new QWidget(users);
    _usersContent->setObjectName(QStringLiteral("affiliateUsersContent"));
    _cardsColumn = new QVBoxLayout(_usersContent);
    _cardsColumn->setContentsMargins(0, 0, 0, 0);
    _cardsColumn->setSpacing(10);
    usersLayout->addWidget(_usersContent);
    _cardCache.clear();
    _placedCards.clear();
    _emptyState = nullptr;
    _column->addWidget(users);
    _column->addStretch();
    renderUsers();
    _body->setCurrentIndex(2);
}

void AffiliateDashboardScreen::renderUsers() {
    if (!_usersContent)
        return;
    const QString searchText = _search ? _search->text() : QString();
    _usersCounter->setText(searchText.isEmpty() ? QString::number(_shownUsers.size())
                                                : QString::number(_shownUsers.size()) + QStringLiteral(" / ") +
                                                      QString::number(_allUsers.size()));
    while (QLayoutItem *item = _cardsColumn->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->hide();
        delete item;
    }
    _placedCards.clear();
    if (_emptyState) {
        _emptyState->deleteLater();
        _emptyState = nullptr;
    }
    if (_allUsers.isEmpty()) {
        _emptyState = _buildEmptyState(QStringLiteral("Brak poleconych użytkowników"),
                                       QStringLiteral("Udostępnij swój kod znajomym!"), _usersContent);
    } else if (_shownUsers.isEmpty() && !searchText.isEmpty()) {
        _emptyState =
            _buildEmptyState(QStringLiteral("Brak wyników"),
                             QStringLiteral("Nie znaleziono użytkowników dla: \"") + searchText + u'"', _usersContent);
    }
    if (_emptyState) {
        _cardsColumn->addWidget(_emptyState);
        _emptyState->show();
    }
    _cardsShown = 0;
    appendUserCards();
}

void AffiliateDashboardScreen::appendUserCards() {
    if (!_usersContent || _cardsShown >= _shownUsers.size())
        return;
    const int end = int(qMin<qsizetype>(_shownUsers.size(), _cardsShown + cardsPerBatch));
    for (; _cardsShown < end; ++_cardsShown) {
        const ReferredUser &user = _shownUsers[_cardsShown];
        // A card already built for this member is shown again rather than made anew.
        const QString key = user.userId + u'\n' + user.email;
        QWidget *card = _cardCache.value(key);
        if (!card || _placedCards.contains(card)) {
            card = _buildUserCard(user, _usersContent);
            if (!_cardCache.contains(key))
                _cardCache.insert(key, card);
        }
        _placedCards.insert(card);
        _cardsColumn->addWidget(card);
        card->show();
    }
}

// --- Loading -------------------------------------------------------------------------------------

void AffiliateDashboardScreen::reload() {
    runDetached(_loadData());
}

QCoro::Task<> AffiliateDashboardScreen::_loadData() {
    QPointer<AffiliateDashboardScreen> self(this);
    _isLoading = true;
    render();
    auto &client = SupabaseClient::instance();
    const auto user = client.auth().currentUser();
    const QString userId = user ? user->id : QString();
    if (userId.isEmpty()) {
        Log::print(QStringLiteral("⚠️ [AFFILIATE] No current user ID"));
    } else {
        bool found = false;
        try {
            const auto row = co_await client.from(QStringLiteral("referral_codes"))
                                 .select(QStringLiteral("code, broker_link, whatsapp, telegram, instagram"))
                                 .eq(QStringLiteral("user_id"), userId)
                                 .maybeSingle()
                                 .execute();
            if (!self)
                co_return;
            if (const auto codeRow = row.row()) {
                found = true;
                const auto text = [&](const char *key) -> std::optional<QString> {
                    const QJsonValue v = codeRow->value(QLatin1String(key));
                    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
                };
                _code = text("code");
                _contacts[0] = text("whatsapp");
                _contacts[1] = text("telegram");
                _contacts[2] = text("instagram");
                _hasCode = true;
            } else {
                Log::print(QStringLiteral("⚠️ [AFFILIATE] User has no referral code"));
            }
        } catch (const std::exception &e) {
            if (!self)
                co_return;
            Log::print(QStringLiteral("❌ [AFFILIATE] Error loading affiliate data: ") + QString::fromUtf8(e.what()));
        }
        if (found) {
            try {
                const auto diagnostic = co_await client.from(QStringLiteral("referrals"))
                                            .select(QStringLiteral("referrer_id, referred_id, referral_code"))
                                            .eq(QStringLiteral("referrer_id"), userId)
                                            .execute();
                if (!self)
                    co_return;
                const auto rows = diagnostic.rows();
                Log::print(QStringLiteral("📊 [AFFILIATE] Referrals rows: ") + QString::number(rows.size()));
                for (const QJsonObject &r : rows)
                    Log::print(QStringLiteral("   referrer: ") + r.value(QStringLiteral("referrer_id")).toString() +
                               QStringLiteral(", referred: ") + r.value(QStringLiteral("referred_id")).toString() +
                               QStringLiteral(", code: ") + r.value(QStringLiteral("referral_code")).toString());
            } catch (const std::exception &e) {
                if (!self)
                    co_return;
                Log::print(QStringLiteral("⚠️ [AFFILIATE] Referrals read failed: ") + QString::fromUtf8(e.what()));
            }
            try {
                const QJsonObject params{{QStringLiteral("p_affiliate_id"), userId}};
                const auto answer = co_await client.rpc(QStringLiteral("get_affiliate_referrals"), params).execute();
                if (!self)
                    co_return;
                if (!answer.data.isNull() && !answer.data.isArray())
                    throw std::runtime_error("get_affiliate_referrals answered no list");
                QList<ReferredUser> users;
                for (const QJsonValue &record : answer.data.toArray()) {
                    if (!record.isObject())
                        throw std::runtime_error("get_affiliate_referrals answered a record that is no object");
                    users.append(ReferredUser::fromRecord(record.toObject()));
                }
                Log::print(QStringLiteral("📊 [AFFILIATE] RPC returned ") + QString::number(users.size()) +
                           QStringLiteral(" users"));
                for (const ReferredUser &u : std::as_const(users))
                    Log::print(QStringLiteral("   - ") + u.email + QStringLiteral(" (") + u.fullName() +
                               QStringLiteral(") ") + u.membershipStatus.value_or(QStringLiteral("null")));
                bool fromFallback = false;
                if (users.isEmpty()) {
                    Log::print(QStringLiteral("⚠️ [AFFILIATE] RPC returned empty, trying direct query..."));
                    try {
                        const auto fallback =
                            co_await client.from(QStringLiteral("referrals"))
                                .select(QStringLiteral("referred_id, users_auth!referrals_referred_id_fkey(id, email, "
                                                       "first_name, last_name, membership_status, created_at)"))
                                .eq(QStringLiteral("referrer_id"), userId)
                                .execute();
                        if (!self)
                            co_return;
                        QList<ReferredUser> collected;
                        for (const QJsonObject &r : fallback.rows()) {
                            const QJsonValue embedded = r.value(QStringLiteral("users_auth"));
                            if (embedded.isObject())
                                collected.append(ReferredUser::fromRecord(embedded.toObject()));
                        }
                        if (!collected.isEmpty()) {
                            _allUsers = collected;
                            _shownUsers = collected;
                            fromFallback = true;
                        }
                    } catch (const std::exception &e) {
                        if (!self)
                            co_return;
                        Log::print(QStringLiteral("❌ [AFFILIATE] Direct query failed: ") + QString::fromUtf8(e.what()));
                    }
                }
                if (!fromFallback) {
                    _allUsers = users;
                    _shownUsers = users;
                }
            } catch (const std::exception &e) {
                if (!self)
                    co_return;
                Log::print(QStringLiteral("❌ [AFFILIATE] Error calling get_affiliate_referrals RPC: ") +
                           QString::fromUtf8(e.what()));
            }
        }
    }
    _isLoading = false;
    render();
}

void AffiliateDashboardScreen::_filterUsers() {
    _shownUsers = referrals::filterUsers(_allUsers, _search->text());
    renderUsers();
}

// --- Actions -------------------------------------------------------------------------------------

void AffiliateDashboardScreen::copyCode() {
    QGuiApplication::clipboard()->setText(_code.value_or(QString()));
    showFloating(this, QStringLiteral("📋 Kod skopiowany do schowka!"), back_office::successGreen, 2000);
}

QCoro::Task<> AffiliateDashboardScreen::_editContact(Contact contact) {
    QPointer<AffiliateDashboardScreen> self(this);
    const ContactInfo &info = infoOf(contact);
    QWidget *box = admin_parts::dialogFrame(QStringLiteral("affiliateContactDialog"), this);
    QVBoxLayout *column = admin_parts::dialogColumn(box, 10);
    column->addWidget(plainLabel(QStringLiteral("Ustaw ") + QLatin1String(info.label),
                                 labelCss(Theme::deskTextBright, 18, 700), box));
    QLineEdit *field = affiliateField(QStringLiteral("affiliateContactField"),
                                      _contacts[int(contact)].value_or(QString()), exampleOf(info), box);
    field->setMaxLength(contactMaxLength);
    column->addWidget(field);
    QLabel *format = plainLabel(QStringLiteral("Format: ") + exampleOf(info), labelCss(Theme::deskTextGrey, 12), box);
    format->setWordWrap(true);
    column->addWidget(format);
    const QVariant answer = co_await askForField(this, box, column, field, QStringLiteral("Zapisz"));
    if (!self || !answer.isValid())
        co_return;
    const auto change = referrals::contactChange(_contacts[int(contact)], answer.toString());
    if (!change)
        co_return;
    co_await _updateContact(contact, *change);
}

QCoro::Task<> AffiliateDashboardScreen::_deleteContact(Contact contact) {
    QPointer<AffiliateDashboardScreen> self(this);
    QWidget *box = admin_parts::dialogFrame(QStringLiteral("affiliateRemoveDialog"), this);
    QVBoxLayout *column = admin_parts::dialogColumn(box, 10);
    auto *title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(Icons::label(QStringLiteral("warning_amber"), 24, Theme::amber, box));
    title->addWidget(plainLabel(QStringLiteral("Usuń kontakt"), labelCss(Theme::deskTextBright, 18, 700), box), 1);
    column->addLayout(title);
    QLabel *text = plainLabel(QStringLiteral("Czy na pewno chcesz usunąć ten kontakt?\nTwoi poleceni użytkownicy "
                                             "zobaczą domyślny kontakt."),
                              labelCss(Theme::deskText, 14), box);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton *cancel = affiliateButton(QStringLiteral("Anuluj"), QStringLiteral("affiliateDialogCancel"),
                                          Theme::deskRaised, Theme::deskText, box);
    connect(cancel, &QPushButton::clicked, box, [box] { closeBarrierDialog(box, false); });
    QPushButton *remove =
        affiliateButton(t("Usuń", "Delete"), QStringLiteral("affiliateDialogConfirm"), Theme::error, Qt::white, box);
    connect(remove, &QPushButton::clicked, box, [box] { closeBarrierDialog(box, true); });
    buttons->addWidget(cancel);
    buttons->addWidget(remove);
    column->addLayout(buttons);
    BarrierDialogOptions options;
    options.maxWidth = 460;
    const QVariant answer = co_await showBarrierDialog(this, box, options);
    if (!self || !answer.toBool())
        co_return;
    co_await _updateContact(contact, QJsonValue(QJsonValue::Null));
}

QCoro::Task<> AffiliateDashboardScreen::_updateContact(Contact contact, QJsonValue value) {
    QPointer<AffiliateDashboardScreen> self(this);
    const auto user = SupabaseClient::instance().auth().currentUser();
    if (!user || !_code)
        co_return;
    const QString column = columnOf(contact);
    try {
        const QJsonObject values{{column, value}};
        const auto written = co_await SupabaseClient::instance()
                                 .from(QStringLiteral("referral_codes"))
                                 .update(values)
                                 .eq(QStringLiteral("code"), *_code)
                                 .select(QStringLiteral("code"))
                                 .execute();
        if (!self)
            co_return;
        // A policy that narrows the update to no row answers success with nothing written.
        if (written.rows().isEmpty())
            throw back_office::ScreenError(QStringLiteral("Brak uprawnień"));
        _contacts[int(contact)] = value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
        render();
        if (value.isNull())
            showFloating(this, QStringLiteral("🗑️ Kontakt usunięty!"), Theme::tertiary);
        else
            showFloating(this, QStringLiteral("✅ Kontakt zapisany!"), back_office::successGreen);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        back_office::showFailure(this, QStringLiteral("❌ Błąd: ") + back_office::failureText(e));
    }
}

QCoro::Task<> AffiliateDashboardScreen::_editUserVantageId(ReferredUser user) {
    QPointer<AffiliateDashboardScreen> self(this);
    QWidget *box = admin_parts::dialogFrame(QStringLiteral("affiliateVantageDialog"), this);
    QVBoxLayout *column = admin_parts::dialogColumn(box, 10);
    auto *title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(Icons::label(QStringLiteral("badge"), 24, affiliateCyan, box));
    title->addWidget(plainLabel(QStringLiteral("Vantage ID"), labelCss(Theme::deskTextBright, 18, 700), box), 1);
    column->addLayout(title);
    const QString name = user.fullName();
    column->addWidget(plainLabel(name.isEmpty() ? user.email : name, labelCss(Theme::deskTextGrey, 13), box,
                                 QStringLiteral("affiliateVantageWho")));
    QLineEdit *field =
        affiliateField(QStringLiteral("affiliateVantageField"), user.vantageUserId, QStringLiteral("np. 1234567"), box);
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(field);
    QLabel *note = plainLabel(QStringLiteral("ID konta z Vantage Markets do śledzenia aktywności tradera"),
                              labelCss(Theme::deskTextGrey, 12), box);
    note->setWordWrap(true);
    column->addWidget(note);
    const QVariant answer = co_await askForField(this, box, column, field, t("Zapisz", "Save"));
    if (!self || !answer.isValid())
        co_return;
    const auto number = referrals::vantageChange(user.vantageUserId, answer.toString());
    if (!number)
        co_return;
    try {
        const QJsonObject params{{QStringLiteral("p_target_user_id"), user.userId},
                                 {QStringLiteral("p_vantage_user_id"), *number}};
        const auto result =
            co_await SupabaseClient::instance().rpc(QStringLiteral("affiliate_set_vantage_id"), params).execute();
        if (!self)
            co_return;
        back_office::requireSuccess(result.data, true);
        const QString text = number->isEmpty() ? QStringLiteral("🗑️ Vantage ID usunięte!")
                                               : QStringLiteral("✅ Vantage ID: ") + *number;
        showFloating(this, text, affiliateCyan);
        reload();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        Log::print(QStringLiteral("❌ [AFFILIATE] Error setting Vantage ID: ") + QString::fromUtf8(e.what()));
        back_office::showFailure(this, QStringLiteral("❌ Błąd: ") + back_office::failureText(e));
    }
}
