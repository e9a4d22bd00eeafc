/*
 * Decides which bucket ids, object paths and image bytes are acceptable, and builds the on-disk
 * location of an object. The functions share no state and none calls another, so a caller must run
 * the checks itself before using a name.
 */
#include "storage_path.h"

#include "http_types.h"

#include <filesystem>

namespace gateway {

// Dots are allowed inside an id, so "a..b" passes while "." and ".." do not.
bool isValidBucketId(std::string_view id) {
    if (id.empty() || id.size() > 63 || id == "." || id == "..")
        return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.'))
            return false;
    return true;
}

// Nothing is rewritten: the result is the input unchanged, or nullopt.
std::optional<std::string> normaliseObjectPath(std::string_view path) {
    if (path.empty() || path.size() > 1024 || path.front() == '/')
        return std::nullopt;
    std::size_t start = 0;
    // With <=, a trailing slash gets one more pass: "a/" ends with start 2 at size 2, giving an
    // empty segment that is refused.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..")
            return std::nullopt;
        // A second decoding must not turn the segment into a step out either.
        const auto again = percentDecode(segment, false);
        if (again && (*again == "." || *again == ".." || again->find('/') != std::string::npos ||
                      again->find('\\') != std::string::npos))
            return std::nullopt;
        // Unsigned, because as negative chars UTF-8 bytes would fall below 0x20 and be refused.
        for (unsigned char c : segment)
            if (c < 0x20 || c == 0x7F || c == '\\')
                return std::nullopt;
        start = end + 1;
    }
    return std::string(path);
}

bool bytesMatchImageType(std::string_view b, std::string_view type) {
    auto starts = [&](std::string_view magic, std::size_t at = 0) { return b.substr(at, magic.size()) == magic; };
    if (type == "image/png")
        return starts("\x89PNG\r\n\x1a\n");
    if (type == "image/jpeg" || type == "image/jpg")
        return starts("\xFF\xD8\xFF");
    if (type == "image/gif")
        return starts("GIF87a") || starts("GIF89a");
    if (type == "image/webp")
        return starts("RIFF") && starts("WEBP", 8);
    return false;
}

std::string objectFile(const std::string &storageDir, const std::string &bucket, const std::string &objectId) {
    return (std::filesystem::path(storageDir) / bucket / objectId).string();
}

} // namespace gateway
