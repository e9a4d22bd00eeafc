#pragma once

#include <QFrame>
#include <QWidget>

class QVariantAnimation;

// A pulsing placeholder block shown while content loads. A width of 0 or less fills the row.
class SkeletonLoader final : public QWidget {
    Q_OBJECT
public:
    static constexpr int animationMs = 1500;

    SkeletonLoader(int width, int height, QWidget *parent = nullptr, int radius = 4);
    ~SkeletonLoader() override;

    int radius() const { return _radius; }
    double animationValue() const;
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int _radius;
    QVariantAnimation *_animation;
};

// A placeholder card of fixed form: two full-width bars and a row of two short ones.
class SkeletonCard final : public QFrame {
    Q_OBJECT
public:
    explicit SkeletonCard(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
