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
