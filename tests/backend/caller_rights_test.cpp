// Each caller reads and writes only what its screens give it: guests the analysis cards, members
// the names of other members, referral codes one at a time, chat edit marks set by the server,
// pictures of analyses by administrators, push records of nobody else, bounded progress pushes,
// quiz categories of the questions and nicknames unique whatever their case.
#include "backend_fixture.h"

#include <filesystem>
#include <fstream>

using namespace orvanta::backend_test;

namespace {

const std::string kPng = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(32, '\x01');
const std::string kOpenRoom = "c3d4e5f6-7890-1abc-def2-345678901abc";
const std::string kResultsRoom = "a85acbca-b93d-48f8-9f43-d996ecb37f1f";

std::string upper(std::string text) {
    for (auto &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

class CallerRights : public BackendFixture {
protected:
    Reply asService(const std::string &method, const std::string &target, const nlohmann::json &body = nullptr) const {
        return be().request(method, target, serviceKey(), body.is_null() ? std::string() : body.dump(),
                            {{"apikey", serviceKey()}, {"Prefer", "return=representation"}});
    }
    nlohmann::json serviceRow(const std::string &target) const {
        const Reply r = asService("GET", target);
        EXPECT_EQ(r.status, 200) << target << ": " << r.body;
        return r.json().empty() ? nlohmann::json() : r.json()[0];
    }
    Backend::User memberWithNickname(const nlohmann::json &fields = nlohmann::json::object()) const {
        const auto user = be().createUser();
        nlohmann::json row = {{"user_id", user.id}, {"nickname", "n_" + randomHexString(10)}};
        row.update(fields);
        const Reply made = be().post("/rest/v1/user_profiles?on_conflict=user_id", row, user.token,
                                     {{"Prefer", "resolution=merge-duplicates"}});
        EXPECT_EQ(made.status, 201) << made.body;
        return user;
    }
    Backend::User admin() const {
        const auto user = be().createUser();
        EXPECT_EQ(asService("PATCH", "/rest/v1/users_auth?id=eq." + user.id, {{"is_admin", true}}).status, 200);
        return user;
    }
    Reply upload(const std::string &bucket, const std::string &path, const std::string &token) const {
        return httpRequest(
            be().env().host(), be().env().port(), "POST", "/storage/v1/object/" + bucket + "/" + path,
            {{"apikey", be().env().anonKey}, {"Content-Type", "image/png"}, {"Authorization", "Bearer " + token}},
            kPng);
    }
    static std::string memberId(const Backend::User &user) { return "mem_" + user.id.substr(0, 8); }
};

TEST_F(CallerRights, GuestsReadTheAnalysisCardsAndMembersTheTexts) {
    const Reply made = asService("POST", "/rest/v1/trader_analyses",
                                 {{"title", "Karta"},
                                  {"content_md", "Tekst premium"},
                                  {"content_md_en", "Premium text"},
                                  {"visibility", "premium"},
                                  {"is_published", true}});
    ASSERT_EQ(made.status, 201) << made.body;
    const std::string id = made.json()[0]["id"];
    const std::string byId = "/rest/v1/trader_analyses?id=eq." + id;

    const Reply card = be().get(byId + "&select=id,title,visibility,published_at,cover_url,read_time_min");
    ASSERT_EQ(card.status, 200) << card.body;
    ASSERT_EQ(card.json().size(), 1u);
    EXPECT_EQ(card.json()[0]["title"], "Karta");
    for (const char *columns : {"content_md", "content_md_en", "*", "title,content_md"}) {
        const Reply text = be().get(byId + "&select=" + columns);
        EXPECT_TRUE(text.status == 401 || text.status == 403) << columns << ": " << text.status << " " << text.body;
        EXPECT_EQ(text.body.find("Tekst premium"), std::string::npos) << columns;
    }

    const auto reader = be().createUser();
    const Reply text = be().get(byId + "&select=content_md,content_md_en", reader.token);
    ASSERT_EQ(text.status, 200) << text.body;
    EXPECT_EQ(text.json()[0]["content_md"], "Tekst premium");
    EXPECT_EQ(be().get(byId + "&select=*", reader.token).json()[0]["content_md_en"], "Premium text");
}

TEST_F(CallerRights, OtherMembersProfilesShowOnlyWhatTheScreensShow) {
    const auto ada = memberWithNickname({{"bio", "o mnie"}, {"strategy", "sekret"}, {"country_code", "PL"}});
    const auto bob = be().createUser();

    // The table holds the member's own row only, whole.
    const Reply own =
        be().get("/rest/v1/user_profiles?select=member_id,bio,strategy,updated_at&user_id=eq." + ada.id, ada.token);
    ASSERT_EQ(own.status, 200) << own.body;
    ASSERT_EQ(own.json().size(), 1u);
    EXPECT_EQ(own.json()[0]["member_id"], memberId(ada));
    EXPECT_EQ(own.json()[0]["strategy"], "sekret");
    const Reply theirs = be().get("/rest/v1/user_profiles?user_id=eq." + ada.id, bob.token);
    ASSERT_EQ(theirs.status, 200) << theirs.body;
    EXPECT_TRUE(theirs.json().empty()) << theirs.body;
    EXPECT_NE(be().get("/rest/v1/user_profiles?user_id=eq." + ada.id).status, 200) << "not for guests";

    // Everyone else gets the name and country of a visible profile, no member id, no texts.
    const Reply shown = be().get("/rest/v1/community_profiles?user_id=eq." + ada.id, bob.token);
    ASSERT_EQ(shown.status, 200) << shown.body;
    ASSERT_EQ(shown.json().size(), 1u);
    const auto row = shown.json()[0];
    EXPECT_EQ(row["country_code"], "PL");
    EXPECT_FALSE(row["nickname"].get<std::string>().empty());
    EXPECT_EQ(row["bio"], nullptr);
    EXPECT_EQ(row["strategy"], nullptr);
    EXPECT_FALSE(row.contains("member_id"));
    EXPECT_FALSE(row.contains("updated_at"));
    EXPECT_NE(be().get("/rest/v1/community_profiles?select=member_id", bob.token).status, 200);
    EXPECT_TRUE(be().get("/rest/v1/community_profiles?user_id=eq." + ada.id).json().empty()) << "guests: traders only";

    ASSERT_EQ(be().patch("/rest/v1/user_profiles?user_id=eq." + ada.id, {{"visibility", false}}, ada.token).status,
              204);
    EXPECT_TRUE(be().get("/rest/v1/community_profiles?user_id=eq." + ada.id, bob.token).json().empty());
    EXPECT_EQ(be().get("/rest/v1/community_profiles?user_id=eq." + ada.id, ada.token).json().size(), 1u)
        << "a hidden profile is still its owner's";
}

TEST_F(CallerRights, ReferralCodesAreTheOwnersAndLookedUpOneAtATime) {
    const auto owner = be().createUser();
    const auto newcomer = be().createUser();
    const std::string code = upper("R" + randomHexString(7));
    ASSERT_EQ(asService("POST", "/rest/v1/referral_codes", {{"code", code}, {"user_id", owner.id}}).status, 201);

    // Past the gateway's lookup rule (as a view or procedure would read it), the table shows
    // members their own codes only.
    const auto listed = [&](const Backend::User &who) {
        return ownerSql(be().env(), "begin; set local role authenticated; select set_config('request.jwt.claims', '" +
                                        nlohmann::json{{"sub", who.id}, {"role", "authenticated"}}.dump() +
                                        "', true); select count(*) from public.referral_codes; commit;");
    };
    const auto lastLine = [](std::string text) {
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
            text.pop_back();
        return text.substr(text.find_last_of('\n') + 1);
    };
    EXPECT_EQ(lastLine(listed(newcomer)), "0");
    EXPECT_EQ(lastLine(listed(owner)), "1");
    EXPECT_TRUE(be().get("/rest/v1/referral_codes?select=user_id&code=eq." + code, newcomer.token).json().empty());

    // Sign-up's lookup: whose a code is, in any case and with blanks around it.
    const Reply found = be().rpc("lookup_referral_code", {{"p_code", " " + code + " "}}, newcomer.token);
    ASSERT_EQ(found.status, 200) << found.body;
    EXPECT_EQ(found.json(), (nlohmann::json::array({{{"code", code}, {"user_id", owner.id}}})));
    EXPECT_EQ(be().rpc("lookup_referral_code", {{"p_code", "NO" + code}}, newcomer.token).json(),
              nlohmann::json::array());
    EXPECT_EQ(be().rpc("lookup_referral_code", {{"p_code", code}}).status, 401) << "not for guests";
}

TEST_F(CallerRights, TheServerSetsTheChatEditMark) {
    const auto ada = memberWithNickname();
    const Reply sent =
        be().post("/rest/v1/chat_messages", {{"chat_id", kOpenRoom}, {"user_id", ada.id}, {"content", "pierwsza"}},
                  ada.token, {{"Prefer", "return=representation"}});
    ASSERT_EQ(sent.status, 201) << sent.body;
    const std::string target = "/rest/v1/chat_messages?id=eq." + sent.json()[0]["id"].get<std::string>();
    const auto edit = [&](const nlohmann::json &values) {
        const Reply r = be().patch(target, values, ada.token, {{"Prefer", "return=representation"}});
        EXPECT_EQ(r.status, 200) << r.body;
        return r.json().empty() ? nlohmann::json() : r.json()[0];
    };
    auto row = edit({{"is_edited", true}, {"edited_at", "2020-01-01T00:00:00Z"}});
    EXPECT_EQ(row["is_edited"], false) << "no text changed, no mark";
    EXPECT_EQ(row["edited_at"], nullptr);
    row = edit({{"content", "zmieniona"}, {"body", "zmieniona"}, {"is_edited", false}, {"edited_at", nullptr}});
    EXPECT_EQ(row["is_edited"], true) << "a changed text keeps its mark";
    ASSERT_TRUE(row["edited_at"].is_string());
    EXPECT_NE(row["edited_at"].get<std::string>().rfind("2020", 0), 0u);
    row = edit({{"is_edited", false}, {"edited_at", nullptr}});
    EXPECT_EQ(row["is_edited"], true) << "nor can the mark be taken off later";
}

TEST_F(CallerRights, AResultsPostStaysAPhotoWhenEdited) {
    const auto ada = memberWithNickname();
    const Reply sent =
        be().post("/rest/v1/chat_messages",
                  {{"chat_id", kResultsRoom},
                   {"user_id", ada.id},
                   {"message_type", "image"},
                   {"image_url", "http://127.0.0.1/storage/v1/object/public/chat-images/" + ada.id + "/w.png"}},
                  ada.token, {{"Prefer", "return=representation"}});
    ASSERT_EQ(sent.status, 201) << sent.body;
    const std::string target = "/rest/v1/chat_messages?id=eq." + sent.json()[0]["id"].get<std::string>();
    for (const char *column : {"content", "body"}) {
        const Reply texted = be().patch(target, {{column, "a teraz tekst"}}, ada.token);
        EXPECT_EQ(texted.status, 403) << column << ": " << texted.body;
    }
    EXPECT_EQ(serviceRow(target + "&select=content,body"), (nlohmann::json{{"content", nullptr}, {"body", nullptr}}));

    // Elsewhere an edit of the text goes through.
    const Reply open =
        be().post("/rest/v1/chat_messages", {{"chat_id", kOpenRoom}, {"user_id", ada.id}, {"content", "x"}}, ada.token,
                  {{"Prefer", "return=representation"}});
    ASSERT_EQ(open.status, 201) << open.body;
    EXPECT_EQ(be().patch("/rest/v1/chat_messages?id=eq." + open.json()[0]["id"].get<std::string>(), {{"content", "y"}},
                         ada.token)
                  .status,
              204);
}

TEST_F(CallerRights, OnlyAdministratorsStoreAnalysisPictures) {
    const auto member = be().createUser();
    const auto boss = admin();
    const Reply refused = upload("analysis-images", member.id + "/cover-" + randomHexString(6) + ".png", member.token);
    EXPECT_EQ(refused.status, 403) << "the own-folder rule does not open this bucket: " << refused.body;
    const Reply stored = upload("analysis-images", boss.id + "/cover-" + randomHexString(6) + ".png", boss.token);
    EXPECT_EQ(stored.status, 200) << stored.body;
    // The member's own folders elsewhere stay theirs.
    EXPECT_EQ(upload("avatars", member.id + "/a-" + randomHexString(6) + ".png", member.token).status, 200);
}

TEST_F(CallerRights, MovingPushRecordsTakesOnlyUnownedOnesOfTheDevice) {
    const auto victim = be().createUser();
    const auto caller = be().createUser();
    const std::string device = "dev-" + randomHexString(12);
    const auto record = [&](const nlohmann::json &owner) {
        const Reply r = asService("POST", "/rest/v1/push_tokens",
                                  {{"user_id", owner}, {"device_id", device}, {"device_token", randomHexString(32)}});
        EXPECT_EQ(r.status, 201) << r.body;
        return std::to_string(r.json()[0]["id"].get<long long>());
    };
    const std::string victims = record(victim.id);
    const std::string unowned = record(nullptr);
    const std::string placeholder = record("00000000-0000-0000-0000-000000000000");
    const std::string own = record(caller.id);

    const Reply moved = be().rpc("migrate_push_tokens_for_user", {{"p_device_id", device}}, caller.token);
    ASSERT_EQ(moved.status, 204) << moved.body;
    const auto ownerOf = [&](const std::string &id) {
        return serviceRow("/rest/v1/push_tokens?select=user_id&id=eq." + id)["user_id"];
    };
    EXPECT_EQ(ownerOf(victims), victim.id) << "another member's record stays theirs";
    EXPECT_EQ(ownerOf(unowned), caller.id);
    EXPECT_EQ(ownerOf(placeholder), caller.id);
    EXPECT_EQ(ownerOf(own), caller.id);
}

TEST_F(CallerRights, AProgressPushNamesKnownLessonsInTheStoresShape) {
    const auto ola = be().createUser();
    const auto push = [&](const nlohmann::json &lessons, const nlohmann::json &notes, const nlohmann::json &homework) {
        return be().rpc("merge_masterclass_progress",
                        {{"p_user_id", ola.id},
                         {"p_lessons_progress", lessons},
                         {"p_notes", notes},
                         {"p_homework", homework},
                         {"p_last_viewed_module_id", "podstawy_m1"},
                         {"p_last_viewed_lesson_id", "p1_l2"}},
                        ola.token);
    };
    const nlohmann::json lesson = {{"lessonId", "p1_l1"},
                                   {"isCompleted", true},
                                   {"quizPassed", false},
                                   {"quizScore", 80},
                                   {"completedAt", "2026-01-05T10:00:00.000"},
                                   {"lastViewedAt", nullptr}};
    const Reply accepted = push({{"p1_l1", lesson}}, {{"p1_l2", "notatka"}}, {{"p1_l1", {true, false}}});
    ASSERT_EQ(accepted.status, 200) << accepted.body;

    const struct {
        const char *name;
        nlohmann::json lessons, notes, homework;
        const char *says;
    } refused[] = {
        {"an unknown lesson", {{"no_such_lesson", lesson}}, {}, {}, "unknown lesson"},
        {"a note of an unknown lesson", {}, {{"x_l1", "a"}}, {}, "unknown lesson"},
        {"an unknown field", {{"p1_l1", {{"isCompleted", true}, {"extra", 1}}}}, {}, {}, "unknown or malformed"},
        {"a field of the wrong kind", {{"p1_l1", {{"isCompleted", "yes"}}}}, {}, {}, "unknown or malformed"},
        {"a record that is no map", {{"p1_l1", 3}}, {}, {}, "JSON object"},
        {"a note that is no text", {}, {{"p1_l1", {{"a", 1}}}}, {}, "text of at most"},
        {"a note too long", {}, {{"p1_l1", std::string(20001, 'a')}}, {}, "text of at most"},
        {"homework of other things", {}, {}, {{"p1_l1", {1, 2}}}, "list of at most"},
        {"too much homework", {}, {}, {{"p1_l1", nlohmann::json(std::vector<bool>(101, true))}}, "list of at most"},
    };
    // Each refused record is named in the answer; the records beside it are stored all the same.
    for (const auto &c : refused) {
        nlohmann::json notes = c.notes.is_null() ? nlohmann::json::object() : c.notes;
        notes["p1_l3"] = std::string("stored beside ") + c.name;
        const Reply r = push(c.lessons.is_null() ? nlohmann::json::object() : c.lessons, notes,
                             c.homework.is_null() ? nlohmann::json::object() : c.homework);
        ASSERT_EQ(r.status, 200) << c.name << ": " << r.body;
        const nlohmann::json answer = r.json();
        ASSERT_EQ(answer.value("refused", nlohmann::json::array()).size(), 1u) << c.name << ": " << r.body;
        EXPECT_NE(answer["refused"][0].value("reason", "").find(c.says), std::string::npos) << c.name << ": " << r.body;
        EXPECT_EQ(serviceRow("/rest/v1/masterclass_progress?user_id=eq." + ola.id)["notes"].value("p1_l3", ""),
                  std::string("stored beside ") + c.name);
    }
    const auto row = serviceRow("/rest/v1/masterclass_progress?user_id=eq." + ola.id);
    EXPECT_EQ(row["lessons_progress"], (nlohmann::json{{"p1_l1", lesson}})) << "nothing refused was stored";
    EXPECT_EQ(row["notes"]["p1_l2"], "notatka");
    EXPECT_FALSE(row["notes"].contains("p1_l1")) << "nothing refused was stored";
}

// A module's folder that lands without its lessons on the server would have its progress refused.
TEST_F(CallerRights, TheServerKnowsEveryLessonTheAppShips) {
    const std::filesystem::path content =
        std::filesystem::path(ORVANTA_SOURCE_DIR) / "app/features/masterclass/data/content";
    int lessons = 0;
    for (const auto &folder : std::filesystem::directory_iterator(content)) {
        std::ifstream file(folder.path() / "module.json");
        if (!file)
            continue;
        const auto module = nlohmann::json::parse(file);
        for (const auto &lesson : module.at("lessons")) {
            const std::string id = lesson.at("id");
            const auto known = serviceRow("/rest/v1/masterclass_lessons?lesson_id=eq." + id);
            EXPECT_EQ(known.value("module_id", ""), module.at("id").get<std::string>()) << id;
            ++lessons;
        }
    }
    EXPECT_GT(lessons, 100);
}

TEST_F(CallerRights, AnAnswerFilesUnderItsQuestionsCategory) {
    const auto player = be().createUser();
    const std::string question = "q-" + randomHexString(10);
    const std::string category = "cat-" + randomHexString(6);
    ASSERT_EQ(asService("POST", "/rest/v1/questions",
                        {{"id", question},
                         {"question", "?"},
                         {"options", {"a", "b"}},
                         {"correct_index", 1},
                         {"category", category}})
                  .status,
              201);
    const Reply answered = be().rpc("answer_quiz_question",
                                    {{"p_member_id", memberId(player)},
                                     {"p_user_id", player.id},
                                     {"p_question_id", question},
                                     {"p_selected_index", 1}},
                                    player.token);
    ASSERT_EQ(answered.status, 200) << answered.body;
    EXPECT_EQ(answered.json()["points"], 1);
    const Reply stored = be().request("GET", "/rest/v1/quiz_results?question_id=eq." + question, serviceKey(), "",
                                      {{"apikey", serviceKey()}});
    ASSERT_EQ(stored.json().size(), 1u) << stored.body;
    EXPECT_EQ(stored.json()[0]["category"], category);
    const Reply unknown = be().rpc("answer_quiz_question",
                                   {{"p_member_id", memberId(player)},
                                    {"p_user_id", player.id},
                                    {"p_question_id", "gone-" + randomHexString(6)},
                                    {"p_selected_index", 0}},
                                   player.token);
    EXPECT_EQ(unknown.status / 100, 4) << "no question, no answer: " << unknown.body;
    const Reply stats = be().rpc("get_user_quiz_stats", {{"p_member_id", memberId(player)}}, player.token);
    ASSERT_EQ(stats.status, 200) << stats.body;
    EXPECT_EQ(stats.json()[0]["points_by_category"][category], 1);
    EXPECT_EQ(stats.json()[0]["points_by_category"].value("ogolny", 0), 0) << "the client's category scored nothing";
}

TEST_F(CallerRights, NicknamesAreUniqueWhateverTheirCase) {
    const std::string name = "Anna_" + randomHexString(8);
    const auto first = memberWithNickname({{"nickname", name}});
    const auto second = be().createUser();
    std::string lower = name;
    for (auto &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string &taken : {name, lower, upper(name)}) {
        const Reply clash =
            be().post("/rest/v1/user_profiles", {{"user_id", second.id}, {"nickname", taken}}, second.token);
        EXPECT_EQ(clash.status, 409) << taken << ": " << clash.body;
        EXPECT_NE(clash.body.find("user_profiles_nickname_key"), std::string::npos) << clash.body;
    }
    EXPECT_EQ(
        be().post("/rest/v1/user_profiles", {{"user_id", second.id}, {"nickname", name + "2"}}, second.token).status,
        201);
    // Members without a nickname never clash.
    for (const auto &who : {be().createUser(), be().createUser()})
        EXPECT_EQ(be().post("/rest/v1/user_profiles", {{"user_id", who.id}, {"nickname", ""}}, who.token).status, 201);
}

TEST_F(CallerRights, TheQuizTopFiveFollowsEveryAnswer) {
    // The top five over a run of answers, a change and a reset equals the standings counted
    // from the answers themselves.
    const std::string category = "top-" + randomHexString(6);
    std::vector<std::string> questions;
    for (int i = 0; i < 3; ++i) {
        questions.push_back("tq-" + randomHexString(10));
        ASSERT_EQ(asService("POST", "/rest/v1/questions",
                            {{"id", questions.back()},
                             {"question", "?"},
                             {"options", {"a", "b"}},
                             {"correct_index", 0},
                             {"category", category}})
                      .status,
                  201);
    }
    std::vector<Backend::User> players;
    for (int p = 0; p < 3; ++p) {
        players.push_back(be().createUser());
        for (int q = 0; q <= p; ++q)
            ASSERT_EQ(be().rpc("answer_quiz_question",
                               {{"p_member_id", memberId(players.back())},
                                {"p_user_id", players.back().id},
                                {"p_question_id", questions[std::size_t(q)]},
                                {"p_selected_index", 0}},
                               players.back().token)
                          .status,
                      200);
    }
    const auto counted = [&] {
        return ownerSql(be().env(),
                        "select string_agg(member_id || ':' || total_points || ':' || total_answered, ',' "
                        "order by member_id) from (select member_id, sum(points) as total_points, count(*) as "
                        "total_answered from public.quiz_results group by member_id) t where member_id in ('" +
                            memberId(players[0]) + "','" + memberId(players[1]) + "','" + memberId(players[2]) + "')");
    };
    const auto totals = [&] {
        return ownerSql(be().env(), "select string_agg(member_id || ':' || total_points || ':' || total_answered, ',' "
                                    "order by member_id) from app_private.quiz_member_totals where member_id in ('" +
                                        memberId(players[0]) + "','" + memberId(players[1]) + "','" +
                                        memberId(players[2]) + "')");
    };
    EXPECT_EQ(totals(), counted());
    // A changed answer (the service's correction) and a reset follow.
    ASSERT_EQ(be().request("PATCH",
                           "/rest/v1/quiz_results?member_id=eq." + memberId(players[2]) +
                               "&question_id=eq." + questions[0],
                           serviceKey(), nlohmann::json{{"selected_index", 1}}.dump(), {{"apikey", serviceKey()}})
                  .status,
              204);
    EXPECT_EQ(totals(), counted());
    const Reply reset = be().rpc("reset_quiz_results_for_user",
                                 {{"p_member_id", memberId(players[1])}, {"p_category", category}}, players[1].token);
    ASSERT_EQ(reset.status, 200) << reset.body;
    EXPECT_EQ(totals(), counted());
    EXPECT_EQ(totals().find(memberId(players[1])), std::string::npos) << "a member without answers leaves";

    // The five and their places are those counted from every answer, in one snapshot (other
    // tests answer at the same time).
    const std::string same = ownerSql(
        be().env(),
        "select (select string_agg(member_id || ':' || rank_position || ':' || total_points || ':' || "
        "accuracy_percentage, ',' order by rank_position, member_id) from public.get_quiz_leaderboard_top5()) "
        "is not distinct from (select string_agg(member_id || ':' || rank_position || ':' || total_points || ':' || "
        "accuracy, ',' order by rank_position, member_id) from (select * from (select member_id, "
        "sum(points)::int as total_points, round((count(*) filter (where correct)) * 100.0 / count(*), 2) as accuracy, "
        "(rank() over (order by sum(points) desc, count(*) filter (where correct) desc, max(created_at) asc))::int "
        "as rank_position from public.quiz_results group by member_id) s order by rank_position, member_id limit 5) "
        "x)");
    EXPECT_EQ(same.substr(0, 1), "t") << same;
    const Reply top = be().rpc("get_quiz_leaderboard_top5", nlohmann::json::object());
    ASSERT_EQ(top.status, 200) << top.body;
    ASSERT_LE(top.json().size(), 5u);
    int last = 1;
    for (const auto &row : top.json()) {
        EXPECT_GE(row["rank_position"].get<int>(), last) << top.body;
        last = row["rank_position"].get<int>();
    }
}
