#pragma once

#include <nlohmann/json.hpp>

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace gateway {

// An error answered to the client as {code, message, details, hint} with an HTTP status.
class ApiError final : public std::exception {
public:
    ApiError(int status, std::string code, std::string message, std::optional<std::string> details = std::nullopt,
             std::optional<std::string> hint = std::nullopt);

    int status() const { return _status; }
    const std::string &code() const { return _code; }
    const std::string &message() const { return _message; }
    const std::optional<std::string> &details() const { return _details; }
    const std::optional<std::string> &hint() const { return _hint; }
    const char *what() const noexcept override { return _message.c_str(); }

    nlohmann::json toJson() const;

    // A query string, header or path the grammar does not accept.
    static ApiError badQuery(std::string message, std::optional<std::string> details = std::nullopt);
    static ApiError badBody(std::string message, std::optional<std::string> details = std::nullopt);

private:
    int _status;
    std::string _code;
    std::string _message;
    std::optional<std::string> _details;
    std::optional<std::string> _hint;
};

// The HTTP status the service answers for a Postgres error code. Insufficient privilege is
// 401 for an anonymous caller (it may sign in) and 403 for a signed-in one.
int statusForSqlState(std::string_view sqlstate, bool authenticated);

} // namespace gateway

#include "http_types.h"

namespace gateway {

// The JSON answer for an error, with the bearer challenge on token refusals.
HttpResponse toHttp(const ApiError &error);

} // namespace gateway
