#include "screens/profile_screen.h"

#include "core/detached.h"
#include "core/log.h"
#include "features/admin/admin_panel_screen.h"
#include "features/admin/affiliate_dashboard_screen.h"
#include "features/admin/manager_panel_screen.h"
#include "features/auth/account_form.h"
#include "features/chat/image_upload_service.h"
#include "features/journal/trading_journal_service.h"
#include "features/quiz/data/repositories/quiz_repository.h"
#include "features/social/profiles_repository.h"
#include "features/social/social_profile_summary_card.h"
#include "l10n/s.h"
#include "navigation/auth_navigator.h"
#include "navigation/main_nav_intent.h"
#include "providers/auth_provider.h"
#include "screens/account_settings_screen.h"
#include "screens/profile_parts.h"
#include "screens/trading_sandbox/trading_sandbox_main_screen.h"
#include "services/cache_service.h"
#include "services/user_streak_service.h"
#include "supabase/reachability.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/toggle_chips.h"
#include "widgets/desk_field.h"
#include "widgets/progress_ring.h"
#include "widgets/server_unreachable_notice.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

using Theme = OrvantaTheme;
using profile_parts::ActionTile;
using profile_parts::AvatarView;
using profile_parts::ShimmerShape;
using profile_rules::Body;
using profile_rules::ProfileForm;

namespace {

const QColor &cyan = Theme::primary;

const QStringList instrumentIds{QStringLiteral("Forex"), QStringLiteral("Indeksy"), QStringLiteral("Akcje"),
                                QStringLiteral("Krypto"), QStringLiteral("Towary")};
const QStringList sessionIds{QStringLiteral("Azjatycka"), QStringLiteral("Londyn"), QStringLiteral("Nowy Jork")};

// This screen's own texts, Polish and English.
struct Texts {
    QString title, loginPrompt, show, hide;
    QString settings, settingsSub, affiliate, affiliateSub, manager, managerSub, sandboxSub, tutorial, tutorialSub,
        logout, logoutSub, admin, adminSub;
    QString avatarFailed, avatarUpdated, avatarErrorPrefix;
    QString formTitle, instruments, sessions, country, strategy, visible, visibleSub, selectCountry, profileError,
        profileSaved;
    QString unsavedTitle, unsavedText, discard, saveChanges;
};

Texts textsFor(bool polish) {
    if (polish)
        return {QStringLiteral("Profil"),
                QStringLiteral("Zaloguj się i rozwijaj swoje umiejętności tradingowe"),
                QStringLiteral("pokaż"),
                QStringLiteral("ukryj"),
                QStringLiteral("Ustawienia konta"),
                QStringLiteral("Hasło, email, powiadomienia"),
                QStringLiteral("Panel Afilianta"),
                QStringLiteral("Zarządzaj użytkownikami"),
                QStringLiteral("Panel Zarządzania"),
                QStringLiteral("Użytkownicy, powiadomienia"),
                QStringLiteral("Symulator tradingu"),
                QStringLiteral("Powtórz samouczek"),
                QStringLiteral("Sprawdź funkcje aplikacji"),
                QStringLiteral("Wyloguj się"),
                QStringLiteral("Zakończ sesję"),
                QStringLiteral("Panel Administratora"),
                QStringLiteral("Zarządzaj aplikacją."),
                QStringLiteral("Błąd podczas uploadu avataru: sprawdź logi"),
                QStringLiteral("Avatar został zaktualizowany."),
                QStringLiteral("Błąd podczas uploadu avataru: "),
                QStringLiteral("Mój profil (Social)"),
                QStringLiteral("Instrumenty"),
                QStringLiteral("Sesje"),
                QStringLiteral("Kraj"),
                QStringLiteral("Strategia"),
                QStringLiteral("Widoczny publicznie"),
                QStringLiteral("Inni użytkownicy mogą zobaczyć Twój profil"),
                QStringLiteral("Wybierz kraj"),
                QStringLiteral("Błąd profilu: "),
                QStringLiteral("Profil społecznościowy został zaktualizowany"),
                QStringLiteral("Niezapisane zmiany"),
                QStringLiteral("Próbujesz wyjść z edycji profilu społecznościowego, a zmiany nie zostały zapisane."),
                QStringLiteral("Odrzuć zmiany"),
                QStringLiteral("Zapisz zmiany")};
    return {QStringLiteral("Profile"),
            QStringLiteral("Log in and develop your trading skills"),
            QStringLiteral("show"),
            QStringLiteral("hide"),
            QStringLiteral("Account settings"),
            QStringLiteral("Password, email, notifications"),
            QStringLiteral("Affiliate Panel"),
            QStringLiteral("Manage users"),
            QStringLiteral("Manager Panel"),
            QStringLiteral("Users, notifications"),
            QStringLiteral("Trading simulator"),
            QStringLiteral("Repeat tutorial"),
            QStringLiteral("Explore app features"),
            QStringLiteral("Log out"),
            QStringLiteral("End session"),
            QStringLiteral("Admin Panel"),
            QStringLiteral("Manage the app."),
            QStringLiteral("Error uploading avatar: sprawdź logi"),
            QStringLiteral("Avatar has been updated."),
            QStringLiteral("Error uploading avatar: "),
            QStringLiteral("My profile (Social)"),
            QStringLiteral("Instruments"),
            QStringLiteral("Sessions"),
            QStringLiteral("Country"),
            QStringLiteral("Strategy"),
            QStringLiteral("Visible publicly"),
            QStringLiteral("Other users can see your profile"),
            QStringLiteral("Select country"),
            QStringLiteral("Profile error: "),
            QStringLiteral("Social profile has been updated"),
            QStringLiteral("Unsaved changes"),
            QStringLiteral("You are trying to exit profile editing and your changes have not been saved."),
            QStringLiteral("Discard changes"),
            QStringLiteral("Save changes")};
}

enum class LeaveChoice { Discard = 1, Save = 2 };

QLabel *plainLabel(const QString &objectName, const QString &css, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(css);
    return label;
}

QString headingCss() {
    return QStringLiteral("color: %1; font-size: 13px; font-weight: 600; background: transparent;")
        .arg(Theme::hex(Theme::textLabel));
}

QFrame *card(const QString &objectName, QWidget *parent) {
    auto *frame = new QFrame(parent);
    frame->setObjectName(objectName);
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }")
                             .arg(objectName, Theme::hex(Theme::deskRaised), Theme::hex(Theme::deskBorder)));
    return frame;
}

QWidget *divider(QWidget *parent) {
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::rgba(Theme::deskBorder, 0.7)));
    return line;
}

QCoro::Task<> discardResult(QCoro::Task<QVariant> task) {
    co_await std::move(task);
}

QCoro::Task<> discardResult(QCoro::Task<bool> task) {
    co_await std::move(task);
}

// The community profile in the cache's layout: its ten columns.
QJsonObject cacheMap(const social::UserProfile &profile) {
    QJsonObject row = profile.toUpsert();
    row.insert(QStringLiteral("user_id"), profile.userId);
    if (profile.updatedAt)
        row.insert(QStringLiteral("updated_at"), profile.updatedAt->toUTC().toString(Qt::ISODateWithMs));
    return social::UserProfile::cacheForm(row);
}

// The defaults below hold their repository for as long as the read runs.
QCoro::Task<std::optional<QuizStatistics>> quizStatisticsOf(QString memberId) {
    QuizRepository repository(supabase::SupabaseClient::instance());
    co_return co_await repository.getUserStatistics(memberId);
}

QCoro::Task<std::optional<social::UserProfile>> fetchCommunityProfile(QString userId) {
    ProfilesRepository repository(supabase::SupabaseClient::instance());
    co_return co_await repository.fetchProfile(userId);
}

QCoro::Task<> upsertCommunityProfile(social::UserProfile profile) {
    ProfilesRepository repository(supabase::SupabaseClient::instance());
    co_await repository.upsertMyProfile(std::move(profile));
}

QCoro::Task<std::optional<QString>> ownReferralCode(QString userId) {
    const auto result = co_await supabase::SupabaseClient::instance()
                            .from(QStringLiteral("referral_codes"))
                            .select(QStringLiteral("code"))
                            .eq(QStringLiteral("user_id"), userId)
                            .limit(1)
                            .maybeSingle()
                            .execute();
    const auto row = result.row();
    if (!row)
        co_return std::nullopt;
    co_return row->value(QStringLiteral("code")).toString();
}

// The picked image as a JPEG within 512 × 512 in a file of its own, which the upload reads.
std::optional<QString> pickAvatarFile(QWidget *parent) {
    const auto picked = ImageUploadService::pickImage(parent, ImageUploadService::Encoding{512, 512, 85});
    if (!picked)
        return std::nullopt;
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/orvanta_avatar_XXXXXX.jpg"));
    file.setAutoRemove(false);
    if (!file.open() || file.write(picked->bytes) != picked->bytes.size())
        return std::nullopt;
    return file.fileName();
}

QCoro::Task<std::optional<QString>> uploadAvatarFile(AuthProvider &auth, QString filePath) {
    co_return co_await auth.uploadAvatar(filePath);
}

ProfileScreen::Sources defaultSources() {
    ProfileScreen::Sources s;
    s.streak = [](QString userId) {
        return UserStreakService::instance().getUserStreak(userId);
    };
    s.journalEntries = TradingJournalService::getTotalEntriesCount;
    s.quizStatistics = quizStatisticsOf;
    s.fetchProfile = fetchCommunityProfile;
    s.upsertProfile = upsertCommunityProfile;
    s.referralCode = ownReferralCode;
    s.pickAvatar = pickAvatarFile;
    s.uploadAvatar = uploadAvatarFile;
    return s;
}

// Two parts side by side, or the second under the first where the row is too narrow for both (the
// smallest window), so that the page scrolls down instead of sideways.
class WrappingRow final : public QWidget {
public:
    WrappingRow(QWidget *first, QWidget *second, int spacing, QWidget *parent, int firstStretch = 1,
                int secondStretch = 0)
        : QWidget(parent), _first(first), _second(second) {
        _layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
        _layout->setContentsMargins(0, 0, 0, 0);
        _layout->setSpacing(spacing);
        // The row's narrowest is the stacked form's; the width decides the form.
        _layout->setSizeConstraint(QLayout::SetNoConstraint);
        _layout->addWidget(first, firstStretch);
        _layout->addWidget(second, secondStretch);
    }
    QSize minimumSizeHint() const override {
        const QSize a = _first->minimumSizeHint();
        const QSize b = _second->minimumSizeHint();
        if (_layout->direction() == QBoxLayout::TopToBottom)
            return {std::max(a.width(), b.width()), a.height() + _layout->spacing() + b.height()};
        return {std::max(a.width(), b.width()), std::max(a.height(), b.height())};
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        const int sideBySide =
            _first->minimumSizeHint().width() + _layout->spacing() + _second->minimumSizeHint().width();
        const auto direction = event->size().width() < sideBySide ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
        if (_layout->direction() != direction) {
            _layout->setDirection(direction);
            updateGeometry();
        }
        QWidget::resizeEvent(event);
    }

private:
    QWidget *_first;
    QWidget *_second;
    QBoxLayout *_layout;
};

} // namespace

ProfileScreen::Sources &ProfileScreen::sources() {
    static Sources s = defaultSources();
    return s;
}

void ProfileScreen::resetSources() {
    sources() = defaultSources();
}

ProfileScreen::ProfileScreen(bool scrollToNickname, QWidget *parent)
    : QWidget(parent), _scrollToNickname(scrollToNickname) {
    setObjectName(QStringLiteral("profile_screen"));
    setProperty("scrollToNickname", scrollToNickname);
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(Theme::css(QStringLiteral("QWidget#profile_screen { background: @screenBackground; }")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    auto *line = new QFrame(this);
    line->setFixedHeight(1);
    line->setStyleSheet(Theme::css(QStringLiteral("background: @deskBorder; border: none;")));
    layout->addWidget(line);

    _stack = new QStackedLayout;
    _progress = buildProgress();
    _stack->addWidget(_progress);
    _content = buildContent();
    _stack->addWidget(_content);
    _prompt = buildLoggedOutEmbeddedPrompt();
    _stack->addWidget(_prompt);
    layout->addLayout(_stack, 1);
    retranslate();
    rebuild();
    refreshSection();
    // The server answering again fills in what it could not give.
    connect(&supabase::Reachability::instance(), &supabase::Reachability::changed, this, [this](bool reachable) {
        if (reachable && _statsUnreachable)
            runDetached(loadUserStats());
    });
}

ProfileScreen::~ProfileScreen() = default;

// ---- construction ----

QWidget *ProfileScreen::buildHeader() {
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(24, 16, 24, 16);
    row->setSpacing(10);
    auto *back = new QPushButton(header);
    back->setObjectName(QStringLiteral("profile_back"));
    back->setIcon(Icons::icon(QStringLiteral("arrow_back"), Theme::deskText));
    back->setIconSize(QSize(22, 22));
    back->setFlat(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 2px; }"));
    connect(back, &QPushButton::clicked, this, [this] { runDetached(requestClose()); });
    back->hide();
    _back = back;
    row->addWidget(back);
    auto *icon = new QLabel(header);
    icon->setPixmap(Icons::pixmap(QStringLiteral("person"), 22, cyan));
    row->addWidget(icon);
    _title = plainLabel(QStringLiteral("profile_title"),
                        Theme::textCss(Theme::Text::Title) + QStringLiteral("font-size: 20px;"), header);
    row->addWidget(_title);
    row->addStretch();
    auto headerButton = [header](const QString &name) {
        auto *button = new QPushButton(header);
        button->setObjectName(name);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(34);
        button->hide();
        return button;
    };
    _cancel = headerButton(QStringLiteral("profile_cancel"));
    _cancel->setText(QStringLiteral("Cancel"));
    _cancel->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2; border-radius: 10px; "
                       "padding: 0 16px; font-size: 14px; }")
            .arg(Theme::hex(Theme::deskText), Theme::hex(Theme::deskBorder)));
    connect(_cancel, &QPushButton::clicked, this, [this] { runDetached(cancelEditing()); });
    row->addWidget(_cancel);
    _save = headerButton(QStringLiteral("profile_save"));
    _save->setText(QStringLiteral("Save"));
    _save->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 10px; padding: 0 18px; "
                       "font-size: 14px; font-weight: 700; }"
                       "QPushButton:disabled { color: %3; background: %4; }")
            .arg(Theme::hex(Theme::onPrimary), Theme::hex(cyan), Theme::hex(Theme::textDisabled),
                 Theme::hex(Theme::disabledFill)));
    connect(_save, &QPushButton::clicked, this, [this] { runDetached(discardResult(saveSocialProfile())); });
    row->addWidget(_save);
    return header;
}

QWidget *ProfileScreen::buildProgress() {
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->addStretch();
    auto *ring = new ProgressRing(36, page);
    ring->setObjectName(QStringLiteral("profile_progress"));
    layout->addWidget(ring, 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

QWidget *ProfileScreen::buildContent() {
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("profile_scroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *inner = new QWidget(_scroll);
    inner->setObjectName(QStringLiteral("profile_content"));
    inner->setStyleSheet(QStringLiteral("QWidget#profile_content { background: transparent; }"));
    auto *outer = new QHBoxLayout(inner);
    outer->setContentsMargins(24, 24, 24, 32);
    auto *column = new QWidget(inner);
    column->setMaximumWidth(860);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    _unreachable = new ServerUnreachableNotice(column);
    _unreachable->setObjectName(QStringLiteral("profile_unreachable"));
    connect(_unreachable, &ServerUnreachableNotice::retryRequested, this, [this] { runDetached(loadUserStats()); });
    layout->addWidget(_unreachable);
    layout->addWidget(buildAccountCard(column));
    auto *social = new QWidget(column);
    auto *left = new QVBoxLayout(social);
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(buildSocialProfileSection(social));
    left->addStretch();
    auto *actions = new QWidget(column);
    auto *right = new QVBoxLayout(actions);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(16);
    right->addWidget(buildQuickActionsSection(actions));
    right->addWidget(buildDesktopAdminCard(actions));
    right->addStretch();
    layout->addWidget(new WrappingRow(social, actions, 20, column, 3, 2));
    layout->addStretch(1);
    outer->addStretch();
    outer->addWidget(column, 1);
    outer->addStretch();
    _scroll->setWidget(inner);
    return _scroll;
}

QWidget *ProfileScreen::buildAccountCard(QWidget *parent) {
    QFrame *frame = card(QStringLiteral("profile_account_card"), parent);
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *outer = new QHBoxLayout(frame);
    outer->setContentsMargins(24, 20, 24, 20);
    auto *person = new QWidget(frame);
    auto *row = new QHBoxLayout(person);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    _avatar = new AvatarView(frame);
    connect(_avatar, &QAbstractButton::clicked, this, [this] {
        if (!_isUploadingAvatar)
            runDetached(pickImage());
    });
    row->addWidget(_avatar, 0, Qt::AlignVCenter);
    auto *identity = new QVBoxLayout;
    identity->setSpacing(8);
    identity->addStretch();
    _name = plainLabel(QStringLiteral("profile_name"),
                       QStringLiteral("color: %1; font-size: 22px; font-weight: 700; background: transparent;")
                           .arg(Theme::hex(Theme::deskTextBright)),
                       frame);
    identity->addWidget(_name);
    _emailPill = new QPushButton(frame);
    _emailPill->setObjectName(QStringLiteral("profile_email"));
    _emailPill->setCursor(Qt::PointingHandCursor);
    _emailPill->setIcon(Icons::icon(QStringLiteral("visibility"), Theme::deskTextGrey));
    _emailPill->setIconSize(QSize(16, 16));
    _emailPill->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 14px; "
                       "padding: 5px 14px; font-size: 13px; text-align: left; }")
            .arg(Theme::hex(Theme::deskText), Theme::hex(Theme::deskSurface), Theme::hex(Theme::deskBorder)));
    connect(_emailPill, &QPushButton::clicked, this, [this] {
        _showEmail = !_showEmail;
        refreshAccount();
    });
    identity->addWidget(_emailPill, 0, Qt::AlignLeft);
    identity->addStretch();
    row->addLayout(identity, 1);
    auto *statsBox = new QWidget(frame);
    auto *stats = new QHBoxLayout(statsBox);
    stats->setContentsMargins(0, 0, 0, 0);
    stats->setSpacing(12);
    stats->addWidget(buildStatBox(QStringLiteral("profile_stat_streak"), QStringLiteral("local_fire_department"),
                                  QStringLiteral("Streak"), Theme::orange, &_streakValue, frame));
    stats->addWidget(buildStatBox(QStringLiteral("profile_stat_journal"), QStringLiteral("menu_book"),
                                  QStringLiteral("Journal"), Theme::deskAccent, &_journalValue, frame));
    stats->addWidget(buildStatBox(QStringLiteral("profile_stat_quiz"), QStringLiteral("quiz"), QStringLiteral("Quiz"),
                                  Theme::quizViolet, &_quizValue, frame));
    stats->addStretch();
    outer->addWidget(new WrappingRow(person, statsBox, 20, frame));
    return frame;
}

QWidget *ProfileScreen::buildStatBox(const QString &key, const QString &icon, const QString &label,
                                     const QColor &colour, QLabel **value, QWidget *parent) {
    auto *box = new QFrame(parent);
    box->setObjectName(key);
    box->setFixedWidth(96);
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                           .arg(key, Theme::hex(Theme::deskSurface), Theme::rgba(colour, 0.35)));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(8, 12, 8, 12);
    layout->setSpacing(4);
    layout->addWidget(Icons::label(icon, 22, colour, box), 0, Qt::AlignHCenter);
    *value = plainLabel(key + QStringLiteral("_value"),
                        QStringLiteral("color: %1; font-size: 20px; font-weight: 700; background: transparent; "
                                       "border: none;")
                            .arg(Theme::hex(Theme::deskTextBright)),
                        box);
    (*value)->setAlignment(Qt::AlignCenter);
    layout->addWidget(*value);
    auto *caption = plainLabel(key + QStringLiteral("_label"),
                               QStringLiteral("color: %1; font-size: 12px; background: transparent; border: none;")
                                   .arg(Theme::hex(Theme::deskTextGrey)),
                               box);
    caption->setText(label);
    caption->setAlignment(Qt::AlignCenter);
    layout->addWidget(caption);
    return box;
}

QWidget *ProfileScreen::buildSocialProfileSection(QWidget *parent) {
    _section = new QWidget(parent);
    // One page shows at a time; a hidden page takes no room, so the column is as tall as the page.
    auto *pages = new QVBoxLayout(_section);
    pages->setContentsMargins(0, 0, 0, 0);
    _section->setObjectName(QStringLiteral("profile_social_section"));
    _skeleton = buildProfileSkeleton(_section);
    pages->addWidget(_skeleton);
    _skeleton->hide();
    _errorBox =
        plainLabel(QStringLiteral("profile_error"),
                   QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 12px; "
                                  "padding: 16px; font-size: 14px;")
                       .arg(Theme::hex(Theme::error), Theme::rgba(Theme::error, 0.12), Theme::rgba(Theme::error, 0.4)),
                   _section);
    _errorBox->setWordWrap(true);
    _errorBox->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    pages->addWidget(_errorBox);
    _errorBox->hide();
    _formPage = buildProfileEditForm(_section);
    pages->addWidget(_formPage);
    _formPage->hide();
    _summary = new SocialProfileSummaryCard(
        std::nullopt,
        [this] {
            prefillFormFromProfile();
            startEditing();
        },
        _section);
    pages->addWidget(_summary);
    _summary->hide();
    return _section;
}

QWidget *ProfileScreen::buildProfileSkeleton(QWidget *parent) {
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("profile_skeleton"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(14);
    auto chips = [page](int count) {
        auto *row = new QWidget(page);
        auto *flow = new FlowLayout(row, 8, 8);
        for (int i = 0; i < count; ++i)
            flow->addWidget(new ShimmerShape(ShimmerShape::Kind::Chip, 72, row));
        return row;
    };
    layout->addWidget(new ShimmerShape(ShimmerShape::Kind::Line, 160, page));
    layout->addWidget(new ShimmerShape(ShimmerShape::Kind::Block, 0, page));
    layout->addWidget(new ShimmerShape(ShimmerShape::Kind::Line, 140, page));
    layout->addWidget(chips(4));
    layout->addWidget(new ShimmerShape(ShimmerShape::Kind::Line, 120, page));
    layout->addWidget(chips(3));
    layout->addStretch();
    return page;
}

QWidget *ProfileScreen::buildProfileEditForm(QWidget *parent) {
    QFrame *form = card(QStringLiteral("profile_form"), parent);
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(20, 18, 20, 20);
    layout->setSpacing(14);
    _formTitle = plainLabel(QStringLiteral("profile_form_title"),
                            QStringLiteral("color: %1; font-size: 17px; font-weight: 700; background: transparent;")
                                .arg(Theme::hex(Theme::deskTextBright)),
                            form);
    layout->addWidget(_formTitle);
    _nicknameField = DeskField::text(QStringLiteral("profile_nickname"), QStringLiteral("Nickname"), {}, 1, form);
    connect(_nicknameField, &DeskField::edited, this, [this] {
        _form.nickname = _nicknameField->text();
        checkForUnsavedChanges();
    });
    layout->addWidget(_nicknameField);
    _bioField = DeskField::text(QStringLiteral("profile_bio"), QStringLiteral("Bio"), {}, 3, form);
    connect(_bioField, &DeskField::edited, this, [this] {
        _form.bio = _bioField->text();
        checkForUnsavedChanges();
    });
    layout->addWidget(_bioField);

    // A heading over a set of chips whose choices `chosen` keeps in the order of choosing.
    auto chipSet = [&](const QString &name, QLabel **heading, ToggleChips **chips, QStringList ProfileForm::*chosen) {
        *heading = plainLabel(name + QStringLiteral("s_heading"), headingCss(), form);
        layout->addWidget(*heading);
        *chips = new ToggleChips(name, form);
        (*chips)->setAccent(cyan);
        connect(*chips, &ToggleChips::toggled, this,
                [this, chosen](const QString &option, bool on) { toggleChip(_form.*chosen, option, on); });
        layout->addWidget(*chips);
    };
    chipSet(QStringLiteral("profile_instrument"), &_instrumentsHeading, &_instrumentChips, &ProfileForm::instruments);
    chipSet(QStringLiteral("profile_session"), &_sessionsHeading, &_sessionChips, &ProfileForm::sessions);

    _countryHeading = plainLabel(QStringLiteral("profile_country_heading"), headingCss(), form);
    layout->addWidget(_countryHeading);
    _countryRow = new QPushButton(form);
    _countryRow->setObjectName(QStringLiteral("profile_country"));
    _countryRow->setCursor(Qt::PointingHandCursor);
    _countryRow->setMinimumHeight(46);
    _countryRow->setStyleSheet(
        QStringLiteral("QPushButton#profile_country { background: %1; border: 1px solid %2; border-radius: 12px; }"
                       "QPushButton#profile_country:hover { border-color: %3; }")
            .arg(Theme::hex(Theme::deskSurface), Theme::hex(Theme::deskBorder), Theme::rgba(cyan, 0.6)));
    auto *countryLine = new QHBoxLayout(_countryRow);
    countryLine->setContentsMargins(14, 0, 12, 0);
    countryLine->setSpacing(10);
    _countryFlag = plainLabel(QStringLiteral("profile_country_flag"),
                              QStringLiteral("font-size: 20px; background: transparent;"), _countryRow);
    _countryFlag->setAttribute(Qt::WA_TransparentForMouseEvents);
    countryLine->addWidget(_countryFlag);
    _countryName = plainLabel(QStringLiteral("profile_country_name"), QString(), _countryRow);
    _countryName->setAttribute(Qt::WA_TransparentForMouseEvents);
    countryLine->addWidget(_countryName, 1);
    auto *arrow = Icons::label(QStringLiteral("arrow_forward_ios"), 14, Theme::deskTextGrey, _countryRow);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    countryLine->addWidget(arrow);
    connect(_countryRow, &QPushButton::clicked, this, [this] { runDetached(openCountryPicker()); });
    layout->addWidget(_countryRow);

    _strategyField = DeskField::text(QStringLiteral("profile_strategy"), QString(), {}, 2, form);
    connect(_strategyField, &DeskField::edited, this, [this] {
        _form.strategy = _strategyField->text();
        checkForUnsavedChanges();
    });
    layout->addWidget(_strategyField);

    _visibleSwitch = new QCheckBox(form);
    _visibleSwitch->setObjectName(QStringLiteral("profile_visible"));
    _visibleSwitch->setCursor(Qt::PointingHandCursor);
    _visibleSwitch->setLayoutDirection(Qt::RightToLeft);
    _visibleSwitch->setStyleSheet(
        QStringLiteral("QCheckBox { color: %1; font-size: 15px; spacing: 12px; background: transparent; }"
                       "QCheckBox::indicator { width: 40px; height: 22px; border-radius: 11px; background: %2; }"
                       "QCheckBox::indicator:checked { background: %3; }")
            .arg(Theme::hex(Theme::deskTextBright), Theme::hex(Theme::disabledFill), Theme::hex(cyan)));
    connect(_visibleSwitch, &QCheckBox::toggled, this, [this](bool on) {
        _form.visible = on;
        checkForUnsavedChanges();
    });
    layout->addWidget(_visibleSwitch);
    _visibleSubtitle = plainLabel(
        QStringLiteral("profile_visible_subtitle"),
        QStringLiteral("color: %1; font-size: 12px; background: transparent;").arg(Theme::hex(Theme::deskTextGrey)),
        form);
    layout->addWidget(_visibleSubtitle);
    return form;
}

QWidget *ProfileScreen::buildQuickActionsSection(QWidget *parent) {
    QFrame *frame = card(QStringLiteral("profile_quick_actions"), parent);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(0);
    auto tile = [&](const QString &name, const QString &icon, const QColor &colour, auto action) {
        auto *t = new ActionTile(name, icon, colour, frame);
        connect(t, &QAbstractButton::clicked, this, action);
        return t;
    };
    _settingsTile = tile(QStringLiteral("profile_tile_settings"), QStringLiteral("settings"), cyan,
                         [this] { pushScreen(new AccountSettingsScreen); });
    layout->addWidget(_settingsTile);
    _affiliateDivider = divider(frame);
    layout->addWidget(_affiliateDivider);
    _affiliateTile = tile(QStringLiteral("profile_tile_affiliate"), QStringLiteral("group"), cyan,
                          [this] { pushScreen(new AffiliateDashboardScreen); });
    layout->addWidget(_affiliateTile);
    _managerDivider = divider(frame);
    layout->addWidget(_managerDivider);
    _managerTile = tile(QStringLiteral("profile_tile_manager"), QStringLiteral("manage_accounts"), cyan,
                        [this] { pushScreen(new ManagerPanelScreen); });
    layout->addWidget(_managerTile);
    _sandboxDivider = divider(frame);
    layout->addWidget(_sandboxDivider);
    _sandboxTile = tile(QStringLiteral("profile_tile_sandbox"), QStringLiteral("science"), cyan,
                        [this] { pushScreen(new trading_sandbox::TradingSandboxMainScreen); });
    layout->addWidget(_sandboxTile);
    layout->addWidget(divider(frame));
    _tutorialTile = tile(QStringLiteral("profile_tile_tutorial"), QStringLiteral("replay"), cyan,
                         [this] { runDetached(repeatTutorial()); });
    layout->addWidget(_tutorialTile);
    layout->addWidget(divider(frame));
    _logoutTile = tile(QStringLiteral("profile_tile_logout"), QStringLiteral("logout"), Theme::error,
                       [this] { runDetached(logout()); });
    layout->addWidget(_logoutTile);
    return frame;
}

QWidget *ProfileScreen::buildDesktopAdminCard(QWidget *parent) {
    _adminCard =
        new ActionTile(QStringLiteral("profile_admin_card"), QStringLiteral("shield"), Theme::tertiary, parent);
    _adminCard->setAttribute(Qt::WA_StyledBackground);
    _adminCard->setStyleSheet(QStringLiteral("QAbstractButton#profile_admin_card { background: %1; border: 1px solid "
                                             "%2; border-radius: 16px; }")
                                  .arg(Theme::hex(Theme::deskRaised), Theme::rgba(Theme::tertiary, 0.45)));
    _adminCard->setMinimumHeight(72);
    connect(_adminCard, &QAbstractButton::clicked, this, [this] { pushScreen(new AdminPanelScreen); });
    _adminCard->hide();
    return _adminCard;
}

QWidget *ProfileScreen::buildLoggedOutEmbeddedPrompt() {
    auto *page = new QWidget(this);
    auto *outer = new QHBoxLayout(page);
    auto *column = new QWidget(page);
    column->setMaximumWidth(420);
    auto *layout = new QVBoxLayout(column);
    layout->setSpacing(20);
    layout->addStretch();
    layout->addWidget(account_form::iconBadge(QStringLiteral("lock"), cyan, column, 72), 0, Qt::AlignHCenter);
    _promptText = plainLabel(QStringLiteral("profile_login_prompt"),
                             Theme::css(QStringLiteral("color: @textLabel; font-size: 16px;")), column);
    _promptText->setWordWrap(true);
    _promptText->setAlignment(Qt::AlignCenter);
    layout->addWidget(_promptText);
    _loginButton = new QPushButton(column);
    _loginButton->setObjectName(QStringLiteral("profile_login_button"));
    _loginButton->setCursor(Qt::PointingHandCursor);
    _loginButton->setMinimumHeight(50);
    _loginButton->setStyleSheet(QStringLiteral("QPushButton { font-size: 16px; font-weight: 700; }"));
    connect(_loginButton, &QPushButton::clicked, this,
            [this] { runDetached(AuthNavigator::openLogin(this, QStringLiteral("profile_tab_anon"))); });
    layout->addWidget(_loginButton);
    layout->addStretch();
    outer->addStretch();
    outer->addWidget(column, 1);
    outer->addStretch();
    return page;
}

// ---- state into widgets ----

void ProfileScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    refreshHeader();
    if (isOwnRoute())
        setFocus();
    if (_firstShown)
        return;
    _firstShown = true;
    // The account is reachable once the screen hangs in the tree; every change rebuilds the body.
    if ((_auth = Provider::maybeOf<AuthProvider>(this)))
        _auth->addListener(
            [this] {
                rebuild();
                runDetached(checkReferralCode());
            },
            this);
    rebuild();
    runDetached(checkReferralCode());
    QTimer::singleShot(0, this, [this] { runDetached(afterFirstFrame()); });
}

void ProfileScreen::rebuild() {
    const bool hasSession = _auth && _auth->currentSession();
    _body = profile_rules::bodyFor(_isLoggingOut, hasSession, isStandaloneProfileRoute());
    switch (_body) {
    case Body::Progress:
        _stack->setCurrentWidget(_progress);
        break;
    case Body::Content:
        refreshAccount();
        _stack->setCurrentWidget(_content);
        break;
    case Body::LoginPrompt:
        _stack->setCurrentWidget(_prompt);
        break;
    case Body::GateRedirect:
        _stack->setCurrentWidget(_progress);
        redirectToGateAfterFrame();
        break;
    }
    refreshHeader();
}

void ProfileScreen::redirectToGateAfterFrame() {
    if (_redirecting)
        return;
    _redirecting = true;
    QTimer::singleShot(0, this, [this] {
        _redirecting = false;
        if (_isLoggingOut || (_auth && _auth->currentSession()) || !isStandaloneProfileRoute())
            return;
        if (Navigator *navigator = Navigator::maybeOf(this))
            runDetached(discardResult(navigator->pushReplacementNamed(QStringLiteral("/profile-gate"))));
    });
}

void ProfileScreen::refreshAccount() {
    const bool polish = S::of(this).isPolish();
    const Texts t = textsFor(polish);
    const std::optional<auth::UserProfile> account = _auth ? _auth->userProfile : std::nullopt;
    const std::optional<QString> first = account ? account->firstName : std::nullopt;
    const std::optional<QString> last = account ? account->lastName : std::nullopt;
    _name->setText(profile_rules::displayName(first, last, polish));
    const QString email = account ? account->email : QString();
    _emailPill->setVisible(!email.isEmpty());
    _emailPill->setText(QStringLiteral("  ") + (_showEmail ? email : profile_rules::maskEmail(email)) +
                        QStringLiteral("   ·  ") + (_showEmail ? t.hide : t.show));
    _emailPill->setIcon(
        Icons::icon(_showEmail ? QStringLiteral("visibility_off") : QStringLiteral("visibility"), Theme::deskTextGrey));

    _avatar->setInitials(profile_rules::initials(first, last));
    const QString address = account ? account->avatarUrl.value_or(QString()) : QString();
    // A new address, or the same one after an upload, is fetched again past every cache.
    if (address != _shownAvatarAddress) {
        _shownAvatarAddress = address;
        _avatar->setImageUrl(address.isEmpty() ? QUrl() : QUrl(AuthProvider::withCacheBust(address)));
    }
    _avatar->setUploading(_isUploadingAvatar);
    _avatar->setEnabled(!_isUploadingAvatar);

    const auto roles = profile_rules::rolesFor(account && account->isAdmin, _auth ? _auth->staffLists : std::nullopt);
    const bool affiliate = _hasReferralCode.value_or(false);
    _affiliateTile->setVisible(affiliate);
    _affiliateDivider->setVisible(affiliate);
    _managerTile->setVisible(roles.manager);
    _managerDivider->setVisible(roles.manager);
    _sandboxTile->setVisible(roles.sandbox);
    _sandboxDivider->setVisible(roles.sandbox);
    _adminCard->setVisible(roles.adminCard);
    refreshStats();
}

void ProfileScreen::refreshStats() {
    // A figure the server did not give is no zero: a dash until it is read.
    const auto figure = [this](const std::optional<int> &value) {
        return value ? QString::number(*value) : _statsUnreachable ? QStringLiteral("—") : QStringLiteral("0");
    };
    _streakValue->setText(figure(_currentStreak));
    _journalValue->setText(figure(_journalEntriesCount));
    _quizValue->setText(figure(_quizPoints));
    _unreachable->setVisible(_statsUnreachable);
}

void ProfileScreen::refreshHeader() {
    Navigator *navigator = Navigator::maybeOf(this);
    _back->setVisible(isOwnRoute() && navigator && navigator->canPop());
    const bool editing = _isEditingProfile && _body == Body::Content;
    _cancel->setVisible(editing);
    _save->setVisible(editing);
    _save->setEnabled(_hasUnsavedChanges);
}

void ProfileScreen::refreshSection() {
    QWidget *page = _summary;
    if (_isProfileLoading) {
        page = _skeleton;
    } else if (_profileError) {
        _errorBox->setText(textsFor(S::of(this).isPolish()).profileError + *_profileError);
        page = _errorBox;
    } else if (_isEditingProfile) {
        page = _formPage;
    } else {
        _summary->setProfile(_socialProfile);
    }
    for (QWidget *each : {_skeleton, static_cast<QWidget *>(_errorBox), _formPage, static_cast<QWidget *>(_summary)})
        each->setVisible(each == page);
    refreshHeader();
}

void ProfileScreen::refreshCountryRow() {
    const Texts t = textsFor(S::of(this).isPolish());
    const std::optional<QString> &code = _form.countryCode;
    if (code && code->size() == 2) {
        const auto entry = profile_rules::countryForCode(code);
        _countryFlag->setText(social::countryFlagEmoji(*code));
        _countryFlag->show();
        _countryName->setText(
            entry ? entry->displayName(S::of(this).isPolish() ? QStringLiteral("pl") : QStringLiteral("en")) : *code);
        _countryName->setStyleSheet(QStringLiteral("color: %1; font-size: 15px; background: transparent;")
                                        .arg(Theme::hex(Theme::deskTextBright)));
    } else {
        _countryFlag->hide();
        _countryName->setText(t.selectCountry);
        _countryName->setStyleSheet(QStringLiteral("color: %1; font-size: 15px; background: transparent;")
                                        .arg(Theme::hex(Theme::deskTextGrey)));
    }
}

void ProfileScreen::retranslate() {
    const S &s = S::of(this);
    const Texts t = textsFor(s.isPolish());
    _title->setText(t.title);
    _promptText->setText(t.loginPrompt);
    _loginButton->setText(s.logIn());
    _settingsTile->setTexts(t.settings, t.settingsSub);
    _affiliateTile->setTexts(t.affiliate, t.affiliateSub);
    _managerTile->setTexts(t.manager, t.managerSub);
    _sandboxTile->setTexts(QStringLiteral("Trading Sandbox"), t.sandboxSub);
    _tutorialTile->setTexts(t.tutorial, t.tutorialSub);
    _logoutTile->setTexts(t.logout, t.logoutSub);
    _adminCard->setTexts(t.admin, t.adminSub);
    _formTitle->setText(t.formTitle);
    _instrumentsHeading->setText(t.instruments);
    _sessionsHeading->setText(t.sessions);
    _countryHeading->setText(t.country);
    _strategyField->setCaption(t.strategy);
    _visibleSwitch->setText(t.visible);
    _visibleSubtitle->setText(t.visibleSub);
    QStringList instrumentLabels;
    for (const QString &id : instrumentIds)
        instrumentLabels.append(instrumentDisplayLabel(s, id));
    _instrumentChips->setOptions(instrumentIds, instrumentLabels);
    _instrumentChips->setChosen(_form.instruments);
    QStringList sessionLabels;
    for (const QString &id : sessionIds)
        sessionLabels.append(sessionDisplayLabel(s, id));
    _sessionChips->setOptions(sessionIds, sessionLabels);
    _sessionChips->setChosen(_form.sessions);
    refreshCountryRow();
}

void ProfileScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange && _loginButton) {
        retranslate();
        rebuild();
        refreshSection();
    }
    QWidget::changeEvent(event);
}

void ProfileScreen::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && isOwnRoute()) {
        event->accept();
        runDetached(requestClose());
        return;
    }
    QWidget::keyPressEvent(event);
}

std::optional<QString> ProfileScreen::currentUserId() const {
    if (!_auth)
        return std::nullopt;
    if (auto id = _auth->supabaseUserId())
        return id;
    // The provider's session is the client's; it alone is set where no client runs.
    const auto session = _auth->currentSession();
    return session && !session->user.id.isEmpty() ? std::optional<QString>(session->user.id) : std::nullopt;
}

bool ProfileScreen::isOwnRoute() const {
    Navigator *navigator = Navigator::maybeOf(this);
    const RouteInfo *route = navigator ? navigator->routeOf(this) : nullptr;
    return route && route->page == this;
}

bool ProfileScreen::isStandaloneProfileRoute() const {
    Navigator *navigator = Navigator::maybeOf(this);
    const RouteInfo *route = navigator ? navigator->routeOf(this) : nullptr;
    return route && route->page == this && route->name == u"/profile";
}

// ---- data ----

QCoro::Task<> ProfileScreen::afterFirstFrame() {
    QPointer<ProfileScreen> self(this);
    co_await loadProfile();
    if (!self)
        co_return;
    co_await loadUserStats();
    if (self && _scrollToNickname)
        scrollToNicknameField();
}

QCoro::Task<> ProfileScreen::loadUserStats() {
    QPointer<ProfileScreen> self(this);
    const std::optional<QString> userId = currentUserId();
    if (!userId)
        co_return;
    const QString memberId = _auth->userProfile ? _auth->userProfile->memberId : QString();
    const Sources src = sources();
    // A read that got no answer from the server leaves its figure as it was; the screen says why.
    bool answered = true;
    const auto reached = [&answered] {
        const bool now = supabase::Reachability::isReachable();
        answered = answered && now;
        return now;
    };
    try {
        const std::optional<QJsonObject> streak = co_await src.streak(*userId);
        if (!self)
            co_return;
        if (streak)
            _currentStreak = streak->value(QStringLiteral("current_streak")).toInt(0);
        else if (reached() && !_currentStreak)
            _currentStreak = 0;
        const std::optional<int> entries = co_await src.journalEntries(*userId);
        if (!self)
            co_return;
        if (entries)
            _journalEntriesCount = entries;
        else
            reached();
        if (!memberId.isEmpty()) {
            const std::optional<QuizStatistics> quiz = co_await src.quizStatistics(memberId);
            if (!self)
                co_return;
            if (quiz)
                _quizPoints = quiz->totalPoints;
            else if (reached() && !_quizPoints)
                _quizPoints = 0;
        }
    } catch (const std::exception &) {
        // The boxes keep what arrived before the failure.
        if (!self)
            co_return;
        answered = answered && supabase::Reachability::isReachable();
    }
    _statsUnreachable = !answered;
    refreshStats();
}

QCoro::Task<> ProfileScreen::checkReferralCode() {
    QPointer<ProfileScreen> self(this);
    const quint64 generation = ++_referralGeneration;
    const std::optional<QString> userId = currentUserId();
    if (!userId) {
        _hasReferralCode.reset();
        refreshAccount();
        co_return;
    }
    const Sources src = sources();
    std::optional<bool> answer;
    try {
        const std::optional<QString> code = co_await src.referralCode(*userId);
        answer = code.has_value();
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("Error checking referral code: ") + QString::fromUtf8(e.what()));
    }
    // Only the newest check's answer counts.
    if (!self || generation != _referralGeneration)
        co_return;
    _hasReferralCode = answer;
    refreshAccount();
}

QCoro::Task<> ProfileScreen::loadProfile() {
    QPointer<ProfileScreen> self(this);
    _isProfileLoading = true;
    _profileError.reset();
    refreshSection();
    const std::optional<QString> userId = currentUserId();
    if (!userId) {
        _isProfileLoading = false;
        refreshSection();
        co_return;
    }
    std::optional<QString> failure;
    try {
        if (const auto cached = CacheService::getCachedUserProfile(*userId)) {
            _socialProfile = social::UserProfile::fromMap(*cached);
            _isProfileLoading = false;
            refreshSection();
            runDetached(refreshProfileInBackground(*userId));
            co_return;
        }
        co_await loadProfileFromNetwork(*userId);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure || !self)
        co_return;
    try {
        if (const auto cached = CacheService::getCachedUserProfile(*userId)) {
            _socialProfile = social::UserProfile::fromMap(*cached);
            _isProfileLoading = false;
            refreshSection();
            co_return;
        }
    } catch (const std::exception &) {
    }
    _profileError = failure;
    _isProfileLoading = false;
    refreshSection();
}

QCoro::Task<> ProfileScreen::refreshProfileInBackground(QString userId) {
    try {
        co_await loadProfileFromNetwork(userId);
    } catch (const std::exception &e) {
        // The cached copy stays on show.
        Log::print(QStringLiteral("❌ [PROFILES] Error fetching profile: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> ProfileScreen::loadProfileFromNetwork(QString userId) {
    QPointer<ProfileScreen> self(this);
    const Sources src = sources();
    const std::optional<social::UserProfile> profile = co_await src.fetchProfile(userId);
    if (profile)
        CacheService::cacheUserProfile(userId, cacheMap(*profile));
    if (!self)
        co_return;
    _socialProfile = profile;
    _isProfileLoading = false;
    refreshSection();
}

// ---- editor ----

void ProfileScreen::prefillFormFromProfile() {
    _form = ProfileForm::from(_socialProfile);
    _initialForm = _form;
    writeFormToFields();
    _hasUnsavedChanges = false;
    refreshHeader();
}

void ProfileScreen::writeFormToFields() {
    _nicknameField->setText(_form.nickname);
    _bioField->setText(_form.bio);
    _strategyField->setText(_form.strategy);
    _instrumentChips->setChosen(_form.instruments);
    _sessionChips->setChosen(_form.sessions);
    {
        const QSignalBlocker block(_visibleSwitch);
        _visibleSwitch->setChecked(_form.visible);
    }
    refreshCountryRow();
}

void ProfileScreen::checkForUnsavedChanges() {
    const bool changed = _form.differsFrom(_initialForm);
    if (changed == _hasUnsavedChanges)
        return;
    _hasUnsavedChanges = changed;
    refreshHeader();
}

void ProfileScreen::startEditing() {
    _isEditingProfile = true;
    refreshSection();
}

void ProfileScreen::endEditing() {
    _isEditingProfile = false;
    _hasUnsavedChanges = false;
    refreshSection();
}

void ProfileScreen::toggleChip(QStringList &chosen, const QString &option, bool on) {
    if (on && !chosen.contains(option))
        chosen.append(option);
    else if (!on)
        chosen.removeAll(option);
    _instrumentChips->setChosen(_form.instruments);
    _sessionChips->setChosen(_form.sessions);
    checkForUnsavedChanges();
}

QCoro::Task<> ProfileScreen::openCountryPicker() {
    QPointer<ProfileScreen> self(this);
    const QString language = S::of(this).isPolish() ? QStringLiteral("pl") : QStringLiteral("en");
    // The sheet's own choice closes it, so the choice needs to know the sheet.
    auto sheetRef = std::make_shared<QPointer<QWidget>>();
    auto *sheet =
        new profile_parts::CountryPickerSheet(language, _form.countryCode, [self, sheetRef](const QString &code) {
            if (self) {
                self->_form.countryCode = code;
                self->refreshCountryRow();
                self->checkForUnsavedChanges();
            }
            if (*sheetRef)
                closeBottomSheet(*sheetRef);
        });
    *sheetRef = sheet;
    BottomSheetOptions options;
    options.barrierOpacity = 0.87;
    options.heightFraction = 0.7;
    options.accessibleName = QStringLiteral("Country picker");
    co_await showModalBottomSheet(this, sheet, options);
}

QCoro::Task<> ProfileScreen::cancelEditing() {
    QPointer<ProfileScreen> self(this);
    if (!_hasUnsavedChanges) {
        endEditing();
        co_return;
    }
    const bool mayLeave = co_await onWillPop();
    if (self && mayLeave)
        endEditing();
}

QCoro::Task<bool> ProfileScreen::onWillPop() {
    if (!_isEditingProfile || !_hasUnsavedChanges)
        co_return true;
    QPointer<ProfileScreen> self(this);
    const Texts t = textsFor(S::of(this).isPolish());
    auto *dialog = new QFrame;
    dialog->setObjectName(QStringLiteral("profile_leave_dialog"));
    dialog->setStyleSheet(QStringLiteral("QFrame#profile_leave_dialog { background: %1; border: 1px solid %2; "
                                         "border-radius: 20px; }")
                              .arg(Theme::hex(Theme::deskRaised), Theme::hex(Theme::deskBorder)));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(14);
    layout->addWidget(account_form::iconBadge(QStringLiteral("edit"), Theme::amber, dialog, 56), 0, Qt::AlignHCenter);
    auto *title = plainLabel(
        QStringLiteral("profile_leave_title"),
        QStringLiteral("color: %1; font-size: 19px; font-weight: 700;").arg(Theme::hex(Theme::deskTextBright)), dialog);
    title->setText(t.unsavedTitle);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto *text = plainLabel(QStringLiteral("profile_leave_text"),
                            QStringLiteral("color: %1; font-size: 14px;").arg(Theme::hex(Theme::deskText)), dialog);
    text->setText(t.unsavedText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto *discard = new QPushButton(t.discard, dialog);
    discard->setObjectName(QStringLiteral("profile_leave_discard"));
    discard->setMinimumHeight(42);
    discard->setCursor(Qt::PointingHandCursor);
    discard->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2; "
                                          "border-radius: 12px; font-size: 14px; padding: 0 14px; min-height: 42px; }")
                               .arg(Theme::hex(Theme::error), Theme::rgba(Theme::error, 0.6)));
    connect(discard, &QPushButton::clicked, dialog,
            [dialog] { closeBarrierDialog(dialog, int(LeaveChoice::Discard)); });
    auto *save = new QPushButton(t.saveChanges, dialog);
    save->setObjectName(QStringLiteral("profile_leave_save"));
    save->setMinimumHeight(42);
    save->setCursor(Qt::PointingHandCursor);
    save->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 12px; "
                                       "font-size: 14px; font-weight: 700; padding: 0 14px; min-height: 42px; }")
                            .arg(Theme::hex(Theme::onPrimary), Theme::hex(cyan)));
    connect(save, &QPushButton::clicked, dialog, [dialog] { closeBarrierDialog(dialog, int(LeaveChoice::Save)); });
    buttons->addWidget(discard, 1);
    buttons->addWidget(save, 1);
    layout->addLayout(buttons);
    // The wrapped text needs the final width to know its height.
    dialog->setFixedWidth(420);
    dialog->ensurePolished();
    text->ensurePolished();
    text->setFixedHeight(text->heightForWidth(420 - 48));
    dialog->setFixedHeight(layout->totalSizeHint().height());
    BarrierDialogOptions options;
    options.barrierOpacity = 0.7;
    options.maxWidth = 440;
    const QVariant answer = co_await showBarrierDialog(this, dialog, options);
    if (!self || !answer.isValid())
        co_return false;
    if (answer.toInt() == int(LeaveChoice::Discard)) {
        prefillFormFromProfile();
        endEditing();
        co_return true;
    }
    // Leaving waits for the save: a refused save (a taken nickname) keeps the member in the form
    // with its message.
    co_return co_await saveSocialProfile();
}

QCoro::Task<bool> ProfileScreen::saveSocialProfile() {
    QPointer<ProfileScreen> self(this);
    const std::optional<QString> userId = currentUserId();
    const QString memberId = _auth && _auth->userProfile ? _auth->userProfile->memberId : QString();
    if (!userId || memberId.isEmpty())
        co_return false;
    const bool polish = S::of(this).isPolish();
    if (const auto tooLong = profile_rules::nicknameProblem(_form.nickname, polish)) {
        showMessage(*tooLong, Theme::error);
        co_return false;
    }
    const social::UserProfile profile = _form.toProfile(*userId, memberId);
    const Sources src = sources();
    std::optional<QString> failure;
    try {
        co_await src.upsertProfile(profile);
    } catch (const std::exception &e) {
        failure = profile_rules::saveFailureMessage(e, polish);
    }
    if (failure) {
        if (self)
            showMessage(*failure, Theme::error);
        co_return false;
    }
    CacheService::invalidateCache(QStringLiteral("user_profile_") + *userId);
    if (!self)
        co_return true;
    co_await loadProfile();
    if (!self)
        co_return true;
    _isEditingProfile = false;
    prefillFormFromProfile();
    refreshSection();
    showMessage(textsFor(polish).profileSaved, Theme::secondary);
    co_return true;
}

QCoro::Task<> ProfileScreen::requestClose() {
    QPointer<ProfileScreen> self(this);
    if (!isOwnRoute())
        co_return;
    const bool mayLeave = co_await onWillPop();
    if (!self || !mayLeave)
        co_return;
    Navigator *navigator = Navigator::maybeOf(self);
    if (navigator && navigator->currentRoute() && navigator->currentRoute()->page == self)
        navigator->maybePop();
}

void ProfileScreen::scrollToNicknameField() {
    prefillFormFromProfile();
    startEditing();
    profile_rules::retryOnFrames(this, nicknameHintTries, [this] {
        if (!_nicknameField->isVisible() || _nicknameField->height() <= 0)
            return false;
        QScrollBar *bar = _scroll->verticalScrollBar();
        const int fieldTop = _nicknameField->mapTo(_scroll->widget(), QPoint(0, 0)).y();
        const int target =
            std::clamp(fieldTop - int(_scroll->viewport()->height() * 0.1), bar->minimum(), bar->maximum());
        auto *animation = new QPropertyAnimation(bar, "value", bar);
        animation->setDuration(500);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        animation->setEndValue(target);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
        _nicknameField->lineEdit()->setFocus();
        showMessage(S::of(this).setYourNickname(), cyan, 5000);
        return true;
    });
}

// ---- actions ----

QCoro::Task<> ProfileScreen::pickImage() {
    if (_isUploadingAvatar || !_auth)
        co_return;
    QPointer<ProfileScreen> self(this);
    const Texts t = textsFor(S::of(this).isPolish());
    _isUploadingAvatar = true;
    refreshAccount();
    const Sources src = sources();
    const std::optional<QString> file = src.pickAvatar(this);
    if (!self)
        co_return;
    if (file) {
        std::optional<QString> failure;
        std::optional<QString> address;
        try {
            address = co_await src.uploadAvatar(*_auth, *file);
        } catch (const std::exception &e) {
            failure = t.avatarErrorPrefix + QString::fromUtf8(e.what());
        }
        QFile::remove(*file);
        if (!self)
            co_return;
        if (failure)
            showMessage(*failure, Theme::error, 5000);
        else if (!address)
            showMessage(t.avatarFailed, Theme::error, 5000);
        else {
            // The same address after an upload must still show the new picture.
            _shownAvatarAddress.clear();
            showMessage(t.avatarUpdated, Theme::secondary);
        }
    }
    _isUploadingAvatar = false;
    refreshAccount();
}

QCoro::Task<> ProfileScreen::logout() {
    if (!_auth || _isLoggingOut)
        co_return;
    QPointer<ProfileScreen> self(this);
    _isLoggingOut = true;
    rebuild();
    co_await _auth->logout(this);
    if (!self)
        co_return;
    _isLoggingOut = false;
    rebuild();
}

QCoro::Task<> ProfileScreen::repeatTutorial() {
    QPointer<ProfileScreen> self(this);
    if (isOwnRoute()) {
        const bool mayLeave = co_await onWillPop();
        if (!self || !mayLeave)
            co_return;
        Navigator *navigator = Navigator::maybeOf(self);
        if (navigator && navigator->currentRoute() && navigator->currentRoute()->page == self)
            navigator->maybePop();
    }
    co_await MainNavIntent::restartOnboarding();
}

void ProfileScreen::pushScreen(QWidget *screen) {
    Navigator *navigator = Navigator::maybeOf(this);
    if (!navigator) {
        delete screen;
        return;
    }
    runDetached(discardResult(navigator->push(screen)));
}

void ProfileScreen::showMessage(const QString &text, const QColor &background, int durationMs) {
    SnackBarOptions options;
    options.background = background;
    options.durationMs = durationMs;
    SnackBar::show(this, text, options);
}
