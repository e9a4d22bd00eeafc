/*
 * Stacks a header and a divider over a feed held in a centred column, and keeps a pointer to that
 * feed for feed().
 */
#include "features/traders/hubs/trader_hub_orvanta_ai_screen.h"

#include "features/analyses/feeds/orvanta_ai_analyses_chat.h"
#include "features/traders/hubs/trader_hub_parts.h"

#include "ui/orvanta_theme.h"

#include <QVBoxLayout>

using namespace trader_hubs;

TraderHubOrvantaAiScreen::TraderHubOrvantaAiScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TraderHubOrvantaAiScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#TraderHubOrvantaAiScreen { background: %1; }")
                      .arg(OrvantaTheme::hex(OrvantaTheme::shellBackground)));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(hubHeader(QStringLiteral("Orvanta AI"), QStringLiteral("smart_toy"), this));
    column->addWidget(hubDivider(this));
    _feed = new OrvantaAiAnalysesChat(this);
    // The stretch of 1 gives the feed the height left by the header and the divider; centred()
    // moves it under a holder of its own.
    column->addWidget(centred(_feed, this), 1);
}
