#include "screens/profile_screen.h"

#include "core/detached.h"
#include "features/social/social_profile_summary_card.h"
#include "l10n/s.h"
#include "navigation/main_nav_intent.h"
#include "providers/auth_provider.h"
#include "screens/profile_parts.h"
#include "screens/profile_texts.h"
#include "supabase/reachability.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/toggle_chips.h"
#include "widgets/desk_field.h"
#include "widgets/server_unreachable_notice.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

using Theme = OrvantaTheme;
using profile_rules::Body;
using profile_rules::SectionPage;
using profile_rules::textsFor;

namespace {

const QStringList instrumentIds{QStringLiteral("Forex"), QStringLiteral("Indeksy"), QStringLiteral("Akcje"),
                                QStringLiteral("Krypto"), QStringLiteral("Towary")};
const QStringList sessionIds{QStringLiteral("Azjatycka"), QStringLiteral("Londyn"), QStringLiteral("Nowy Jork")};

QCoro::Task<> discardResult(QCoro::Task<QVariant> task) {
    co_await std::move(task);
}

} // namespace

ProfileScreen::ProfileScreen(bool scrollToNickname, QWidget *parent)
    : QWidget(parent), _scrollToNickname(scrollToNickname), _data(new ProfileData(this)) {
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
    connect(_data, &ProfileData::figuresChanged, this, &ProfileScreen::refreshStats);
    connect(_data, &ProfileData::referralChanged, this, &ProfileScreen::refreshAccount);
    connect(_data, &ProfileData::profileChanged, this, &ProfileScreen::refreshSection);
    // The server answering again fills in what it could not give.
    connect(&supabase::Reachability::instance(), &supabase::Reachability::changed, this, [this](bool reachable) {
        if (reachable && statsUnreachable())
            runDetached(loadUserStats());
    });
}

ProfileScreen::~ProfileScreen() = default;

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
    const std::optional<auth::UserProfile> account = _auth ? _auth->userProfile : std::nullopt;
    const std::optional<QString> first = account ? account->firstName : std::nullopt;
    const std::optional<QString> last = account ? account->lastName : std::nullopt;
    _name->setText(profile_rules::displayName(first, last, polish));
    const auto pill = profile_rules::emailPillFor(account ? account->email : QString(), _showEmail, polish);
    _emailPill->setVisible(pill.visible);
    _emailPill->setText(pill.text);
    _emailPill->setIcon(Icons::icon(pill.icon, Theme::deskTextGrey));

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
    const bool affiliate = _data->hasReferralCode().value_or(false);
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
    const ProfileData::Figures &figures = _data->figures();
    _streakValue->setText(profile_rules::figureText(figures.streak, figures.unreachable));
    _journalValue->setText(profile_rules::figureText(figures.journalEntries, figures.unreachable));
    _quizValue->setText(profile_rules::figureText(figures.quizPoints, figures.unreachable));
    _unreachable->setVisible(figures.unreachable);
}

void ProfileScreen::refreshHeader() {
    Navigator *navigator = Navigator::maybeOf(this);
    const auto buttons = profile_rules::headerButtonsFor(isOwnRoute(), navigator && navigator->canPop(),
                                                         _isEditingProfile, _body, _hasUnsavedChanges);
    _back->setVisible(buttons.back);
    _cancel->setVisible(buttons.cancel);
    _save->setVisible(buttons.save);
    _save->setEnabled(buttons.saveEnabled);
}

void ProfileScreen::refreshSection() {
    QWidget *page = nullptr;
    switch (profile_rules::sectionPageFor(_data->isProfileLoading(), _data->profileError().has_value(),
                                          _isEditingProfile)) {
    case SectionPage::Skeleton:
        page = _skeleton;
        break;
    case SectionPage::Error:
        _errorBox->setText(profile_rules::loadFailureText(*_data->profileError(), S::of(this).isPolish()));
        page = _errorBox;
        break;
    case SectionPage::Form:
        page = _formPage;
        break;
    case SectionPage::Summary:
        _summary->setProfile(_data->socialProfile());
        page = _summary;
        break;
    }
    for (QWidget *each : {_skeleton, static_cast<QWidget *>(_errorBox), _formPage, static_cast<QWidget *>(_summary)})
        each->setVisible(each == page);
    refreshHeader();
}

void ProfileScreen::refreshCountryRow() {
    const auto row = profile_rules::countryRowFor(_form.countryCode, S::of(this).isPolish());
    if (row.chosen)
        _countryFlag->setText(row.flag);
    _countryFlag->setVisible(row.chosen);
    _countryName->setText(row.name);
    _countryName->setStyleSheet(QStringLiteral("color: %1; font-size: 15px; background: transparent;")
                                    .arg(Theme::hex(row.chosen ? Theme::deskTextBright : Theme::deskTextGrey)));
}

void ProfileScreen::retranslate() {
    const S &s = S::of(this);
    const profile_rules::Texts t = textsFor(s.isPolish());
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
    const std::optional<QString> userId = currentUserId();
    if (!userId)
        co_return;
    const QString memberId = _auth->userProfile ? _auth->userProfile->memberId : QString();
    co_await _data->loadUserStats(*userId, memberId);
}

QCoro::Task<> ProfileScreen::checkReferralCode() {
    co_await _data->checkReferralCode(currentUserId());
}

QCoro::Task<> ProfileScreen::loadProfile() {
    co_await _data->loadProfile(currentUserId());
}

// ---- actions ----

QCoro::Task<> ProfileScreen::pickImage() {
    if (_isUploadingAvatar || !_auth)
        co_return;
    QPointer<ProfileScreen> self(this);
    const bool polish = S::of(this).isPolish();
    _isUploadingAvatar = true;
    refreshAccount();
    const std::optional<QString> file = ProfileData::pickAvatar(this);
    if (!self)
        co_return;
    if (file) {
        const profile_rules::Notice notice = co_await ProfileData::uploadAvatar(*_auth, *file, polish);
        if (!self)
            co_return;
        if (notice.failure) {
            showMessage(notice.text, Theme::error, 5000);
        } else {
            // The same address after an upload must still show the new picture.
            _shownAvatarAddress.clear();
            showMessage(notice.text, Theme::secondary);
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
    if (isOwnRoute()) {
        const bool left = co_await closeOwnPage();
        if (!left)
            co_return;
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
