#include "widgets/markdown_view.h"

#include "ui/orvanta_theme.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace {

// The light grey of article text.
const QColor kArticleText(0xD4, 0xDE, 0xE8);

// A document that never reaches out: pictures come from the hook or not at all.
class ClosedDocument final : public QTextDocument {
public:
    explicit ClosedDocument(QObject *parent) : QTextDocument(parent) {}
    MarkdownView::ImageHook hook;

protected:
    QVariant loadResource(int type, const QUrl &name) override {
        QImage image;
        if (type == QTextDocument::ImageResource && hook)
            image = hook(name);
        if (image.isNull()) {
            // A transparent dot rather than the toolkit's broken-file glyph.
            image = QImage(1, 1, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
        }
        addResource(type, name, image); // asked once per document
        return image;
    }
};

QString listItems(const QString &inner) {
    static const QRegularExpression item(QStringLiteral("<li[^>]*>(.*?)</li>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    QString out;
    for (auto it = item.globalMatch(inner); it.hasNext();) {
        QString text = it.next().captured(1);
        text.remove(tag);
        text = text.trimmed();
        if (!text.isEmpty())
            out += QStringLiteral("\n\n• ") + text + QStringLiteral("\n\n");
    }
    return out;
}

QString replaceLists(const QString &text, const QRegularExpression &list) {
    QString out;
    qsizetype last = 0;
    for (auto it = list.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        out += text.mid(last, match.capturedStart() - last);
        out += listItems(match.captured(1));
        last = match.capturedEnd();
    }
    return out + text.mid(last);
}

} // namespace

MarkdownView::MarkdownView(QWidget *parent) : QWidget(parent), _document(new ClosedDocument(this)) {
    setObjectName(QStringLiteral("markdown_view"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _document->setDocumentMargin(0);
}

MarkdownView::~MarkdownView() = default;

QString MarkdownView::processMarkdownLists(const QString &text) {
    static const QRegularExpression ul(QStringLiteral("<ul[^>]*>(.*?)</ul>"),
                                       QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression ol(QStringLiteral("<ol[^>]*>(.*?)</ol>"),
                                       QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression bullet(QStringLiteral("^[-*•]\\s+"));
    const QString lists = replaceLists(replaceLists(text, ul), ol);
    QStringList out;
    bool previousWasBullet = false;
    for (const QString &line : lists.split(u'\n')) {
        const QString trimmed = line.trimmed();
        const auto match = bullet.match(trimmed);
        if (!match.hasMatch()) {
            out.append(line);
            previousWasBullet = false;
            continue;
        }
        if (previousWasBullet)
            out.append(QString());
        out.append(QStringLiteral("• ") + trimmed.mid(match.capturedLength()).trimmed());
        out.append(QString());
        previousWasBullet = true;
    }
    return out.join(u'\n');
}

QString MarkdownView::extractDivSpanText(const QString &text) {
    static const QRegularExpression tags(QStringLiteral("</?(?:div|span)\\b[^>]*>"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    return out.remove(tags);
}

void MarkdownView::setMarkdown(const QString &markdown) {
    _source = markdown;
    _document->setMarkdown(
        extractDivSpanText(processMarkdownLists(markdown)),
        QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML));
    applyStyle();
    _document->setTextWidth(layoutWidth(width()));
    updateGeometry();
    update();
}

void MarkdownView::setImageHook(ImageHook hook) {
    static_cast<ClosedDocument *>(_document)->hook = std::move(hook);
    if (!_source.isNull())
        setMarkdown(_source);
}

void MarkdownView::setMaximumTextWidth(int width) {
    _maxTextWidth = width;
    setMaximumWidth(width);
    updateGeometry();
}

QString MarkdownView::plainText() const {
    return _document->toPlainText();
}

// Headings 24/20/18 px bold, body 16 px in the article grey, bold brighter, code and links cyan,
// 10 px between blocks.
void MarkdownView::applyStyle() {
    QFont base = font();
    base.setPixelSize(16);
    _document->setDefaultFont(base);
    QTextCursor cursor(_document);
    for (QTextBlock block = _document->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat blockFormat = block.blockFormat();
        const int level = blockFormat.headingLevel();
        blockFormat.setBottomMargin(10);
        blockFormat.setTopMargin(0);
        blockFormat.setLineHeight(level > 0 ? 130 : 150, QTextBlockFormat::ProportionalHeight);
        blockFormat.setIndent(0);
        blockFormat.setTextIndent(0);
        const bool codeBlock = block.charFormat().fontFixedPitch() || blockFormat.nonBreakableLines();
        if (codeBlock)
            blockFormat.setBackground(OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 14));
        cursor.setPosition(block.position());
        cursor.setBlockFormat(blockFormat);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            const int size = level == 1 ? 24 : level == 2 ? 20 : level == 3 ? 18 : 16;
            QFont f = format.font();
            f.setPixelSize(size);
            if (level > 0)
                f.setBold(true);
            format.setFont(f, QTextCharFormat::FontPropertiesSpecifiedOnly);
            format.setForeground(level > 0 || f.bold() ? OrvantaTheme::textPrimary : kArticleText);
            if (format.fontFixedPitch()) {
                format.setFontFamilies({QStringLiteral("monospace")});
                format.setForeground(OrvantaTheme::primary);
                format.setBackground(OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 14));
            }
            if (format.isAnchor()) {
                format.setForeground(OrvantaTheme::primary);
                format.setFontUnderline(true);
            }
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
}

int MarkdownView::layoutWidth(int width) const {
    return std::max(1, std::min(width, _maxTextWidth));
}

int MarkdownView::heightForWidth(int width) const {
    if (_document->isEmpty())
        return 0;
    const qreal previous = _document->textWidth();
    _document->setTextWidth(layoutWidth(width));
    const int height = int(std::ceil(_document->size().height()));
    _document->setTextWidth(previous);
    return height;
}

QSize MarkdownView::sizeHint() const {
    const int w = std::min(_maxTextWidth, 700);
    return {w, heightForWidth(w)};
}

QSize MarkdownView::minimumSizeHint() const {
    return {50, 0};
}

void MarkdownView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _document->setTextWidth(layoutWidth(width()));
}

void MarkdownView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, kArticleText);
    _document->documentLayout()->draw(&painter, context);
}
