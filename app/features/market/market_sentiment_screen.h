#pragma once

#include "features/market/fear_greed.h"

#include <QCoroTask>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class FGInterpretationSection;
class PremiumScreenHeader;
class ProgressRing;
class QGraphicsOpacityEffect;
class QLabel;
struct BilingualText;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class SentimentGauge;

// The fear-and-greed index in full ("/sentimentIndex"): the gauge of the newest reading, the time
// of its last update, four earlier values with their bands and how to interpret the index. The
// body fades in once on opening.
class MarketSentimentScreen final : public QWidget {
    Q_OBJECT
public:
    // Where the readings come from: the services, or stubs.
    struct Sources {
        std::function<QCoro::Task<std::optional<FearGreedIndex>>()> fetchLatest;
        std::function<QCoro::Task<std::optional<MarketSentiment>>()> cachedSentiment;

        static Sources services();
    };
    enum class Body { loading, noData, sentiment };

    // The page-storage key of the sentiment view's scroll position.
    static inline const QString scrollKey = QStringLiteral("fg_interpretation_list");
    static constexpr int gaugeSize = 280;
    static constexpr int fadeMs = 800;

    explicit MarketSentimentScreen(QWidget *parent = nullptr);
    explicit MarketSentimentScreen(Sources sources, QWidget *parent = nullptr);

    bool isLoading() const { return _loading; }
    const std::optional<FearGreedIndex> &reading() const { return _reading; }
    Body body() const;
    QString title() const;
    QToolButton *refreshButton() const { return _refresh; }
    SentimentGauge *gauge() const { return _gauge; }
    FGInterpretationSection *interpretation() const { return _interpretation; }
    QScrollArea *sentimentScroll() const { return _scroll; }

    // Loads the newest reading; the cache step is skipped on a refresh.
    QCoro::Task<> _loadFg(bool forceRefresh = false);
    // "yyyy-MM-dd HH:mm UTC".
    static QString _fmtUtc(const QDateTime &time);

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildHeader();
    QCoro::Task<> _loadFgFromNetwork();
    QCoro::Task<> _loadFgInBackground();
    void setLoading(bool loading);
    void render();
    void retranslate();
    QWidget *_buildNoDataWidget();
    QWidget *_buildSentimentWidget();
    QWidget *_buildOverviewSection(QWidget *parent);
    QWidget *_buildOverviewCard(const BilingualText &label, int value, QWidget *parent);
    QString _sentimentLabelFromValue(int value) const;
    // Sets the label's text in the screen's language, and again whenever the language changes.
    void translated(QLabel *label, const BilingualText &text, const QString &suffix = {});

    Sources _sources;
    std::optional<FearGreedIndex> _reading;
    bool _loading = true;

    PremiumScreenHeader *_header = nullptr;
    QToolButton *_refresh = nullptr;
    ProgressRing *_refreshRing = nullptr;
    QWidget *_bodyHost = nullptr;
    QStackedLayout *_stack = nullptr;
    QWidget *_spinnerView = nullptr;
    QWidget *_contentView = nullptr;
    QGraphicsOpacityEffect *_fade = nullptr;
    // Of the sentiment view on screen, none otherwise.
    SentimentGauge *_gauge = nullptr;
    FGInterpretationSection *_interpretation = nullptr;
    QScrollArea *_scroll = nullptr;
    QList<std::function<void()>> _retranslators; // of the view on screen
};
