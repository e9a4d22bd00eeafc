#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gateway {

// A bucket id: lower-case letters, digits, dot, dash and underscore; not "." or "..".
bool isValidBucketId(std::string_view id);

// An object path inside a bucket, checked so that no request can name anything outside it:
// relative, '/'-separated, no empty, "." or ".." segment (also not once more percent-decoded),
// no backslash, no control character, at most 1024 bytes. Answers the path unchanged when it
// passes. The files on disk are named by object id, so a path never becomes a file name.
std::optional<std::string> normaliseObjectPath(std::string_view path);

// The file that holds an object's bytes: named by object id in a folder per bucket.
std::string objectFile(const std::string &storageDir, const std::string &bucket, const std::string &objectId);

// Whether the bytes begin like the image type claimed (png, jpeg, gif, webp).
bool bytesMatchImageType(std::string_view bytes, std::string_view mimeType);

} // namespace gateway
