// The rules the affiliate panel and the referral-code manager apply to referred members: how a
// record reads (the fallback's ids too), the statuses counted, the search, and which dialog answers
// write a contact or a broker number.
#include "features/admin/admin_referral_manager_screen.h"
#include "features/admin/referred_user.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using referrals::ReferredUser;

namespace {

// Checks the referral rules as plain functions, without a server or a signed-in user. Records are
// built from JSON through ReferredUser::fromRecord, the same reading the tests then examine, and
// most rules are laid out as tables of input and expected result. A new case is usually one more
// row.
ReferredUser user(const QJsonObject &record) {
    return ReferredUser::fromRecord(record);
}

// Each record lacks something different, down to u4 with only an id, so the search also has to
// cope with absent fields.
QList<ReferredUser> sample() {
    return {user({{"user_id", "u1"},
                  {"email", "anna@x.pl"},
                  {"first_name", "Anna"},
                  {"last_name", "Nowak"},
                  {"vantage_user_id", "88123"}}),
            user({{"user_id", "u2"}, {"email", "bart@x.pl"}}),
            user({{"user_id", "u3"}, {"email", "ewa@x.pl"}, {"first_name", "Ewa"}, {"last_name", "Zielińska"}}),
            user({{"user_id", "u4"}})};
}

// Keeps the list's order, so comparing ids also checks that filtering does not reorder users.
QStringList ids(const QList<ReferredUser> &users) {
    QStringList out;
    for (const auto &u : users)
        out << u.userId;
    return out;
}

} // namespace

TEST(ReferralRules, TheSearchLooksAtEMailNamesBothNamesAndTheVantageId) {
    // The text is trimmed and matched as one piece, ignoring case. "a n" finds u1 because it spans
    // the join in "Anna Nowak", while "nowak anna" finds nobody, as the words are not matched
    // separately. "@x.pl" leaves out u4, which has no e-mail.
    const struct {
        const char *text;
        QStringList expected;
    } cases[] = {
        {"", {"u1", "u2", "u3", "u4"}},
        {"   ", {"u1", "u2", "u3", "u4"}},
        {"NOWAK", {"u1"}},
        {" anna nowak ", {"u1"}},
        {"a n", {"u1"}},
        {"881", {"u1"}},
        {"bart", {"u2"}},
        {"ZIELIŃ", {"u3"}},
        {"@x.pl", {"u1", "u2", "u3"}},
        {"nowak anna", {}},
        {"zzz", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ids(referrals::filterUsers(sample(), QString::fromUtf8(c.text))), c.expected) << c.text;
}

TEST(ReferralRules, StatusesCountInAnyCaseAndActiveIsPremium) {
    QList<ReferredUser> users;
    for (const QJsonValue &status :
         {QJsonValue("premium"), QJsonValue("ACTIVE"), QJsonValue(" Premium "), QJsonValue("free"), QJsonValue("FREE"),
          QJsonValue(QJsonValue::Null), QJsonValue("CANCELED"), QJsonValue(7)})
        users.append(user({{"user_id", "x"}, {"membership_status", status}}));
    // Of the eight, "premium", "ACTIVE" and " Premium " make three premium and "free" and "FREE"
    // two free; null, "CANCELED" and 7 fall in neither. The ids are all "x", so repeated ids are
    // not merged.
    const auto counts = referrals::countStatuses(users);
    EXPECT_EQ(counts.all, 8);
    EXPECT_EQ(counts.premium, 3);
    EXPECT_EQ(counts.free, 2) << "missing, cancelled and odd statuses count under all only";
    EXPECT_TRUE(users[1].isPremium());
    EXPECT_FALSE(users[6].isPremium());
}

TEST(ReferralRules, RecordsReadTheFallbacksIdAndNameThemselves) {
    // user_id wins over id, and a name wins over the e-mail, whose part before the @ is the last
    // resort. Only the outer spaces go: " Anna " and "Nowak" join as "Anna  Nowak", with two
    // spaces inside.
    const struct {
        QJsonObject record;
        const char *id, *name;
    } cases[] = {
        {{{"user_id", "a"}, {"id", "b"}, {"first_name", " Anna "}, {"last_name", "Nowak"}}, "a", "Anna  Nowak"},
        {{{"id", "b"}, {"last_name", "Nowak"}, {"email", "x@y.z"}}, "b", "Nowak"},
        {{{"id", "c"}, {"email", "bart.k@x.pl"}, {"first_name", QJsonValue::Null}}, "c", "bart.k"},
        {{{"id", "d"}}, "d", ""},
    };
    for (const auto &c : cases) {
        const ReferredUser u = user(c.record);
        EXPECT_EQ(u.userId, c.id);
        EXPECT_EQ(u.displayName(), QString::fromUtf8(c.name).trimmed());
    }
    // A missing owner row reads as an empty name and e-mail.
    EXPECT_EQ(AdminReferralManagerScreen::ownerName({{"code", "X"}, {"users_auth", QJsonValue::Null}}), "");
    EXPECT_EQ(AdminReferralManagerScreen::ownerEmail({{"code", "X"}}), "");
}

TEST(ReferralRules, OnlyAChangedAnswerWritesAContactOrANumber) {
    const std::optional<QString> none;
    // An absent answer means nothing is written, whereas an empty one clears the contact by
    // writing JSON null. An absent `written` therefore differs from one holding null. Going from
    // no contact to an empty answer still writes null, but "" to "" counts as unchanged.
    const struct {
        std::optional<QString> current, answer;
        std::optional<QJsonValue> written;
    } contacts[] = {
        {none, none, std::nullopt},
        {QString("a"), none, std::nullopt},
        {QString("a"), QString("a"), std::nullopt},
        {QString(""), QString(""), std::nullopt},
        {none, QString(""), QJsonValue(QJsonValue::Null)},
        {QString("a"), QString(""), QJsonValue(QJsonValue::Null)},
        {QString("a"), QString("b"), QJsonValue("b")},
        {none, QString("@nick"), QJsonValue("@nick")},
    };
    for (const auto &c : contacts)
        EXPECT_EQ(referrals::contactChange(c.current, c.answer), c.written)
            << c.current.value_or("<none>").toStdString() << " -> " << c.answer.value_or("<none>").toStdString();

    // Here an empty current value stands for no number, so an empty answer to it sends nothing.
    // Clearing "123" sends an empty string, not null as for contacts.
    const struct {
        const char *current;
        std::optional<QString> answer, sent;
    } numbers[] = {{"", none, none},
                   {"", QString(""), none},
                   {"123", QString("123"), none},
                   {"123", QString(""), QString("")},
                   {"", QString("55"), QString("55")}};
    for (const auto &c : numbers)
        EXPECT_EQ(referrals::vantageChange(c.current, c.answer), c.sent) << c.current;

    // Values are trimmed and blank ones become null. All four keys are present even so, which lets
    // an emptied field overwrite its old value.
    EXPECT_EQ(AdminReferralManagerScreen::contactValues(" https://b.test ", "", "  ", "@i"),
              (QJsonObject{{"broker_link", "https://b.test"},
                           {"whatsapp", QJsonValue::Null},
                           {"telegram", QJsonValue::Null},
                           {"instagram", "@i"}}));
}
