#include "services/manual_push_service.h"

#include "core/clock.h"
#include "core/iso_date_time.h"
#include "core/log.h"
#include "supabase/supabase_client.h"

#include <QJsonObject>
#include <QJsonValue>

#include <stdexcept>

using supabase::SupabaseClient;

namespace {

const char *const manualPushNotSaved = "Nie udało się zapisać powiadomienia do bazy danych";
const char *const manualPushNotMarked = "Nie udało się oznaczyć powiadomienia jako wysłane";

} // namespace

QCoro::Task<bool> ManualPushService::sendPushNotification(QString title, QString body,
                                                          std::optional<QString> externalUrl, QString targetScreen) {
    const QString table = QStringLiteral("manual_notifications");
    try {
        SupabaseClient &client = SupabaseClient::instance();
        const auto user = client.auth().currentUser();
        const QJsonObject row{{QStringLiteral("title"), title},
                              {QStringLiteral("body"), body},
                              {QStringLiteral("external_url"), externalUrl ? QJsonValue(*externalUrl) : QJsonValue()},
                              {QStringLiteral("target_screen"), targetScreen},
                              {QStringLiteral("created_by"), user ? QJsonValue(user->id) : QJsonValue()},
                              {QStringLiteral("is_sent"), false}};
        const auto inserted = co_await client.from(table).insert(row).select().single().execute();
        const auto stored = inserted.row();
        if (!stored || !stored->value(QStringLiteral("id")).isString())
            throw std::runtime_error(manualPushNotSaved);
        const QString id = stored->value(QStringLiteral("id")).toString();
        // Named first: GCC cannot keep a braced list's array inside a co_await expression.
        const QJsonObject sent{{QStringLiteral("is_sent"), true},
                               {QStringLiteral("sent_at"), formatIsoDateTime(Clock::now().toUTC())}};
        const auto updated = co_await client.from(table)
                                 .update(sent)
                                 .eq(QStringLiteral("id"), id)
                                 .select(QStringLiteral("id"))
                                 .execute();
        // An update the policies filter out changes nothing: that is no push sent.
        if (updated.rows().isEmpty())
            throw std::runtime_error(manualPushNotMarked);
        co_return true;
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [MANUAL_PUSH] Error: ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}
