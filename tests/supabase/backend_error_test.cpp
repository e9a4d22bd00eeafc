// Reading the services' error answers into the one error type.

#include "supabase/backend_error.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "printers.h"

using supabase::BackendError;
using Source = BackendError::Source;

namespace {

struct ErrorCase {
    const char *name;
    Source source;
    int status;
    QByteArray body;
    QString code;
    QString message;
    QString details;
    QString hint;
};

const ErrorCase kCases[] = {
    {"rest error with all fields", Source::Database, 409,
     R"({"code":"23505","message":"duplicate key value violates unique constraint \"referrals_pkey\"","details":"Key (id)=(1) already exists.","hint":null})",
     "23505", "duplicate key value violates unique constraint \"referrals_pkey\"", "Key (id)=(1) already exists.", ""},
    {"single row refused", Source::Database, 406,
     R"({"code":"PGRST116","message":"JSON object requested, multiple (or no) rows returned","details":"The result contains 0 rows","hint":null})",
     "PGRST116", "JSON object requested, multiple (or no) rows returned", "The result contains 0 rows", ""},
    {"auth error of today", Source::Auth, 400,
     R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})", "invalid_credentials",
     "Invalid login credentials", "", ""},
    {"auth error of old", Source::Auth, 400,
     R"({"error":"invalid_grant","error_description":"Invalid Refresh Token: Already Used"})", "invalid_grant",
     "Invalid Refresh Token: Already Used", "", ""},
    {"weak password keeps its reasons", Source::Auth, 422,
     R"({"code":422,"error_code":"weak_password","msg":"Password should be at least 6 characters.","weak_password":{"reasons":["length"]}})",
     "weak_password", "Password should be at least 6 characters.", R"({"reasons":["length"]})", ""},
    {"storage error", Source::Storage, 400,
     R"({"statusCode":"409","error":"Duplicate","message":"The resource already exists"})", "Duplicate",
     "The resource already exists", "", ""},
    {"a body that is not JSON", Source::Functions, 502, "Bad Gateway\n", "", "Bad Gateway", "", ""},
    {"no body at all", Source::Database, 500, "", "", "HTTP status 500", "", ""},
};

class ErrorAnswers : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorAnswers, CarryTheServicesFields) {
    const ErrorCase &c = GetParam();
    const BackendError e = BackendError::fromResponse(c.source, c.status, c.body);
    EXPECT_EQ(e.source(), c.source);
    EXPECT_EQ(e.status(), c.status);
    EXPECT_EQ(e.code(), c.code);
    EXPECT_EQ(e.message(), c.message);
    EXPECT_EQ(e.details(), c.details);
    EXPECT_EQ(e.hint(), c.hint);
    EXPECT_FALSE(e.isNetworkError());
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(c.message));
}

INSTANTIATE_TEST_SUITE_P(Cases, ErrorAnswers, ::testing::ValuesIn(kCases), [](const auto &info) {
    std::string name = info.param.name;
    for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

TEST(BackendError, NoAnswerIsANetworkErrorWithoutStatus) {
    const BackendError e = BackendError::network(Source::Auth, "Connection refused");
    EXPECT_TRUE(e.isNetworkError());
    EXPECT_EQ(e.status(), 0);
    EXPECT_EQ(e.message(), "Connection refused");
}

TEST(BackendError, AnyFailureOfAReadBecomesTheOneError) {
    const auto failureOf = [](auto thrown) {
        try {
            throw thrown;
        } catch (...) {
            return BackendError::of(std::current_exception(), Source::Database);
        }
    };
    // The back end's own error passes unchanged.
    const BackendError refused = failureOf(BackendError(Source::Storage, 503, "busy", "try later"));
    EXPECT_EQ(refused.source(), Source::Storage);
    EXPECT_EQ(refused.status(), 503);
    EXPECT_EQ(refused.code(), "busy");
    EXPECT_FALSE(refused.isInvalidAnswer());
    // A row that failed to parse is an answer that could not be read, with the parser's reason.
    const BackendError unreadable = failureOf(std::invalid_argument("id is not a string"));
    EXPECT_TRUE(unreadable.isInvalidAnswer());
    EXPECT_FALSE(unreadable.isNetworkError());
    EXPECT_EQ(unreadable.source(), Source::Database);
    EXPECT_EQ(unreadable.message(), "id is not a string");
    EXPECT_TRUE(failureOf(42).isInvalidAnswer());
}

} // namespace
