// Storage: uploads under the caller's policies, public reads of the same bytes, paths that stay
// inside their bucket, and per-bucket size and type limits.
#include "backend_fixture.h"

#include <filesystem>
#include <sys/stat.h>

using namespace orvanta::backend_test;

namespace {

const std::string kPng = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(32, '\x01');

} // namespace

class Storage : public BackendFixture {
protected:
    void SetUp() override {
        publicBucket = "pub-" + randomHexString(8);
        privateBucket = "priv-" + randomHexString(8);
        imageBucket = "img-" + randomHexString(8);
        ASSERT_EQ(createBucket({{"id", publicBucket}, {"public", true}, {"file_size_limit", 1024}}).status, 200);
        ASSERT_EQ(createBucket({{"id", privateBucket}, {"public", false}}).status, 200);
        ASSERT_EQ(createBucket({{"id", imageBucket}, {"public", true}, {"allowed_mime_types", {"image/png", "image/jpeg"}}})
                      .status,
                  200);
        user = be().createUser();
        other = be().createUser();
    }

    Reply createBucket(const nlohmann::json &body) const {
        return be().post("/storage/v1/bucket", body, serviceKey(), {{"apikey", serviceKey()}});
    }
    Reply upload(const std::string &bucket, const std::string &path, const std::string &bytes, const std::string &token,
                 const std::string &type = "text/plain", Headers extra = {}) const {
        Headers headers = {{"apikey", be().env().anonKey}, {"Content-Type", type}};
        if (!token.empty())
            headers.emplace_back("Authorization", "Bearer " + token);
        headers.insert(headers.end(), extra.begin(), extra.end());
        std::string target = "/storage/v1/object/" + bucket + "/";
        for (char c : path)
            target += c == ' ' ? std::string("%20") : std::string(1, c); // the rest is sent as written
        return httpRequest(be().env().host(), be().env().port(), "POST", target, headers, bytes);
    }
    Reply fetch(const std::string &target, const std::string &token = {}) const {
        Headers headers = {{"apikey", be().env().anonKey}};
        if (!token.empty())
            headers.emplace_back("Authorization", "Bearer " + token);
        return httpRequest(be().env().host(), be().env().port(), "GET", target, headers);
    }

    std::string publicBucket, privateBucket, imageBucket;
    Backend::User user, other;
};

TEST_F(Storage, UploadThenPublicReadOfTheSameBytes) {
    const std::string bytes = "notes \x01\x02\xff of " + user.id;
    const std::string path = user.id + "/notes/a b.txt";
    const Reply up = upload(publicBucket, path, bytes, user.token);
    ASSERT_EQ(up.status, 200) << up.body;
    EXPECT_EQ(up.json()["Key"], publicBucket + "/" + path);
    const Reply pub = fetch("/storage/v1/object/public/" + publicBucket + "/" + user.id + "/notes/a%20b.txt");
    ASSERT_EQ(pub.status, 200) << pub.body;
    EXPECT_EQ(pub.body, bytes);
    EXPECT_EQ(pub.header("Content-Type"), "text/plain");
    EXPECT_EQ(fetch("/storage/v1/object/authenticated/" + publicBucket + "/" + user.id + "/notes/a%20b.txt", other.token)
                  .body,
              bytes);
}

TEST_F(Storage, UploadsGoOnlyIntoTheCallersFolder) {
    EXPECT_EQ(upload(publicBucket, other.id + "/x.txt", "x", user.token).status, 403);
    EXPECT_EQ(upload(publicBucket, "shared/x.txt", "x", user.token).status, 403);
    EXPECT_EQ(upload(publicBucket, user.id + "/x.txt", "x", {}).status, 403) << "anonymous callers cannot upload";
    EXPECT_EQ(upload(publicBucket, "anywhere/x.txt", "x", serviceKey(), "text/plain", {{"apikey", serviceKey()}}).status,
              200);
}

TEST_F(Storage, ReplacingAnObjectNeedsUpsert) {
    const std::string path = user.id + "/v.txt";
    ASSERT_EQ(upload(publicBucket, path, "one", user.token).status, 200);
    const Reply again = upload(publicBucket, path, "two", user.token);
    EXPECT_EQ(again.status, 409) << again.body;
    EXPECT_EQ(upload(publicBucket, path, "two", user.token, "text/plain", {{"x-upsert", "true"}}).status, 200);
    EXPECT_EQ(fetch("/storage/v1/object/public/" + publicBucket + "/" + path).body, "two");
    EXPECT_EQ(upload(publicBucket, path, "three", other.token, "text/plain", {{"x-upsert", "true"}}).status, 403)
        << "not another user's object";
}

TEST_F(Storage, PathsThatLeaveTheBucketAreRefused) {
    ASSERT_EQ(upload(publicBucket, user.id + "/ok.txt", "ok", user.token).status, 200);
    const std::string base = "/storage/v1/object/public/" + publicBucket + "/";
    for (const std::string &suffix : std::vector<std::string>{"../" + privateBucket + "/x", user.id + "/../../etc/passwd",
                                     "/etc/passwd", "%2e%2e/%2e%2e/backend.env", user.id + "/%2E%2E/x", "a\\..\\b",
                                     user.id + "/%252e%252e/x", user.id + "//ok.txt", "./" + user.id + "/ok.txt"}) {
        const Reply r = fetch(base + suffix);
        EXPECT_EQ(r.status, 400) << suffix << ": " << r.body;
    }
    for (const std::string &path : {std::string("../x.txt"), user.id + "/../x.txt", user.id + "/%2e%2e/x.txt"}) {
        const Reply r = upload(publicBucket, path, "x", user.token);
        EXPECT_EQ(r.status, 400) << path << ": " << r.body;
    }
    EXPECT_EQ(fetch("/storage/v1/object/public/..%2f" + privateBucket + "/x").status, 400);
}

TEST_F(Storage, PrivateObjectsOfOthersAreRefused) {
    const std::string path = user.id + "/secret.txt";
    ASSERT_EQ(upload(privateBucket, path, "secret", user.token).status, 200);
    EXPECT_EQ(fetch("/storage/v1/object/" + privateBucket + "/" + path, user.token).body, "secret");
    EXPECT_EQ(fetch("/storage/v1/object/" + privateBucket + "/" + path, other.token).status, 404);
    EXPECT_EQ(fetch("/storage/v1/object/" + privateBucket + "/" + path).status, 404);
    EXPECT_EQ(fetch("/storage/v1/object/public/" + privateBucket + "/" + path).status, 404) << "not a public bucket";
    const Reply del = be().request("DELETE", "/storage/v1/object/" + privateBucket + "/" + path, other.token);
    EXPECT_EQ(del.status, 404);
    EXPECT_EQ(fetch("/storage/v1/object/" + privateBucket + "/" + path, user.token).status, 200);
}

TEST_F(Storage, BucketLimitsOnSizeAndType) {
    EXPECT_EQ(upload(publicBucket, user.id + "/big.txt", std::string(2000, 'x'), user.token).status, 413);
    EXPECT_EQ(upload(publicBucket, user.id + "/fits.txt", std::string(1000, 'x'), user.token).status, 200);
    EXPECT_EQ(upload(imageBucket, user.id + "/a.png", kPng, user.token, "image/png").status, 200);
    EXPECT_EQ(upload(imageBucket, user.id + "/b.png", "<svg onload=alert(1)>", user.token, "image/png").status, 415)
        << "bytes that are not the claimed image";
    EXPECT_EQ(upload(imageBucket, user.id + "/c.jpg", kPng, user.token, "image/jpeg").status, 415);
    EXPECT_EQ(upload(imageBucket, user.id + "/d.svg", "<svg/>", user.token, "image/svg+xml").status, 415);
    EXPECT_EQ(upload(imageBucket, user.id + "/e.txt", "text", user.token, "text/plain").status, 415);
}

TEST_F(Storage, MultipartUploadsListingAndDeletion) {
    const std::string boundary = "----b" + randomHexString(12);
    const std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n60\r\n--" +
                             boundary + "\r\nContent-Disposition: form-data; name=\"\"; filename=\"blob\"\r\n"
                             "Content-Type: text/plain\r\n\r\nfrom a form\r\n--" + boundary + "--\r\n";
    const Reply up = upload(publicBucket, user.id + "/docs/form.txt", body, user.token,
                            "multipart/form-data; boundary=" + boundary);
    ASSERT_EQ(up.status, 200) << up.body;
    const Reply got = fetch("/storage/v1/object/public/" + publicBucket + "/" + user.id + "/docs/form.txt");
    EXPECT_EQ(got.body, "from a form");
    EXPECT_EQ(got.header("Cache-Control"), "max-age=60");
    ASSERT_EQ(upload(publicBucket, user.id + "/top.txt", "t", user.token).status, 200);

    const Reply listed = be().post("/storage/v1/object/list/" + publicBucket, {{"prefix", user.id}}, user.token);
    ASSERT_EQ(listed.status, 200) << listed.body;
    std::vector<std::string> names;
    for (const auto &e : listed.json())
        names.push_back(e["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"docs", "top.txt"}));

    const Reply removed = be().request("DELETE", "/storage/v1/object/" + publicBucket, user.token,
                                       nlohmann::json{{"prefixes", {user.id + "/top.txt", user.id + "/docs/form.txt"}}}.dump());
    ASSERT_EQ(removed.status, 200) << removed.body;
    EXPECT_EQ(removed.json().size(), 2u);
    EXPECT_EQ(fetch("/storage/v1/object/public/" + publicBucket + "/" + user.id + "/top.txt").status, 404);
}

TEST_F(Storage, BucketsAreCreatedWithTheServiceKeyOnly) {
    EXPECT_EQ(be().post("/storage/v1/bucket", {{"id", "mine-" + randomHexString(6)}, {"public", true}}, user.token).status,
              403);
    EXPECT_EQ(createBucket({{"id", "Bad Name"}}).status, 400);
    const Reply listed = be().get("/storage/v1/bucket", user.token);
    ASSERT_EQ(listed.status, 200);
    bool avatars = false;
    for (const auto &b : listed.json())
        avatars = avatars || (b["id"] == "avatars" && b["public"] == true);
    EXPECT_TRUE(avatars);
}

TEST_F(Storage, TheStoredBytesAreReadableByTheGatewayAlone) {
    const Reply up = upload(privateBucket, user.id + "/secret.txt", "only mine", user.token);
    ASSERT_EQ(up.status, 200) << up.body;
    const std::filesystem::path root = be().env().value("BACKEND_DIR") + "/storage";
    auto mode = [](const std::filesystem::path &p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return st.st_mode & 0777;
    };
    EXPECT_EQ(mode(root), 0700u);
    EXPECT_EQ(mode(root / privateBucket), 0700u);
    EXPECT_EQ(mode(root / privateBucket / up.json()["Id"].get<std::string>()), 0600u);
}

TEST_F(Storage, ADeletedAccountLeavesNothingReadable) {
    const std::string path = user.id + "/shared.txt";
    const Reply up = upload(publicBucket, path, "was public", user.token);
    ASSERT_EQ(up.status, 200) << up.body;
    const std::string publicAddress = "/storage/v1/object/public/" + publicBucket + "/" + path;
    ASSERT_EQ(fetch(publicAddress).status, 200);
    const std::filesystem::path file =
        be().env().value("BACKEND_DIR") + "/storage/" + publicBucket + "/" + up.json()["Id"].get<std::string>();
    ASSERT_TRUE(std::filesystem::exists(file));

    // marked deleted: the objects stay but nobody reads them
    const std::string otherPath = other.id + "/shared.txt";
    ASSERT_EQ(upload(publicBucket, otherPath, "also public", other.token).status, 200);
    ASSERT_EQ(
        be().patch("/rest/v1/users_auth?id=eq." + other.id, {{"status", "DELETED"}}, serviceKey(), asService()).status,
        204);
    EXPECT_EQ(fetch("/storage/v1/object/public/" + publicBucket + "/" + otherPath).status, 404);
    EXPECT_EQ(fetch("/storage/v1/object/" + publicBucket + "/" + otherPath, user.token).status, 404);

    // removed: the objects and their bytes go, and the user's token no longer works
    ASSERT_EQ(be().request("DELETE", "/auth/v1/admin/users/" + user.id, serviceKey(), {}, asService()).status, 200);
    EXPECT_EQ(fetch(publicAddress).status, 404);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(be().get("/rest/v1/users_auth?select=id", user.token).status, 401);
    EXPECT_EQ(upload(publicBucket, path, "again", user.token).status, 401);
    EXPECT_EQ(be().post("/functions/v1/echo", nlohmann::json::object(), user.token).status, 401);
}
