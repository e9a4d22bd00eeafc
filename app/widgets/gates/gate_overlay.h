#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

// A modal card over the screen that asked for it: a dimmed backdrop over that screen's page with
// the content centred on it, at most `maxWidth` wide. A tap on the backdrop closes it. It belongs
// to the page, so a screen pushed over that page covers it and replacing the page removes it.
// Escape closes it.
class GateOverlay final : public QWidget {
    Q_OBJECT
public:
    // Completes when the overlay has closed.
    static QCoro::Task<> open(QWidget *context, QWidget *content, int maxWidth = 620);
    // Closes the overlay that holds `inside`.
    static void closeFrom(QWidget *inside);
    static GateOverlay *current(QWidget *context);

    ~GateOverlay() override;

    QWidget *content() const { return _content; }
    void close();

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    GateOverlay(QWidget *page, QWidget *content, int maxWidth);
    void place();

    QWidget *_content;
    int _maxWidth;
    bool _closing = false;
};
