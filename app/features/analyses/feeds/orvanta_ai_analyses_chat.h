#pragma once

#include "features/analyses/feeds/trading_room_feed.h"

class QVariantAnimation;
class QScrollArea;
class QVBoxLayout;

// The AI persona's trading-room feed: its posts under a title bar, with a section on how to play
// its signals above them. The section starts closed and follows the bound room's language.
class OrvantaAiAnalysesChat final : public TradingRoomFeed {
    Q_OBJECT
public:
    static constexpr double howToMaxHeightShare = 0.35;

    explicit OrvantaAiAnalysesChat(QWidget *parent = nullptr);

    bool isHowToExpanded() const { return _isHowToExpanded; }
    void setHowToExpanded(bool expanded);

protected:
    QWidget *buildAbovePosts() override;
    void rebuildExtras() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_buildHowToPlaySection();
    QWidget *_howToItem(const QString &icon, QWidget *parent);
    void fillRules();
    int panelHeight() const;

    bool _isHowToExpanded = false;
    QString _rulesLanguage;
    QWidget *_section = nullptr;
    QWidget *_bar = nullptr;
    QLabel *_howToTitle = nullptr;
    QWidget *_arrow = nullptr;
    QWidget *_panelHolder = nullptr;
    QScrollArea *_panel = nullptr;
    QVBoxLayout *_rules = nullptr;
    QVariantAnimation *_heightAnimation = nullptr;
    QVariantAnimation *_arrowAnimation = nullptr;
};
