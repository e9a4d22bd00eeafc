#pragma once

#include <QLabel>

// Plain text wrapped onto at most `maxLines` lines, the last one cut with an ellipsis.
class ClampedLabel final : public QLabel {
    Q_OBJECT
public:
    explicit ClampedLabel(int maxLines, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    QString fullText() const { return _full; }
    int maxLines() const { return _maxLines; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // One line asks for its whole text, not for what it shows once cut: a label that was laid out
    // narrow once would otherwise keep asking for the cut width beside free space.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString clamped(int width) const;
    void refresh();

    QString _full;
    int _maxLines;
};
