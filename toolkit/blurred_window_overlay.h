#pragma once

#include <QImage>
#include <QWidget>

// A layer over a whole window for pop-ups that should hover over a frozen, softened screen: it
// shows an image of the window taken when it opened, blurred (Gaussian, sigma × fade) and covered
// with black (dim × fade), and holds its content as children. A press on the layer outside the
// content, or Escape, answers dismissRequested(); what that does is up to the owner.
class BlurredWindowOverlay : public QWidget {
    Q_OBJECT
public:
    struct Options {
        qreal sigma = 8;
        qreal dim = 0.5;
    };

    explicit BlurredWindowOverlay(QWidget *context);
    BlurredWindowOverlay(QWidget *context, Options options);

    // 0 shows the window as it was, 1 fully blurred and dimmed.
    void setFade(qreal fade);
    qreal fade() const { return _fade; }
    const QImage &snapshot() const { return _snapshot; }

    // A Gaussian blur of `image` (edges repeat the border); the image itself for a sigma below 0.5.
    static QImage blurred(const QImage &image, qreal sigma);

Q_SIGNALS:
    void dismissRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Painted over the backdrop, under the children (an owner draws its opening animation here).
    virtual void paintOverBackdrop(QPainter &painter) { Q_UNUSED(painter) }

private:
    const QImage &blurredAt(int step);

    Options _options;
    qreal _fade = 0;
    QImage _snapshot;
    QList<QImage> _steps; // the blurred snapshot per tenth of the fade, made when first painted
};
