#include "screens/profile_parts.h"

#include "screens/profile_rules.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/network_image.h"
#include "widgets/progress_ring.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace profile_parts {

using Theme = OrvantaTheme;

namespace {

// Lies over the picture: the camera badge, and the dark cover of a running upload.
class AvatarOverlay final : public QWidget {
public:
    explicit AvatarOverlay(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    bool covered = false;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int d = AvatarView::diameter;
        if (covered) {
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::withAlpha(Theme::shade, 140));
            p.drawEllipse(QRectF(0, 0, d, d));
        }
        const QRectF badge(d - 24, d - 24, 28, 28);
        p.setBrush(Theme::deskRaised);
        p.setPen(QPen(Theme::primary, 1.5));
        p.drawEllipse(badge);
        Icons::paint(p, QStringLiteral("photo_camera"), badge.adjusted(6, 6, -6, -6), Theme::primary);
    }
};

QLabel *plainLabel(const QString &css, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(css);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

AvatarView::AvatarView(QWidget *parent)
    : QAbstractButton(parent)
    , _image(new NetworkImage(NetworkImage::Fit::Cover, this))
    , _cover(new AvatarOverlay(this))
    , _ring(new ProgressRing(28, _cover)) {
    setObjectName(QStringLiteral("profile_avatar"));
    setCursor(Qt::PointingHandCursor);
    // Room for the camera badge beside the circle.
    setFixedSize(diameter + 6, diameter + 6);
    _image->setObjectName(QStringLiteral("profile_avatar_image"));
    _image->setShowsBoxes(false);
    _image->setGeometry(0, 0, diameter, diameter);
    _image->setMask(QRegion(0, 0, diameter, diameter, QRegion::Ellipse));
    _image->setAttribute(Qt::WA_TransparentForMouseEvents);
    _cover->setGeometry(rect());
    _cover->raise();
    _ring->setColour(Theme::primary);
    _ring->move((diameter - _ring->sizeHint().width()) / 2, (diameter - _ring->sizeHint().height()) / 2);
    _ring->hide();
}

void AvatarView::setInitials(const QString &initials) {
    _initials = initials;
    update();
}

void AvatarView::setImageUrl(const QUrl &url) {
    _image->setUrl(url);
}

QUrl AvatarView::imageUrl() const {
    return _image->url();
}

void AvatarView::setUploading(bool uploading) {
    _uploading = uploading;
    static_cast<AvatarOverlay *>(_cover)->covered = uploading;
    _ring->setVisible(uploading);
    _cover->update();
}

void AvatarView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, diameter, diameter);
    QLinearGradient gradient(circle.topLeft(), circle.bottomRight());
    gradient.setColorAt(0, Theme::primary);
    gradient.setColorAt(1, Theme::brandDeep);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(circle);
    QFont font = this->font();
    font.setPixelSize(30);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Theme::textPrimary);
    p.drawText(circle, Qt::AlignCenter, _initials);
}

ActionTile::ActionTile(const QString &objectName, const QString &icon, const QColor &colour, QWidget *parent)
    : QAbstractButton(parent), _icon(icon), _colour(colour) {
    setObjectName(objectName);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(64, 10, 40, 10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    _title = plainLabel(QStringLiteral("color: %1; font-size: 15px; font-weight: 600; background: transparent;")
                            .arg(colour == Theme::error ? Theme::hex(Theme::error) : Theme::hex(Theme::deskTextBright)),
                        this);
    _title->setObjectName(objectName + QStringLiteral("_title"));
    _subtitle = plainLabel(
        QStringLiteral("color: %1; font-size: 12px; background: transparent;").arg(Theme::hex(Theme::deskTextGrey)),
        this);
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    row->addLayout(texts);
}

void ActionTile::setTexts(const QString &title, const QString &subtitle) {
    _title->setText(title);
    _subtitle->setText(subtitle);
    setAccessibleName(title);
}

QString ActionTile::title() const {
    return _title->text();
}

QString ActionTile::subtitle() const {
    return _subtitle->text();
}

QSize ActionTile::sizeHint() const {
    return {320, 62};
}

void ActionTile::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_hovered)
        p.fillRect(rect(), Theme::withAlpha(_colour, 14));
    const QRectF square(14, (height() - 38) / 2.0, 38, 38);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::withAlpha(_colour, 38));
    p.drawRoundedRect(square, 10, 10);
    Icons::paint(p, _icon, square.adjusted(8, 8, -8, -8), _colour);
    Icons::paint(p, QStringLiteral("chevron_right"), QRectF(width() - 34, (height() - 20) / 2.0, 20, 20),
                 Theme::deskTextGrey);
}

void ActionTile::enterEvent(QEnterEvent *event) {
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ActionTile::leaveEvent(QEvent *event) {
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

namespace {

// One country of the picker's list.
class CountryRow final : public QAbstractButton {
public:
    CountryRow(const social::CountryEntry &entry, const QString &languageCode, bool selected, QWidget *parent)
        : QAbstractButton(parent), _selected(selected) {
        setObjectName(QStringLiteral("country_row_") + entry.codeText());
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(48);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 0, 16, 0);
        row->setSpacing(12);
        auto *flag = plainLabel(QStringLiteral("font-size: 20px; background: transparent;"), this);
        flag->setText(social::countryFlagEmoji(entry.codeText()));
        row->addWidget(flag);
        auto *name = plainLabel(QStringLiteral("color: %1; font-size: 15px; %2 background: transparent;")
                                    .arg(Theme::hex(selected ? Theme::primary : Theme::deskTextBright),
                                         selected ? QStringLiteral("font-weight: 700;") : QString()),
                                this);
        name->setText(entry.displayName(languageCode));
        row->addWidget(name, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (!_selected && !underMouse())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withAlpha(Theme::textPrimary, _selected ? 20 : 10));
        p.drawRoundedRect(QRectF(rect()).adjusted(6, 2, -6, -2), 10, 10);
    }
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    bool _selected;
};

} // namespace

CountryPickerSheet::CountryPickerSheet(QString languageCode, std::optional<QString> selectedCode,
                                       std::function<void(const QString &)> onSelected, QWidget *parent)
    : QWidget(parent)
    , _languageCode(std::move(languageCode))
    , _selectedCode(std::move(selectedCode))
    , _onSelected(std::move(onSelected)) {
    setObjectName(QStringLiteral("country_picker_sheet"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 12);
    layout->setSpacing(12);
    auto *handle = new QWidget(this);
    handle->setFixedSize(40, 4);
    handle->setAttribute(Qt::WA_StyledBackground);
    handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(Theme::hex(Theme::deskTextGrey)));
    layout->addWidget(handle, 0, Qt::AlignHCenter);
    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("country_search"));
    _search->setPlaceholderText(_languageCode.startsWith(u"pl") ? QStringLiteral("Wybierz kraj")
                                                                : QStringLiteral("Select country"));
    _search->addAction(Icons::icon(QStringLiteral("search"), Theme::deskTextGrey), QLineEdit::LeadingPosition);
    _search->setMinimumHeight(44);
    _search->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 12px; color: %3; "
                       "font-size: 15px; padding: 0 8px; }"
                       "QLineEdit:focus { border-color: %4; }")
            .arg(Theme::hex(Theme::deskSurface), Theme::hex(Theme::deskBorder), Theme::hex(Theme::deskTextBright),
                 Theme::hex(Theme::primary)));
    connect(_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        _query = text;
        fill();
    });
    layout->addWidget(_search);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("country_list"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _list = new QWidget(scroll);
    _list->setStyleSheet(QStringLiteral("background: transparent;"));
    _rows = new QVBoxLayout(_list);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    scroll->setWidget(_list);
    layout->addWidget(scroll, 1);
    fill();
}

void CountryPickerSheet::fill() {
    while (QLayoutItem *item = _rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QString selected = _selectedCode.value_or(QString()).toUpper();
    for (const social::CountryEntry &entry : profile_rules::countriesMatching(_query)) {
        auto *row = new CountryRow(entry, _languageCode, entry.codeText() == selected, _list);
        const QString code = entry.codeText();
        connect(row, &QAbstractButton::clicked, this, [this, code] {
            if (_onSelected)
                _onSelected(code);
        });
        _rows->addWidget(row);
    }
    _rows->addStretch();
}

QStringList CountryPickerSheet::shownCodes() const {
    QStringList codes;
    for (int i = 0; i < _rows->count(); ++i)
        if (QWidget *w = _rows->itemAt(i)->widget())
            codes.append(w->objectName().mid(QStringLiteral("country_row_").size()));
    return codes;
}

QAbstractButton *CountryPickerSheet::rowFor(const QString &code) const {
    return _list->findChild<QAbstractButton *>(QStringLiteral("country_row_") + code);
}

void paintSheetGround(QPainter &p, const QRect &rect) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::deskRaised);
    QPainterPath path;
    // The lower corners run past the bottom edge: only the top is rounded.
    path.addRoundedRect(QRectF(rect).adjusted(0, 0, 0, 20), 20, 20);
    p.drawPath(path);
}

void CountryPickerSheet::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintSheetGround(p, rect());
}

void CountryPickerSheet::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    QTimer::singleShot(0, _search, [search = _search] { search->setFocus(); });
}

ShimmerShape::ShimmerShape(Kind kind, int width, QWidget *parent) : QWidget(parent), _kind(kind) {
    switch (kind) {
    case Kind::Line:
        setFixedSize(width, 14);
        break;
    case Kind::Block:
        setFixedHeight(64);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        break;
    case Kind::Chip:
        setFixedSize(72, 28);
        break;
    }
}

void ShimmerShape::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::withAlpha(Theme::textPrimary, 26));
    const qreal radius = _kind == Kind::Chip ? 14 : 8;
    p.drawRoundedRect(QRectF(rect()), radius, radius);
}

} // namespace profile_parts
