#pragma once

#include <QWidget>

class OrvantaAiAnalysesChat;

// The AI persona's hub: a header over its trading-room feed, for every user; no tabs, no profile.
class TraderHubOrvantaAiScreen final : public QWidget {
    Q_OBJECT
public:
    explicit TraderHubOrvantaAiScreen(QWidget *parent = nullptr);

    OrvantaAiAnalysesChat *feed() const { return _feed; }

private:
    OrvantaAiAnalysesChat *_feed;
};
