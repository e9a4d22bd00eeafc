#pragma once

#include "features/market/ai_macro_analysis.h"
#include "features/market/macro_event.h"

#include <QColor>
#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace supabase {
class RealtimeChannel;
}

// The page of one calendar event: its header, the release's figures, the post-publication comment
// once the figure is out, the AI explanation in a description and a scenarios tab, the instruments
// that move with the currency and the market sentiment. It follows its row's updates live and
// re-reads it on request; the AI text is parsed when the page opens and when the language changes.
class MacroEventDetailScreen final : public QWidget {
    Q_OBJECT
public:
    enum class AiArea { skeleton, panel, error, none };
    struct WatchIcon {
        QString icon;
        QColor colour;
        bool operator==(const WatchIcon &) const = default;
    };

    explicit MacroEventDetailScreen(const MacroEvent &event, QWidget *parent = nullptr);
    ~MacroEventDetailScreen() override;

    const MacroEvent &event() const { return _event; }
    const std::optional<AiMacroAnalysis> &analysis() const { return _analysis; }
    const std::optional<QString> &rawText() const { return _rawText; }
    QString parsedLanguage() const { return _language; }
    AiArea aiArea() const { return chooseAiArea(_isLoading, _analysis.has_value(), _rawText.has_value()); }
    int selectedTab() const { return _selectedTab; }
    void selectTab(int tab);
    bool showsNumbers() const;
    bool showsPostPublication() const;
    // The header's time: the stored Warsaw time in the user's zone, "yyyy-MM-dd HH:mm:ss".
    QString headerTime() const;
    QString title() const;
    QString channelName() const { return QStringLiteral("public:macro_news:detail:") + _event.id; }
    bool hasChannel() const { return !_channel.isNull(); }

    // One UPDATE of the row as the channel delivers it (its new row).
    void applyRowUpdate(const QJsonObject &newRow);
    QCoro::Task<> reloadEvent() { return _reloadEvent(); }

    // A figure as shown: "—" for none, blank, "-", "--" or "EMPTY" in any case, else trimmed.
    static QString _fmt(const std::optional<QString> &value);
    static AiArea chooseAiArea(bool loading, bool hasAnalysis, bool hasRawText);
    static bool _hasAnyNumbers(const NumbersData &numbers);
    // The actual figure's colour: only for the growth and labour releases by name, against the
    // analysis's forecast; neutral otherwise.
    static QColor actualColor(const QString &eventName, const QString &shownActual,
                              const std::optional<QString> &analysisForecast);
    static QColor neutralColor();
    static WatchIcon _getWatchlistIcon(const QString &item);

protected:
    void changeEvent(QEvent *event) override;

private:
    void didChangeDependencies();
    void _parseAiData();
    void _subscribeDetail();
    QCoro::Task<> _reloadEvent();
    QCoro::Task<> _loadSentimentData();
    void rebuild();
    QWidget *_buildEventHeader();
    QWidget *_buildAiNumbersSection();
    QWidget *_buildNumberColumn(const QString &label, const QString &value, const QColor &colour);
    QWidget *_buildPostPublicationCard(const QString &text);
    QWidget *_buildAiPanel();
    QWidget *_buildAiDescriptionTab();
    QWidget *_buildAiScenariosTab();
    QWidget *_buildAiSkeleton();
    QWidget *_buildAiErrorCard();
    void showSnack(const QString &text);

    MacroEvent _event;
    std::optional<int> _sentimentValue;
    std::optional<QString> _sentimentLabel;
    std::optional<QString> _sentimentLastUpdate;
    std::optional<AiMacroAnalysis> _analysis;
    bool _isLoading = true;
    std::optional<QString> _rawText;
    int _selectedTab = 0;
    QString _language = QStringLiteral("pl");
    QPointer<supabase::RealtimeChannel> _channel;

    QLabel *_titleLabel = nullptr;
    QWidget *_column = nullptr;
    QVBoxLayout *_columnLayout = nullptr;
    QWidget *_tabContent = nullptr;
    bool _builtPolish = false;
};
