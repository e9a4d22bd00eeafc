#pragma once

#include "http_types.h"

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace gateway {

struct Config;
class PgPool;
struct RequestContext;

// /storage/v1/: buckets, and object upload, download, listing and deletion. The object rows are
// read and written as the caller, so the storage policies decide; the bytes are files named by
// object id under the storage folder.
class StorageService final {
public:
    StorageService(const Config &config, PgPool &pool);

    boost::asio::awaitable<HttpResponse> handle(const HttpRequest &request, std::string_view subpath);
    // An upload's refusal for its header alone (a token that does not check out, or no member),
    // so that its body is never read.
    std::optional<HttpResponse> refusal(const HttpRequest &head) const;

    // The largest upload any bucket may take; buckets set smaller limits of their own.
    static constexpr std::size_t kMaxUploadBytes = 50 * 1024 * 1024;

private:
    boost::asio::awaitable<HttpResponse> upload(const HttpRequest &request, const RequestContext &ctx,
                                                const std::string &bucket, const std::string &path, bool upsert);
    boost::asio::awaitable<HttpResponse> download(const HttpRequest &request, const RequestContext &ctx,
                                                  const std::string &bucket, const std::string &path, bool publicRead);
    boost::asio::awaitable<HttpResponse> remove(const RequestContext &ctx, const std::string &bucket,
                                                std::vector<std::string> paths, bool single);
    boost::asio::awaitable<HttpResponse> list(const HttpRequest &request, const RequestContext &ctx,
                                              const std::string &bucket);
    boost::asio::awaitable<HttpResponse> buckets(const HttpRequest &request, const RequestContext &ctx,
                                                 std::string_view rest);

    std::string fileFor(const std::string &bucket, const std::string &objectId) const;

    const Config &_config;
    PgPool &_pool;
};

} // namespace gateway
