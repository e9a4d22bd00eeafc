/*
 * Shows a lesson text as a column of widgets. LessonMarkupView parses the content once in its
 * constructor and has buildBlock make one widget per block, with buildRow and buildTableRow
 * composing the kinds that have several parts. Running text goes through LessonRichText, which
 * lays its spans out for a given width and keeps that one layout for both the size queries and
 * painting. The small classes at the top paint the decorations in shades of the accent colour.
 */
#include "features/masterclass/widgets/lesson_markup_view.h"

#include "ui/orvanta_theme.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QtMath>

using lesson_markup::Block;
using lesson_markup::LineKind;

namespace {

// Opacities of the lesson palette as alphas (opacity × 255, halves away from zero).
constexpr int kAlpha10 = 26;
constexpr int kAlpha15 = 38;
constexpr int kAlpha20 = 51;
constexpr int kAlpha30 = 77;
constexpr int kAlpha85 = 217;
constexpr int kAlpha90 = 230;

// Sizes are in pixels, so the fixed badge, dot and line heights below stay in proportion to the
// type. Weights follow Qt's scale, where 400 is normal and 700 bold.
QFont fontOf(int pixelSize, int weight) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

QLabel *textLabel(const QString &text, const QColor &colour, int pixelSize, int weight, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    // QLabel would otherwise guess the format, and lesson text that looks like HTML would be
    // rendered as such.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(fontOf(pixelSize, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// A cell's "**" spans show bold, as in a paragraph; a cell without any stays plain text.
void showEmphasis(QLabel *label, const QString &text) {
    const QList<lesson_markup::Span> spans = lesson_markup::spans(text);
    // Without emphasis the label keeps the plain text it was created with, including an odd "**".
    if (std::none_of(spans.begin(), spans.end(), [](const lesson_markup::Span &s) { return s.emphasised; }))
        return;
    QString html;
    for (const lesson_markup::Span &span : spans) {
        // The label is about to switch to rich text, where a bare "<" or "&" in the lesson would
        // be read as markup. "a **b** < c" becomes "a <b>b</b> &lt; c".
        const QString escaped = span.text.toHtmlEscaped();
        html += span.emphasised ? QStringLiteral("<b>") + escaped + QStringLiteral("</b>") : escaped;
    }
    label->setTextFormat(Qt::RichText);
    label->setText(html);
}

// A gradient hairline across the full width, 16 clear above and below.
class RuleLine final : public QWidget {
public:
    // 33 is the line of 1 plus 16 on either side.
    RuleLine(const QColor &accent, QWidget *parent) : QWidget(parent), _accent(accent) { setFixedHeight(33); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, width(), 0);
        const QColor faint = OrvantaTheme::withAlpha(_accent, kAlpha30);
        // Fades in over the first third, holds the faint accent through the middle one and fades
        // out over the last; at a width of 300 the full tint runs from 100 to 200.
        gradient.setColorAt(0, Qt::transparent);
        gradient.setColorAt(1.0 / 3, faint);
        gradient.setColorAt(2.0 / 3, faint);
        gradient.setColorAt(1, Qt::transparent);
        painter.fillRect(QRect(0, 16, width(), 1), gradient);
    }

private:
    QColor _accent;
};

// The tinted box of a quote with its solid bar on the left.
class QuoteBox final : public QWidget {
public:
    QuoteBox(const QColor &accent, QWidget *parent) : QWidget(parent), _accent(accent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), OrvantaTheme::withAlpha(_accent, kAlpha10));
        // Drawn after the tint so that the bar stays solid. Its width of 3 is part of the left
        // inner margin of 15 that buildBlock gives the box.
        painter.fillRect(QRect(0, 0, 3, height()), _accent);
    }

private:
    QColor _accent;
};

// A dot 6 wide, 7 below the top of its row.
class BulletDot final : public QWidget {
public:
    // The height of 13 is the 7 of offset plus the 6 of the dot, so the widget ends exactly where
    // the dot does.
    BulletDot(const QColor &accent, QWidget *parent) : QWidget(parent), _accent(accent) { setFixedSize(6, 13); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(_accent);
        painter.drawEllipse(QRect(0, 7, 6, 6));
    }

private:
    QColor _accent;
};

// A number on a rounded, tinted square. The background is painted first and QLabel then draws the
// digits over it.
class NumberBadge final : public QLabel {
public:
    NumberBadge(const QString &number, const QColor &accent, QWidget *parent)
        : QLabel(number, parent), _accent(accent) {
        setTextFormat(Qt::PlainText);
        // As tall as one line of LessonRichText (24), so the badge sits level with the first line
        // of the text beside it.
        setFixedSize(24, 24);
        setAlignment(Qt::AlignCenter);
        setFont(fontOf(12, 700));
        QPalette p = palette();
        p.setColor(QPalette::WindowText, accent);
        setPalette(p);
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        {
            // This painter has to be gone before QLabel::paintEvent opens its own, as a widget can
            // have only one active painter at a time; the inner scope ends it.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(OrvantaTheme::withAlpha(_accent, kAlpha20));
            painter.drawRoundedRect(rect(), 6, 6);
        }
        QLabel::paintEvent(event);
    }

private:
    QColor _accent;
};

// One table line: a rounded, bordered box of equally wide cells with dividers between them.
class TableRowBox final : public QWidget {
public:
    TableRowBox(const QColor &accent, bool header, QWidget *parent)
        : QWidget(parent), _accent(accent), _header(header) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor line = OrvantaTheme::withAlpha(_accent, kAlpha30);
        painter.setPen(QPen(line, 1));
        painter.setBrush(_header ? OrvantaTheme::withAlpha(_accent, kAlpha15)
                                 : OrvantaTheme::withAlpha(OrvantaTheme::shade, kAlpha20));
        // The 1 px pen is centred on the path, so moving the path in by half a pixel keeps the
        // whole border inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // Relies on the labels being direct children created from left to right, as buildTableRow
        // does. Wrapping a cell in another widget would lose its divider.
        const QList<QLabel *> cells = findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (qsizetype i = 0; i + 1 < cells.size(); ++i) {
            // QRect::right() is the last column inside the cell, so the divider falls on the first
            // column of the next one: a cell at 0 with width 100 has right() = 99 and its line at
            // 100. The last cell gets none.
            const int x = cells.at(i)->geometry().right() + 1;
            painter.drawLine(x, 1, x, height() - 2);
        }
    }

private:
    QColor _accent;
    bool _header;
};

// The line height of a span text: 1.6 of its 15 px type.
constexpr qreal kRichLineHeight = 15 * 1.6;

} // namespace

// Joins the spans into one string without the "**" and describes the emphasis as format ranges
// over it. The text is fixed from here on, which is why layOut can key its result on the width
// alone.
LessonRichText::LessonRichText(const QString &text, const QColor &accent, QWidget *parent)
    : QWidget(parent), _spans(lesson_markup::spans(text)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QTextCharFormat normal;
    normal.setForeground(OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, kAlpha85));
    QTextCharFormat emphasised;
    emphasised.setForeground(accent);
    emphasised.setFontWeight(QFont::Bold);
    QList<QTextLayout::FormatRange> formats;
    for (const lesson_markup::Span &span : _spans) {
        // The range starts at the length of the text so far, so it must be added before the span
        // is appended. "a **b**" gives a normal range at 0 of length 2 and an emphasised one at 2
        // of length 1.
        formats.append({int(_text.size()), int(span.text.size()), span.emphasised ? emphasised : normal});
        _text += span.text;
    }
    // A line or paragraph separator inside a lesson line is not a break of its own.
    QString shown = _text;
    // One character replaces one character, so the format ranges still fit. _text keeps the
    // separators for plainText().
    shown.replace(QChar(0x2028), u' ').replace(QChar(0x2029), u' ');
    _layout.setText(shown);
    _layout.setFont(fontOf(15, 400));
    QTextOption option;
    // A word wider than the column is split instead of running out of the widget.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    _layout.setTextOption(option);
    _layout.setFormats(formats);
    // Keeps the layout data after endLayout(), so that repeated painting needn't work it out
    // again.
    _layout.setCacheEnabled(true);
}

LessonRichText::~LessonRichText() = default;

QString LessonRichText::plainText() const {
    return _text;
}

// Lays the text out for a width without margins and returns the height. The result for the last
// width is kept, so asking for the same one again costs nothing, while another width replaces the
// lines that painting uses.
int LessonRichText::layOut(int width) const {
    // Margins can take up the whole widget and leave zero or less.
    width = qMax(width, 1);
    if (width == _laidOutWidth)
        return _height;
    // Line height 1.6 of the 15 px type, the glyphs centred in each line.
    const qreal lineHeight = kRichLineHeight;
    qreal y = 0;
    _layout.beginLayout();
    for (QTextLine line = _layout.createLine(); line.isValid(); line = _layout.createLine()) {
        line.setLineWidth(width);
        // A line with a natural height of 18 is moved down by (24 - 18) / 2 = 3.
        line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
        y += lineHeight;
    }
    _layout.endLayout();
    _laidOutWidth = width;
    // At least one line high; three lines give 72.
    _height = qCeil(qMax(y, lineHeight));
    return _height;
}

// The block's spacing above and below is its contents margins, which saves a wrapper per block.
int LessonRichText::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    // A paragraph with margins of 4 above and below that wraps to two lines needs 48 + 8 = 56.
    return layOut(width - m.left() - m.right()) + m.top() + m.bottom();
}

QSize LessonRichText::sizeHint() const {
    // Prefers the width of the last layout, which makes the height a cached answer; 400 stands in
    // until there is one.
    const int width = _laidOutWidth > 0 ? _laidOutWidth : 400;
    const QMargins m = contentsMargins();
    // The margins are added to the width because heightForWidth takes them off again.
    return {width + m.left() + m.right(), heightForWidth(width + m.left() + m.right())};
}

// The layouts ask heightForWidth for the height at the given width; a minimum measured at another
// width (400 before the first layout) would add its surplus below the lesson as empty page.
QSize LessonRichText::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    return {0, qCeil(kRichLineHeight) + m.top() + m.bottom()};
}

void LessonRichText::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The parent layout is asked to measure again only when the text needs another height at the
    // new width, which spares a relayout on the other resizes.
    if (heightForWidth(width()) != height())
        updateGeometry();
}

void LessonRichText::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRect box = contentsRect();
    // A size query may have laid the text out for another width since the last paint, so the lines
    // are brought back to the real one before drawing.
    layOut(box.width());
    painter.setPen(OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, kAlpha85));
    _layout.draw(&painter, box.topLeft());
}

LessonMarkupView::LessonMarkupView(const QString &content, const QColor &accent, QWidget *parent)
    : QWidget(parent), _accent(accent), _blocks(lesson_markup::parse(content)) {
    setObjectName(QStringLiteral("lesson_markup"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Blocks bring their own space above and below, so the column adds none.
    column->setSpacing(0);
    for (const Block &block : _blocks)
        column->addWidget(buildBlock(block));
}

// Names the kind, not the single block: all bullets of a lesson share one object name.
QString LessonMarkupView::objectNameOf(LineKind kind) {
    switch (kind) {
    case LineKind::blank:
        return QStringLiteral("markup_blank");
    case LineKind::rule:
        return QStringLiteral("markup_rule");
    case LineKind::heading1:
        return QStringLiteral("markup_heading1");
    case LineKind::heading2:
        return QStringLiteral("markup_heading2");
    case LineKind::heading3:
        return QStringLiteral("markup_heading3");
    case LineKind::quote:
        return QStringLiteral("markup_quote");
    case LineKind::boldLine:
        return QStringLiteral("markup_bold");
    case LineKind::emojiLine:
        return QStringLiteral("markup_emoji");
    case LineKind::bullet:
        return QStringLiteral("markup_bullet");
    case LineKind::tableLine:
        return QStringLiteral("markup_table");
    case LineKind::numberedItem:
        return QStringLiteral("markup_numbered");
    case LineKind::paragraph:
        break;
    }
    return QStringLiteral("markup_paragraph");
}

// Builds the widget for one block, parented to the view. Each kind has to set widget, which is
// used unchecked after the switch, so a new LineKind needs a case here as well as in objectNameOf.
QWidget *LessonMarkupView::buildBlock(const Block &block) {
    QWidget *widget = nullptr;
    const auto heading = [&](const QColor &colour, int size, int weight, int above, int below) {
        QLabel *label = textLabel(block.text, colour, size, weight, this);
        label->setContentsMargins(0, above, 0, below);
        return label;
    };
    switch (block.kind) {
    case LineKind::blank:
        widget = new QWidget(this);
        widget->setFixedHeight(12);
        break;
    case LineKind::rule:
        widget = new RuleLine(_accent, this);
        break;
    case LineKind::heading1:
        widget = heading(_accent, 20, 700, 20, 10);
        break;
    case LineKind::heading2:
        widget = heading(_accent, 18, 700, 16, 8);
        break;
    case LineKind::heading3:
        widget = heading(OrvantaTheme::withAlpha(_accent, kAlpha90), 16, 600, 12, 6);
        break;
    case LineKind::boldLine:
        widget = heading(_accent, 17, 700, 8, 8);
        break;
    case LineKind::quote: {
        widget = new QWidget(this);
        auto *outer = new QVBoxLayout(widget);
        // These margins lie outside the tinted box, those of the inner layout within it.
        outer->setContentsMargins(0, 8, 0, 8);
        auto *box = new QuoteBox(_accent, widget);
        auto *inner = new QVBoxLayout(box);
        // The left 15 is the bar of 3 plus the same 12 as on the other sides.
        inner->setContentsMargins(15, 12, 12, 12);
        inner->addWidget(new LessonRichText(block.text, _accent, box));
        outer->addWidget(box);
        break;
    }
    case LineKind::emojiLine: {
        QLabel *symbol = textLabel(block.marker, OrvantaTheme::textPrimary, 16, 400, this);
        symbol->setWordWrap(false);
        widget = buildRow(symbol, block.text, 6, 6, "markup_emoji");
        // The cast holds because buildRow installs a QHBoxLayout; the symbol stands closer to its
        // text than the 12 set there.
        static_cast<QHBoxLayout *>(widget->layout())->setSpacing(10);
        break;
    }
    case LineKind::bullet: {
        auto *dot = new BulletDot(_accent, this);
        widget = buildRow(dot, block.text, 6, 6, "markup_bullet");
        break;
    }
    case LineKind::numberedItem:
        widget = buildRow(new NumberBadge(block.marker, _accent, this), block.text, 8, 8, "markup_numbered");
        break;
    case LineKind::tableLine:
        widget = buildTableRow(block);
        break;
    case LineKind::paragraph:
        widget = new LessonRichText(block.text, _accent, this);
        // LessonRichText counts these margins in its height and paints inside them.
        widget->setContentsMargins(0, 4, 0, 4);
        break;
    }
    widget->setObjectName(objectNameOf(block.kind));
    return widget;
}

// Puts a leading widget beside a rich text that takes all the remaining width. The leading widget
// moves from the view into the row, and both are aligned to the top so that it stays by the first
// line when the text wraps.
QWidget *LessonMarkupView::buildRow(QWidget *leading, const QString &text, int above, int below, const char *name) {
    auto *row = new QWidget(this);
    row->setObjectName(QString::fromLatin1(name));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, above, 0, below);
    layout->setSpacing(12);
    leading->setParent(row);
    layout->addWidget(leading, 0, Qt::AlignTop);
    layout->addWidget(new LessonRichText(text, _accent, row), 1, Qt::AlignTop);
    return row;
}

// Each table line is a box of its own, with a gap of 4 between neighbours from the margins of 2.
// Since every line shares out its width by itself, columns line up only between lines with the
// same number of cells.
QWidget *LessonMarkupView::buildTableRow(const Block &block) {
    auto *holder = new QWidget(this);
    auto *outer = new QVBoxLayout(holder);
    outer->setContentsMargins(0, 2, 0, 2);
    auto *box = new TableRowBox(_accent, block.header, holder);
    box->setObjectName(block.header ? QStringLiteral("table_header") : QStringLiteral("table_body"));
    auto *row = new QHBoxLayout(box);
    // Without margins or spacing the cells touch, which the divider positions in TableRowBox
    // depend on.
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const QString &cell : block.cells) {
        QLabel *label =
            block.header ? textLabel(cell, _accent, 14, 700, box)
                         : textLabel(cell, OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, kAlpha85), 13, 400, box);
        // Comes after textLabel because it replaces the label's plain text only when the cell
        // holds a "**" pair.
        showEmphasis(label, cell);
        label->setAlignment(Qt::AlignCenter);
        label->setContentsMargins(12, 10, 12, 10);
        // Equal shares of the width whatever the cells hold.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // With the width hints ignored, the equal stretch alone decides: three cells in 300 get
        // 100 each.
        row->addWidget(label, 1);
    }
    outer->addWidget(box);
    return holder;
}
