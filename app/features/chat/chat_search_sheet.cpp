#include "features/chat/chat_search_sheet.h"

#include "features/chat/chat_display_list.h"
#include "features/chat/social_constants.h"
#include "features/chat/tappable_row.h"
#include "features/social/country_entry.h"

#include "l10n/s.h"
#include "services/timezone_service.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/opaque_viewport.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace {

constexpr int plainAlpha = 179;
constexpr int highlightFillAlpha = 0x33;
constexpr int textPixelSize = 13;

// A result's body with its found pieces marked, on at most two lines, the second cut with an
// ellipsis when the text goes on. Painted, so the marks survive the cut.
class HighlightedText final : public QWidget {
public:
    HighlightedText(const QList<HighlightSpan> &spans, QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("chatSearchSubtitle"));
        QFont f = font();
        f.setPixelSize(textPixelSize);
        setFont(f);
        QFont bold = f;
        bold.setBold(true);
        for (const HighlightSpan &span : spans) {
            QTextLayout::FormatRange range;
            range.start = int(_text.size());
            range.length = int(span.text.size());
            range.format.setForeground(OrvantaTheme::withAlpha(span.highlighted ? OrvantaTheme::chatSearchHighlight
                                                                                : OrvantaTheme::textPrimary,
                                                               span.highlighted ? 255 : plainAlpha));
            if (span.highlighted) {
                range.format.setFont(bold);
                range.format.setBackground(
                    OrvantaTheme::withAlpha(OrvantaTheme::chatSearchHighlight, highlightFillAlpha));
            }
            _formats.append(range);
            _text += span.text;
        }
        // The layout breaks lines only at its own separator; same length, so the ranges hold.
        _text.replace(u'\n', QChar::LineSeparator);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        QTextLayout layout(_text, font());
        layout.beginLayout();
        int lines = 0;
        while (lines < 2) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(std::max(1, width));
            ++lines;
        }
        layout.endLayout();
        return std::max(1, lines) * QFontMetrics(font()).lineSpacing();
    }
    QSize sizeHint() const override { return {240, heightForWidth(240)}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        QTextLayout layout(_text, font());
        layout.setFormats(_formats);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        const QString ellipsis(QChar(0x2026));
        const qreal ellipsisWidth = QFontMetricsF(font()).horizontalAdvance(ellipsis);
        layout.beginLayout();
        qreal y = 0;
        bool cut = false;
        for (int i = 0; i < 2; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width());
            if (i == 1 && line.textStart() + line.textLength() < _text.size()) {
                line.setLineWidth(std::max<qreal>(1, width() - ellipsisWidth));
                cut = true;
            }
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        if (layout.lineCount() == 2 && !cut) {
            // The first line ended at a break and more follows the second.
            const QTextLine last = layout.lineAt(1);
            cut = last.textStart() + last.textLength() < _text.size();
        }
        layout.draw(&p, QPointF(0, 0));
        if (cut) {
            const QTextLine last = layout.lineAt(layout.lineCount() - 1);
            p.setPen(OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, plainAlpha));
            p.drawText(QPointF(last.naturalTextWidth(), last.y() + last.ascent()), ellipsis);
        }
    }

private:
    QString _text;
    QList<QTextLayout::FormatRange> _formats;
};

QWidget *line(QWidget *parent, const QColor &colour) {
    auto *divider = new QWidget(parent);
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground, true);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(OrvantaTheme::rgba(colour)));
    return divider;
}

} // namespace

// --- construction ---------------------------------------------------------------------------------

ChatSearchSheet::ChatSearchSheet(QString chatId, Source source, QWidget *parent)
    : QWidget(parent), _chatId(std::move(chatId)), _source(std::move(source)) {
    setObjectName(QStringLiteral("chatSearchSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(0);

    auto *handle = new QWidget(this);
    handle->setFixedSize(40, 4);
    handle->setAttribute(Qt::WA_StyledBackground, true);
    handle->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 2px;").arg(OrvantaTheme::rgba(OrvantaTheme::textDisabled)));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    column->addWidget(buildSearchRow());
    column->addWidget(line(this, OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 25)));

    _body = new QStackedWidget(this);
    _body->addWidget(buildEmptyState());
    _scroll = new QScrollArea(_body);
    _scroll->setObjectName(QStringLiteral("chatSearchResults"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fillViewport(_scroll, OrvantaTheme::chatSearchSheet);
    _rows = new QWidget;
    _rowsLayout = new QVBoxLayout(_rows);
    _rowsLayout->setContentsMargins(0, 4, 0, 4);
    _rowsLayout->setSpacing(0);
    _rowsLayout->addStretch();
    _scroll->setWidget(_rows);
    _body->addWidget(_scroll);
    column->addWidget(_body, 1);

    _footer = new QWidget(this);
    auto *footerColumn = new QVBoxLayout(_footer);
    footerColumn->setContentsMargins(0, 0, 0, 0);
    footerColumn->setSpacing(0);
    footerColumn->addWidget(line(_footer, OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 25)));
    _footerText = plainLabel({}, labelCss(OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 128), 12), _footer,
                             QStringLiteral("chatSearchFooter"));
    _footerText->setAlignment(Qt::AlignCenter);
    _footerText->setContentsMargins(0, 10, 0, 12);
    footerColumn->addWidget(_footerText);
    column->addWidget(_footer);

    setFocusProxy(_field);
    showResults();
}

QWidget *ChatSearchSheet::buildSearchRow() {
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 0, 16, 12);
    layout->setSpacing(8);

    auto *back = new QToolButton(row);
    back->setObjectName(QStringLiteral("chatSearchBack"));
    back->setIcon(Icons::icon(QStringLiteral("arrow_back"), OrvantaTheme::textPrimary));
    back->setIconSize(QSize(22, 22));
    back->setFixedSize(40, 40);
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(back, &QToolButton::clicked, this, [this] { closeBottomSheet(this); });
    layout->addWidget(back);

    _field = new QLineEdit(row);
    _field->setObjectName(QStringLiteral("chatSearchField"));
    _field->setPlaceholderText(S::of(this).chatSearchHint());
    _field->setFixedHeight(44);
    _field->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QLineEdit#chatSearchField { background: @chatSearchField; border: none; border-radius: 22px;"
                       " padding: 0 10px; color: @textPrimary; font-size: 14px; }")));
    _field->addAction(Icons::icon(QStringLiteral("search"), OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 128)),
                      QLineEdit::LeadingPosition);
    QAction *clear =
        _field->addAction(Icons::icon(QStringLiteral("close"), OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 179)),
                          QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("chatSearchClear"));
    clear->setVisible(false);
    connect(clear, &QAction::triggered, _field, &QLineEdit::clear);
    connect(_field, &QLineEdit::textChanged, this, [this, clear](const QString &query) {
        clear->setVisible(!query.isEmpty());
        onQueryChanged(query);
    });
    layout->addWidget(_field, 1);
    return row;
}

QWidget *ChatSearchSheet::buildEmptyState() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("chatSearchEmpty"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addStretch();
    _emptyIcon = new QLabel(page);
    _emptyIcon->setObjectName(QStringLiteral("chatSearchEmptyIcon"));
    column->addWidget(_emptyIcon, 0, Qt::AlignHCenter);
    _emptyText = plainLabel({}, labelCss(OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 128), 14), page,
                            QStringLiteral("chatSearchEmptyText"));
    _emptyText->setAlignment(Qt::AlignCenter);
    _emptyText->setWordWrap(true);
    column->addWidget(_emptyText);
    column->addStretch();
    return page;
}

QWidget *ChatSearchSheet::buildResultRow(const ChatMessage &message, QWidget *parent) {
    const QString id = message.id;
    auto *row = new TappableRow([this, id] { closeBottomSheet(this, id); }, 0, parent);
    row->setObjectName(QStringLiteral("chatSearchResult"));
    row->setProperty("messageId", id);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(12);

    const QColor colour = generateUserColor(message.senderUserId);
    const QString name = message.senderDisplayName.value_or(QString());
    auto *avatar = plainLabel(initialOf(name), labelCss(colour, 16, 700), row, QStringLiteral("chatSearchAvatar"));
    avatar->setFixedSize(40, 40);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(
        avatar->styleSheet() +
        QStringLiteral(" background: %1; border-radius: 20px;").arg(OrvantaTheme::rgba(OrvantaTheme::chatSearchField)));
    layout->addWidget(avatar, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *title = new QHBoxLayout;
    title->setSpacing(0);
    const QString code = message.senderCountryCode.value_or(QString());
    if (SocialConstants::showCountryFlags(_chatId) && code.size() == 2) {
        title->addWidget(plainLabel(social::countryFlagEmoji(code), labelCss(OrvantaTheme::textPrimary, 14), row,
                                    QStringLiteral("chatSearchFlag")));
        title->addSpacing(6);
    }
    title->addWidget(plainLabel(name.isEmpty() ? S::of(this).chatUser() : name, labelCss(colour, 14, 600), row,
                                QStringLiteral("chatSearchName")));
    title->addStretch();
    title->addWidget(plainLabel(formatSearchResultTime(message.createdAt, S::of(this)),
                                labelCss(OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 102), 11), row,
                                QStringLiteral("chatSearchTime")));
    texts->addLayout(title);
    texts->addWidget(new HighlightedText(highlightSearchQuery(message.body, _field->text()), row));
    layout->addLayout(texts, 1);
    return row;
}

QSize ChatSearchSheet::sizeHint() const {
    const QWidget *top = window();
    return {640, top && top != this ? int(top->height() * heightFraction) : 600};
}

void ChatSearchSheet::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, 0);
    constexpr qreal radius = 24;
    QPainterPath path;
    path.moveTo(box.left(), box.bottom());
    path.lineTo(box.left(), box.top() + radius);
    path.arcTo(QRectF(box.left(), box.top(), 2 * radius, 2 * radius), 180, -90);
    path.lineTo(box.right() - radius, box.top());
    path.arcTo(QRectF(box.right() - 2 * radius, box.top(), 2 * radius, 2 * radius), 90, -90);
    path.lineTo(box.right(), box.bottom());
    path.closeSubpath();
    p.fillPath(path, OrvantaTheme::chatSearchSheet);
    // The cyan edge runs along the top and its rounded corners only.
    QPainterPath edge;
    edge.moveTo(box.left(), box.top() + radius);
    edge.arcTo(QRectF(box.left(), box.top(), 2 * radius, 2 * radius), 180, -90);
    edge.lineTo(box.right() - radius, box.top());
    edge.arcTo(QRectF(box.right() - 2 * radius, box.top(), 2 * radius, 2 * radius), 90, -90);
    p.setPen(QPen(OrvantaTheme::chatSearchAccent, 1));
    p.drawPath(edge);
}

// --- searching ------------------------------------------------------------------------------------

void ChatSearchSheet::onQueryChanged(const QString &query) {
    _results = query.size() < minQueryLength || !_source ? QList<ChatMessage>() : search(_source(), query);
    showResults();
}

void ChatSearchSheet::showResults() {
    while (_rowsLayout->count() > 1) {
        QLayoutItem *item = _rowsLayout->takeAt(0);
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (qsizetype i = 0; i < _results.size(); ++i)
        _rowsLayout->insertWidget(int(i), buildResultRow(_results.at(i), _rows));

    const QString query = _field->text();
    const bool tooShort = query.size() < minQueryLength;
    _emptyIcon->setPixmap(Icons::pixmap(tooShort ? QStringLiteral("search") : QStringLiteral("search_off"), 56,
                                        OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 77)));
    _emptyText->setText(tooShort ? S::of(this).chatSearchMinChars() : S::of(this).chatSearchNoResults(query));
    _body->setCurrentIndex(_results.isEmpty() ? 0 : 1);
    _footerText->setText(_results.isEmpty() ? QString() : S::of(this).chatSearchFound(int(_results.size())));
    _footer->setVisible(!_results.isEmpty());
}

QList<QWidget *> ChatSearchSheet::resultRows() const {
    QList<QWidget *> rows;
    for (int i = 0; i < _rowsLayout->count(); ++i)
        if (QWidget *w = _rowsLayout->itemAt(i)->widget())
            rows.append(w);
    return rows;
}

QString ChatSearchSheet::initialOf(const QString &name) {
    return name.isEmpty() ? QStringLiteral("?") : name.left(name.front().isHighSurrogate() ? 2 : 1).toUpper();
}

QString ChatSearchSheet::emptyText() const {
    return _results.isEmpty() ? _emptyText->text() : QString();
}

QString ChatSearchSheet::footerText() const {
    return _footer->isHidden() ? QString() : _footerText->text();
}

QList<ChatMessage> ChatSearchSheet::search(const QList<ChatMessage> &messages, const QString &query) {
    QList<ChatMessage> found;
    if (query.size() < minQueryLength)
        return found;
    for (const ChatMessage &m : messages)
        if (m.body.contains(query, Qt::CaseInsensitive))
            found.append(m);
    return found;
}

// --- the parts of a result ------------------------------------------------------------------------

QList<HighlightSpan> ChatSearchSheet::highlightSearchQuery(const QString &text, const QString &query) {
    if (query.isEmpty())
        return {{text, false}};
    QList<HighlightSpan> spans;
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype at = text.indexOf(query, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        if (at > from)
            spans.append({text.mid(from, at - from), false});
        spans.append({text.mid(at, query.size()), true});
        from = at + query.size();
    }
    if (from < text.size())
        spans.append({text.mid(from), false});
    return spans;
}

QColor ChatSearchSheet::generateUserColor(const QString &userId) {
    if (userId.isEmpty())
        return OrvantaTheme::chatSearchAccent;
    // h = h × 31 + c wrapping in 64 bits: unsigned arithmetic wraps by definition, signed would not.
    quint64 h = 0;
    for (const QChar c : userId)
        h = h * 31 + c.unicode();
    qint64 value = static_cast<qint64>(h);
    // The lowest value has no positive counterpart and stays negative.
    if (value < 0 && value != std::numeric_limits<qint64>::min())
        value = -value;
    qint64 index = value % qint64(OrvantaTheme::chatSenderColours.size());
    if (index < 0)
        index += qint64(OrvantaTheme::chatSenderColours.size());
    return OrvantaTheme::chatSenderColours.at(std::size_t(index));
}

QString ChatSearchSheet::formatSearchResultTime(const QDateTime &time, const QDateTime &now, const S &s,
                                                const ToLocal &toLocal) {
    const QDateTime local = ChatDisplayList::localTime(time, toLocal);
    const qint64 days = time.secsTo(now) / 86400;
    if (days <= 0)
        return local.toString(QStringLiteral("HH:mm"));
    if (days == 1)
        return s.chatYesterday();
    return QLocale(s.isPolish() ? QLocale::Polish : QLocale::English,
                   s.isPolish() ? QLocale::Poland : QLocale::UnitedStates)
        .toString(local.date(), days < 7 ? QStringLiteral("dddd") : QStringLiteral("d MMM"));
}

QString ChatSearchSheet::formatSearchResultTime(const QDateTime &time, const S &s) {
    return formatSearchResultTime(time, QDateTime::currentDateTimeUtc(), s, &TimezoneService::toUserTimezone);
}
