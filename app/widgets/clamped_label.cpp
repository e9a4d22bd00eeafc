#include "widgets/clamped_label.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QTextLayout>

#include <cmath>

ClampedLabel::ClampedLabel(int maxLines, QWidget *parent) : QLabel(parent), _maxLines(std::max(1, maxLines)) {
    setTextFormat(Qt::PlainText);
    setWordWrap(_maxLines > 1);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedLabel::setFullText(const QString &text) {
    _full = text;
    setToolTip(QString());
    refresh();
    updateGeometry();
}

namespace {

// The text layout breaks lines only at line separators, never at a plain '\n'.
QString withHardBreaks(QString text) {
    return text.replace(u'\n', QChar::LineSeparator);
}

} // namespace

QString ClampedLabel::clamped(int width) const {
    if (width <= 0 || _full.isEmpty())
        return _full;
    const QFontMetrics metrics(font());
    const QString full = withHardBreaks(_full);
    QTextLayout layout(full, font());
    layout.beginLayout();
    QStringList lines;
    bool cut = false;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == _maxLines - 1) {
            // The last allowed line takes the rest, cut to fit; a hard line break ends it, and
            // whatever follows the break is cut as well.
            // an empty line between paragraphs takes no line of its own here
            QString rest = full.mid(line.textStart());
            while (rest.startsWith(QChar::LineSeparator))
                rest.remove(0, 1);
            const qsizetype brk = rest.indexOf(QChar::LineSeparator);
            const bool more = brk >= 0 && !rest.mid(brk + 1).trimmed().isEmpty();
            if (brk >= 0)
                rest = rest.left(brk);
            rest = rest.simplified();
            const QString elided = metrics.elidedText(more ? rest + QChar(0x2026) : rest, Qt::ElideRight, width);
            cut = more || elided != rest;
            lines.append(elided);
            break;
        }
        lines.append(full.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return cut || lines.size() >= _maxLines ? lines.join(u'\n') : _full;
}

void ClampedLabel::refresh() {
    setText(clamped(contentsRect().width()));
}

int ClampedLabel::heightForWidth(int width) const {
    const QFontMetrics metrics(font());
    QTextLayout layout(withHardBreaks(_full), font());
    layout.beginLayout();
    int lines = 0;
    while (lines < _maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(1, width - contentsMargins().left() - contentsMargins().right()));
        ++lines;
    }
    layout.endLayout();
    return std::max(1, lines) * metrics.lineSpacing() + contentsMargins().top() + contentsMargins().bottom();
}

QSize ClampedLabel::sizeHint() const {
    const QSize shown = QLabel::sizeHint();
    if (_maxLines > 1 || _full.contains(u'\n'))
        return shown;
    const QMargins margins = contentsMargins();
    // The exact advance rounded up, and a pixel more: the eliding's own measure has fractions, and a
    // width equal to the rounded advance can cut the last letter of a text that fits.
    const int advance = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(_full))) + 1;
    const int full = advance + margins.left() + margins.right() + 2 * margin();
    return {std::max(shown.width(), full), shown.height()};
}

QSize ClampedLabel::minimumSizeHint() const {
    return {20, QFontMetrics(font()).lineSpacing()};
}

void ClampedLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    refresh();
}

void ClampedLabel::changeEvent(QEvent *event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        refresh();
        // A style sheet's font arrives after the first layout: the height for a width changes with it.
        updateGeometry();
    }
}
