// Object paths stay inside their bucket; image buckets get the bytes they claim.
#include "storage_path.h"

#include <gtest/gtest.h>

using namespace gateway;

TEST(StoragePath, AcceptsOrdinaryNestedNames) {
    for (const char *path : {"a.png", "user-1/avatar.png", "u/2024/05/photo 1.jpg", "zażółć/gęślą.txt", "a..b",
                             ".hidden", "x/...", "%20space"})
        EXPECT_EQ(normaliseObjectPath(path), std::optional<std::string>(path)) << path;
}

TEST(StoragePath, RefusesEverythingThatCouldLeaveTheBucket) {
    const char *refused[] = {"",        "/etc/passwd", "../x",      "a/../../x",   "a/..",     "./a",
                             "a/./b",   "a//b",        "a/",        "a\\..\\b",    "..",       "%2e%2e/x",
                             "a/%2E%2e", "a/%2f..",    "a%5c..",    "a\nb",        "a\tb"};
    for (const char *path : refused)
        EXPECT_FALSE(normaliseObjectPath(path)) << path;
    EXPECT_FALSE(normaliseObjectPath(std::string("a\0b", 3)));
    EXPECT_FALSE(normaliseObjectPath(std::string(1025, 'a')));
}

TEST(StoragePath, BucketIds) {
    for (const char *id : {"avatars", "chat-images", "a_b.c", "0"})
        EXPECT_TRUE(isValidBucketId(id)) << id;
    for (const char *id : {"", ".", "..", "Avatars", "a/b", "a b", "a%2f"})
        EXPECT_FALSE(isValidBucketId(id)) << id;
}

TEST(StoragePath, ImageBytesMustMatchTheClaimedType) {
    const std::string png = "\x89PNG\r\n\x1a\n....";
    const std::string jpeg = "\xFF\xD8\xFF\xE0....";
    const std::string webp = std::string("RIFF\x10\0\0\0WEBPVP8 ", 16);
    EXPECT_TRUE(bytesMatchImageType(png, "image/png"));
    EXPECT_TRUE(bytesMatchImageType(jpeg, "image/jpeg"));
    EXPECT_TRUE(bytesMatchImageType(webp, "image/webp"));
    EXPECT_TRUE(bytesMatchImageType("GIF89a...", "image/gif"));
    EXPECT_FALSE(bytesMatchImageType(png, "image/jpeg"));
    EXPECT_FALSE(bytesMatchImageType("<svg onload=alert(1)>", "image/png"));
    EXPECT_FALSE(bytesMatchImageType(png, "image/svg+xml"));
    EXPECT_FALSE(bytesMatchImageType("", "image/png"));
}
