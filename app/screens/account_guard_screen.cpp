#include "screens/account_guard_screen.h"

#include "core/detached.h"
#include "core/log.h"
#include "core/with_timeout.h"
#include "l10n/s.h"
#include "navigation/auth_navigator.h"
#include "orvanta/build_info.h"
#include "services/error_handler.h"
#include "services/error_logger.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"

#include <QCoroTimer>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

using supabase::SupabaseClient;

namespace {

using Theme = OrvantaTheme;
const QColor &red = Theme::signalRed;

QCoro::Task<supabase::QueryResult> readRecord(QString userId) {
    co_return co_await SupabaseClient::instance()
        .from(QStringLiteral("users_auth"))
        .select(QStringLiteral("id,status,deleted_at,updated_at"))
        .eq(QStringLiteral("id"), userId)
        .maybeSingle()
        .execute();
}

// The notice's icon tile; its border and glow follow the animation.
class GlowTile final : public QWidget {
public:
    GlowTile(QVariantAnimation *glow, QWidget *parent) : QWidget(parent), _glow(glow) {
        setFixedSize(128, 128);
        _shadow = new QGraphicsDropShadowEffect(this);
        _shadow->setOffset(0, 0);
        setGraphicsEffect(_shadow);
        connect(glow, &QVariantAnimation::valueChanged, this, [this] { update(); });
        _icon = Icons::pixmap(QStringLiteral("person_remove"), 80, red);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const double v = _glow->currentValue().toDouble();
        QColor glowColour = red;
        glowColour.setAlphaF(float(0.25 + 0.35 * v));
        _shadow->setColor(glowColour);
        _shadow->setBlurRadius(16 + 16 * v);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double border = 2 + v;
        p.setPen(QPen(red, border));
        p.setBrush(QColor(0x1A, 0x10, 0x10)); // a red-tinged dark, this tile only
        p.drawRoundedRect(QRectF(rect()).adjusted(border, border, -border, -border), 28, 28);
        p.drawPixmap((width() - 80) / 2, (height() - 80) / 2, _icon);
    }

private:
    QVariantAnimation *_glow;
    QGraphicsDropShadowEffect *_shadow;
    QPixmap _icon;
};

} // namespace

AccountGuardScreen::AccountGuardScreen(QWidget *parent)
    : QWidget(parent), _glowAnimation(new QVariantAnimation(this)), _views(new QStackedLayout) {
    setObjectName(QStringLiteral("account_guard"));
    ErrorHandler::currentScreen = QStringLiteral("AccountGuardScreen");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(Theme::css(QStringLiteral("QWidget#account_guard { background: @screenBackground; }")));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(_views);
    buildLoadingView();
    buildNoticeView();
    retranslate();
    _views->setCurrentWidget(_loadingView);

    // 0 -> 1 -> 0 over 4 s, for as long as the screen exists.
    _glowAnimation->setDuration(4000);
    _glowAnimation->setStartValue(0.0);
    _glowAnimation->setKeyValueAt(0.5, 1.0);
    _glowAnimation->setEndValue(0.0);
    _glowAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    _glowAnimation->setLoopCount(-1);
    _glowAnimation->start();
    QTimer::singleShot(0, this, [this] { checkAccount(); });
}

AccountGuardScreen::~AccountGuardScreen() = default;

void AccountGuardScreen::buildLoadingView() {
    _loadingView = new QWidget(this);
    auto *layout = new QVBoxLayout(_loadingView);
    layout->addStretch();
    auto *box = new QFrame(_loadingView);
    box->setObjectName(QStringLiteral("guard_loading_box"));
    box->setStyleSheet(Theme::css(QStringLiteral("QFrame#guard_loading_box { border: 1px solid @primary/0.5;"
                                                 " border-radius: @cardRadius; background: @surface; }")));
    box->setFixedSize(88, 88);
    auto *boxLayout = new QVBoxLayout(box);
    auto *spinner = new QProgressBar(box);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedHeight(6);
    spinner->setStyleSheet(
        Theme::css(QStringLiteral("QProgressBar { background: @card; border: none; border-radius: 3px; }"
                                  "QProgressBar::chunk { background: @primary; border-radius: 3px; }")));
    boxLayout->addWidget(spinner);
    layout->addWidget(box, 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    _loadingText = new QLabel(_loadingView);
    _loadingText->setTextFormat(Qt::PlainText);
    _loadingText->setAlignment(Qt::AlignCenter);
    _loadingText->setStyleSheet(Theme::textCss(Theme::Text::Small) + u"font-size: 15px;");
    layout->addWidget(_loadingText);
    layout->addStretch();
    _views->addWidget(_loadingView);
}

void AccountGuardScreen::buildNoticeView() {
    _noticeView = new QWidget(this);
    auto *outer = new QHBoxLayout(_noticeView);
    auto *column = new QWidget(_noticeView);
    column->setMaximumWidth(420);
    outer->addStretch();
    outer->addWidget(column, 1);
    outer->addStretch();
    auto *layout = new QVBoxLayout(column);
    layout->addStretch();
    _iconTile = new GlowTile(_glowAnimation, column);
    layout->addWidget(_iconTile, 0, Qt::AlignHCenter);
    layout->addSpacing(28);
    _title = new QLabel(column);
    _title->setObjectName(QStringLiteral("guard_title"));
    _title->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    _title->setAlignment(Qt::AlignCenter);
    _title->setStyleSheet(Theme::textCss(Theme::Text::Title) + u"font-size: 24px;");
    layout->addWidget(_title);
    layout->addSpacing(8);
    _deletedLine = new QLabel(column);
    _deletedLine->setObjectName(QStringLiteral("guard_deleted_line"));
    _deletedLine->setTextFormat(Qt::PlainText);
    _deletedLine->setAlignment(Qt::AlignCenter);
    _deletedLine->setStyleSheet(Theme::textCss(Theme::Text::Small) + u"font-size: 14px;");
    layout->addWidget(_deletedLine);
    layout->addSpacing(28);

    auto *panel = new QFrame(column);
    panel->setObjectName(QStringLiteral("guard_panel"));
    panel->setStyleSheet(Theme::css(QStringLiteral(
        "QFrame#guard_panel { background: @surface; border: 1px solid @fieldBorder; border-radius: @cardRadius; }")));
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(20, 20, 20, 20);
    _contactText = new QLabel(panel);
    _contactText->setTextFormat(Qt::PlainText);
    _contactText->setWordWrap(true);
    _contactText->setAlignment(Qt::AlignCenter);
    _contactText->setStyleSheet(Theme::textCss(Theme::Text::Label) +
                                u"font-size: 14px; font-weight: 400; border: none;");
    panelLayout->addWidget(_contactText);
    auto *email = new QLabel(QStringLiteral(ORVANTA_SUPPORT_EMAIL), panel);
    email->setObjectName(QStringLiteral("guard_contact_email"));
    email->setTextFormat(Qt::PlainText);
    email->setAlignment(Qt::AlignCenter);
    email->setTextInteractionFlags(Qt::TextSelectableByMouse);
    email->setStyleSheet(Theme::textCss(Theme::Text::Link) + u"font-size: 15px; border: none;");
    panelLayout->addWidget(email);
    panelLayout->addSpacing(12);
    _signUp = new QPushButton(panel);
    _signUp->setObjectName(QStringLiteral("guard_sign_up"));
    _signUp->setIcon(Icons::icon(QStringLiteral("person_add"), Theme::onPrimary));
    _signUp->setFixedHeight(48);
    connect(_signUp, &QPushButton::clicked, this, [this] { leaveForRegistration(); });
    panelLayout->addWidget(_signUp);
    layout->addWidget(panel);
    layout->addStretch();
    _views->addWidget(_noticeView);
}

void AccountGuardScreen::retranslate() {
    const S &s = S::of(this);
    _loadingText->setText(s.checkingAccountStatus());
    _title->setText(s.yourAccountHasBeenDeleted());
    _contactText->setText(s.regainAccessContactUs());
    _signUp->setText(s.signUp());
}

void AccountGuardScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange)
        retranslate();
    QWidget::changeEvent(event);
}

bool AccountGuardScreen::isShowingNotice() const {
    return _views->currentWidget() == _noticeView;
}

QString AccountGuardScreen::deletedLine() const {
    return _deletedLine->text();
}

QString AccountGuardScreen::deletedLineFor(const QJsonValue &deletedAt) {
    const QDateTime when = QDateTime::fromString(deletedAt.toString(), Qt::ISODateWithMs);
    if (!when.isValid())
        return QStringLiteral("Konto oznaczone jako usunięte.");
    return QStringLiteral("Usunięte ") + when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void AccountGuardScreen::goToMain() {
    if (_replaced)
        return;
    if (Navigator *nav = Navigator::maybeOf(this)) {
        _replaced = true;
        nav->pushReplacementNamed(QStringLiteral("/main"));
    }
}

void AccountGuardScreen::showDeletedNotice(const QJsonObject &record) {
    _me = record;
    _loading = false;
    _deletedLine->setText(deletedLineFor(record.value(QStringLiteral("deleted_at"))));
    _views->setCurrentWidget(_noticeView);
}

QCoro::Task<> AccountGuardScreen::checkAccount() {
    if (_checking) {
        Log::print(QStringLiteral("⚠️ [GUARD] Account check already in progress, ignoring duplicate call"));
        co_return;
    }
    QPointer<AccountGuardScreen> self(this);
    _checking = true;
    Log::print(QStringLiteral("🔄 [GUARD] Starting account check..."));
    std::optional<QString> userId;
    if (SupabaseClient::isInitialized())
        if (const auto user = SupabaseClient::instance().auth().currentUser())
            userId = user->id;
    Log::print(QStringLiteral("🔄 [GUARD] User ID: ") + userId.value_or(QStringLiteral("null")));
    if (!userId) {
        Log::print(QStringLiteral("❌ [GUARD] No user ID -> navigating to /login"));
        _checking = false;
        if (Navigator *nav = Navigator::maybeOf(this))
            nav->pushNamedAndRemoveUntil(QStringLiteral("/login"), {});
        co_return;
    }

    enum class Failure { None, Timeout, Network, Other } failure = Failure::None;
    QString error;
    try {
        Log::print(QStringLiteral("🔄 [GUARD] Fetching user record from users_auth..."));
        supabase::QueryResult result;
        try {
            result = co_await withTimeout(readRecord(*userId), checkTimeoutMs);
        } catch (const TimeoutError &) {
            Log::print(
                QStringLiteral("⚠️ [GUARD] Query timeout after 10s - assuming account is active (network issue)"));
            throw TimeoutError(std::chrono::milliseconds(checkTimeoutMs));
        }
        const auto record = result.row();
        Log::print(QStringLiteral("🔄 [GUARD] User record: ") +
                   (record ? QString::fromUtf8(QJsonDocument(*record).toJson(QJsonDocument::Compact))
                           : QStringLiteral("null")));
        if (!self)
            co_return;
        if (!record) {
            Log::print(QStringLiteral("⚠️ [GUARD] User record not found -> navigating to /main (assume active)"));
            _loading = false;
            _checking = false;
            goToMain();
            co_return;
        }
        _me = record;
        const QJsonValue statusValue = record->value(QStringLiteral("status"));
        const QJsonValue deletedAt = record->value(QStringLiteral("deleted_at"));
        const QString status = statusValue.isString() ? statusValue.toString().toUpper() : QStringLiteral("null");
        const bool deleted = status == u"DELETED" || !(deletedAt.isNull() || deletedAt.isUndefined());
        Log::print(QStringLiteral("🔄 [GUARD] Status: ") + status + QStringLiteral(", DeletedAt: ") +
                   (deletedAt.isString() ? deletedAt.toString() : QStringLiteral("null")) +
                   QStringLiteral(", IsDeleted: ") + (deleted ? QStringLiteral("true") : QStringLiteral("false")));
        if (!deleted) {
            Log::print(QStringLiteral("✅ [GUARD] Account is active -> navigating to /main"));
            goToMain();
        } else {
            Log::print(QStringLiteral("⚠️ [GUARD] Account is deleted -> showing restore screen"));
            showDeletedNotice(*record);
        }
    } catch (const TimeoutError &e) {
        failure = Failure::Timeout;
        error = QStringLiteral("Account check timeout - network issue");
    } catch (const supabase::BackendError &e) {
        failure = e.isNetworkError() ? Failure::Network : Failure::Other;
        error = QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        failure = Failure::Other;
        error = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (failure != Failure::None) {
        _loading = false;
        _checking = false;
        // A network problem never keeps the member out, nor does a report to the same hanging
        // back end: it is written on its own while the member goes on.
        switch (failure) {
        case Failure::Timeout:
            Log::print(QStringLiteral("❌ [GUARD] TimeoutException checking account: ") + error);
            runDetached(
                ErrorLogger::logError(error, QStringLiteral("timeout_error"), QStringLiteral("AccountGuardScreen")));
            Log::print(QStringLiteral(
                "✅ [GUARD] Timeout - assuming account is active (network issue) -> navigating to /main"));
            break;
        case Failure::Network:
            Log::print(QStringLiteral("❌ [GUARD] SocketException checking account: ") + error);
            runDetached(ErrorLogger::logNetworkError(error, QStringLiteral("AccountGuardScreen")));
            Log::print(QStringLiteral(
                "✅ [GUARD] SocketException - assuming account is active (network issue) -> navigating to /main"));
            break;
        default:
            Log::print(QStringLiteral("❌ [GUARD] Error checking account: ") + error);
            runDetached(
                ErrorLogger::logError(error, QStringLiteral("guard_error"), QStringLiteral("AccountGuardScreen")));
            Log::print(
                QStringLiteral("✅ [GUARD] Error - assuming account is active (query error) -> navigating to /main"));
            break;
        }
        if (self)
            goToMain();
    }
    if (self)
        _checking = false;
}

QCoro::Task<> AccountGuardScreen::leaveForRegistration() {
    QPointer<AccountGuardScreen> self(this);
    try {
        co_await SupabaseClient::instance().auth().signOut();
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [GUARD] SignOut failed (expected): ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    Navigator *nav = Navigator::maybeOf(this);
    if (!nav)
        co_return;
    QPointer<Navigator> navGuard(nav);
    nav->pushNamedAndRemoveUntil(QStringLiteral("/login"), {});
    QTimer delay;
    delay.setSingleShot(true);
    delay.start(300);
    co_await delay;
    // The guard itself is gone with the cleared stack; the sign-up goes over the login screen.
    if (navGuard && navGuard->currentRoute())
        co_await AuthNavigator::openRegister(navGuard->currentRoute()->page, QStringLiteral("deleted_account_guard"));
}
