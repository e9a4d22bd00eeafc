#pragma once

#include <QImage>
#include <QUrl>
#include <QWidget>

#include <functional>

class QTextDocument;

// Markdown that the app renders itself (articles, how-to texts): GitHub dialect through
// QTextDocument with raw HTML off, after HTML lists are turned into bullet paragraphs and div/span
// tags are reduced to their text. Nothing in it is fetched and no link opens; a picture reference
// is drawn from the image hook when one is given, else left out. Not selectable; as high as its
// text at the width it gets.
class MarkdownView final : public QWidget {
    Q_OBJECT
public:
    using ImageHook = std::function<QImage(const QUrl &)>;

    explicit MarkdownView(QWidget *parent = nullptr);
    ~MarkdownView() override;

    void setMarkdown(const QString &markdown);
    void setImageHook(ImageHook hook);
    // The widest the text is laid out (700 px for articles).
    void setMaximumTextWidth(int width);

    QString plainText() const;
    QTextDocument *document() const { return _document; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // HTML <ul>/<ol> lists become "• " paragraphs; dash, asterisk and bullet lines become bullet
    // paragraphs of their own.
    static QString processMarkdownLists(const QString &text);
    // <div> and <span> tags go; their text stays.
    static QString extractDivSpanText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyStyle();
    int layoutWidth(int width) const;

    QTextDocument *_document;
    QString _source;
    int _maxTextWidth = QWIDGETSIZE_MAX;
};
