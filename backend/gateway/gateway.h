#pragma once

#include "auth_service.h"
#include "catalog.h"
#include "config.h"
#include "http_server.h"
#include "pg_pool.h"
#include "realtime_service.h"
#include "rest_handler.h"
#include "forwarding_service.h"
#include "functions_service.h"
#include "storage_service.h"

#include <boost/asio/io_context.hpp>

#include <memory>
#include <vector>

namespace gateway {

// The whole server: routes requests to the services and keeps the catalogue in step with the
// schema (an event trigger notifies "orvanta_schema" after every DDL command).
class Gateway final {
public:
    Gateway(boost::asio::io_context &io, Config config);
    ~Gateway();

    // Where the HTTP connections run (see HttpServer::setSessionContexts); set before start().
    void setSessionContexts(std::vector<boost::asio::io_context *> contexts) {
        _server.setSessionContexts(std::move(contexts));
    }
    // Connects, reads the catalogue and binds; answers the port.
    std::uint16_t start();
    void stop();

    boost::asio::awaitable<HttpResponse> route(HttpRequest &request);
    // Before a request's body: the API key every route but a few open ones needs, the token of an
    // upload, and where and how much of the body to read.
    Admission admit(const HttpRequest &head) const;
    std::size_t bodyLimit(std::string_view method, std::string_view path) const;

private:
    boost::asio::awaitable<void> watchSchema();
    void loadCatalog(PGconn *conn);

    boost::asio::io_context &_io;
    Config _config;
    PgPool _pool;
    CatalogCache _catalog;
    RestHandler _rest;
    AuthService _auth;
    StorageService _storage;
    ForwardingService _forwarding;
    FunctionsService _functions;
    RealtimeService _realtime;
    HttpServer _server;
    std::string _uploadFolder;
    bool _stopping = false;
};

} // namespace gateway
