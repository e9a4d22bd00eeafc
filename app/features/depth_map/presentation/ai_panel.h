#pragma once

#include "features/depth_map/domain/capped_list.h"
#include "features/depth_map/domain/structured_insight.h"
#include "features/depth_map/presentation/depth_map_screen.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace depth_map {

// The insight panel at the right edge of the heat-map screen: the active engine's five newest
// insights as cards, newest first, under a header whose status word tells whether the exchange
// stream is live. The cards are rebuilt only when the insights to show change, so the screen's
// refresh beat costs nothing while the detectors are quiet.
class AiPanel final : public QWidget, public DepthMapScreenPart {
    Q_OBJECT
public:
    static constexpr int headerHeight = 30;
    static constexpr std::size_t shownCount = 5;

    struct Status {
        QString word;
        QColor colour;
    };
    // "LIVE" while connected and synced, "SYNC" while connected only, else "OFF".
    static Status statusOf(bool isConnected, bool isSynced);

    struct Kind {
        QString icon; // a name of `Icons`
        QColor accent;
    };
    // By the position of the type in the declared order of the insight types.
    static Kind kindOf(InsightType type);
    // Green from 80, yellow from 60, else orange.
    static QColor confidenceColour(int confidence);
    // The local time of an epoch-ms stamp as HH:MM:SS.
    static QString timeText(qint64 timeMs);
    // The last five of `insights` (oldest first), newest first.
    static std::vector<StructuredInsight> newestFirst(const CappedList<StructuredInsight> &insights);

    explicit AiPanel(QWidget *parent = nullptr);

    void setInputs(const CappedList<StructuredInsight> &insights, bool isConnected, bool isSynced);
    void refreshFrom(const DepthMapScreen &screen, const DepthMapView &view) override;

    QLabel *statusWord() const { return _statusWord; }
    QWidget *statusDot() const { return _statusDot; }
    QLabel *waitingText() const { return _waiting; }
    QScrollArea *list() const { return _list; }
    // The cards shown, top to bottom.
    QList<QWidget *> cards() const;
    // How many times the cards were built; stays put while the insights stay.
    int cardBuilds() const { return _cardBuilds; }

private:
    void rebuildCards();

    std::vector<StructuredInsight> _shown;
    int _cardBuilds = 0;
    QLabel *_statusWord = nullptr;
    QWidget *_statusDot = nullptr;
    QLabel *_waiting = nullptr;
    QScrollArea *_list = nullptr;
    QWidget *_cardBox = nullptr;
    QVBoxLayout *_cardColumn = nullptr;
};

} // namespace depth_map
