#include "features/social/social_profile_summary_card.h"

#include "features/social/country_entry.h"

#include "l10n/s.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/painted_glow.h"
#include "ui/plain_label.h"
#include "widgets/clamped_label.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

using social::UserProfile;

namespace {

const QColor accent = OrvantaTheme::primary;
const QColor cardTop{0x0D, 0x11, 0x17};
const QColor cardBottom{0x0B, 0x0D, 0x10};
constexpr int radius = OrvantaTheme::cardRadius;
constexpr int collapsedLines = 3;
constexpr int toggleLength = 100;

QLabel *iconTile(const QString &icon, int size, QWidget *parent) {
    auto *tile = new QLabel(parent);
    tile->setFixedSize(size, size);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(Icons::pixmap(icon, size / 2, accent));
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                            .arg(OrvantaTheme::rgba(accent, 0.12), QString::number(size / 4)));
    return tile;
}

// A 36 px rounded square with an 18 px icon, turned by `turn` (in turns) for the expand arrow.
class ActionButton final : public QAbstractButton {
public:
    ActionButton(const QString &icon, bool isExpand, QWidget *parent)
        : QAbstractButton(parent), _icon(icon), _isExpand(isExpand) {
        setFixedSize(36, 36);
        setCursor(Qt::PointingHandCursor);
    }
    void setTurn(qreal turn) {
        _turn = turn;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor tint = _isExpand ? OrvantaTheme::textPrimary : accent;
        p.setPen(Qt::NoPen);
        p.setBrush(OrvantaTheme::withAlpha(tint, isDown() ? 60 : underMouse() ? 40 : 22));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(_turn * 360);
        Icons::paint(p, _icon, QRectF(-9, -9, 18, 18), tint);
    }

private:
    QString _icon;
    bool _isExpand;
    qreal _turn = 0;
};

// A longer text cut to three lines while collapsed; a toggle follows only past 100 characters.
class NoteCapsule final : public QFrame {
public:
    NoteCapsule(const QString &text, QWidget *parent) : QFrame(parent), _text(text) {
        setObjectName(QStringLiteral("noteCapsule"));
        setStyleSheet(QStringLiteral("#noteCapsule { background: %1; border: 1px solid %2; border-radius: 12px; }")
                          .arg(OrvantaTheme::rgba(OrvantaTheme::textPrimary, 0.03),
                               OrvantaTheme::rgba(OrvantaTheme::textPrimary, 0.08)));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(12, 10, 12, 10);
        column->setSpacing(8);
        _collapsed = new ClampedLabel(collapsedLines, this);
        _full = plainLabel(QString(), QString(), this);
        _full->setWordWrap(true);
        const QString shown = QString(text).replace(u'\n', QChar::LineSeparator);
        _collapsed->setFullText(shown);
        _full->setText(text);
        for (QLabel *label : {static_cast<QLabel *>(_collapsed), _full})
            label->setStyleSheet(labelCss(OrvantaTheme::textBody, 13) + QStringLiteral(" line-height: 150%;"));
        column->addWidget(_collapsed);
        column->addWidget(_full);
        if (text.size() > toggleLength) {
            _toggle = plainLabel(QString(), labelCss(accent, 12, 600), this);
            _toggle->setCursor(Qt::PointingHandCursor);
            _toggle->installEventFilter(this);
            column->addWidget(_toggle);
        }
        refresh();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == _toggle && event->type() == QEvent::MouseButtonRelease) {
            _expanded = !_expanded;
            refresh();
            return true;
        }
        return QFrame::eventFilter(watched, event);
    }

private:
    void refresh() {
        _collapsed->setVisible(!_expanded);
        _full->setVisible(_expanded);
        if (_toggle) {
            const S &s = S::of(this);
            _toggle->setText(_expanded ? s.socialProfileShowLess() : s.socialProfileShowMore());
        }
    }

    QString _text;
    bool _expanded = false;
    ClampedLabel *_collapsed;
    QLabel *_full;
    QLabel *_toggle = nullptr;
};

// Stored values as rounded chips that wrap.
QWidget *chipsReadonly(const QStringList &values, QString (*label)(const S &, const QString &), QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *flow = new FlowLayout(box, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    const S &s = S::of(parent);
    for (const QString &value : values) {
        QLabel *chip = plainLabel(label(s, value), QString(), box);
        chip->setStyleSheet(QStringLiteral("color: white; font-size: 12px; background: %1; border: 1px solid %2;"
                                           " border-radius: 14px; padding: 5px 12px;")
                                .arg(OrvantaTheme::rgba(accent, 0.12), OrvantaTheme::rgba(accent, 0.3)));
        flow->addWidget(chip);
    }
    return box;
}

} // namespace

QString sessionDisplayLabel(const S &s, const QString &value) {
    if (value == u"Azjatycka")
        return s.sessionAsian();
    if (value == u"Londyn")
        return s.sessionLondon();
    if (value == u"Nowy Jork")
        return s.sessionNewYork();
    return value;
}

QString instrumentDisplayLabel(const S &s, const QString &value) {
    if (value == u"Forex")
        return s.instrumentForex();
    if (value == u"Indeksy")
        return s.instrumentIndices();
    if (value == u"Akcje")
        return s.instrumentStocks();
    if (value == u"Krypto")
        return s.instrumentCrypto();
    if (value == u"Towary")
        return s.instrumentCommodities();
    return value;
}

SocialProfileSummaryCard::SocialProfileSummaryCard(std::optional<UserProfile> profile, std::function<void()> onEdit,
                                                   QWidget *parent)
    : QFrame(parent)
    , _profile(std::move(profile))
    , _onEdit(std::move(onEdit))
    , _animation(new QVariantAnimation(this))
    , _glow(new GlowUnderlay(this, radius))
    , _layout(new QVBoxLayout(this)) {
    _layout->setContentsMargins(18, 16, 18, 16);
    _layout->setSpacing(0);
    _animation->setDuration(300);
    _animation->setEasingCurve(QEasingCurve::OutCubic);
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    connect(_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { applyProgress(value.toReal()); });
    rebuild();
}

bool SocialProfileSummaryCard::hasContent(const UserProfile &profile) {
    return !profile.bio.value_or(QString()).isEmpty() || !profile.instruments.isEmpty() ||
           !profile.sessions.isEmpty() || !profile.strategy.value_or(QString()).isEmpty();
}

void SocialProfileSummaryCard::setProfile(std::optional<UserProfile> profile) {
    _profile = std::move(profile);
    rebuild();
}

void SocialProfileSummaryCard::rebuild() {
    while (QLayoutItem *item = _layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    _header = _content = nullptr;
    _edit = _expand = nullptr;
    if (!_profile) {
        buildEmptyState();
        _glow->setLook({});
        update();
        return;
    }
    buildCompactHeader();
    if (_expanded)
        buildExpandedContent();
    applyProgress(_expanded ? 1.0 : 0.0);
}

void SocialProfileSummaryCard::buildEmptyState() {
    const S &s = S::of(this);
    auto *column = new QWidget(this);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(10);
    layout->addWidget(iconTile(QStringLiteral("person_add"), 56, column), 0, Qt::AlignHCenter);
    QLabel *title = plainLabel(s.socialProfileTitle(), labelCss(OrvantaTheme::textPrimary, 16, 700), column);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    QLabel *line = plainLabel(s.socialProfileInvite(), labelCss(OrvantaTheme::textSecondary, 13), column);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    layout->addWidget(line);
    auto *button =
        new QPushButton(Icons::icon(QStringLiteral("add"), OrvantaTheme::onPrimary), s.socialProfileComplete(), column);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(40);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px;"
                                         " font-size: 14px; font-weight: 700; padding: 0 18px; min-height: 40px; }")
                              .arg(OrvantaTheme::rgba(accent), OrvantaTheme::rgba(OrvantaTheme::onPrimary)));
    connect(button, &QPushButton::clicked, this, [this] {
        if (_onEdit)
            _onEdit();
    });
    _edit = button;
    layout->addSpacing(4);
    layout->addWidget(button, 0, Qt::AlignHCenter);
    _layout->addWidget(column);
}

void SocialProfileSummaryCard::buildCompactHeader() {
    const S &s = S::of(this);
    _header = new QWidget(this);
    auto *row = new QHBoxLayout(_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(iconTile(QStringLiteral("person_outline"), 44, _header));
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(plainLabel(s.socialProfileTitle(), labelCss(OrvantaTheme::textMuted, 12), _header));
    auto *nickname = new ClampedLabel(1, _header);
    nickname->setFullText(_profile->nickname.value_or(QString()).isEmpty() ? QStringLiteral("—") : *_profile->nickname);
    nickname->setStyleSheet(labelCss(OrvantaTheme::textPrimary, 16, 700));
    names->addWidget(nickname);
    row->addLayout(names, 1);
    auto *edit = new ActionButton(QStringLiteral("edit"), false, _header);
    connect(edit, &QAbstractButton::clicked, this, [this] {
        if (_onEdit)
            _onEdit();
    });
    row->addWidget(edit);
    _edit = edit;
    if (hasContent(*_profile)) {
        auto *expand = new ActionButton(QStringLiteral("expand_more"), true, _header);
        connect(expand, &QAbstractButton::clicked, this, &SocialProfileSummaryCard::toggleExpand);
        row->addWidget(expand);
        _expand = expand;
        _header->setCursor(Qt::PointingHandCursor);
        _header->installEventFilter(this);
    }
    _layout->addWidget(_header);
}

void SocialProfileSummaryCard::buildExpandedContent() {
    const S &s = S::of(this);
    const UserProfile &p = *_profile;
    _content = new QWidget(this);
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 14, 0, 0);
    column->setSpacing(0);
    auto *line = new QFrame(_content);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(OrvantaTheme::rgba(accent, 0.2)));
    column->addWidget(line);
    column->addSpacing(14);

    const QString bio = p.bio.value_or(QString());
    const QString strategy = p.strategy.value_or(QString());
    const QString code = p.countryCode.value_or(QString());
    auto section = [&](const QString &icon, const QString &title, QWidget *body, bool isLast) {
        auto *titleRow = new QHBoxLayout;
        titleRow->setSpacing(6);
        auto *iconLabel = new QLabel(_content);
        iconLabel->setPixmap(Icons::pixmap(icon, 14, OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 128)));
        titleRow->addWidget(iconLabel);
        titleRow->addWidget(
            plainLabel(title, labelCss(OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 128), 12, 600), _content));
        titleRow->addStretch();
        column->addLayout(titleRow);
        column->addSpacing(8);
        column->addWidget(body);
        if (!isLast)
            column->addSpacing(16);
    };
    if (!bio.isEmpty())
        section(QStringLiteral("info_outline"), QStringLiteral("Bio"), new NoteCapsule(bio, _content),
                p.instruments.isEmpty() && p.sessions.isEmpty() && code.size() != 2 && strategy.isEmpty());
    if (!p.instruments.isEmpty())
        section(QStringLiteral("show_chart"), s.socialProfileInstruments(),
                chipsReadonly(p.instruments, &instrumentDisplayLabel, _content),
                p.sessions.isEmpty() && code.size() != 2 && strategy.isEmpty());
    if (!p.sessions.isEmpty())
        section(QStringLiteral("access_time"), s.socialProfileSessions(),
                chipsReadonly(p.sessions, &sessionDisplayLabel, _content), code.size() != 2 && strategy.isEmpty());
    if (code.size() == 2) {
        auto *country = new QWidget(_content);
        auto *row = new QHBoxLayout(country);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        row->addWidget(plainLabel(social::countryFlagEmoji(code),
                                  QStringLiteral("font-size: 20pt; background: transparent;"), country));
        const QString language = locale().name().left(2);
        row->addWidget(plainLabel(social::countryDisplayName(code, language).value_or(code),
                                  labelCss(OrvantaTheme::textBody, 14), country),
                       1);
        section(QStringLiteral("flag"), s.socialProfileCountry(), country, strategy.isEmpty());
    }
    if (!strategy.isEmpty())
        section(QStringLiteral("psychology"), s.socialProfileStrategy(), new NoteCapsule(strategy, _content), true);
    _layout->addWidget(_content);
}

void SocialProfileSummaryCard::toggleExpand() {
    if (!_profile || !hasContent(*_profile))
        return;
    _expanded = !_expanded;
    if (_expanded) {
        buildExpandedContent();
        _animation->setDirection(QAbstractAnimation::Forward);
    } else {
        // The content goes at once; the decoration and the arrow animate back.
        if (_content) {
            _layout->removeWidget(_content);
            _content->deleteLater();
            _content = nullptr;
        }
        _animation->setDirection(QAbstractAnimation::Backward);
    }
    if (_animation->state() != QAbstractAnimation::Running)
        _animation->start();
}

void SocialProfileSummaryCard::applyProgress(qreal progress) {
    _progress = progress;
    if (auto *arrow = dynamic_cast<ActionButton *>(_expand))
        arrow->setTurn(0.5 * progress);
    if (_content && _animation->state() == QAbstractAnimation::Running &&
        _animation->direction() == QAbstractAnimation::Forward) {
        // The content grows in with the card.
        _content->setMaximumHeight(int(_content->sizeHint().height() * progress) + 1);
    } else if (_content) {
        _content->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    _glow->setLook(
        GlowLook{OrvantaTheme::withAlpha(accent, int(255 * (0.05 + 0.10 * progress))), 20 + 10 * progress, 0});
    update();
}

bool SocialProfileSummaryCard::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _header && event->type() == QEvent::MouseButtonRelease) {
        toggleExpand();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void SocialProfileSummaryCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    if (_profile) {
        QLinearGradient fill(box.topLeft(), box.bottomRight());
        fill.setColorAt(0, cardTop);
        fill.setColorAt(1, cardBottom);
        p.fillPath(shape, fill);
        p.setPen(QPen(OrvantaTheme::withAlpha(accent, int(255 * (0.2 + 0.3 * _progress))), 1));
    } else {
        p.fillPath(shape, cardTop);
        p.setPen(QPen(OrvantaTheme::withAlpha(accent, 51), 1));
    }
    p.drawPath(shape);
}
