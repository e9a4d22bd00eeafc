#include "features/auth/account_form.h"

#include "features/auth/field_limits.h"
#include "l10n/s.h"
#include "screens/root_router.h"
#include "services/url_launcher.h"
#include "toolkit/navigator.h"
#include "ui/app_logo.h"
#include "ui/icons.h"
#include "utils/legal_urls.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace account_form {

using Theme = OrvantaTheme;

namespace {

QString rgb(const QColor &c) {
    return Theme::hex(c);
}

} // namespace

// ---------------------------------------------------------------------------------------------

MessageBox::MessageBox(Kind kind, const QString &objectName, QWidget *parent)
    : QFrame(parent), _text(new QLabel(this)) {
    setObjectName(objectName);
    const QColor &colour = kind == Kind::Error ? Theme::error : Theme::secondary;
    setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                      .arg(objectName, Theme::rgba(colour, 0.12), Theme::rgba(colour, 0.6))
                      .arg(Theme::fieldRadius));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);
    auto *icon = new QLabel(this);
    icon->setPixmap(Icons::pixmap(
        kind == Kind::Error ? QStringLiteral("error_outline") : QStringLiteral("check_circle"), 20, colour));
    icon->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    layout->addWidget(icon, 0, Qt::AlignTop);
    _text->setTextFormat(Qt::PlainText);
    _text->setWordWrap(true);
    _text->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; border: none; background: transparent;")
                             .arg(rgb(kind == Kind::Error ? Theme::errorText : colour.lighter(130))));
    layout->addWidget(_text, 1);
    hide();
}

void MessageBox::setMessage(const std::optional<QString> &text) {
    _text->setText(text.value_or(QString()));
    setVisible(text.has_value());
}

std::optional<QString> MessageBox::message() const {
    if (isHidden())
        return std::nullopt;
    return _text->text();
}

// ---------------------------------------------------------------------------------------------

BusyButton::BusyButton(const QString &objectName, QWidget *parent)
    : QPushButton(parent), _spinner(new QProgressBar(this)) {
    setObjectName(objectName);
    setFixedHeight(56);
    setCursor(Qt::PointingHandCursor);
    // Colours, corners and states are the kit's filled button.
    setStyleSheet(QStringLiteral("QPushButton { font-size: 16px; font-weight: 700; }"));
    _spinner->setRange(0, 0);
    _spinner->setTextVisible(false);
    _spinner->setFixedSize(28, 4);
    _spinner->setStyleSheet(Theme::css(QStringLiteral("QProgressBar { background: @textPrimary/0.25; border: none; }"
                                                      "QProgressBar::chunk { background: @textPrimary; }")));
    _spinner->hide();
}

void BusyButton::setLabel(const QString &text) {
    _label = text;
    if (!_busy)
        setText(text);
}

void BusyButton::setBusy(bool busy) {
    _busy = busy;
    setText(busy ? QString() : _label);
    _spinner->setVisible(busy);
}

void BusyButton::setSuccess(bool success) {
    const QVariant kind = success ? QVariant(QStringLiteral("success")) : QVariant();
    if (property("kind") == kind)
        return;
    setProperty("kind", kind);
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void BusyButton::keyPressEvent(QKeyEvent *event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (!event->isAutoRepeat() && isEnabled())
            click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void BusyButton::resizeEvent(QResizeEvent *event) {
    QPushButton::resizeEvent(event);
    _spinner->move((width() - _spinner->width()) / 2, (height() - _spinner->height()) / 2);
}

// ---------------------------------------------------------------------------------------------

PasswordChecklist::PasswordChecklist(QWidget *parent) : QFrame(parent), _heading(new QLabel(this)) {
    setObjectName(QStringLiteral("password_checklist"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(6);
    _heading->setTextFormat(Qt::PlainText);
    _heading->setStyleSheet(Theme::textCss(Theme::Text::Label) + u"border: none;");
    layout->addWidget(_heading);
    for (int i = 0; i < 4; ++i) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        _marks[i] = new QLabel(this);
        _marks[i]->setFixedSize(16, 16);
        _marks[i]->setStyleSheet(QStringLiteral("border: none;"));
        row->addWidget(_marks[i]);
        _rows[i] = new QLabel(this);
        _rows[i]->setObjectName(QStringLiteral("password_rule_%1").arg(i));
        _rows[i]->setTextFormat(Qt::PlainText);
        row->addWidget(_rows[i], 1);
        layout->addLayout(row);
    }
    setRules({});
}

void PasswordChecklist::setRules(const PasswordRules &rules) {
    _rules = rules;
    retranslate();
}

void PasswordChecklist::retranslate() {
    const S &s = S::of(this);
    _heading->setText(s.passwordRequirements());
    const QString texts[4] = {s.minimumNineCharacters(), s.uppercaseLetter(), s.lowercaseLetter(),
                              s.specialCharacter()};
    const bool held[4] = {_rules.minLength, _rules.upperCase, _rules.lowerCase, _rules.special};
    for (int i = 0; i < 4; ++i) {
        const QColor &colour = held[i] ? Theme::secondary : Theme::textDisabled;
        _marks[i]->setPixmap(Icons::pixmap(
            held[i] ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"), 16, colour));
        _rows[i]->setText(texts[i]);
        _rows[i]->setProperty("held", held[i]);
        _rows[i]->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; border: none;").arg(rgb(colour)));
    }
    setStyleSheet(QStringLiteral("QFrame#password_checklist { background: %1; border: 1px solid %2;"
                                 " border-radius: %3px; }")
                      .arg(rgb(Theme::panel), rgb(_rules.all() ? Theme::secondary : Theme::fieldBorder))
                      .arg(Theme::fieldRadius));
}

// ---------------------------------------------------------------------------------------------

ConsentLine::ConsentLine(QWidget *parent) : QLabel(parent) {
    setObjectName(QStringLiteral("consent_line"));
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setStyleSheet(Theme::textCss(Theme::Text::Small));
    connect(this, &QLabel::linkActivated, this, &ConsentLine::openLink);
    retranslate();
}

void ConsentLine::retranslate() {
    const S &s = S::of(this);
    const auto link = [](const QString &anchor, const QString &word) {
        return linkHtml(anchor, word);
    };
    setText(s.byContinuingYouAccept().toHtmlEscaped() + link(QStringLiteral("privacy"), s.privacyPolicy()) +
            s.consentAnd().toHtmlEscaped() + link(QStringLiteral("terms"), s.termsOfUse()));
    // The plain form, for whoever reads the line (accessibility, tests).
    setAccessibleName(s.byContinuingYouAccept() + s.privacyPolicy() + s.consentAnd() + s.termsOfUse());
}

QString ConsentLine::addressOf(const QString &anchor) const {
    return anchor == u"privacy" ? LegalUrls::privacyUrlOf(this) : LegalUrls::termsUrlOf(this);
}

void ConsentLine::openLink(const QString &anchor) {
    const QUrl address(addressOf(anchor));
    if (UrlLauncher::canLaunch(address))
        UrlLauncher::launch(address);
}

// ---------------------------------------------------------------------------------------------

NewPasswordFields::NewPasswordFields(const QString &passwordName, const QString &confirmName, QWidget *parent)
    : QWidget(parent)
    , _password(new FormField(passwordName, FormField::Kind::Password, this))
    , _checklist(new PasswordChecklist(this))
    , _confirm(new FormField(confirmName, FormField::Kind::Password, this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(_password);
    layout->addWidget(_checklist);
    layout->addWidget(_confirm);
    for (FormField *secret : {_password, _confirm})
        secret->edit()->setMaxLength(field_limits::password);
    connect(_password->edit(), &QLineEdit::textChanged, this, [this](const QString &text) {
        _rules = PasswordRules::check(text);
        _checklist->setRules(_rules);
        Q_EMIT rulesChanged(_rules.all());
    });
    connect(_password->edit(), &QLineEdit::returnPressed, _confirm->edit(), [this] { _confirm->edit()->setFocus(); });
    connect(_confirm->edit(), &QLineEdit::returnPressed, this, &NewPasswordFields::submitted);
}

void NewPasswordFields::retranslate(const QString &passwordHint, const QString &confirmHint) {
    const S &s = S::of(this);
    _password->setLabel(s.newPassword());
    _password->setHint(passwordHint);
    _confirm->setLabel(s.confirmPassword());
    _confirm->setHint(confirmHint);
    _checklist->retranslate();
}

bool NewPasswordFields::validate(const QString &emptyPasswordMessage) {
    const S &s = S::of(this);
    const QString password = _password->text();
    const QString confirmation = _confirm->text();
    _password->setError(password.isEmpty() ? std::optional<QString>(emptyPasswordMessage)
                        : !_rules.all()    ? std::optional<QString>(s.passwordDoesNotMeetRequirements())
                                           : std::nullopt);
    _confirm->setError(confirmation.isEmpty()     ? std::optional<QString>(s.confirmPassword())
                       : confirmation != password ? std::optional<QString>(s.passwordsDoNotMatch())
                                                  : std::nullopt);
    return !_password->error() && !_confirm->error();
}

QVBoxLayout *centredColumn(QWidget *page, int maxWidth, QScrollArea **scrollOut) {
    page->setAttribute(Qt::WA_StyledBackground);
    if (page->objectName().isEmpty())
        page->setObjectName(QStringLiteral("account_page"));
    page->setStyleSheet(
        QStringLiteral("QWidget#%1 { background: %2; }").arg(page->objectName(), rgb(Theme::screenBackground)));
    auto *outer = qobject_cast<QVBoxLayout *>(page->layout());
    if (!outer) {
        outer = new QVBoxLayout(page);
        outer->setContentsMargins(0, 0, 0, 0);
    }
    auto *scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("account_page_content"));
    content->setStyleSheet(
        QStringLiteral("QWidget#account_page_content { background: %1; }").arg(rgb(Theme::screenBackground)));
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(24, 24, 24, 24);
    auto *column = new QWidget(content);
    column->setMaximumWidth(maxWidth);
    row->addStretch();
    row->addWidget(column, 1);
    row->addStretch();
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    if (scrollOut)
        *scrollOut = scroll;
    return layout;
}

QPushButton *addBackArrow(QWidget *page) {
    auto *outer = qobject_cast<QVBoxLayout *>(page->layout());
    if (!outer) {
        outer = new QVBoxLayout(page);
        outer->setContentsMargins(0, 0, 0, 0);
    }
    auto *back = new QPushButton(page);
    back->setObjectName(QStringLiteral("back_arrow"));
    back->setProperty("kind", QStringLiteral("icon"));
    back->setIcon(Icons::icon(QStringLiteral("arrow_back"), Theme::textPrimary));
    back->setIconSize(QSize(24, 24));
    back->setFixedSize(44, 44);
    back->setCursor(Qt::PointingHandCursor);
    QObject::connect(back, &QPushButton::clicked, page, [page] {
        if (Navigator *navigator = Navigator::maybeOf(page))
            navigator->maybePop();
    });
    auto *row = new QHBoxLayout;
    row->setContentsMargins(12, 12, 12, 0);
    row->addWidget(back);
    row->addStretch();
    outer->addLayout(row);
    return back;
}

QLabel *titleLabel(const QString &objectName, QWidget *parent, int pixelSize) {
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(Theme::textCss(Theme::Text::Title) + QStringLiteral("font-size: %1px;").arg(pixelSize));
    return label;
}

QLabel *greyLine(const QString &objectName, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(Theme::textCss(Theme::Text::Secondary));
    return label;
}

namespace {

class Badge final : public QWidget {
public:
    Badge(const QString &icon, const QColor &colour, int size, QWidget *parent)
        : QWidget(parent), _icon(icon), _colour(colour) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = _colour;
        fill.setAlphaF(0.14f);
        p.setBrush(fill);
        p.setPen(QPen(_colour, 2));
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        const qreal side = width() * 0.5;
        Icons::paint(p, _icon, QRectF((width() - side) / 2, (height() - side) / 2, side, side), _colour);
    }

private:
    QString _icon;
    QColor _colour;
};

} // namespace

QWidget *iconBadge(const QString &icon, const QColor &colour, QWidget *parent, int size) {
    return new Badge(icon, colour, size, parent);
}

QLabel *appLogo(QWidget *parent, int size) {
    auto *logo = new QLabel(parent);
    logo->setObjectName(QStringLiteral("app_logo"));
    logo->setFixedSize(size, size);
    logo->setPixmap(app_logo::pixmap(size));
    logo->setAlignment(Qt::AlignCenter);
    logo->setProperty("placeholder", app_logo::isDrawn());
    return logo;
}

bool isLogoPlaceholder(const QLabel *logo) {
    return logo->property("placeholder").toBool();
}

QString linkHtml(const QString &href, const QString &word, bool underline) {
    return QStringLiteral("<a href=\"%1\" style=\"color:%2;%3\">%4</a>")
        .arg(href.toHtmlEscaped(), rgb(Theme::primary),
             underline ? QStringLiteral(" text-decoration: underline;") : QString(), word.toHtmlEscaped());
}

bool looksLikeEmail(const QString &text) {
    return text.contains(u'@') && text.contains(u'.');
}

void restartAtRoot(QWidget *context) {
    Navigator *navigator = Navigator::maybeOf(context);
    if (navigator)
        navigator->pushAndRemoveUntil(new RootRouter, QStringLiteral("/"), {});
}

QString codeSendFailureText(const QWidget *context, const AuthResult &result) {
    switch (result.mailRefusal) {
    case AuthResult::MailRefusal::Throttled:
        return S::of(context).codeSendThrottled();
    case AuthResult::MailRefusal::NotSent:
        return S::of(context).codeNotSent();
    case AuthResult::MailRefusal::None:
        break;
    }
    return result.message.value_or(S::of(context).errorSendingCode());
}

QString signUpFailureText(const QWidget *context, const AuthResult &result) {
    switch (result.mailRefusal) {
    case AuthResult::MailRefusal::Throttled:
        return S::of(context).confirmationMailThrottled();
    case AuthResult::MailRefusal::NotSent:
        return S::of(context).confirmationMailNotSent();
    case AuthResult::MailRefusal::None:
        break;
    }
    return result.message.value_or(S::of(context).registrationErrorTryAgain());
}

} // namespace account_form
