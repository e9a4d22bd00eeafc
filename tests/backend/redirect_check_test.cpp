// Mail links send the browser, and the session in the fragment, only to the site or an allowed
// origin: scheme, host and port compared exactly, whatever the rest of the address looks like.
#include "redirect_check.h"

#include <gtest/gtest.h>

using namespace gateway;

TEST(RedirectCheck, OnlyTheSiteAndAllowedOriginsPass) {
    const std::string site = "http://127.0.0.1:3000";
    const std::vector<std::string> allowed = {"https://app.example.test", "http://[::1]:8080/callback"};
    const struct {
        const char *url;
        bool ok;
    } cases[] = {
        {"http://127.0.0.1:3000", true},
        {"http://127.0.0.1:3000/welcome?x=1", true},
        {"HTTP://127.0.0.1:3000/", true},
        {"https://app.example.test/reset", true},
        {"https://APP.example.test:443/", true},
        {"https://app.example.test./", true},
        {"http://[::1]:8080/other", true},
        // a prefix of the site is not the site
        {"http://127.0.0.1:3000.evil.test/", false},
        {"http://127.0.0.1:30001/", false},
        {"http://127.0.0.1:3000@evil.test/", false},
        {"http://user@127.0.0.1:3000/", false},
        {"http://127.0.0.1:3000\\@evil.test/", false},
        {"https://127.0.0.1:3000/", false},
        {"http://127.0.0.1/", false},
        {"https://app.example.test.evil.test/", false},
        {"https://app.example.test:8443/", false},
        {"http://app.example.test/", false},
        {"https://evil.test/?next=https://app.example.test", false},
        {"https://app.example.test/#access_token=x", false},
        {"//app.example.test/", false},
        {"javascript:alert(1)//https://app.example.test", false},
        {"https://app%2eexample.test/", false},
        {"https://app.example.test/ x", false},
        {"https://app.example.test\t/", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(redirectAllowed(c.url, site, allowed), c.ok) << c.url;
}

TEST(RedirectCheck, TheSchemeGivesTheDefaultPort) {
    EXPECT_EQ(originOf("http://a.test/x"), (UrlOrigin{"http", "a.test", 80}));
    EXPECT_EQ(originOf("https://a.test:443"), (UrlOrigin{"https", "a.test", 443}));
    EXPECT_TRUE(redirectAllowed("http://127.0.0.1:80/p", "http://127.0.0.1", {}));
    for (const char *bad : {"ftp://a.test/", "http://a.test:0/", "http://a.test:65536/", "http://a.test:8x/",
                            "http://:80/", "http://[::1/", "http://[::1]x/"})
        EXPECT_FALSE(originOf(bad)) << bad;
}
