#include "features/auth/account_form.h"

#include "core/app_paths.h"
#include "features/auth/field_limits.h"
#include "l10n/s.h"
#include "screens/root_router.h"
#include "services/url_launcher.h"
#include "toolkit/navigator.h"
#include "utils/legal_urls.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

namespace account_form {

namespace {

QString rgb(const QColor &c) {
    return c.name(QColor::HexRgb);
}

// The eye of the password fields, open or struck through.
QIcon eyeIcon(bool struck) {
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x99, 0x99, 0x99), 3));
    QPainterPath eye;
    eye.moveTo(4, 20);
    eye.quadTo(20, 4, 36, 20);
    eye.quadTo(20, 36, 4, 20);
    p.drawPath(eye);
    p.setBrush(QColor(0x99, 0x99, 0x99));
    p.drawEllipse(QPointF(20, 20), 5, 5);
    if (struck)
        p.drawLine(8, 34, 32, 6);
    return QIcon(pixmap);
}

} // namespace

// ---------------------------------------------------------------------------------------------

FormField::FormField(const QString &objectName, QWidget *parent)
    : QWidget(parent), _label(new QLabel(this)), _edit(new QLineEdit(this)), _error(new QLabel(this)) {
    setObjectName(objectName);
    _edit->setObjectName(objectName + QStringLiteral("_edit"));
    _error->setObjectName(objectName + QStringLiteral("_error"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    _label->setTextFormat(Qt::PlainText);
    _label->setStyleSheet(QStringLiteral("color: #DDDDDD; font-size: 13px; font-weight: 600;"));
    layout->addWidget(_label);
    _edit->setMinimumHeight(48);
    layout->addWidget(_edit);
    _error->setTextFormat(Qt::PlainText);
    _error->setWordWrap(true);
    _error->setStyleSheet(QStringLiteral("color: #FF3B30; font-size: 12px;"));
    _error->hide();
    layout->addWidget(_error);
    restyle();
}

void FormField::setLabel(const QString &text) {
    _label->setText(text);
    _label->setVisible(!text.isEmpty());
}

void FormField::setError(const std::optional<QString> &message) {
    _error->setText(message.value_or(QString()));
    _error->setVisible(message.has_value());
    restyle();
}

std::optional<QString> FormField::error() const {
    if (_error->isHidden())
        return std::nullopt;
    return _error->text();
}

void FormField::makePassword() {
    _edit->setEchoMode(QLineEdit::Password);
    _eye = _edit->addAction(eyeIcon(false), QLineEdit::TrailingPosition);
    _eye->setObjectName(objectName() + QStringLiteral("_eye"));
    connect(_eye, &QAction::triggered, this, [this] {
        const bool masked = isMasked();
        _edit->setEchoMode(masked ? QLineEdit::Normal : QLineEdit::Password);
        _eye->setIcon(eyeIcon(masked));
    });
}

void FormField::setFocusColour(const QColor &colour) {
    if (_focusColour == colour)
        return;
    _focusColour = colour;
    restyle();
}

void FormField::restyle() {
    const QString border = _error->isHidden() ? QStringLiteral("#2A2A2A") : QStringLiteral("#FF3B30");
    _edit->setStyleSheet(QStringLiteral("QLineEdit { background: #1A1A1A; color: white; border: 1px solid %1;"
                                        " border-radius: 12px; padding: 0 14px; font-size: 15px; }"
                                        "QLineEdit:focus { border: 2px solid %2; }")
                             .arg(border, rgb(_focusColour)));
}

// ---------------------------------------------------------------------------------------------

MessageBox::MessageBox(Kind kind, const QString &objectName, QWidget *parent)
    : QFrame(parent), _text(new QLabel(this)) {
    setObjectName(objectName);
    const QColor colour = kind == Kind::Error ? red : green;
    setStyleSheet(QStringLiteral("QFrame#%1 { background: rgba(%2, %3, %4, 0.12); border: 1px solid rgba(%2, %3, %4, "
                                 "0.6); border-radius: 12px; }")
                      .arg(objectName)
                      .arg(colour.red())
                      .arg(colour.green())
                      .arg(colour.blue()));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    auto *icon = new QLabel(kind == Kind::Error ? QStringLiteral("⚠") : QStringLiteral("✓"), this);
    icon->setStyleSheet(
        QStringLiteral("color: %1; font-size: 18px; border: none; background: transparent;").arg(rgb(colour)));
    layout->addWidget(icon, 0, Qt::AlignTop);
    _text->setTextFormat(Qt::PlainText);
    _text->setWordWrap(true);
    _text->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; border: none; background: transparent;")
                             .arg(rgb(colour.lighter(130))));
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
    _spinner->setRange(0, 0);
    _spinner->setTextVisible(false);
    _spinner->setFixedSize(28, 4);
    _spinner->setStyleSheet(QStringLiteral("QProgressBar { background: rgba(255,255,255,0.25); border: none; }"
                                           "QProgressBar::chunk { background: white; }"));
    _spinner->hide();
    setColour(accent);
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

void BusyButton::setColour(const QColor &colour) {
    setStyleSheet(QStringLiteral("QPushButton { background: %1; color: #0D0D0D; border: none; border-radius: 14px;"
                                 " font-size: 16px; font-weight: 700; }"
                                 "QPushButton:disabled { background: #3A3A3A; color: #8A8A8A; }")
                      .arg(rgb(colour)));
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
    _heading->setStyleSheet(QStringLiteral("color: #DDDDDD; font-size: 13px; font-weight: 600; border: none;"));
    layout->addWidget(_heading);
    for (int i = 0; i < 4; ++i) {
        _rows[i] = new QLabel(this);
        _rows[i]->setObjectName(QStringLiteral("password_rule_%1").arg(i));
        _rows[i]->setTextFormat(Qt::PlainText);
        layout->addWidget(_rows[i]);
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
        _rows[i]->setText((held[i] ? QStringLiteral("●  ") : QStringLiteral("○  ")) + texts[i]);
        _rows[i]->setProperty("held", held[i]);
        _rows[i]->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; border: none;")
                                    .arg(held[i] ? rgb(green) : QStringLiteral("#8A8A8A")));
    }
    setStyleSheet(QStringLiteral("QFrame#password_checklist { background: #141414; border: 1px solid %1;"
                                 " border-radius: 12px; }")
                      .arg(_rules.all() ? rgb(green) : QStringLiteral("#2A2A2A")));
}

// ---------------------------------------------------------------------------------------------

ConsentLine::ConsentLine(QWidget *parent) : QLabel(parent) {
    setObjectName(QStringLiteral("consent_line"));
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setStyleSheet(QStringLiteral("color: #AAAAAA; font-size: 13px;"));
    connect(this, &QLabel::linkActivated, this, &ConsentLine::openLink);
    retranslate();
}

void ConsentLine::retranslate() {
    const S &s = S::of(this);
    const auto link = [](const QString &anchor, const QString &word) {
        return QStringLiteral("<a href=\"%1\" style=\"color:#00CFFF;\">%2</a>").arg(anchor, word.toHtmlEscaped());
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

NewPasswordFields addNewPasswordFields(QVBoxLayout *column, QWidget *host, const QString &passwordName,
                                       const QString &confirmName) {
    NewPasswordFields fields{new FormField(passwordName, host), new PasswordChecklist(host),
                             new FormField(confirmName, host)};
    for (FormField *secret : {fields.password, fields.confirm}) {
        secret->makePassword();
        secret->edit()->setMaxLength(field_limits::password);
    }
    column->addWidget(fields.password);
    column->addWidget(fields.checklist);
    column->addWidget(fields.confirm);
    return fields;
}

QVBoxLayout *centredColumn(QWidget *page, int maxWidth, QScrollArea **scrollOut) {
    page->setAttribute(Qt::WA_StyledBackground);
    if (page->objectName().isEmpty())
        page->setObjectName(QStringLiteral("account_page"));
    page->setStyleSheet(QStringLiteral("QWidget#%1 { background: #0D0D0D; }").arg(page->objectName()));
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
    content->setStyleSheet(QStringLiteral("QWidget#account_page_content { background: #0D0D0D; }"));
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

namespace {

QIcon strokes(const QColor &colour, const QList<QPolygonF> &lines) {
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const QPolygonF &line : lines)
        p.drawPolyline(line);
    return QIcon(pixmap);
}

} // namespace

QIcon backArrowIcon(const QColor &colour) {
    return strokes(colour, {QPolygonF({QPointF(38, 24), QPointF(10, 24)}),
                            QPolygonF({QPointF(22, 12), QPointF(10, 24), QPointF(22, 36)})});
}

QIcon closeIcon(const QColor &colour) {
    return strokes(colour,
                   {QPolygonF({QPointF(12, 12), QPointF(36, 36)}), QPolygonF({QPointF(36, 12), QPointF(12, 36)})});
}

QPushButton *addBackArrow(QWidget *page) {
    auto *outer = qobject_cast<QVBoxLayout *>(page->layout());
    if (!outer) {
        outer = new QVBoxLayout(page);
        outer->setContentsMargins(0, 0, 0, 0);
    }
    auto *back = new QPushButton(page);
    back->setObjectName(QStringLiteral("back_arrow"));
    back->setIcon(backArrowIcon(Qt::white));
    back->setIconSize(QSize(24, 24));
    back->setFixedSize(44, 44);
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(QStringLiteral("QPushButton { color: white; font-size: 22px; background: transparent;"
                                       " border: none; } QPushButton:hover { color: #00CFFF; }"));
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
    label->setStyleSheet(QStringLiteral("color: white; font-size: %1px; font-weight: 700;").arg(pixelSize));
    return label;
}

QLabel *greyLine(const QString &objectName, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: #9A9A9A; font-size: 14px;"));
    return label;
}

namespace {

class Badge final : public QWidget {
public:
    Badge(const QString &symbol, const QColor &colour, int size, QWidget *parent)
        : QWidget(parent), _symbol(symbol), _colour(colour) {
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
        const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.drawEllipse(r);
        const double u = width() / 88.0;
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(u, u);
        p.setPen(QPen(_colour, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        if (_symbol == u"mail") {
            p.drawRoundedRect(QRectF(-20, -14, 40, 28), 4, 4);
            p.drawPolyline(QPolygonF({QPointF(-20, -12), QPointF(0, 4), QPointF(20, -12)}));
        } else if (_symbol == u"login") {
            p.drawPolyline(QPolygonF({QPointF(2, -20), QPointF(18, -20), QPointF(18, 20), QPointF(2, 20)}));
            p.drawLine(QPointF(-20, 0), QPointF(8, 0));
            p.drawPolyline(QPolygonF({QPointF(-2, -10), QPointF(8, 0), QPointF(-2, 10)}));
        } else if (_symbol == u"warning") {
            p.drawPolygon(QPolygonF({QPointF(0, -22), QPointF(24, 18), QPointF(-24, 18)}));
            p.drawLine(QPointF(0, -8), QPointF(0, 4));
            p.drawPoint(QPointF(0, 11));
        } else {
            // a padlock; "reset" adds the circling arrow around it
            p.drawRoundedRect(QRectF(-14, -4, 28, 22), 4, 4);
            p.drawArc(QRectF(-9, -20, 18, 24), 0, 180 * 16);
            p.drawLine(QPointF(-9, -8), QPointF(-9, -4));
            p.drawLine(QPointF(9, -8), QPointF(9, -4));
            if (_symbol == u"reset")
                p.drawArc(QRectF(-28, -28, 56, 56), 40 * 16, 280 * 16);
        }
    }

private:
    QString _symbol;
    QColor _colour;
};

} // namespace

QWidget *iconBadge(const QString &symbol, const QColor &colour, QWidget *parent, int size) {
    return new Badge(symbol, colour, size, parent);
}

QLabel *appLogo(QWidget *parent, int size) {
    auto *logo = new QLabel(parent);
    logo->setObjectName(QStringLiteral("app_logo"));
    logo->setFixedSize(size, size);
    QPixmap image(AppPaths::assetsFolder() + QStringLiteral("/logo-app.png"));
    if (image.isNull()) {
        image = QPixmap(size, size);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = accent;
        fill.setAlphaF(0.18f);
        p.setBrush(fill);
        p.setPen(QPen(accent, 2));
        p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 5.0, size / 5.0);
        p.setPen(QPen(accent, size / 16.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const double u = size / 96.0;
        p.drawPolyline(QPolygonF(
            {QPointF(22 * u, 66 * u), QPointF(42 * u, 46 * u), QPointF(54 * u, 56 * u), QPointF(74 * u, 32 * u)}));
        p.drawPolyline(QPolygonF({QPointF(60 * u, 32 * u), QPointF(74 * u, 32 * u), QPointF(74 * u, 46 * u)}));
        logo->setProperty("placeholder", true);
    } else {
        image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    logo->setPixmap(image);
    logo->setAlignment(Qt::AlignCenter);
    return logo;
}

bool isLogoPlaceholder(const QLabel *logo) {
    return logo->property("placeholder").toBool();
}

bool looksLikeEmail(const QString &text) {
    return text.contains(u'@') && text.contains(u'.');
}

void restartAtRoot(QWidget *context) {
    Navigator *navigator = Navigator::maybeOf(context);
    if (navigator)
        navigator->pushAndRemoveUntil(new RootRouter, QStringLiteral("/"), {});
}

} // namespace account_form
