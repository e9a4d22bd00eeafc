#include "screens/profile_gate_screen.h"

#include "core/detached.h"
#include "l10n/s.h"
#include "navigation/auth_navigator.h"
#include "toolkit/navigator.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using Theme = OrvantaTheme;

namespace {

const QColor &accent = Theme::primary;

// A plain-text label named for the tests, on a transparent ground.
QLabel *namedLabel(const QString &objectName, const QString &css, QWidget *parent) {
    return plainLabel(QString(), css + QStringLiteral(" background: transparent;"), parent, objectName);
}

// An icon on an accent-tinted ground: a circle or a rounded square.
QLabel *tintedIcon(const QString &icon, int box, int glyph, bool round, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setFixedSize(box, box);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(Icons::pixmap(icon, glyph, accent));
    label->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                             .arg(Theme::rgba(accent, 0.14))
                             .arg(round ? box / 2 : box / 4));
    return label;
}

// "Don't have an account? Sign up": one clickable line, the second part in the accent colour.
class SignUpLine final : public QAbstractButton {
public:
    explicit SignUpLine(QWidget *parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("profile_gate_signup"));
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 6, 0, 6);
        row->setSpacing(0);
        row->addStretch();
        question = namedLabel(QStringLiteral("profile_gate_signup_question"),
                              QStringLiteral("color: %1; font-size: 14px;").arg(Theme::hex(Theme::textMuted)), this);
        row->addWidget(question);
        action =
            namedLabel(QStringLiteral("profile_gate_signup_action"),
                       QStringLiteral("color: %1; font-size: 14px; font-weight: 700;").arg(Theme::hex(accent)), this);
        row->addWidget(action);
        row->addStretch();
        question->setAttribute(Qt::WA_TransparentForMouseEvents);
        action->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }

    QLabel *question;
    QLabel *action;

protected:
    void paintEvent(QPaintEvent *) override {}
};

class BackArrow final : public QAbstractButton {
public:
    explicit BackArrow(QWidget *parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("profile_gate_back"));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover); // repaints on entering and leaving
        setFixedSize(40, 40);
        setAccessibleName(QStringLiteral("Back"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::withAlpha(accent, 26));
            p.drawEllipse(rect());
        }
        Icons::paint(p, QStringLiteral("arrow_back"), QRectF(rect()).adjusted(8, 8, -8, -8), accent);
    }
};

} // namespace

ProfileGateScreen::ProfileGateScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("profile_gate_screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(Theme::css(QStringLiteral("QWidget#profile_gate_screen { background: @screenBackground; }")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(centred(_buildTopBar()));

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("profile_gate_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _scrollContent = new QWidget;
    _scrollContent->setObjectName(QStringLiteral("profile_gate_content"));
    auto *content = new QVBoxLayout(_scrollContent);
    content->setContentsMargins(20, 8, 20, 24);
    content->setSpacing(20);
    content->addWidget(_buildHeroSection(_scrollContent));
    content->addWidget(_buildSectionHeader(_scrollContent));

    auto *features = new QFrame(_scrollContent);
    features->setObjectName(QStringLiteral("profile_gate_features"));
    features->setStyleSheet(QStringLiteral("QFrame#profile_gate_features { background: %1; border: 1px solid %2; "
                                           "border-radius: 16px; }")
                                .arg(Theme::hex(Theme::deskRaised), Theme::hex(Theme::deskBorder)));
    auto *featureList = new QVBoxLayout(features);
    featureList->setContentsMargins(16, 16, 16, 16);
    featureList->setSpacing(12);
    const struct {
        const char *icon;
        const char *english;
        const char *polish;
    } items[] = {
        {"school", "Basic trading course", "Kurs podstawowy tradingu"},
        {"quiz", "Knowledge check quizzes", "Quizy sprawdzające wiedzę"},
        {"event", "Macroeconomic calendar", "Kalendarz makroekonomiczny"},
        {"calculate", "Position size calculator", "Kalkulator wielkości pozycji"},
        {"menu_book", "Trading Journal", "Trading Journal"},
        {"show_chart", "Fear & Greed Index", "Fear & Greed Index"},
    };
    int index = 0;
    for (const auto &item : items) {
        QWidget *row = _buildFeatureItem(QString::fromLatin1(item.icon), QString(), features);
        row->setObjectName(QStringLiteral("profile_gate_feature_%1").arg(index++));
        bilingual(row->findChild<QLabel *>(QStringLiteral("profile_gate_feature_name")),
                  QString::fromUtf8(item.english), QString::fromUtf8(item.polish));
        featureList->addWidget(row);
    }
    content->addWidget(features);
    content->addStretch();
    scroll->setWidget(centred(_scrollContent));
    layout->addWidget(scroll, 1);

    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("profile_gate_divider"));
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(Theme::hex(Theme::deskBorder)));
    layout->addWidget(line);
    _bottom = _buildBottomActions();
    layout->addWidget(centred(_bottom));
    retranslate();
}

// The content in the middle, never wider than the column; the sides take what is left.
QWidget *ProfileGateScreen::centred(QWidget *content) {
    auto *holder = new QWidget(this);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    content->setParent(holder);
    content->setMaximumWidth(maxContentWidth);
    row->addStretch();
    row->addWidget(content, 1);
    row->addStretch();
    return holder;
}

QWidget *ProfileGateScreen::_buildTopBar() {
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("profile_gate_top_bar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 12, 12, 4);
    _back = new BackArrow(bar);
    connect(_back, &QAbstractButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->maybePop();
    });
    row->addWidget(_back);
    row->addStretch();
    return bar;
}

QWidget *ProfileGateScreen::_buildHeroSection(QWidget *parent) {
    auto *hero = new QFrame(parent);
    hero->setObjectName(QStringLiteral("profile_gate_hero"));
    hero->setStyleSheet(QStringLiteral("QFrame#profile_gate_hero { background: %1; border: 1px solid %2; "
                                       "border-radius: 20px; }")
                            .arg(Theme::rgba(accent, 0.06), Theme::rgba(accent, 0.25)));
    auto *layout = new QVBoxLayout(hero);
    layout->setContentsMargins(24, 28, 24, 28);
    layout->setSpacing(14);
    layout->addWidget(tintedIcon(QStringLiteral("lock_open"), 80, 40, true, hero), 0, Qt::AlignHCenter);
    auto *title = namedLabel(QStringLiteral("profile_gate_title"),
                             QStringLiteral("color: white; font-size: 26px; font-weight: 800;"), hero);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    bilingual(title, QStringLiteral("Unlock full access"), QStringLiteral("Odblokuj pełen dostęp"));
    layout->addWidget(title);
    auto *subtitle = namedLabel(QStringLiteral("profile_gate_subtitle"),
                                QStringLiteral("color: %1; font-size: 15px;").arg(Theme::hex(Theme::textMuted)), hero);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    bilingual(subtitle, QStringLiteral("Log in and develop your trading skills"),
              QStringLiteral("Zaloguj się i rozwijaj swoje umiejętności tradingowe"));
    layout->addWidget(subtitle);
    return hero;
}

QWidget *ProfileGateScreen::_buildSectionHeader(QWidget *parent) {
    auto *header = new QWidget(parent);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(tintedIcon(QStringLiteral("verified_user"), 36, 20, false, header));
    auto *caption = namedLabel(QStringLiteral("profile_gate_section_caption"),
                               QStringLiteral("color: white; font-size: 17px; font-weight: 700;"), header);
    bilingual(caption, QStringLiteral("After logging in"), QStringLiteral("Po zalogowaniu"));
    row->addWidget(caption, 1);
    return header;
}

QWidget *ProfileGateScreen::_buildFeatureItem(const QString &icon, const QString &name, QWidget *parent) {
    auto *item = new QWidget(parent);
    auto *row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(tintedIcon(icon, 36, 20, false, item));
    auto *label = namedLabel(
        QStringLiteral("profile_gate_feature_name"),
        QStringLiteral("color: %1; font-size: 15px; font-weight: 600;").arg(Theme::hex(Theme::deskTextBright)), item);
    label->setText(name);
    row->addWidget(label, 1);
    row->addWidget(Icons::label(QStringLiteral("check_circle"), 20, Theme::secondary, item));
    return item;
}

QWidget *ProfileGateScreen::_buildBottomActions() {
    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("profile_gate_actions"));
    auto *layout = new QVBoxLayout(bottom);
    layout->setContentsMargins(20, 16, 20, 20);
    layout->setSpacing(10);
    _login = new QPushButton(bottom);
    _login->setObjectName(QStringLiteral("profile_gate_login"));
    _login->setCursor(Qt::PointingHandCursor);
    _login->setMinimumHeight(52);
    _login->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 14px; "
                                         "font-size: 16px; font-weight: 700; }"
                                         "QPushButton:hover { background: %3; }")
                              .arg(Theme::hex(Theme::onPrimary), Theme::hex(accent), Theme::hex(accent.lighter(115))));
    connect(_login, &QPushButton::clicked, this,
            [this] { runDetached(AuthNavigator::openLogin(this, ProfileGateScreen::source)); });
    layout->addWidget(_login);
    auto *signUp = new SignUpLine(bottom);
    bilingual(signUp->question, QStringLiteral("Don't have an account? "), QStringLiteral("Nie masz konta? "));
    bilingual(signUp->action, QStringLiteral("Sign up"), QStringLiteral("Zarejestruj się"));
    connect(signUp, &QAbstractButton::clicked, this,
            [this] { runDetached(AuthNavigator::openRegister(this, ProfileGateScreen::source)); });
    _signUp = signUp;
    layout->addWidget(signUp);
    return bottom;
}

QLabel *ProfileGateScreen::bilingual(QLabel *label, const QString &english, const QString &polish) {
    _texts.append({label, english, polish});
    return label;
}

void ProfileGateScreen::retranslate() {
    const bool polish = S::of(this).isPolish();
    for (const Bilingual &text : std::as_const(_texts))
        if (text.label)
            text.label->setText(polish ? text.polish : text.english);
    _login->setText(S::of(this).logIn());
    _signUp->setAccessibleName(S::of(this).signUp());
}

void ProfileGateScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange && _login)
        retranslate();
    QWidget::changeEvent(event);
}
