/*
 * Supplies the pieces the trader hubs are put together from: header, tab bar, cards, a centred
 * column, a page that rebuilds on a language change, an avatar, contact tiles and the profile
 * card. In the profile card, request() starts a detached read, load() stores the answer and
 * render() draws it; a generation number lets only the newest read through. What the card says is
 * worked out by profileCardContent(), which touches no widget. The reads at the end turn
 * exceptions into an empty answer, so the card falls back to its built-in name.
 */
#include "features/traders/hubs/trader_hub_parts.h"

#include "features/social/profiles_repository.h"
#include "features/social/social_profile_summary_card.h"
#include "features/traders/trader_hub_config.h"
#include "features/traders/trader_profile.h"

#include "core/detached.h"
#include "core/log.h"
#include "l10n/s.h"
#include "services/url_launcher.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/network_image.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTabBar>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

using social::UserProfile;

namespace trader_hubs {

namespace {

const QColor accent = OrvantaTheme::primary;

// Cuts at a grapheme boundary, not after one QChar, so a surrogate pair or a letter with a
// combining mark stays whole: an "e" followed by U+0301 gives a boundary at 2 and both units are
// kept. An empty word has no next boundary, and left(1) of it is empty.
QString firstCharacter(const QString &word) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    const qsizetype end = finder.toNextBoundary();
    return word.left(end > 0 ? end : 1);
}

bool filled(const std::optional<QString> &text) {
    return text && !text->isEmpty();
}

const S &texts(bool polish) {
    return S::forLanguage(polish ? u"pl" : u"en");
}

// The first trader's hub shows the seeded handle when the profile names none.
const QString velkoFallbackName = QStringLiteral("Velko");
const QString velkoFallbackHandle = QStringLiteral("velkofxor");

const char *brastowEnglishBio =
    "My passion is proclaiming good, I am not afraid to tell the truth, because I know that lies destroy "
    "themselves - Brastow";

} // namespace

// First and last word give the initials and the words between are skipped: "gold desk pro" gives
// "GP", "velko" gives "V" and a blank name gives "U". simplified() has already trimmed and
// collapsed the spaces.
QString hubInitials(const QString &name) {
    const QStringList parts = name.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QStringLiteral("U");
    if (parts.size() == 1)
        return firstCharacter(parts.first()).toUpper();
    return (firstCharacter(parts.first()) + firstCharacter(parts.last())).toUpper();
}

// Translates one known Polish text by exact comparison; another strategy, or the same one with
// different spacing or case, comes back as it was stored. A missing one gives an empty string.
QString localizedStrategy(bool polish, const std::optional<QString> &strategy) {
    if (!strategy)
        return {};
    if (!polish && *strategy == u"Price Action + Opcje/Futures")
        return QStringLiteral("Price Action + Options/Futures");
    return *strategy;
}

QString brastowLocalizedStrategy(bool polish, const std::optional<QString> &strategy) {
    if (!strategy)
        return {};
    if (!polish && *strategy == u"Tajne przez Poufne")
        return QStringLiteral("Top Secret");
    return *strategy;
}

QWidget *hubHeader(const QString &title, const QString &icon, QWidget *parent) {
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("hub_header"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(10);
    auto *back = new QPushButton(bar);
    back->setObjectName(QStringLiteral("hub_back"));
    back->setFixedSize(34, 34);
    back->setCursor(Qt::PointingHandCursor);
    back->setIcon(Icons::icon(QStringLiteral("arrow_back"), OrvantaTheme::deskTextBright));
    back->setIconSize(QSize(18, 18));
    back->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 8px; }"
                                       "QPushButton:hover { background: %3; }")
                            .arg(OrvantaTheme::hex(OrvantaTheme::deskSurface),
                                 OrvantaTheme::hex(OrvantaTheme::deskBorder),
                                 OrvantaTheme::hex(OrvantaTheme::deskRaised)));
    // The navigator is looked up at the click, not while building, because the bar may not yet be
    // in the tree then. Without one the click does nothing.
    QObject::connect(back, &QPushButton::clicked, bar, [bar] {
        if (Navigator *navigator = Navigator::maybeOf(bar))
            navigator->maybePop();
    });
    row->addWidget(back);
    auto *glyph = new QLabel(bar);
    glyph->setPixmap(Icons::pixmap(icon, 20, OrvantaTheme::deskAccent));
    row->addWidget(glyph);
    row->addWidget(plainLabel(title, labelCss(OrvantaTheme::deskTextBright, 18, 700), bar, QStringLiteral("hub_title")),
                   1);
    return bar;
}

QFrame *hubDivider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(OrvantaTheme::hex(OrvantaTheme::deskBorder)));
    return line;
}

QTabBar *hubTabBar(const QStringList &labels, const QColor &selected, const QColor &other, bool boldSelected,
                   QWidget *parent) {
    auto *bar = new QTabBar(parent);
    bar->setObjectName(QStringLiteral("hub_tabs"));
    bar->setExpanding(true);
    bar->setDrawBase(false);
    bar->setCursor(Qt::PointingHandCursor);
    for (const QString &label : labels)
        bar->addTab(label);
    // Without boldSelected the %3 part is empty and the selected tab keeps the weight of 500 from
    // the general rule. `other` goes in as rgba so that a translucent colour keeps its alpha.
    bar->setStyleSheet(QStringLiteral("QTabBar::tab { background: transparent; color: %1; padding: 12px 18px;"
                                      " font-size: 14px; font-weight: 500; border: none;"
                                      " border-bottom: 2px solid transparent; }"
                                      "QTabBar::tab:selected { color: %2; border-bottom: 2px solid %2; %3 }")
                           .arg(OrvantaTheme::rgba(other), OrvantaTheme::hex(selected),
                                boldSelected ? QStringLiteral("font-weight: 700;") : QString()));
    return bar;
}

namespace {

// Places its one child itself: a layout's centring would give the child only its size hint (a
// feed's is a narrow column before its posts arrive), not the width up to the cap.
class CentredColumn final : public QWidget {
public:
    static constexpr int maxWidth = 800;

    // Takes over the body as a direct child, without a layout, so this class has to do a layout's
    // work: place() sets the geometry and the filter watches the body's layout requests.
    CentredColumn(QWidget *body, QWidget *parent) : QWidget(parent), _body(body) {
        body->setParent(this);
        body->setMaximumWidth(maxWidth);
        body->installEventFilter(this);
    }
    QSize sizeHint() const override { return _body->sizeHint().boundedTo({maxWidth, QWIDGETSIZE_MAX}); }
    QSize minimumSizeHint() const override { return _body->minimumSizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        place();
    }
    // Passes the body's changed size needs on to the layout the holder sits in, which would
    // otherwise keep the old hints. The event is not consumed, so the body still handles it.
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The body's own needs may change; its place follows from the holder's size alone.
        if (watched == _body && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QWidget::eventFilter(watched, event);
    }

private:
    // The body gets the holder's width up to 800, at full height and centred: 1000 px gives w =
    // 800 and x = 100, 500 px gives w = 500 and x = 0.
    void place() {
        const int w = std::min(width(), maxWidth);
        _body->setGeometry((width() - w) / 2, 0, w, height());
    }

    QWidget *_body;
};

} // namespace

QWidget *centred(QWidget *body, QWidget *parent) {
    return new CentredColumn(body, parent);
}

// `name` serves as object name and as the style's #id selector, so the border applies to the card
// and not to the frames and labels in it; it has to be usable as a selector, without spaces. The
// layout is handed out only when `column` is not null.
QFrame *hubCard(const QString &name, QWidget *parent, QVBoxLayout **column) {
    auto *card = new QFrame(parent);
    card->setObjectName(name);
    card->setStyleSheet(
        QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }")
            .arg(name, OrvantaTheme::hex(OrvantaTheme::screenBackground), OrvantaTheme::rgba(accent, 0.3)));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);
    if (column)
        *column = layout;
    return card;
}

QWidget *chipWrap(const QStringList &labels, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *flow = new FlowLayout(box, 12, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString &label : labels) {
        QLabel *chip = plainLabel(label, QString(), box, QStringLiteral("hub_chip"));
        chip->setStyleSheet(
            QStringLiteral("color: %1; font-size: 12px; font-weight: 600; background: %2;"
                           " border: 1px solid %3; border-radius: 10px; padding: 4px 10px;")
                .arg(OrvantaTheme::hex(accent), OrvantaTheme::rgba(accent, 0.1), OrvantaTheme::rgba(accent, 0.4)));
        flow->addWidget(chip);
    }
    return box;
}

QLabel *sectionHeading(const QString &text, QWidget *parent) {
    return plainLabel(text, labelCss(OrvantaTheme::textPrimary, 15, 700), parent, QStringLiteral("hub_heading"));
}

// ---- pages --------------------------------------------------------------------------------------

LanguagePage::LanguagePage(const QString &name, QWidget *kept, Fill fill, QWidget *parent)
    : QWidget(parent), _fill(std::move(fill)), _scroll(new QScrollArea(this)) {
    // The column holds the kept widget, the rebuilt block and a stretch, in that order. The
    // stretch must be in before rebuild() runs, as rebuild() counts on it being the last item.
    setObjectName(name);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *page = new QWidget(_scroll);
    page->setObjectName(QStringLiteral("hub_page"));
    page->setStyleSheet(QStringLiteral("#hub_page { background: transparent; }"));
    _column = new QVBoxLayout(page);
    _column->setContentsMargins(16, 16, 16, 32);
    _column->setSpacing(16);
    if (kept)
        _column->addWidget(kept);
    _column->addStretch(1);
    _scroll->setWidget(page);
    outer->addWidget(_scroll);
    rebuild();
}

void LanguagePage::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange)
        rebuild();
}

// Replaces only the language-dependent block. With a kept card and the stretch the count is 2, so
// the new block goes in at 1, between them; without a kept card the count is 1 and it goes in at
// 0.
void LanguagePage::rebuild() {
    if (_built) {
        // The old block leaves the layout at once, since deleteLater() only deletes it when
        // control is back in the event loop; left in, it would take up room next to the new one
        // until then.
        _column->removeWidget(_built);
        _built->deleteLater();
    }
    _built = new QWidget(_scroll->widget());
    auto *column = new QVBoxLayout(_built);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // The block's layout is attached before the call, so _fill can use column->parentWidget() as
    // the parent for what it makes.
    _fill(column, S::of(this).isPolish());
    _column->insertWidget(_column->count() - 1, _built);
}

// ---- avatar -------------------------------------------------------------------------------------

TraderAvatar::TraderAvatar(const QUrl &url, const QString &fallback, QWidget *parent)
    : QWidget(parent)
    , _fallback(fallback)
    , _loader(new NetworkImage(NetworkImage::Fit::Cover, this))
    , _fade(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("hub_avatar"));
    setFixedSize(60, 60);
    // The loader only fetches and decodes; the square paints the picture itself to round it.
    _loader->setShowsBoxes(false);
    _loader->hide();
    // The fade drives _opacity from 0 to 1 and each step repaints; it starts when the loader
    // reports a loaded picture.
    _fade->setDuration(150);
    _fade->setStartValue(0.0);
    _fade->setEndValue(1.0);
    connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _opacity = value.toReal();
        update();
    });
    connect(_loader, &NetworkImage::stateChanged, this, [this](NetworkImage::State state) {
        if (state == NetworkImage::State::Loaded)
            _fade->start();
        update();
    });
    // Set after the connections, so a state change made during the call is not missed.
    _loader->setUrl(url);
}

void TraderAvatar::setFallback(const QString &fallback) {
    _fallback = fallback;
    update();
}

bool TraderAvatar::showsPicture() const {
    return _loader->state() == NetworkImage::State::Loaded && !_loader->image().isNull();
}

void TraderAvatar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Half a pixel in on every side keeps the 1 px border, drawn centred on the path, inside the
    // widget: 60 x 60 becomes 59 x 59.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(box, 16, 16);
    p.fillPath(clip, OrvantaTheme::withAlpha(accent, 26));
    // The initials stay under the picture until it is fully opaque, so the square isn't blank
    // during the fade.
    if (!showsPicture() || _opacity < 1) {
        QFont f = font();
        f.setPixelSize(24);
        f.setBold(true);
        p.setFont(f);
        p.setPen(accent);
        p.drawText(box, Qt::AlignCenter, _fallback);
    }
    if (showsPicture()) {
        const QImage image = _loader->image();
        // Fills the square and keeps the proportions: a 200 x 100 picture becomes 118 x 59,
        // centred, and the clip cuts 29.5 px from each side.
        const QSizeF size = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
        // The clip and the opacity belong to the picture alone; restoring the painter lets the
        // border below be drawn whole and unfaded.
        p.save();
        p.setClipPath(clip);
        p.setOpacity(_opacity);
        p.drawImage(target, image);
        p.restore();
    }
    p.setPen(QPen(OrvantaTheme::withAlpha(accent, 90), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(clip);
}

// ---- contact cards ------------------------------------------------------------------------------

ContactCard::ContactCard(const QString &name, const QString &icon, const QList<QColor> &tile, const QString &value,
                         const QUrl &address, QWidget *parent)
    : QFrame(parent), _address(address) {
    setObjectName(QStringLiteral("hub_contact_card"));
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("#hub_contact_card { background: %1; border: 1px solid %2; border-radius: 14px; }")
                      .arg(OrvantaTheme::hex(OrvantaTheme::screenBackground), OrvantaTheme::rgba(accent, 0.25)));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    auto *square = new QLabel(this);
    square->setFixedSize(48, 48);
    square->setAlignment(Qt::AlignCenter);
    square->setPixmap(Icons::pixmap(icon, 26, OrvantaTheme::textPrimary));
    QStringList stops;
    // Spreads the colours evenly from left to right: three give stops at 0, 0.5 and 1. A single
    // colour would divide by zero, so it gets 0 here and is repeated at 1 below.
    for (qsizetype i = 0; i < tile.size(); ++i)
        stops << QStringLiteral("stop:%1 %2")
                     .arg(tile.size() > 1 ? qreal(i) / (tile.size() - 1) : 0)
                     .arg(OrvantaTheme::hex(tile.at(i)));
    if (tile.size() == 1)
        stops << QStringLiteral("stop:1 %1").arg(OrvantaTheme::hex(tile.first()));
    square->setStyleSheet(
        QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:0, %1); border-radius: 12px;")
            .arg(stops.join(QStringLiteral(", "))));
    row->addWidget(square);
    row->addWidget(plainLabel(name, labelCss(OrvantaTheme::textPrimary, 16, 700), this, QStringLiteral("contact_name")),
                   1);
    QLabel *shown = plainLabel(value, labelCss(accent, 14, 600), this, QStringLiteral("contact_value"));
    row->addWidget(shown);
    auto *arrow = new QLabel(this);
    arrow->setPixmap(Icons::pixmap(QStringLiteral("arrow_forward_ios"), 16, OrvantaTheme::textMuted));
    row->addWidget(arrow);
    // A contact whose address is not set leads nowhere: the card stays out of sight.
    if (address.isEmpty() || !address.isValid())
        setVisible(false);
}

// Acts on the release and only if it falls inside the card, so a press can be cancelled by
// dragging off. tapped() follows whatever the launch came to, so it reports the tap, not an opened
// address.
void ContactCard::mouseReleaseEvent(QMouseEvent *event) {
    QFrame::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // A refused or failed launch stays silent, as the hubs ask.
    UrlLauncher::launch(_address);
    Q_EMIT tapped();
}

QList<QColor> instagramColours() {
    return {QColor(0x83, 0x3A, 0xB4), QColor(0xE1, 0x30, 0x6C), QColor(0xFD, 0x1D, 0x1D)};
}

QList<QColor> telegramColours() {
    return {QColor(0x2A, 0xAB, 0xEE), QColor(0x22, 0x9E, 0xD9)};
}

QList<QColor> whatsappColours() {
    return {QColor(0x25, 0xD3, 0x66), QColor(0x12, 0x8C, 0x7E)};
}

// ---- profile header card ------------------------------------------------------------------------

ProfileCardContent profileCardContent(ProfileCardKind kind, const std::optional<UserProfile> &profile, bool polish,
                                      const QString &genericName) {
    // Name, initials and handle are settled first, as they can have values even when there is no
    // profile. The other parts stay empty without one, and the card leaves out a part that is
    // empty.
    ProfileCardContent c;
    const std::optional<QString> nickname = profile ? profile->nickname : std::nullopt;
    switch (kind) {
    // Only this kind takes its name from the profile and has a handle at all times. A nickname
    // "velko_fx" gives that name, "@velko_fx" and the initial "V"; an empty one gives "Velko" and
    // "@velkofxor".
    case ProfileCardKind::Velko:
        c.name = filled(nickname) ? *nickname : velkoFallbackName;
        c.handle = QStringLiteral("@") + (filled(nickname) ? *nickname : velkoFallbackHandle);
        c.initials = hubInitials(c.name);
        break;
    case ProfileCardKind::Brastow:
        c.name = QStringLiteral("Brastow");
        c.initials = QStringLiteral("B");
        break;
    case ProfileCardKind::Generic:
        c.name = genericName;
        c.initials = TraderProfile{.displayName = genericName}.initials();
        break;
    }
    // The other kinds have no fallback: without a nickname the handle stays unset and its label is
    // hidden.
    if (kind != ProfileCardKind::Velko && filled(nickname))
        c.handle = QStringLiteral("@") + *nickname;
    if (!profile)
        return c;
    // The fixed English bio stands in only where the profile has one in the first place; a profile
    // with no bio shows none in either language.
    if (filled(profile->bio))
        c.bio = kind == ProfileCardKind::Brastow && !polish ? QString::fromUtf8(brastowEnglishBio) : *profile->bio;
    const S &s = S::forLanguage(polish ? u"pl" : u"en");
    for (const QString &value : profile->instruments)
        c.instruments << (kind == ProfileCardKind::Generic ? value : instrumentDisplayLabel(s, value));
    for (const QString &value : profile->sessions)
        c.sessions << (kind == ProfileCardKind::Generic ? value : sessionDisplayLabel(s, value));
    if (filled(profile->strategy)) {
        c.strategy = kind == ProfileCardKind::Velko     ? localizedStrategy(polish, profile->strategy)
                     : kind == ProfileCardKind::Brastow ? brastowLocalizedStrategy(polish, profile->strategy)
                                                        : *profile->strategy;
    }
    return c;
}

TraderProfileCard::TraderProfileCard(ProfileCardKind kind, const QUrl &avatar, Loader loader, QWidget *parent,
                                     const QString &genericName)
    : QFrame(parent), _kind(kind), _genericName(genericName), _loader(std::move(loader)) {
    setObjectName(QStringLiteral("hub_profile_card"));
    setStyleSheet(QStringLiteral("#hub_profile_card { background: %1; border: 1px solid %2; border-radius: 16px; }")
                      .arg(OrvantaTheme::hex(OrvantaTheme::screenBackground), OrvantaTheme::rgba(accent, 0.3)));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    _avatar = new TraderAvatar(avatar, QString(), this);
    row->addWidget(_avatar);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    _name = plainLabel(QString(), labelCss(OrvantaTheme::textPrimary, 20, 700), this, QStringLiteral("profile_name"));
    _handle = plainLabel(QString(), labelCss(OrvantaTheme::textMuted, 14), this, QStringLiteral("profile_handle"));
    // An Ignored width makes the layout disregard the text's length, so a long name is cut off and
    // doesn't widen the card; the name's tooltip, set in render(), still holds it in full.
    for (QLabel *label : {_name, _handle}) {
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        names->addWidget(label);
    }
    row->addLayout(names, 1);
    column->addLayout(row);
    _details = new QWidget(this);
    _details->setObjectName(QStringLiteral("profile_details"));
    auto *detailColumn = new QVBoxLayout(_details);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(8);
    column->addWidget(_details);
    // Fills the card from the fallbacks. Nothing is read here: the owner has to call request().
    render();
}

ProfileCardContent TraderProfileCard::content() const {
    // The generic hub's texts are Polish whatever the application's language.
    return profileCardContent(_kind, _profile, S::of(this).isPolish() || _kind == ProfileCardKind::Generic,
                              _genericName);
}

// May be called again while a read is running: each call starts its own read and, by raising
// _generation, makes the earlier ones stale. Without a loader the card keeps what setProfile()
// gave it.
void TraderProfileCard::request() {
    if (!_loader)
        return;
    runDetached(load(this, _loader, ++_generation));
}

// Raising the number drops the reads under way, which would otherwise overwrite this profile when
// they finish. answered() is not emitted, as no read took place.
void TraderProfileCard::setProfile(std::optional<UserProfile> profile) {
    ++_generation;
    _profile = std::move(profile);
    render();
}

// Static, with its arguments taken by value, so they live in the coroutine while it waits, even if
// the card is deleted.
QCoro::Task<> TraderProfileCard::load(QPointer<TraderProfileCard> self, Loader loader, int generation) {
    QCoro::Task<std::optional<UserProfile>> reading = loader();
    std::optional<UserProfile> profile = co_await std::move(reading);
    // Two quick requests get numbers 1 and 2; whichever finishes first, answer 1 is compared with
    // _generation 2 and dropped, without answered(). The null check comes first because the number
    // is read through the pointer.
    if (!self || generation != self->_generation)
        co_return;
    // An empty answer replaces an earlier profile too, so a failed reread takes the card back to
    // its fallbacks.
    self->_profile = std::move(profile);
    self->render();
    Q_EMIT self->answered();
}

void TraderProfileCard::changeEvent(QEvent *event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::LocaleChange)
        render();
}

void TraderProfileCard::render() {
    const bool polish = S::of(this).isPolish() || _kind == ProfileCardKind::Generic;
    const ProfileCardContent c = content();
    _name->setText(c.name);
    _name->setToolTip(c.name);
    _handle->setText(c.handle.value_or(QString()));
    _handle->setVisible(c.handle.has_value());
    _avatar->setFallback(c.initials);

    QLayout *column = _details->layout();
    // takeAt() hands over the layout item, which must be deleted here; it doesn't own its widget,
    // so that is released separately. Emptying the layout first also makes the count at the end
    // reflect only the new parts.
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const QString instrumentsHeading = texts(polish).traderHubInstruments();
    const QString sessionsHeading = texts(polish).traderHubSessions();
    const QString strategyHeading = texts(polish).traderHubStrategy();
    if (c.bio) {
        QLabel *bio = plainLabel(*c.bio, labelCss(OrvantaTheme::textSoft, 15), _details, QStringLiteral("profile_bio"));
        bio->setWordWrap(true);
        column->addWidget(bio);
    }
    if (!c.instruments.isEmpty()) {
        column->addWidget(sectionHeading(instrumentsHeading, _details));
        column->addWidget(chipWrap(c.instruments, _details));
    }
    if (!c.sessions.isEmpty()) {
        column->addWidget(sectionHeading(sessionsHeading, _details));
        column->addWidget(chipWrap(c.sessions, _details));
    }
    if (c.strategy) {
        column->addWidget(sectionHeading(strategyHeading, _details));
        QLabel *strategy =
            plainLabel(*c.strategy, labelCss(OrvantaTheme::textSoft, 14), _details, QStringLiteral("profile_strategy"));
        strategy->setWordWrap(true);
        column->addWidget(strategy);
    }
    // Hides the block when no part was added, so that the card's 14 px spacing leaves no gap under
    // the names.
    _details->setVisible(column->count() > 0);
}

// ---- profile reads ------------------------------------------------------------------------------

QCoro::Task<std::optional<UserProfile>> getVelkoData() {
    try {
        ProfilesRepository repository(supabase::SupabaseClient::instance());
        // Awaited inside the try, so an exception from the read is caught here; load(), which
        // awaits this task, has no handler of its own.
        co_return co_await repository.fetchProfile(TraderHubConfig::velko().accountId);
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [VELKO_AVATAR] Error loading Velko data: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

namespace {

// Outside the coroutine: GCC 12 mishandles some temporaries inside coroutine bodies.
void logBrastowProfile(const UserProfile &profile) {
    const auto text = [](const std::optional<QString> &value) -> QString {
        return value ? *value : QStringLiteral("null");
    };
    const auto list = [](const QStringList &values) -> QString {
        return u'[' + values.join(QStringLiteral(", ")) + u']';
    };
    Log::print(QStringLiteral("✅ [BRASTOW] Social profile loaded successfully"));
    Log::print(QStringLiteral("  - Nickname: ") + text(profile.nickname));
    Log::print(QStringLiteral("  - Bio: ") + text(profile.bio));
    Log::print(QStringLiteral("  - Instruments: ") + list(profile.instruments));
    Log::print(QStringLiteral("  - Sessions: ") + list(profile.sessions));
    Log::print(QStringLiteral("  - Strategy: ") + text(profile.strategy));
}

} // namespace

QCoro::Task<std::optional<UserProfile>> getBrastowSocialProfile() {
    const QString userId = TraderHubConfig::brastow().accountId;
    try {
        Log::print(QStringLiteral("🔍 [BRASTOW] Starting to load social profile..."));
        Log::print(QStringLiteral("🔍 [BRASTOW] Using user_id directly from JSON: ") + userId);
        ProfilesRepository repository(supabase::SupabaseClient::instance());
        const std::optional<UserProfile> profile = co_await repository.fetchProfile(userId);
        // No profile and a failed read differ only in the log; the caller gets an empty answer for
        // both.
        if (!profile) {
            Log::print(QStringLiteral("⚠️ [BRASTOW] No social profile found for user_id: ") + userId);
            co_return std::nullopt;
        }
        logBrastowProfile(*profile);
        co_return profile;
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [BRASTOW] Error loading social profile: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

} // namespace trader_hubs
