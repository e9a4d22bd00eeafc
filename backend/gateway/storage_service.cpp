/*
 * Answers the storage HTTP routes: it keeps buckets and object records in Postgres and the bytes
 * in files named by object id. A request enters through handle, which authenticates it, splits the
 * route into bucket and path, checks both and passes them on to the method for that action. Those
 * methods take a pool lease and run their SQL through runAsCaller under the caller's context, so
 * the database decides what the caller sees or changes. Database and file must stay in step: an
 * upload moves its file into place while its insert is being run, and deletions remove files only
 * for the ids that the delete returned. Refusals are thrown as exceptions, and handle turns them
 * into JSON answers.
 */
#include "storage_service.h"

#include "api_error.h"
#include "config.h"
#include "json_body.h"
#include "jwt.h"
#include "pg_pool.h"
#include "request_context.h"
#include "storage_path.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace gateway {

namespace {

namespace fs = std::filesystem;

// Postgres type numbers, given with a statement's parameters so that the server need not infer
// their types.
constexpr Oid kText = 25;
constexpr Oid kJsonb = 3802;
constexpr Oid kUuid = 2950;
constexpr Oid kTextArray = 1009;

// A refusal that carries its own HTTP answer. Helpers and routes throw it from any depth, and
// handle catches it and sends toHttp, so a route needs no error return of its own.
class StorageError final : public std::exception {
public:
    StorageError(int status, std::string error, std::string message)
        : _status(status)
        , _error(std::move(error))
        , _message(std::move(message)) {}
    // The status goes out twice, as the HTTP status and as text in the body: 404 gives
    // "statusCode":"404".
    HttpResponse toHttp() const {
        return HttpResponse::json(
            _status, nlohmann::json{{"statusCode", std::to_string(_status)}, {"error", _error}, {"message", _message}}
                         .dump());
    }
    const char *what() const noexcept override { return _message.c_str(); }

private:
    int _status;
    std::string _error;
    std::string _message;
};

// The bytes are the gateway's alone: the folder and everything in it, also what older versions
// left readable to all, is owner-only. New files get the same through the gateway's umask.
void keepFolderPrivate(const fs::path &root) {
    // Every filesystem call here takes an error_code, so a folder that cannot be created or
    // changed does not stop the service from starting.
    std::error_code ec;
    fs::create_directories(root, ec);
    // Folders keep the execute bit, without which the owner could not enter them; files get read
    // and write only.
    constexpr auto folder = fs::perms::owner_all;
    constexpr auto file = fs::perms::owner_read | fs::perms::owner_write;
    // The root is closed first, which shuts out other users while the walk below is still under
    // way.
    fs::permissions(root, folder, ec);
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Setting permissions follows a symlink, so without this skip a link would change a file
        // outside the storage folder.
        if (it->is_symlink(ec))
            continue;
        // A failure here does not end the walk, because increment sets ec anew before the loop
        // condition reads it.
        fs::permissions(it->path(), it->is_directory(ec) ? folder : file, ec);
    }
}

// A request body as JSON; an empty body is an empty object.
nlohmann::json requestJson(const HttpRequest &request) {
    if (request.body.empty())
        return nlohmann::json::object();
    auto parsed = parseJson(request.body);
    // Only a body nested too deep is refused here. For other bodies the callers check the type of
    // the value themselves, so each of them must test is_object before reading keys.
    if (parsed.refusal == ParsedJson::Refusal::TooDeep)
        throw StorageError(400, "invalid_request", "The body is not accepted: " + parsed.why());
    return std::move(parsed.value);
}

// Bundles a query with its parameters. The params and types lists run in parallel, entry by entry,
// and a nullopt parameter stands for SQL NULL.
PgStatement statement(std::string sql, std::vector<std::optional<std::string>> params, std::vector<Oid> types) {
    PgStatement s;
    s.sql = std::move(sql);
    s.params = std::move(params);
    s.types = std::move(types);
    return s;
}

// Reads one result field as text. A missing result, a row past the end and SQL NULL all give an
// empty string, so a caller that must tell "no row" from "empty" has to check PQntuples first.
std::string cell(const PgResult &r, int row, int col) {
    if (!r || PQntuples(r.get()) <= row || PQgetisnull(r.get(), row, col))
        return {};
    return PQgetvalue(r.get(), row, col);
}

// Reduces a Content-Type header to its bare lower-case type: "Text/HTML; charset=utf-8" gives
// "text/html". A header without a semicolon is taken whole, and an empty one becomes the generic
// binary type.
std::string mediaType(std::string_view header) {
    std::string t = toLower(trim(header.substr(0, header.find(';'))));
    return t.empty() ? "application/octet-stream" : t;
}

// An upload's body as the server read it into a file, mapped for reading.
class MappedBody final {
public:
    // Maps the whole file so that a large upload need not be copied into memory. Anything that
    // fails throws, and since the destructor does not run for a constructor that threw, the
    // descriptor is closed on each way out.
    explicit MappedBody(const std::string &path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            if (fd >= 0)
                ::close(fd);
            throw StorageError(500, "internal", "cannot read the uploaded body");
        }
        _size = static_cast<std::size_t>(info.st_size);
        // mmap refuses a length of zero, so an empty body stays unmapped and view gives an empty
        // view. The mapping outlives the descriptor, which can therefore be closed right after.
        if (_size > 0)
            _data = ::mmap(nullptr, _size, PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (_data == MAP_FAILED)
            throw StorageError(500, "internal", "cannot read the uploaded body");
    }
    // Copying is ruled out because two owners would unmap the same region twice.
    MappedBody(const MappedBody &) = delete;
    MappedBody &operator=(const MappedBody &) = delete;
    ~MappedBody() {
        if (_data && _data != MAP_FAILED)
            ::munmap(_data, _size);
    }
    // The view is valid only as long as this object lives.
    std::string_view view() const {
        return _data ? std::string_view(static_cast<const char *>(_data), _size) : std::string_view();
    }

private:
    void *_data = nullptr;
    std::size_t _size = 0;
};

// The file part of a multipart/form-data body, as browsers and the JS client send a Blob.
struct Upload {
    // No copy is made, so the body, mapped or in memory, must outlive the Upload.
    std::string_view bytes; // within the body
    std::string type;
    std::string cacheControl;
};

// Finds the bytes, type and cache lifetime of an upload. A body that is not multipart is the file
// itself; a multipart one is walked part by part. When several parts look like files, the last one
// wins, as the loop goes on after a match.
Upload uploadFrom(const HttpRequest &request, std::string_view body) {
    Upload u;
    const std::string contentType(request.header("content-type"));
    const std::string type = mediaType(contentType);
    const std::string cache(request.header("cache-control"));
    // The default when no header is sent; a cachecontrol form field further down replaces either
    // value.
    u.cacheControl = cache.empty() ? "max-age=3600" : cache;
    if (type != "multipart/form-data") {
        u.bytes = body;
        u.type = type;
        return u;
    }
    // The search runs on a lower-case copy, but the boundary is cut from the original header
    // because boundaries are case-sensitive.
    const auto at = toLower(contentType).find("boundary=");
    if (at == std::string::npos)
        throw StorageError(400, "invalid_request", "multipart body without a boundary");
    // 9 is the length of "boundary=". What follows is cut at the next parameter and then freed of
    // its quotes: boundary="xyz"; charset=utf-8 gives xyz.
    std::string boundary = contentType.substr(at + 9);
    boundary = boundary.substr(0, boundary.find(';'));
    if (boundary.size() >= 2 && boundary.front() == '"')
        boundary = boundary.substr(1, boundary.size() - 2);
    const std::string delimiter = "--" + boundary;
    std::size_t pos = body.find(delimiter);
    bool found = false;
    // At the top of each round pos stands on a delimiter. The loop ends at the closing delimiter
    // or at a part that is cut short; parts read before that still count.
    while (pos != std::string::npos) {
        pos += delimiter.size();
        // A delimiter followed by two dashes closes the whole body.
        if (body.substr(pos, 2) == "--")
            break;
        if (body.substr(pos, 2) == "\r\n")
            pos += 2;
        const std::size_t headersEnd = body.find("\r\n\r\n", pos);
        if (headersEnd == std::string::npos)
            break;
        const std::string headers(body.substr(pos, headersEnd - pos));
        // The line break before the next delimiter belongs to the delimiter, so it is searched for
        // together with it and left out of the content.
        const std::size_t next = body.find(std::string("\r\n") + delimiter, headersEnd + 4);
        if (next == std::string::npos)
            break;
        const std::string_view content = body.substr(headersEnd + 4, next - headersEnd - 4);
        const std::string lower = toLower(headers);
        // A part counts as the file when it has a filename or an empty field name.
        if (lower.find("filename=") != std::string::npos || lower.find("name=\"\"") != std::string::npos) {
            u.bytes = content;
            const auto ct = lower.find("content-type:");
            // 13 is the length of "content-type:". When this is the last header line there is no
            // line break to find, and the then huge length makes substr run to the end of the
            // headers.
            u.type = ct == std::string::npos ? "application/octet-stream"
                                             : mediaType(headers.substr(ct + 13, headers.find("\r\n", ct) - ct - 13));
            found = true;
        } else if (lower.find("name=\"cachecontrol\"") != std::string::npos) {
            // The form field holds bare seconds: 60 becomes "max-age=60".
            u.cacheControl = "max-age=" + std::string(trim(content));
        }
        // Steps over the line break only, so that pos stands on the next delimiter again.
        pos = next + 2;
    }
    if (!found)
        throw StorageError(400, "invalid_request", "the multipart body holds no file");
    return u;
}

bool typeAllowed(const std::string &type, const std::vector<std::string> &allowed) {
    if (allowed.empty())
        return true;
    for (const auto &a : allowed) {
        if (a == type)
            return true;
        if (a.size() > 2 && a.compare(a.size() - 2, 2, "/*") == 0 && type.rfind(a.substr(0, a.size() - 1), 0) == 0)
            return true;
    }
    return false;
}

// "1048576", 1048576, "1MB", "500KB"
std::optional<std::string> sizeLimit(const nlohmann::json &v) {
    // Null means the bucket has no limit of its own; the column is then set to NULL.
    if (v.is_null())
        return std::nullopt;
    // Zero and negative numbers fall through to the refusal at the end.
    if (v.is_number_integer() && v.get<long long>() > 0)
        return std::to_string(v.get<long long>());
    if (v.is_string()) {
        std::string s = toLower(trim(v.get<std::string>()));
        long long unit = 1;
        // The order matters: "b" is also the end of "kb", "mb" and "gb", so it must be tried last.
        // "500KB" becomes "500kb", matches "kb", leaves "500" and gives 500 * 1024 = 512000.
        for (const auto &[suffix, factor] :
             std::vector<std::pair<std::string, long long>>{{"gb", 1LL << 30}, {"mb", 1LL << 20}, {"kb", 1LL << 10}, {"b", 1}}) {
            if (s.size() > suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0) {
                unit = factor;
                s = std::string(trim(s.substr(0, s.size() - suffix.size())));
                break;
            }
        }
        // Only digits may be left by now, so a sign, a decimal point or an unknown unit is
        // refused.
        if (!s.empty() && s.find_first_not_of("0123456789") == std::string::npos && s.size() < 12)
            return std::to_string(std::stoll(s) * unit);
    }
    throw StorageError(400, "invalid_request", "file_size_limit must be a size such as 1048576 or \"1MB\"");
}

// Postgres text array output: {a,"b c"}
std::vector<std::string> textArray(const std::string &text) {
    std::vector<std::string> out;
    // A NULL column arrives as an empty string from cell and gives an empty list, which
    // typeAllowed takes as no restriction.
    if (text.size() < 2)
        return out;
    std::string cur;
    bool quoted = false;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes a backslash makes the next character literal, so an escaped quote does
            // not end the entry. The bound keeps the closing brace from being taken as that
            // character.
            if (c == '\\' && i + 2 < text.size())
                cur.push_back(text[++i]);
            else if (c == '"')
                quoted = false;
            else
                cur.push_back(c);
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    // No comma follows the last entry, so it is added here.
    out.push_back(cur);
    return out;
}

// Copies the caller's context but swaps role and claims for those of the service role. Queries run
// with it no longer depend on who is asking, so they must carry every access condition themselves.
RequestContext serviceContext(const RequestContext &caller) {
    RequestContext ctx = caller;
    ctx.role = "service_role";
    ctx.setClaims({{"role", "service_role"}});
    return ctx;
}

} // namespace

StorageService::StorageService(const Config &config, PgPool &pool)
    : _config(config)
    , _pool(pool) {
    // Runs at construction, before this object can handle a request. Without a folder the service
    // still starts, and handle answers 503.
    if (!_config.storageDir.empty())
        keepFolderPrivate(_config.storageDir);
}

// Readers, writers and deleters all get an object's file name from here, so they agree on it. It
// depends on the id and not on the object's path.
std::string StorageService::fileFor(const std::string &bucket, const std::string &objectId) const {
    return objectFile(_config.storageDir, bucket, objectId);
}

// Routes a request and turns each kind of refusal into its answer. "object/public/pics/a/b.png"
// loses "object/" and "public/", then splits at the first slash into bucket "pics" and path
// "a/b.png". The routes take bucket, path and context by reference across suspensions, so they
// must be awaited here, while those locals live.
boost::asio::awaitable<HttpResponse> StorageService::handle(const HttpRequest &request, std::string_view subpath) {
    try {
        if (_config.storageDir.empty())
            throw StorageError(503, "unavailable", "storage has no folder configured");
        const RequestContext ctx = authenticate(request, _config);
        const std::string &m = request.method;
        // Skips the 7 characters of "bucket/"; the min turns the plain "bucket", which has only 6,
        // into an empty rest.
        if (subpath == "bucket" || subpath.rfind("bucket/", 0) == 0)
            co_return co_await buckets(request, ctx, subpath.substr(std::min<std::size_t>(subpath.size(), 7)));
        if (subpath.rfind("object/", 0) != 0)
            throw StorageError(404, "not_found", "Route not found");
        std::string_view rest = subpath.substr(7);
        bool publicRead = false;
        if (rest.rfind("public/", 0) == 0) {
            publicRead = true;
            rest.remove_prefix(7);
        } else if (rest.rfind("authenticated/", 0) == 0) {
            // Same handling as without the prefix: the caller's own context decides.
            rest.remove_prefix(14);
        } else if (rest.rfind("list/", 0) == 0 && m == "POST") {
            // Only a POST lists. With another method "list" is read as a bucket id further down.
            const std::string bucket(rest.substr(5));
            if (!isValidBucketId(bucket))
                throw StorageError(400, "invalid_bucket", "Invalid bucket name");
            co_return co_await list(request, ctx, bucket);
        }
        const std::size_t slash = rest.find('/');
        const std::string bucket(rest.substr(0, slash));
        if (!isValidBucketId(bucket))
            throw StorageError(400, "invalid_bucket", "Invalid bucket name");
        // No path after the bucket: only a bulk delete has this form, with its paths in the body.
        if (slash == std::string_view::npos) {
            if (m != "DELETE")
                throw StorageError(400, "invalid_request", "An object path is required");
            const auto body = requestJson(request);
            if (!body.is_object() || !body.contains("prefixes") || !body["prefixes"].is_array())
                throw StorageError(400, "invalid_request", "The body must name the prefixes to delete");
            std::vector<std::string> paths;
            for (const auto &p : body["prefixes"]) {
                if (!p.is_string())
                    throw StorageError(400, "invalid_request", "prefixes must be texts");
                auto path = normaliseObjectPath(p.get<std::string>());
                // One bad path refuses the whole request before anything is deleted.
                if (!path)
                    throw StorageError(400, "invalid_key", "Invalid key: " + p.get<std::string>());
                paths.push_back(*path);
            }
            // The flag false means that paths which match nothing are no error.
            co_return co_await remove(ctx, bucket, std::move(paths), false);
        }
        // From here on only the checked path is used. It must pass before a method is chosen, so
        // reads and writes obey the same rule.
        const auto path = normaliseObjectPath(rest.substr(slash + 1));
        if (!path)
            throw StorageError(400, "invalid_key", "Invalid key: the object path is not allowed");
        if (m == "GET" || m == "HEAD")
            co_return co_await download(request, ctx, bucket, *path, publicRead);
        // Reads have returned above, so whatever still comes with the public prefix would be a
        // write.
        if (publicRead)
            throw StorageError(405, "method_not_allowed", "Public addresses are read-only");
        if (m == "POST")
            co_return co_await upload(request, ctx, bucket, *path, toLower(request.header("x-upsert")) == "true");
        // PUT replaces an object or creates it; POST replaces one only when the x-upsert header
        // says true.
        if (m == "PUT")
            co_return co_await upload(request, ctx, bucket, *path, true);
        if (m == "DELETE") {
            std::vector<std::string> one{*path};
            co_return co_await remove(ctx, bucket, std::move(one), true);
        }
        throw StorageError(405, "method_not_allowed", "Method not allowed");
    } catch (const StorageError &e) {
        co_return e.toHttp();
    } catch (const ApiError &e) {
        co_return StorageError(e.status(), e.code() == "PGRST301" ? "invalid_jwt" : "error", e.message()).toHttp();
    } catch (const PgError &e) {
        if (e.sqlstate() == "PT401") // the token's user no longer exists
            co_return StorageError(401, "invalid_jwt", e.what()).toHttp();
        // 42501 is Postgres's insufficient privilege and 23505 its unique violation. Both get
        // fixed texts; for the other database errors the message is passed on with status 400.
        const int status = e.sqlstate() == "42501" ? 403 : e.sqlstate() == "23505" ? 409 : 400;
        co_return StorageError(status, status == 403 ? "Unauthorized" : status == 409 ? "Duplicate" : "invalid_request",
                               status == 403   ? "new row violates row-level security policy"
                               : status == 409 ? "The resource already exists"
                                               : e.what())
            .toHttp();
    } catch (const PgUnavailable &) {
        co_return StorageError(503, "unavailable", "The database is unavailable").toHttp();
    }
}

// A check on the request head alone, for use before the body is read. An empty result means the
// upload may go on, and handle then authenticates it again.
std::optional<HttpResponse> StorageService::refusal(const HttpRequest &head) const {
    try {
        // The anonymous role may write no object at all, so its upload is refused before a byte
        // of the body is read, with the answer the policies would give.
        if (!authenticate(head, _config).authenticated())
            return StorageError(403, "Unauthorized", "new row violates row-level security policy").toHttp();
    } catch (const ApiError &e) {
        return StorageError(e.status(), e.code() == "PGRST301" ? "invalid_jwt" : "error", e.message()).toHttp();
    }
    return std::nullopt;
}

// Stores an object in steps whose order matters: type, size and content are checked first, then
// the bytes go to a temporary file, then the row is inserted, and only then does the file get its
// final name. A refused upload thus leaves no row and does not touch the bytes of an existing
// object.
boost::asio::awaitable<HttpResponse> StorageService::upload(const HttpRequest &request, const RequestContext &ctx,
                                                            const std::string &bucket, const std::string &path,
                                                            bool upsert) {
    // Declared out here because u.bytes points into the mapping until the end of the method.
    std::optional<MappedBody> mapped;
    if (!request.bodyFile.empty())
        mapped.emplace(request.bodyFile);
    const Upload u = uploadFrom(request, mapped ? mapped->view() : std::string_view(request.body));
    auto lease = co_await _pool.acquire();
    std::vector<PgStatement> lookup;
    lookup.push_back(statement("select file_size_limit, allowed_mime_types from storage.buckets where id = $1", {bucket},
                               {kText}));
    // The lookup runs as the caller, so a bucket the caller cannot see is answered like one that
    // does not exist.
    auto found = co_await runAsCaller(*lease, ctx, _config, std::move(lookup), true);
    if (PQntuples(found[0].get()) != 1)
        throw StorageError(404, "Bucket not found", "Bucket not found");
    const std::string limit = cell(found[0], 0, 0);
    const std::vector<std::string> allowed = textArray(cell(found[0], 0, 1));
    // The fixed maximum holds for every bucket, and the bucket's own limit can only lower it. An
    // empty limit is skipped first, since stoull throws on empty text.
    if (u.bytes.size() > kMaxUploadBytes || (!limit.empty() && u.bytes.size() > std::stoull(limit)))
        throw StorageError(413, "Payload too large", "The object exceeded the maximum allowed size");
    if (!typeAllowed(u.type, allowed))
        throw StorageError(415, "invalid_mime_type", "mime type " + u.type + " is not supported");
    // An image must be what it says it is; a bucket of images takes nothing it cannot recognise.
    const bool imageBucket = !allowed.empty() && std::all_of(allowed.begin(), allowed.end(), [](const std::string &a) {
        return a.rfind("image/", 0) == 0;
    });
    // An image bucket checks whatever it is sent. Elsewhere only claims of the four listed types
    // are compared with the bytes, so a text file named image/png is refused while other image
    // types pass.
    if ((imageBucket || u.type.rfind("image/", 0) == 0) && !bytesMatchImageType(u.bytes, u.type) &&
        (imageBucket || u.type == "image/png" || u.type == "image/jpeg" || u.type == "image/webp" ||
         u.type == "image/gif"))
        throw StorageError(415, "invalid_mime_type", "the bytes are not a " + u.type + " image");

    const fs::path folder = fs::path(_config.storageDir) / bucket;
    fs::create_directories(folder);
    // The temporary file lies in the bucket's folder, so the last rename stays on one file system
    // and replaces its target in one step. The random name keeps parallel uploads apart.
    const fs::path temporary = folder / (".upload-" + randomHex(12));
    std::error_code moved;
    // a plain body read into a file becomes the object's file as it is
    if (mapped && u.bytes.size() == mapped->view().size())
        fs::rename(request.bodyFile, temporary, moved);
    // Copies the bytes when the body was in memory, when the file is only part of a multipart
    // body, or when the rename failed, for instance across file systems. After a successful rename
    // the mapping stays valid, as it follows the file and not its name.
    if (!mapped || u.bytes.size() != mapped->view().size() || moved) {
        std::ofstream out(temporary, std::ios::binary);
        out.write(u.bytes.data(), static_cast<std::streamsize>(u.bytes.size()));
        if (!out)
            throw StorageError(500, "internal", "cannot store the object");
    }
    // Kept with the row so that download can send type, cache lifetime and ETag without looking at
    // the bytes. The ETag is the first 32 hex digits of the SHA-256, with the quotes HTTP asks
    // for.
    const nlohmann::json metadata = {{"size", u.bytes.size()},
                                     {"mimetype", u.type},
                                     {"cacheControl", u.cacheControl},
                                     {"eTag", "\"" + sha256Hex(u.bytes).substr(0, 32) + "\""},
                                     {"contentLength", u.bytes.size()}};
    // A token without "sub" gives an empty text here, which nullif turns into a NULL owner.
    const std::string owner = ctx.claims().value("sub", "");
    std::string sql = "insert into storage.objects (bucket_id, name, owner, metadata) "
                      "values ($1, $2, nullif($3, '')::uuid, $4)";
    // On a conflict the existing row is updated and its id returned, so the new file takes the
    // place of the old one. Without this clause a second upload fails with 23505, which handle
    // answers as 409.
    if (upsert)
        sql += " on conflict (bucket_id, name) do update set owner = excluded.owner, metadata = excluded.metadata, "
               "updated_at = now()";
    sql += " returning id";
    std::vector<PgStatement> write;
    write.push_back(statement(sql, {bucket, path, owner, metadata.dump()}, {kText, kText, kText, kJsonb}));
    std::string objectId;
    std::vector<PgResult> rows;
    try {
        rows = co_await runAsCaller(*lease, ctx, _config, std::move(write), false,
                                    [&](const std::vector<PgResult> &results) {
                                        // The id is known only once the insert has run, so the
                                        // file can get its name no earlier than here. The result
                                        // is true only if there is an id and the rename worked.
                                        objectId = cell(results[0], 0, 0);
                                        std::error_code ec;
                                        fs::rename(temporary, fileFor(bucket, objectId), ec);
                                        return !objectId.empty() && !ec;
                                    });
    } catch (...) {
        std::error_code ec;
        // The error_code keeps a failed removal from replacing the exception that is passed on.
        fs::remove(temporary, ec);
        throw;
    }
    co_return HttpResponse::json(200, nlohmann::json{{"Key", bucket + "/" + path}, {"Id", objectId}}.dump());
}

// Finds the row first and then the bytes, in the object's file or else in the database. For a
// private read the caller's context decides which row is found; a hidden object and a missing one
// both give 404.
boost::asio::awaitable<HttpResponse> StorageService::download(const HttpRequest &request, const RequestContext &ctx,
                                                              const std::string &bucket, const std::string &path,
                                                              bool publicRead) {
    auto lease = co_await _pool.acquire();
    std::vector<PgStatement> lookup;
    // This query runs as the service role, so its own conditions stand in for the caller's rights:
    // the bucket must be public and the owner's account not deleted.
    if (publicRead)
        lookup.push_back(statement("select o.id, o.metadata from storage.objects o join storage.buckets b on b.id = "
                                   "o.bucket_id where b.public and o.bucket_id = $1 and o.name = $2 "
                                   "and not app_private.account_deleted(o.owner)",
                                   {bucket, path}, {kText, kText}));
    else
        lookup.push_back(statement("select id, metadata from storage.objects where bucket_id = $1 and name = $2",
                                   {bucket, path}, {kText, kText}));
    // a named local: a temporary in a co_await expression is not safe with GCC 12
    const RequestContext reader = publicRead ? serviceContext(ctx) : ctx;
    auto rows = co_await runAsCaller(*lease, reader, _config, std::move(lookup), true);
    if (PQntuples(rows[0].get()) != 1)
        throw StorageError(404, "not_found", "Object not found");
    const std::string id = cell(rows[0], 0, 0);
    const auto metadata = parseJson(cell(rows[0], 0, 1)).value;
    std::string body;
    std::ifstream in(fileFor(bucket, id), std::ios::binary);
    if (in) {
        std::stringstream bytes;
        bytes << in.rdbuf();
        body = bytes.str();
    } else {
        // Objects that server functions store keep their bytes in the database.
        std::vector<PgStatement> bytesQuery;
        bytesQuery.push_back(statement(
            "select encode(bytes, 'hex') from storage.object_bytes where object_id = $1::uuid", {id}, {kText}));
        // The service role is used only after the lookup above has found the object for this
        // reader, and only for that object's id. It is a named local for the same reason as
        // reader.
        const RequestContext service = serviceContext(ctx);
        auto stored = co_await runAsCaller(*lease, service, _config, std::move(bytesQuery), true);
        if (PQntuples(stored[0].get()) != 1)
            throw StorageError(404, "not_found", "Object not found");
        const std::string hex = cell(stored[0], 0, 0);
        body.reserve(hex.size() / 2);
        // Two hex digits make one byte: "4a" gives 74, the letter J.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            body.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    HttpResponse r;
    r.status = 200;
    r.body = std::move(body);
    // The defaults apply when the stored metadata lacks the key.
    r.setHeader("Content-Type", metadata.value("mimetype", "application/octet-stream"));
    r.setHeader("Cache-Control", metadata.value("cacheControl", "max-age=3600"));
    r.setHeader("ETag", metadata.value("eTag", ""));
    // never rendered as a page of ours
    r.setHeader("X-Content-Type-Options", "nosniff");
    // The mere presence of the parameter makes the browser save the file instead of showing it.
    if (request.queryValue("download"))
        r.setHeader("Content-Disposition", "attachment");
    co_return r;
}

// Deletes the rows by name and then the files of the rows that came back. Paths that match nothing
// or that the caller may not delete simply do not come back. With single set, an empty result is a
// 404; a bulk delete answers an empty list.
boost::asio::awaitable<HttpResponse> StorageService::remove(const RequestContext &ctx, const std::string &bucket,
                                                            std::vector<std::string> paths, bool single) {
    // Builds one Postgres array literal for all paths. Each entry is quoted, so commas and braces
    // in a name stay part of it, and quotes and backslashes are escaped: a,b and c"d give
    // {"a,b","c\"d"}.
    std::string literal = "{";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        literal += (i ? ",\"" : "\"");
        for (char c : paths[i]) {
            if (c == '"' || c == '\\')
                literal.push_back('\\');
            literal.push_back(c);
        }
        literal += "\"";
    }
    literal += "}";
    auto lease = co_await _pool.acquire();
    std::vector<PgStatement> del;
    del.push_back(statement("delete from storage.objects where bucket_id = $1 and name = any($2) "
                            "returning id, name, bucket_id, metadata",
                            {bucket, literal}, {kText, kTextArray}));
    auto rows = co_await runAsCaller(*lease, ctx, _config, std::move(del), false);
    nlohmann::json answer = nlohmann::json::array();
    for (int i = 0; i < PQntuples(rows[0].get()); ++i) {
        std::error_code ec;
        // Errors are ignored, since an object whose bytes are in the database has no file to
        // remove.
        fs::remove(fileFor(bucket, cell(rows[0], i, 0)), ec);
        answer.push_back({{"id", cell(rows[0], i, 0)},
                          {"name", cell(rows[0], i, 1)},
                          {"bucket_id", cell(rows[0], i, 2)},
                          {"metadata", parseJson(cell(rows[0], i, 3)).value}});
    }
    if (single && answer.empty())
        throw StorageError(404, "not_found", "Object not found");
    co_return HttpResponse::json(200, answer.dump());
}


// Shows one folder level out of flat object names. With prefix "docs", the names docs/a.txt and
// docs/sub/b.txt give a file entry "a.txt" and a folder entry "sub", whose id and other fields are
// null.
boost::asio::awaitable<HttpResponse> StorageService::list(const HttpRequest &request, const RequestContext &ctx,
                                                          const std::string &bucket) {
    const auto body = requestJson(request);
    if (!body.is_object())
        throw StorageError(400, "invalid_request", "The body must be a JSON object");
    std::string prefix = body.value("prefix", "");
    // The slash keeps prefix "doc" from also matching "docs/a.txt".
    if (!prefix.empty() && prefix.back() != '/')
        prefix += "/";
    // Checked without its last slash, because a path ending in one has an empty segment and would
    // be refused.
    if (!prefix.empty() && !normaliseObjectPath(prefix.substr(0, prefix.size() - 1)))
        throw StorageError(400, "invalid_key", "Invalid prefix");
    // Values out of range are pulled in, not refused: a limit of 0 becomes 1 and 5000 becomes
    // 1000.
    const int limit = std::clamp(body.value("limit", 100), 1, 1000);
    const int offset = std::max(body.value("offset", 0), 0);
    const std::string search = body.value("search", "");
    const bool descending = body.contains("sortBy") && body["sortBy"].is_object() &&
                            toLower(body["sortBy"].value("order", "asc")) == "desc";

    auto lease = co_await _pool.acquire();
    std::vector<PgStatement> query;
    // Comparing with left instead of LIKE keeps % and _ in a prefix from acting as wildcards. The
    // 10000 bounds the rows read, before they are grouped into folders.
    query.push_back(statement("select name, id, updated_at, created_at, last_accessed_at, metadata from storage.objects "
                              "where bucket_id = $1 and left(name, length($2)) = $2 order by name limit 10000",
                              {bucket, prefix}, {kText, kText}));
    auto rows = co_await runAsCaller(*lease, ctx, _config, std::move(query), true);
    // Keyed by entry name, so the many objects below one folder fold into a single entry, and the
    // result comes out sorted.
    std::map<std::string, nlohmann::json> entries;
    for (int i = 0; i < PQntuples(rows[0].get()); ++i) {
        const std::string rel = cell(rows[0], i, 0).substr(prefix.size());
        const auto slash = rel.find('/');
        const std::string name = rel.substr(0, slash);
        // The search looks for the text, case-sensitively, in the name at this level only, not in
        // deeper segments.
        if (!search.empty() && name.find(search) == std::string::npos)
            continue;
        if (slash != std::string::npos) {
            // try_emplace leaves an existing entry alone while the file branch overwrites, so when
            // a file and a folder share a name the file's entry wins in either order.
            entries.try_emplace(name, nlohmann::json{{"name", name}, {"id", nullptr}, {"updated_at", nullptr},
                                                     {"created_at", nullptr}, {"last_accessed_at", nullptr},
                                                     {"metadata", nullptr}});
        } else {
            entries[name] = {{"name", name},
                             {"id", cell(rows[0], i, 1)},
                             {"updated_at", cell(rows[0], i, 2)},
                             {"created_at", cell(rows[0], i, 3)},
                             {"last_accessed_at", cell(rows[0], i, 4)},
                             {"metadata", parseJson(cell(rows[0], i, 5)).value}};
        }
    }
    std::vector<nlohmann::json> ordered;
    for (auto &[name, entry] : entries)
        ordered.push_back(std::move(entry));
    // Reversed before the offset is applied, so paging in descending order starts from the last
    // name.
    if (descending)
        std::reverse(ordered.begin(), ordered.end());
    nlohmann::json answer = nlohmann::json::array();
    // Offset and limit count entries after grouping, not objects: offset 2 and limit 2 over five
    // entries give the third and fourth.
    for (std::size_t i = static_cast<std::size_t>(offset); i < ordered.size() && answer.size() < static_cast<std::size_t>(limit); ++i)
        answer.push_back(ordered[i]);
    co_return HttpResponse::json(200, answer.dump());
}

// Handles the bucket routes by what follows "bucket/": nothing for listing and creating, an id for
// reading, changing and deleting, and an id with "/empty" for clearing. The listing returns before
// the body is looked at; the other routes need a JSON object or no body.
boost::asio::awaitable<HttpResponse> StorageService::buckets(const HttpRequest &request, const RequestContext &ctx,
                                                             std::string_view rest) {
    const std::string &m = request.method;
    const std::string columns = "id, name, public, file_size_limit, allowed_mime_types, owner, created_at, updated_at";
    auto lease = co_await _pool.acquire();
    std::vector<PgStatement> statements;
    if (rest.empty() && m == "GET") {
        // json_agg over no rows gives NULL, so coalesce supplies the empty list.
        statements.push_back(statement("select coalesce(json_agg(b order by b.id), '[]')::text from (select " + columns +
                                           " from storage.buckets) b",
                                       {}, {}));
        auto rows = co_await runAsCaller(*lease, ctx, _config, std::move(statements), true);
        co_return HttpResponse::json(200, cell(rows[0], 0, 0));
    }
    const auto body = requestJson(request);
    if (!body.is_object())
        throw StorageError(400, "invalid_request", "The body must be a JSON object");
    // Gives the allowed types as a Postgres array literal, or NULL for no restriction. They are
    // put in lower case because an upload's type is too, and typeAllowed compares exactly.
    auto mimeTypes = [&]() -> std::optional<std::string> {
        if (!body.contains("allowed_mime_types") || body["allowed_mime_types"].is_null())
            return std::nullopt;
        if (!body["allowed_mime_types"].is_array())
            throw StorageError(400, "invalid_request", "allowed_mime_types must be a list");
        std::string literal = "{";
        bool first = true;
        for (const auto &t : body["allowed_mime_types"]) {
            if (!t.is_string())
                throw StorageError(400, "invalid_request", "allowed_mime_types must be texts");
            literal += (first ? "\"" : ",\"") + toLower(t.get<std::string>()) + "\"";
            first = false;
        }
        if (literal.find('\\') != std::string::npos || std::count(literal.begin(), literal.end(), '"') % 2 != 0)
            throw StorageError(400, "invalid_request", "allowed_mime_types holds an invalid type");
        return literal + "}";
    };
    // Left NULL when the field is missing or not a boolean; the coalesce in each query then picks
    // false for a new bucket and the present value for an existing one.
    const auto isPublic = body.contains("public") && body["public"].is_boolean()
                              ? std::optional<std::string>(body["public"].get<bool>() ? "true" : "false")
                              : std::nullopt;
    if (rest.empty() && m == "POST") {
        const std::string id = body.value("id", body.value("name", ""));
        if (!isValidBucketId(id))
            throw StorageError(400, "invalid_bucket", "Invalid bucket name");
        // The id also serves as the name. Type 0 leaves a parameter's type to the server, which
        // takes it from the cast in the query.
        statements.push_back(statement("insert into storage.buckets (id, name, public, file_size_limit, "
                                       "allowed_mime_types, owner) values ($1, $1, coalesce($2::boolean, false), "
                                       "$3::bigint, $4::text[], nullif($5, '')::uuid)",
                                       {id, isPublic, sizeLimit(body.value("file_size_limit", nlohmann::json())),
                                        mimeTypes(), ctx.claims().value("sub", "")},
                                       {kText, 0, 0, 0, kText}));
        co_await runAsCaller(*lease, ctx, _config, std::move(statements), false);
        co_return HttpResponse::json(200, nlohmann::json{{"name", id}}.dump());
    }
    const std::string id(rest.substr(0, rest.find('/')));
    if (!isValidBucketId(id))
        throw StorageError(400, "invalid_bucket", "Invalid bucket name");
    // What follows the id and its slash: "pics/empty" gives "empty". A bare trailing slash gives
    // an empty action, the same as no slash.
    const std::string action(rest.size() > id.size() ? rest.substr(id.size() + 1) : std::string_view());
    if (action.empty() && m == "GET") {
        statements.push_back(statement("select row_to_json(b)::text from (select " + columns +
                                           " from storage.buckets where id = $1) b",
                                       {id}, {kText}));
        auto rows = co_await runAsCaller(*lease, ctx, _config, std::move(statements), true);
        if (PQntuples(rows[0].get()) != 1)
            throw StorageError(404, "Bucket not found", "Bucket not found");
        co_return HttpResponse::json(200, cell(rows[0], 0, 0));
    }
    if (action.empty() && m == "PUT") {
        // Unlike public, the size limit and type list are written as given, so leaving them out of
        // the body sets them to NULL and lifts the restriction.
        statements.push_back(statement("update storage.buckets set public = coalesce($2::boolean, public), "
                                       "file_size_limit = $3::bigint, allowed_mime_types = $4::text[], "
                                       "updated_at = now() where id = $1",
                                       {id, isPublic, sizeLimit(body.value("file_size_limit", nlohmann::json())),
                                        mimeTypes()},
                                       {kText, 0, 0, 0}));
        auto rows = co_await runAsCaller(*lease, ctx, _config, std::move(statements), false);
        // Zero changed rows means that the bucket does not exist or that the caller may not change
        // it; both get the same 404.
        if (std::string(PQcmdTuples(rows[0].get())) != "1")
            throw StorageError(404, "Bucket not found", "Bucket not found");
        co_return HttpResponse::json(200, R"({"message":"Successfully updated"})");
    }
    if (action.empty() && m == "DELETE") {
        statements.push_back(statement("delete from storage.buckets where id = $1", {id}, {kText}));
        try {
            auto rows = co_await runAsCaller(*lease, ctx, _config, std::move(statements), false);
            if (std::string(PQcmdTuples(rows[0].get())) != "1")
                throw StorageError(404, "Bucket not found", "Bucket not found");
        } catch (const PgError &e) {
            // 23503 is a foreign key violation: rows still refer to the bucket. Other database
            // errors go on to handle, and the 404 thrown above passes by because it is no PgError.
            if (e.sqlstate() != "23503")
                throw;
            throw StorageError(409, "InvalidRequest", "The bucket you tried to delete is not empty");
        }
        co_return HttpResponse::json(200, R"({"message":"Successfully deleted"})");
    }
    if (action == "empty" && m == "POST") {
        // The ids come back because the files are named by them, and after the delete there is no
        // other way to learn which files to remove.
        statements.push_back(statement("delete from storage.objects where bucket_id = $1 returning id", {id}, {kText}));
        auto rows = co_await runAsCaller(*lease, ctx, _config, std::move(statements), false);
        for (int i = 0; i < PQntuples(rows[0].get()); ++i) {
            std::error_code ec;
            fs::remove(fileFor(id, cell(rows[0], i, 0)), ec);
        }
        co_return HttpResponse::json(200, R"({"message":"Successfully emptied"})");
    }
    throw StorageError(404, "not_found", "Route not found");
}

} // namespace gateway
