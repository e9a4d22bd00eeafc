#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QVariantAnimation;

// Four full-window slides for a new user. Closes its page with true from the last slide's main
// button and with false from skip; closed any other way it yields no value.
class OnboardingIntroScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int slideCount = 4;
    static constexpr int compactBelowHeight = 700;

    explicit OnboardingIntroScreen(QWidget *parent = nullptr);
    ~OnboardingIntroScreen() override;

    int currentPage() const { return _currentPage; }
    QPushButton *mainButton() const { return _mainButton; }
    QPushButton *skipButton() const { return _skipButton; }
    bool isCompact() const;

    // Moves the pager to `page` (animated); settling there makes it the current page.
    void animateToPage(int page);
    void onMainButton();
    void onSkip();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Arrows turn the slides, Enter presses `focused`; answers whether the key was taken.
    bool handleKey(QKeyEvent *event, QObject *focused);
    void buildSlides();
    void layoutSlides();
    void settle();
    void setCurrentPage(int page);
    void updateControls();
    void close(bool value);

    int _currentPage = 0;
    bool _closing = false;
    bool _dragging = false;
    int _dragStartX = 0;
    int _dragStartScroll = 0;
    bool _compactBuilt = false;
    QPushButton *_skipButton;
    QScrollArea *_pager;
    QWidget *_strip;
    QList<QWidget *> _slides;
    QList<QWidget *> _indicatorBars;
    QList<QVariantAnimation *> _indicatorAnimations;
    QPushButton *_mainButton;
    QVariantAnimation *_pageAnimation;
};
