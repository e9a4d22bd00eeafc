#include "api_error.h"

#include <cctype>

namespace gateway {

ApiError::ApiError(int status, std::string code, std::string message, std::optional<std::string> details,
                   std::optional<std::string> hint)
    : _status(status)
    , _code(std::move(code))
    , _message(std::move(message))
    , _details(std::move(details))
    , _hint(std::move(hint)) {}

nlohmann::json ApiError::toJson() const {
    nlohmann::json j;
    j["code"] = _code;
    j["details"] = _details ? nlohmann::json(*_details) : nlohmann::json(nullptr);
    j["hint"] = _hint ? nlohmann::json(*_hint) : nlohmann::json(nullptr);
    j["message"] = _message;
    return j;
}

ApiError ApiError::badQuery(std::string message, std::optional<std::string> details) {
    return ApiError(400, "PGRST100", std::move(message), std::move(details));
}

ApiError ApiError::badBody(std::string message, std::optional<std::string> details) {
    return ApiError(400, "PGRST102", std::move(message), std::move(details));
}

int statusForSqlState(std::string_view s, bool authenticated) {
    auto starts = [&](std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; };
    // Procedures may choose the status themselves with SQLSTATE PTnnn.
    if (s.size() == 5 && starts("PT") && std::isdigit(static_cast<unsigned char>(s[2])) &&
        std::isdigit(static_cast<unsigned char>(s[3])) && std::isdigit(static_cast<unsigned char>(s[4]))) {
        const int status = (s[2] - '0') * 100 + (s[3] - '0') * 10 + (s[4] - '0');
        if (status >= 400 && status <= 599)
            return status;
    }
    if (s == "42501")
        return authenticated ? 403 : 401;
    if (s == "23503" || s == "23505")
        return 409;
    if (s == "25006")
        return 405;
    if (s == "42883" || s == "42P01")
        return 404;
    if (s == "42P17" || s == "53400")
        return 500;
    if (s == "P0001")
        return 400;
    if (starts("08") || starts("53"))
        return 503;
    if (starts("0L") || starts("0P") || starts("28"))
        return 403;
    for (std::string_view p : {"09", "25", "2D", "38", "39", "3B", "40", "54", "55", "57", "58", "F0", "HV", "P0", "XX"})
        if (starts(p))
            return 500;
    return 400;
}

} // namespace gateway

namespace gateway {

HttpResponse toHttp(const ApiError &error) {
    HttpResponse r = HttpResponse::json(error.status(), error.toJson().dump());
    if (error.status() == 401 && error.code() == "PGRST301")
        r.setHeader("WWW-Authenticate",
                    "Bearer error=\"invalid_token\", error_description=\"" + error.message() + "\"");
    return r;
}

} // namespace gateway
