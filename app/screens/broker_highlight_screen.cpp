#include "screens/broker_highlight_screen.h"

#include "core/detached.h"
#include "l10n/s.h"
#include "services/broker_highlight_service.h"
#include "services/url_launcher.h"
#include "supabase/supabase_client.h"
#include "toolkit/overlays.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/premium_screen_header.h"
#include "widgets/progress_ring.h"

#include <orvanta/build_info.h>

#include <QClipboard>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyleOptionButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

using Theme = OrvantaTheme;

namespace {

const QColor brokerGreen{0x00, 0xD4, 0x6E};
const QColor &brokerCyan = Theme::primary;
const QColor &brokerOrange = Theme::orange;

// The benefits, Polish and English; the first one ends with the partner code.
const struct {
    const char *pl;
    const char *en;
} benefits[] = {
    {"Niższe opłaty transakcyjne dla użytkowników ORVANTA – dzięki naszemu linkowi i kodowi ",
     "Lower transaction fees for ORVANTA users – thanks to our link and code "},
    {"Szybkie wpłaty i wypłaty, także krypto", "Fast deposits and withdrawals, including crypto"},
    {"Niskie spready & szybka egzekucja z topową infrastrukturą",
     "Low spreads & fast execution with top infrastructure"},
    {"Szeroka oferta rynków: forex, indeksy, surowce, krypto, akcje",
     "Wide range of markets: forex, indices, commodities, crypto, stocks"},
    {"Dedykowane wsparcie ORVANTA + dostęp do nadchodzących funkcji w aplikacji",
     "Dedicated ORVANTA support + access to upcoming app features"},
};

QFrame *brokerBox(const QString &name, QWidget *parent, const QColor &border = Theme::deskBorder) {
    auto *box = new QFrame(parent);
    box->setObjectName(name);
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
                           .arg(name, Theme::hex(Theme::deskRaised), Theme::rgba(border)));
    return box;
}

QPushButton *linkButton(const QString &name, const QString &icon, const QString &text, QWidget *parent) {
    auto *b = new QPushButton(Icons::icon(icon, brokerCyan), text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                    " border-radius: 10px; padding: 8px 14px; font-size: 14px; font-weight: 600; }"
                                    "QPushButton:hover { border-color: %2; }")
                         .arg(Theme::rgba(brokerCyan, 0.08), Theme::hex(brokerCyan), Theme::rgba(brokerCyan, 0.35)));
    return b;
}

} // namespace

// The account button shrinks a little while it is held down.
class BrokerHighlightScreen::AccountButton final : public QPushButton {
public:
    AccountButton(const QString &text, QWidget *parent) : QPushButton(text, parent) {
        _animation = new QVariantAnimation(this);
        _animation->setDuration(80);
        connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            _scale = v.toReal();
            update();
        });
        connect(this, &QPushButton::pressed, this, [this] { animateTo(0.98); });
        connect(this, &QPushButton::released, this, [this] { animateTo(1.0); });
    }
    qreal scale() const { return _scale; }
    qreal target() const { return _target; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        p.translate(centre);
        p.scale(_scale, _scale);
        p.translate(-centre);
        QStyleOptionButton option;
        initStyleOption(&option);
        style()->drawControl(QStyle::CE_PushButton, &option, &p, this);
    }

private:
    void animateTo(qreal scale) {
        _target = scale;
        _animation->stop();
        _animation->setStartValue(_scale);
        _animation->setEndValue(scale);
        _animation->start();
    }

    QVariantAnimation *_animation;
    qreal _scale = 1.0;
    qreal _target = 1.0;
};

QString BrokerHighlightScreen::partnerCode() {
    return QStringLiteral(ORVANTA_PARTNER_CODE);
}
QString BrokerHighlightScreen::accountUrl() {
    return QStringLiteral(ORVANTA_PARTNER_ACCOUNT_URL);
}
QString BrokerHighlightScreen::instagramHandle() {
    return QStringLiteral(ORVANTA_TRADER_INSTAGRAM);
}
QString BrokerHighlightScreen::instagramUrl() {
    return QStringLiteral(ORVANTA_TRADER_INSTAGRAM_URL);
}
QString BrokerHighlightScreen::telegramHandle() {
    return QStringLiteral(ORVANTA_TRADER_TELEGRAM);
}
QString BrokerHighlightScreen::telegramUrl() {
    return QStringLiteral(ORVANTA_TRADER_TELEGRAM_URL);
}

QString BrokerHighlightScreen::t(const char *pl, const char *en) const {
    return QString::fromUtf8(_polish ? pl : en);
}

qreal BrokerHighlightScreen::accountButtonScale() const {
    return _accountButton->target();
}

BrokerHighlightScreen::BrokerHighlightScreen(QWidget *parent) : QWidget(parent), _polish(S::of(this).isPolish()) {
    setObjectName(QStringLiteral("broker_highlight_screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("QWidget#broker_highlight_screen { background: %1; }").arg(Theme::hex(Theme::shellBackground)));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new PremiumScreenHeader(QStringLiteral("🚀 ORVANTA"), this);
    header->titleLabel()->setAlignment(Qt::AlignCenter);
    layout->addWidget(header);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("brokerHolder"));
    holder->setStyleSheet(QStringLiteral("QWidget#brokerHolder { background: transparent; }"));
    auto *centring = new QHBoxLayout(holder);
    centring->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget(holder);
    content->setMaximumWidth(760);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 28);
    column->setSpacing(16);

    column->addWidget(_buildHeadline(content));
    QLabel *pitch = plainLabel(t("Handluj z niższymi kosztami i szybkim dostępem do rynków. Z naszym linkiem masz "
                                 "lepsze warunki niż standardowo.",
                                 "Trade with lower costs and fast access to markets. With our link you get better "
                                 "conditions than standard."),
                               labelCss(Theme::deskText, 15), content, QStringLiteral("brokerPitch"));
    pitch->setWordWrap(true);
    column->addWidget(pitch);
    column->addWidget(_buildCopyCapsule(content), 0, Qt::AlignLeft);
    column->addWidget(plainLabel(t("Korzyści:", "Benefits:"), labelCss(Theme::deskTextBright, 17, 700), content));
    column->addWidget(_buildBenefitsList(content));
    column->addWidget(_buildBonusBox(content));

    _accountButton = new AccountButton(t("Otwórz konto", "Open account"), content);
    _accountButton->setObjectName(QStringLiteral("brokerOpenAccount"));
    _accountButton->setCursor(Qt::PointingHandCursor);
    _accountButton->setMinimumHeight(52);
    _accountButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                                                 " border-radius: 14px; font-size: 16px; font-weight: 800; }")
                                      .arg(Theme::hex(brokerGreen), Theme::hex(Theme::onPrimary)));
    connect(_accountButton, &QPushButton::clicked, this, [] { UrlLauncher::launch(QUrl(accountUrl())); });
    column->addWidget(_accountButton);

    QLabel *help = plainLabel(t("Masz już konto w Vantage lub potrzebujesz pomocy przy rejestracji? Skontaktuj się ze "
                                "mną:",
                                "Already have a Vantage account or need help with registration? Contact me:"),
                              labelCss(Theme::deskText, 14), content);
    help->setWordWrap(true);
    column->addWidget(help);
    column->addWidget(_buildContacts(content));
    column->addWidget(_buildRiskNote(content));
    column->addStretch();

    centring->addStretch();
    centring->addWidget(content, 100);
    centring->addStretch();
    scroll->setWidget(holder);
    scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    showBonus();
    runDetached(_loadBonus());
}

// --- Building ------------------------------------------------------------------------------------

QWidget *BrokerHighlightScreen::_buildHeadline(QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(Icons::label(QStringLiteral("bolt"), 28, Theme::tertiary, row));
    layout->addWidget(
        plainLabel(t("Polecany broker – ", "Recommended broker – "), labelCss(Theme::deskTextBright, 22, 800), row));
    layout->addWidget(
        plainLabel(QStringLiteral("Vantage"), labelCss(brokerGreen, 22, 800), row, QStringLiteral("brokerName")));
    layout->addStretch();
    return row;
}

QWidget *BrokerHighlightScreen::_buildCopyCapsule(QWidget *parent) {
    auto *capsule = new QPushButton(Icons::icon(QStringLiteral("content_copy"), brokerCyan),
                                    t("Kod polecający: ", "Referral code: ") + partnerCode(), parent);
    capsule->setObjectName(QStringLiteral("brokerCopyCapsule"));
    capsule->setCursor(Qt::PointingHandCursor);
    capsule->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                       " border-radius: 18px; padding: 8px 16px; font-size: 14px; font-weight: 700; }")
            .arg(Theme::rgba(brokerCyan, 0.1), Theme::hex(Theme::deskTextBright), Theme::rgba(brokerCyan, 0.5)));
    connect(capsule, &QPushButton::clicked, this, [this] { copyCode(); });
    return capsule;
}

QWidget *BrokerHighlightScreen::_buildBenefitsList(QWidget *parent) {
    auto *list = new QWidget(parent);
    list->setObjectName(QStringLiteral("brokerBenefits"));
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    bool first = true;
    for (const auto &benefit : benefits) {
        QString text = t(benefit.pl, benefit.en);
        if (first)
            text += partnerCode();
        first = false;
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(Icons::label(QStringLiteral("check_circle"), 20, brokerGreen, list), 0, Qt::AlignTop);
        QLabel *line = plainLabel(text, labelCss(Theme::deskText, 14), list, QStringLiteral("brokerBenefit"));
        line->setWordWrap(true);
        row->addWidget(line, 1);
        column->addLayout(row);
    }
    return list;
}

QWidget *BrokerHighlightScreen::_buildBonusBox(QWidget *parent) {
    QFrame *box = brokerBox(QStringLiteral("brokerBonusBox"), parent, Theme::withAlpha(Theme::tertiary, 110));
    box->setMinimumHeight(84);
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(18, 16, 12, 10);
    auto *stackHost = new QWidget(box);
    _bonusStack = new QStackedLayout(stackHost);
    auto *ring = new ProgressRing(20, stackHost);
    ring->setObjectName(QStringLiteral("brokerBonusLoading"));
    auto *ringHost = new QWidget(stackHost);
    auto *ringRow = new QHBoxLayout(ringHost);
    ringRow->setContentsMargins(0, 0, 0, 0);
    ringRow->addWidget(ring);
    ringRow->addStretch();
    _bonusStack->addWidget(ringHost);
    _bonusLabel =
        plainLabel({}, labelCss(Theme::deskTextBright, 15, 600), stackHost, QStringLiteral("brokerBonusText"));
    _bonusLabel->setWordWrap(true);
    _bonusStack->addWidget(_bonusLabel);
    grid->addWidget(stackHost, 0, 0);
    grid->addWidget(Icons::label(QStringLiteral("card_giftcard"), 34, Theme::withAlpha(Theme::tertiary, 60), box), 1, 1,
                    Qt::AlignRight | Qt::AlignBottom);
    grid->setColumnStretch(0, 1);
    return box;
}

QWidget *BrokerHighlightScreen::_buildContacts(QWidget *parent) {
    auto *links = new QWidget(parent);
    auto *flow = new FlowLayout(links, 10, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    QPushButton *instagram = linkButton(QStringLiteral("brokerInstagram"), QStringLiteral("photo_camera"),
                                        QStringLiteral("Instagram: @") + instagramHandle(), links);
    connect(instagram, &QPushButton::clicked, this, [] { UrlLauncher::launch(QUrl(instagramUrl())); });
    flow->addWidget(instagram);
    QPushButton *telegram = linkButton(QStringLiteral("brokerTelegram"), QStringLiteral("send"),
                                       QStringLiteral("Telegram: @") + telegramHandle(), links);
    connect(telegram, &QPushButton::clicked, this, [] { UrlLauncher::launch(QUrl(telegramUrl())); });
    flow->addWidget(telegram);
    return links;
}

QWidget *BrokerHighlightScreen::_buildRiskNote(QWidget *parent) {
    QFrame *box = brokerBox(QStringLiteral("brokerRisk"), parent, Theme::withAlpha(brokerOrange, 90));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(10);
    row->addWidget(Icons::label(QStringLiteral("warning_amber"), 22, brokerOrange, box), 0, Qt::AlignTop);
    QLabel *text = plainLabel(t("Rynek finansowy wiąże się z ryzykiem. Zawsze inwestuj odpowiedzialnie i tylko "
                                "środki, których utratę możesz sobie pozwolić.",
                                "The financial market involves risk. Always invest responsibly and only funds you can "
                                "afford to lose."),
                              labelCss(Theme::deskTextGrey, 13), box);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    return box;
}

// --- State ---------------------------------------------------------------------------------------

void BrokerHighlightScreen::showBonus() {
    _bonusStack->setCurrentIndex(_loading ? 0 : 1);
    const QString bonus = _bonusText.value_or(QString()).trimmed();
    _bonusLabel->setText(bonus.isEmpty() ? t("🎁 Aktualnie brak aktywnej promocji – wkrótce nowe benefity.",
                                             "🎁 Currently no active promotion – new benefits coming soon.")
                                         : QStringLiteral("Bonus: ") + bonus);
}

QCoro::Task<> BrokerHighlightScreen::_loadBonus() {
    QPointer<BrokerHighlightScreen> self(this);
    std::optional<QString> bonus;
    try {
        BrokerHighlightService service(supabase::SupabaseClient::instance());
        bonus = co_await service.fetchLatest();
    } catch (...) {
        bonus.reset();
    }
    if (!self)
        co_return;
    _bonusText = bonus;
    _loading = false;
    showBonus();
}

void BrokerHighlightScreen::copyCode() {
    QGuiApplication::clipboard()->setText(partnerCode());
    SnackBarOptions options;
    options.durationMs = 2000;
    SnackBar::show(this, t("Kod skopiowany", "Code copied"), options);
}
