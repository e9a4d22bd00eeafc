#pragma once

#include "features/masterclass/widgets/lesson_markup.h"

#include <QColor>
#include <QTextLayout>
#include <QWidget>

// A span text as one wrapping block of styled runs: one text layout with a character format per
// run, never parsed as HTML, so "<" and "&" in a lesson stay as they are.
class LessonRichText final : public QWidget {
    Q_OBJECT
public:
    LessonRichText(const QString &text, const QColor &accent, QWidget *parent = nullptr);
    ~LessonRichText() override;

    QString plainText() const;
    // The runs as laid out: the emphasised ones in the accent colour.
    QList<lesson_markup::Span> spans() const { return _spans; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Lays the lines out at `width` (once per width) and answers the height.
    int layOut(int width) const;

    QList<lesson_markup::Span> _spans;
    QString _text;
    mutable QTextLayout _layout;
    mutable int _laidOutWidth = -1;
    mutable int _height = 0;
};

// One lesson text rendered as a column of blocks, one per line (lesson_markup::parse), drawn in
// the lesson's accent colour. Each block's widget is named "markup_<kind>".
class LessonMarkupView final : public QWidget {
    Q_OBJECT
public:
    LessonMarkupView(const QString &content, const QColor &accent, QWidget *parent = nullptr);

    QList<lesson_markup::Block> blocks() const { return _blocks; }
    static QString objectNameOf(lesson_markup::LineKind kind);

private:
    QWidget *buildBlock(const lesson_markup::Block &block);
    QWidget *buildRow(QWidget *leading, const QString &text, int above, int below, const char *name);
    QWidget *buildTableRow(const lesson_markup::Block &block);

    QColor _accent;
    QList<lesson_markup::Block> _blocks;
};
