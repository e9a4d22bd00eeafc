#include "screens/profile_screen.h"

#include "core/detached.h"
#include "features/auth/account_form.h"
#include "l10n/s.h"
#include "navigation/auth_navigator.h"
#include "providers/auth_provider.h"
#include "screens/placeholder_screen.h"
#include "toolkit/provider.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

const QColor &cyan = OrvantaTheme::primary;

// This screen's own texts, Polish and English.
struct Texts {
    QString title;
    QString loginPrompt;
};

Texts textsFor(const S &s) {
    if (s.isPolish())
        return {QStringLiteral("Profil"), QStringLiteral("Zaloguj się i rozwijaj swoje umiejętności tradingowe")};
    return {QStringLiteral("Profile"), QStringLiteral("Log in and develop your trading skills")};
}

} // namespace

ProfileScreen::ProfileScreen(bool scrollToNickname, QWidget *parent)
    : QWidget(parent), _scrollToNickname(scrollToNickname) {
    setObjectName(QStringLiteral("profile_screen"));
    setProperty("scrollToNickname", scrollToNickname);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(OrvantaTheme::css(QStringLiteral("QWidget#profile_screen { background: @screenBackground; }")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(OrvantaTheme::css(QStringLiteral("background: @deskBorder; border: none;")));
    layout->addWidget(divider);

    _body = new QStackedLayout;
    // The account card and its sections come with the profile feature itself.
    _account = new PlaceholderScreen(QStringLiteral("ProfileScreen"), &S::profileView, this);
    _body->addWidget(_account);
    _prompt = buildLoggedOutEmbeddedPrompt();
    _body->addWidget(_prompt);
    layout->addLayout(_body, 1);
    retranslate();
    refreshBody();
}

QWidget *ProfileScreen::buildHeader() {
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(24, 16, 24, 16);
    row->setSpacing(10);
    auto *icon = new QLabel(header);
    icon->setPixmap(Icons::pixmap(QStringLiteral("person"), 22, cyan));
    row->addWidget(icon);
    _title = new QLabel(header);
    _title->setObjectName(QStringLiteral("profile_title"));
    _title->setTextFormat(Qt::PlainText);
    _title->setStyleSheet(OrvantaTheme::textCss(OrvantaTheme::Text::Title) + u"font-size: 20px;");
    row->addWidget(_title);
    row->addStretch();
    return header;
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
    _promptText = new QLabel(column);
    _promptText->setObjectName(QStringLiteral("profile_login_prompt"));
    _promptText->setTextFormat(Qt::PlainText);
    _promptText->setWordWrap(true);
    _promptText->setAlignment(Qt::AlignCenter);
    _promptText->setStyleSheet(OrvantaTheme::css(QStringLiteral("color: @textLabel; font-size: 16px;")));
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

bool ProfileScreen::showsLoginPrompt() const {
    return _body->currentWidget() == _prompt;
}

void ProfileScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_auth)
        return;
    // The account is reachable once the screen hangs in the tree; every change rebuilds the body.
    if ((_auth = Provider::maybeOf<AuthProvider>(this)))
        _auth->addListener([this] { refreshBody(); }, this);
    refreshBody();
}

void ProfileScreen::refreshBody() {
    const bool signedIn = _auth && _auth->currentSession();
    _body->setCurrentWidget(signedIn ? _account : _prompt);
}

void ProfileScreen::retranslate() {
    const S &s = S::of(this);
    const Texts texts = textsFor(s);
    _title->setText(texts.title);
    _promptText->setText(texts.loginPrompt);
    _loginButton->setText(s.logIn());
}

void ProfileScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange && _loginButton)
        retranslate();
    QWidget::changeEvent(event);
}
