#include "navigation/app_routes.h"

#include "core/log.h"
#include "features/analyses/screens/analyses/trader_analyses_screen.h"
#include "features/analyses/trader_analysis.h"
#include "features/analyses/trader_analysis_detail_screen.h"
#include "features/auth/login_screen.h"
#include "features/chat/chat_room_page.h"
#include "features/market/macro_calendar_screen.h"
#include "features/market/market_sentiment_screen.h"
#include "features/market/news_screen.h"
#include "features/signals/free_signals_history_screen.h"
#include "features/social/orvanta_social_screen.h"
#include "features/traders/hubs/trader_hub_brastow_screen.h"
#include "features/traders/hubs/trader_hub_orvanta_ai_screen.h"
#include "features/traders/hubs/trader_hub_screen.h"
#include "features/traders/hubs/trader_hub_velko_screen.h"
#include "l10n/s.h"
#include "screens/account_guard_screen.h"
#include "screens/broker_highlight_screen.h"
#include "screens/course_list_screen.h"
#include "screens/legal_disclaimer_screen.h"
#include "screens/main_navigation_screen.h"
#include "screens/profile_gate_screen.h"
#include "screens/profile_screen.h"
#include "screens/reset_password_screen.h"
#include "screens/signup_screen.h"
#include "widgets/gates/login_gate_screen.h"

#include <QVariantMap>

namespace {

QWidget *shortAnalysesList() {
    return new screens::analyses::TraderAnalysesScreen;
}

} // namespace

QHash<QString, Navigator::RouteBuilder> appRoutes() {
    QHash<QString, Navigator::RouteBuilder> routes;
    routes.insert(QStringLiteral("/login"), [](const QVariant &) { return new LoginScreen; });
    routes.insert(QStringLiteral("/signup"), [](const QVariant &) { return new SignupScreen; });
    routes.insert(QStringLiteral("/reset-password"), [](const QVariant &arguments) -> QWidget * {
        // Only a map of text keys passes "token" and "type" on.
        QString token, type;
        if (arguments.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = arguments.toMap();
            token = map.value(QStringLiteral("token")).toString();
            type = map.value(QStringLiteral("type")).toString();
        }
        const auto optional = [](const QString &text) {
            return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        };
        return new ResetPasswordScreen(optional(token), optional(type));
    });
    routes.insert(QStringLiteral("/guard"), [](const QVariant &) { return new AccountGuardScreen; });
    routes.insert(QStringLiteral("/main"), [](const QVariant &arguments) {
        // A tab index (whole number) opens that tab; anything else the dashboard.
        return new MainNavigationScreen(arguments.typeId() == QMetaType::Int ? arguments.toInt() : 0);
    });
    routes.insert(QStringLiteral("/login-gate"), [](const QVariant &) { return new LoginGateScreen; });
    routes.insert(QStringLiteral("/broker-highlight"), [](const QVariant &) { return new BrokerHighlightScreen; });
    routes.insert(QStringLiteral("/legalWarning"), [](const QVariant &) { return new LegalDisclaimerScreen; });
    routes.insert(QStringLiteral("/macroCalendar"), [](const QVariant &) { return new MacroCalendarScreen; });
    routes.insert(QStringLiteral("/sentimentIndex"), [](const QVariant &) { return new MarketSentimentScreen; });
    routes.insert(QStringLiteral("/newsroom"), [](const QVariant &) { return new NewsScreen; });
    routes.insert(QStringLiteral("/profile-gate"), [](const QVariant &) { return new ProfileGateScreen; });
    routes.insert(QStringLiteral("/profile"), [](const QVariant &) { return new ProfileScreen(false); });
    routes.insert(QStringLiteral("/analizy"), [](const QVariant &) { return shortAnalysesList(); });
    routes.insert(QStringLiteral("/trader-analysis-detail"), [](const QVariant &arguments) -> QWidget * {
        // An analysis record or its id as text; anything else falls back to the list.
        QString postId;
        if (arguments.typeId() == qMetaTypeId<TraderAnalysis>())
            postId = arguments.value<TraderAnalysis>().id;
        else if (arguments.typeId() == QMetaType::QString)
            postId = arguments.toString();
        else if (arguments.typeId() == QMetaType::QVariantMap)
            postId = arguments.toMap().value(QStringLiteral("id")).toString();
        if (postId.isEmpty()) {
            Log::print(QStringLiteral(
                "⚠️ [ROUTE] /trader-analysis-detail called without valid arguments, redirecting to list"));
            return shortAnalysesList();
        }
        return new TraderAnalysisDetailScreen(postId);
    });
    routes.insert(QStringLiteral("/chat-room"), [](const QVariant &arguments) -> QWidget * {
        // A map with the room's "chatId" and "chatName" (texts).
        const QVariantMap map = arguments.typeId() == QMetaType::QVariantMap ? arguments.toMap() : QVariantMap();
        const QString chatId = map.value(QStringLiteral("chatId")).toString();
        if (chatId.isEmpty())
            throw std::invalid_argument("/chat-room needs the room's chatId");
        return new ChatRoomPage(chatId, map.value(QStringLiteral("chatName")).toString());
    });
    routes.insert(QStringLiteral("/orvanta-social"), [](const QVariant &) { return OrvantaSocialScreen::build(); });
    routes.insert(QStringLiteral("/trader-hub"), [](const QVariant &arguments) -> QWidget * {
        if (arguments.typeId() != QMetaType::QString)
            throw std::invalid_argument("/trader-hub needs the trader id as text");
        return new TraderHubScreen(arguments.toString());
    });
    routes.insert(QStringLiteral("/trader/velko"), [](const QVariant &) { return new TraderHubVelkoScreen; });
    routes.insert(QStringLiteral("/trader/brastow"), [](const QVariant &) { return new TraderHubBrastowScreen; });
    routes.insert(QStringLiteral("/trader/ai"), [](const QVariant &) { return new TraderHubOrvantaAiScreen; });
    routes.insert(QStringLiteral("/free-signals-history"),
                  [](const QVariant &) { return new FreeSignalsHistoryScreen; });
    routes.insert(QStringLiteral("/course-list"), [](const QVariant &) { return new CourseListScreen; });
    return routes;
}
