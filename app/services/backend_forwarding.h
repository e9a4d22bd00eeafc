#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <optional>
#include <utility>

// The back end's server functions that forward to outside services (the course-content service,
// the quotes service, the history sources) with keys only the server holds: the app calls them
// with the public key and the member's session, and carries no key of an outside service.
namespace backend_forwarding {

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// SUPABASE_FUNCTIONS_BASE (else SUPABASE_URL + "/functions/v1") when it is an accepted back-end
// address; none otherwise.
std::optional<QUrl> functionsBase();
// The function `name`, then `subPath` (already a path: "/v2/collections/ID/items") and `query`.
std::optional<QUrl> functionUrl(const QString &name, const QString &subPath = {}, const QUrlQuery &query = {});
// The same address as a web socket (ws for http, wss for https).
std::optional<QUrl> functionSocketUrl(const QString &name);
// "apikey" (the public key) and "Authorization" (Bearer: the session's access token, renewed when
// due, else the public key, as a guest).
QCoro::Task<Headers> authorizationHeaders();
// The same with the public key given (a source built with settings of its own).
QCoro::Task<Headers> authorizationHeaders(QString anonKey);
// The bearer the calls send instead of the process client's session (tests; none: the session).
void setBearerForTesting(std::optional<QString> bearer);

} // namespace backend_forwarding
