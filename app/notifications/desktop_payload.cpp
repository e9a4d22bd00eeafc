/*
 * Flattens an outbox event into the text map that the notification router dispatches on. The event
 * type selects one branch, which writes a lower-case "type", copies the record keys that identify
 * the item and, in some branches, adds a fixed "target". Keys copied through the shared lambda are
 * present even when the record lacks them, as empty text, so a reader has to test for emptiness as
 * well as absence. An event type without a branch becomes "generic" with the target "main".
 */
#include "notifications/desktop_payload.h"

#include "core/json_fields.h"

namespace desktop_payload {

namespace {

QString textOf(const QJsonObject &payload, const QString &key) {
    return json_fields::anyAsText(payload, key).value_or(QString());
}

// Accepts the JSON boolean true or exactly the text "true"; "True", the number 1 and null all
// count as not free.
bool isFree(const QJsonValue &flag) {
    return (flag.isBool() && flag.toBool()) || (flag.isString() && flag.toString() == u"true");
}

} // namespace

QMap<QString, QString> forOutboxEvent(const QString &eventType, const QJsonObject &payload) {
    QMap<QString, QString> data{{QStringLiteral("click_action"), clickAction}};
    auto copy = [&](std::initializer_list<const char *> keys) {
        for (const char *key : keys)
            data.insert(QString::fromLatin1(key), textOf(payload, QString::fromLatin1(key)));
    };

    // Event types are compared case-sensitively, and the lower-case form becomes the router's
    // type: SIGNAL_NEW gives "signal_new".
    if (eventType == u"SIGNAL_NEW" || eventType == u"SIGNAL_UPDATE" || eventType == u"SIGNAL_CLOSED") {
        data.insert(QStringLiteral("type"), eventType.toLower());
        copy({"signal_id"});
        data.insert(QStringLiteral("trader"),
                    json_fields::anyAsText(payload, QStringLiteral("trader")).value_or(QStringLiteral("velko")));
        const bool free = isFree(payload.value(QStringLiteral("is_free_signal")));
        // Writes one text form for both accepted inputs, so a record's true and "true" both arrive
        // as "true".
        data.insert(QStringLiteral("is_free_signal"), free ? QStringLiteral("true") : QStringLiteral("false"));
        if (free)
            data.insert(QStringLiteral("target"), QStringLiteral("main_free_signal"));
    } else if (eventType == u"CHAT_MESSAGE") {
        data.insert(QStringLiteral("type"), QStringLiteral("chat_message"));
        copy({"chat_id", "channel_id", "target_channel", "message_id"});
    } else if (eventType == u"DAILY_OVERVIEW") {
        data.insert(QStringLiteral("type"), QStringLiteral("daily_overview"));
        copy({"date"});
        data.insert(QStringLiteral("target"), QStringLiteral("main"));
    } else if (eventType == u"NEWS_HIGH_IMPACT") {
        data.insert(QStringLiteral("type"), QStringLiteral("news_high_impact"));
        copy({"news_id"});
        data.insert(QStringLiteral("target"), QStringLiteral("newsroom"));
    } else if (eventType == u"MANUAL_PUSH") {
        data.insert(QStringLiteral("type"), QStringLiteral("manual_push"));
        // A key without a value is left out here instead of being written as empty text, so the
        // router's own default for an absent target_screen applies.
        for (const QString key : {QStringLiteral("external_url"), QStringLiteral("target_screen")})
            if (const auto value = json_fields::anyAsText(payload, key))
                data.insert(key, *value);
    } else if (eventType == u"EVENT_NEW") {
        data.insert(QStringLiteral("type"), QStringLiteral("event_new"));
        copy({"event_id"});
        data.insert(QStringLiteral("target"), QStringLiteral("social"));
    } else if (eventType == u"BLOG_NEW_FREE" || eventType == u"BLOG_NEW_PREMIUM") {
        data.insert(QStringLiteral("type"), eventType.toLower());
        copy({"post_id"});
        data.insert(QStringLiteral("target"), QStringLiteral("blog_post"));
    } else if (eventType == u"BRASTOW_ANALYSIS" || eventType == u"VELKO_ANALYSIS" ||
               eventType == u"ORVANTA_AI_ANALYSIS") {
        data.insert(QStringLiteral("type"), eventType.toLower());
        copy({"chat_id", "message_id"});
    } else {
        data.insert(QStringLiteral("type"), QStringLiteral("generic"));
        data.insert(QStringLiteral("target"), QStringLiteral("main"));
    }
    return data;
}

} // namespace desktop_payload
