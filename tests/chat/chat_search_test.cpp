// A room's information dialog and its message search, offscreen: what a query finds and marks, the
// senders' colours, the time labels, and the sheet's and the dialog's answers, with screenshots.

#include "features/chat/chat_room_info.h"
#include "features/chat/chat_search_sheet.h"

#include "core/detached.h"
#include "l10n/s.h"
#include "toolkit/overlays.h"
#include "ui/orvanta_theme.h"

#include "test_support.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using testing_support::pump;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

ChatMessage message(const QString &id, const QString &sender, const QString &body, const QString &name = {}) {
    ChatMessage m;
    m.id = id;
    m.chatId = QStringLiteral("room");
    m.senderUserId = sender;
    m.body = body;
    m.createdAt = QDateTime::currentDateTimeUtc().addSecs(-120);
    if (!name.isEmpty())
        m.senderDisplayName = name;
    return m;
}

// The id whose code units are the base-31 digits of `value`: its hash is exactly `value`.
QString idHashingTo(quint64 value) {
    QString digits;
    do {
        digits.prepend(QChar(char16_t(value % 31)));
        value /= 31;
    } while (value > 0);
    return digits;
}

QString spansText(const QList<HighlightSpan> &spans) {
    QString out;
    for (const HighlightSpan &s : spans)
        out += s.highlighted ? QStringLiteral("[") + s.text + QStringLiteral("]") : s.text;
    return out;
}

void pickFrom(QWidget *window, QWidget *content, std::optional<QVariant> &answer) {
    answer.reset();
    auto open = [](QWidget *w, QWidget *c, std::optional<QVariant> *out) -> QCoro::Task<> {
        *out = co_await showModalBottomSheet(w, c);
    };
    runDetached(open(window, content, &answer));
    pump(30);
}

} // namespace

TEST(ChatSearch, HighlightsEveryOccurrenceCutFromTheOriginalText) {
    struct Case {
        const char *text;
        const char *query;
        const char *marked;
    };
    const Case cases[] = {
        {"Złoto i ZŁOTO, złoto!", "złoto", "[Złoto] i [ZŁOTO], [złoto]!"},
        {"aaa", "aa", "[aa]a"},               // no overlaps
        {"Plan na dziś", "", "Plan na dziś"}, // an empty query marks nothing
        {"Plan na dziś", "xyz", "Plan na dziś"},
        {"AB", "ab", "[AB]"}, // the whole text
        // A capital whose lower case is two code units long must not move the cuts after it.
        {"İİİİ EURUSD i eurusd", "eurusd", "İİİİ [EURUSD] i [eurusd]"},
    };
    for (const Case &c : cases) {
        const auto spans = ChatSearchSheet::highlightSearchQuery(QString::fromUtf8(c.text), QString::fromUtf8(c.query));
        EXPECT_EQ(spansText(spans), QString::fromUtf8(c.marked)) << c.text << " / " << c.query;
    }
}

TEST(ChatSearch, FindsLoadedMessagesWithoutRegardToCase) {
    const QList<ChatMessage> loaded{message("3", "u1", "Kupuję EURUSD."), message("2", "u2", "obraz"),
                                    message("1", "u1", "eurusd spada"), message("0", "u3", "")};
    auto ids = [](const QList<ChatMessage> &found) {
        QStringList out;
        for (const ChatMessage &m : found)
            out << m.id;
        return out;
    };
    EXPECT_TRUE(ChatSearchSheet::search(loaded, "e").isEmpty());                    // one character finds nothing
    EXPECT_EQ(ids(ChatSearchSheet::search(loaded, "eu")), QStringList({"3", "1"})); // newest first, as loaded
    EXPECT_EQ(ids(ChatSearchSheet::search(loaded, "EURUSD")), QStringList({"3", "1"}));
    EXPECT_TRUE(ChatSearchSheet::search(loaded, " eurusd ").isEmpty()); // taken as typed, not trimmed
    EXPECT_EQ(ids(ChatSearchSheet::search(loaded, "az")), QStringList({"2"}));
}

TEST(ChatSearch, SenderColourIsStableAndTheHashWrapsWithoutUndefinedArithmetic) {
    const auto &colours = OrvantaTheme::chatSenderColours;
    EXPECT_EQ(ChatSearchSheet::generateUserColor(""), OrvantaTheme::chatSearchAccent);
    EXPECT_EQ(ChatSearchSheet::generateUserColor("a"), colours[97 % 12]);
    EXPECT_EQ(ChatSearchSheet::generateUserColor("ab"), colours[(97 * 31 + 98) % 12]);
    const QString id = QStringLiteral("5e55a000-0000-4000-8000-000000000025");
    EXPECT_EQ(ChatSearchSheet::generateUserColor(id), ChatSearchSheet::generateUserColor(QString(id)));
    // A hash of -5 in signed 64 bits is negated to 5 (an unsigned remainder would say 11).
    EXPECT_EQ(ChatSearchSheet::generateUserColor(idHashingTo(quint64(0) - 5)), colours[5]);
    // The lowest value stays negative after negation; its remainder is taken non-negative: 4.
    EXPECT_EQ(ChatSearchSheet::generateUserColor(idHashingTo(quint64(1) << 63)), colours[4]);
}

TEST(ChatSearch, TimeLabelsInBothLanguages) {
    // Wednesday 16 December 2026, noon UTC; the user's zone is an hour ahead.
    const QDateTime now(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC);
    const auto toLocal = [](const QDateTime &t) {
        return t.toOffsetFromUtc(3600);
    };
    struct Case {
        qint64 hoursAgo;
        const char *english;
        const char *polish;
    };
    const Case cases[] = {
        {0, "13:00", "13:00"},       {23, "14:00", "14:00"},           {30, "Yesterday", "Wczoraj"},
        {72, "Sunday", "niedziela"}, {6 * 24, "Thursday", "czwartek"}, {8 * 24, "8 Dec", "8 gru"},
    };
    for (const Case &c : cases) {
        const QDateTime sent = now.addSecs(-c.hoursAgo * 3600);
        EXPECT_EQ(ChatSearchSheet::formatSearchResultTime(sent, now, S::forLanguage(u"en"), toLocal),
                  QString::fromUtf8(c.english))
            << c.hoursAgo;
        EXPECT_EQ(ChatSearchSheet::formatSearchResultTime(sent, now, S::forLanguage(u"pl"), toLocal),
                  QString::fromUtf8(c.polish))
            << c.hoursAgo;
    }
}

class ChatSearchScreen : public ::testing::Test {
protected:
    void open(const char *language) {
        window = std::make_unique<QWidget>();
        window->setLocale(QLocale(QString::fromLatin1(language)));
        window->resize(520, 760);
        window->setStyleSheet(QStringLiteral("background: #0D1117;"));
        window->show();
        window->activateWindow();
        pump(20);
    }
    void TearDown() override {
        window.reset();
        pump(10);
    }

    std::unique_ptr<QWidget> window;
};

TEST_F(ChatSearchScreen, SheetTellsWhatItFoundAndAnswersThePickedId) {
    QList<ChatMessage> loaded{
        message("m3", "u-anna", "Złoto wybiło opór, ZŁOTO na 2400 wygląda mocno, złoto długo", "anna"),
        message("m2", "u-piotr", "Czekam na dane z USA"),
        message("m1", "u-anna", "Plan: złoto od wsparcia", "anna"),
    };
    loaded[0].senderCountryCode = QStringLiteral("PL");
    int reads = 0;
    ChatSearchSheet::Source source = [&] {
        ++reads;
        return loaded;
    };

    for (const char *language : {"en", "pl"}) {
        open(language);
        const bool polish = QByteArray(language) == "pl";
        auto *sheet = new ChatSearchSheet(QStringLiteral("room"), source, window.get());
        std::optional<QVariant> answer;
        pickFrom(window.get(), sheet, answer);
        ASSERT_TRUE(waitUntil([&] { return sheet->isVisible(); }));
        EXPECT_NEAR(sheet->height(), window->height() * ChatSearchSheet::heightFraction, 2);
        EXPECT_TRUE(sheet->field()->hasFocus());
        EXPECT_EQ(sheet->emptyText(), polish ? u"Wpisz co najmniej 2 znaki" : u"Type at least 2 characters");
        saveScreenshot(window.get(), QStringLiteral("chat_search_hint_") + language);

        QTest::keyClicks(sheet->field(), "z");
        EXPECT_EQ(sheet->emptyText(), polish ? u"Wpisz co najmniej 2 znaki" : u"Type at least 2 characters");
        QTest::keyClicks(sheet->field(), "q");
        EXPECT_EQ(sheet->emptyText(),
                  polish ? QStringLiteral("Brak wyników dla \"zq\"") : QStringLiteral("No results for \"zq\""));
        EXPECT_EQ(sheet->footerText(), QString());
        pump(20);
        saveScreenshot(window.get(), QStringLiteral("chat_search_none_") + language);

        sheet->field()->setText(QStringLiteral("ZŁ"));
        ASSERT_EQ(sheet->results().size(), 2);
        EXPECT_EQ(sheet->results().at(0).id, QStringLiteral("m3"));
        EXPECT_EQ(sheet->footerText(), polish ? u"Znaleziono 2 wyników" : u"Found 2 results");
        const QList<QWidget *> rows = sheet->resultRows();
        ASSERT_EQ(rows.size(), 2);
        auto *name = rows.at(0)->findChild<QLabel *>("chatSearchName");
        ASSERT_TRUE(name);
        EXPECT_EQ(name->text(), QStringLiteral("anna"));
        EXPECT_EQ(rows.at(0)->findChild<QLabel *>("chatSearchAvatar")->text(), QStringLiteral("A"));
        pump(50);
        saveScreenshot(window.get(), QStringLiteral("chat_search_results_") + language);

        // The clear button empties the text and the results.
        QAction *clear = sheet->field()->findChild<QAction *>("chatSearchClear");
        ASSERT_TRUE(clear);
        EXPECT_TRUE(clear->isVisible());
        clear->trigger();
        EXPECT_TRUE(sheet->field()->text().isEmpty());
        EXPECT_TRUE(sheet->results().isEmpty());
        EXPECT_FALSE(clear->isVisible());

        // Each change reads the room anew: a message loaded since shows up, from a sender without a
        // display name (the table's word for a user and the question mark).
        loaded.prepend(message("m4", "u-ola", "ZŁOTO znowu", QString()));
        sheet->field()->setText(QStringLiteral("złoto"));
        ASSERT_EQ(sheet->results().size(), 3);
        EXPECT_EQ(sheet->resultRows().at(0)->findChild<QLabel *>("chatSearchName")->text(),
                  polish ? u"Użytkownik" : u"User");
        EXPECT_EQ(sheet->resultRows().at(0)->findChild<QLabel *>("chatSearchAvatar")->text(), QStringLiteral("?"));
        QTest::mouseClick(sheet->resultRows().at(1), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(answer->toString(), QStringLiteral("m3"));
        loaded.removeFirst();
    }
    EXPECT_GT(reads, 4);
}

TEST_F(ChatSearchScreen, InfoDialogAnswersTheChosenOption) {
    for (const char *language : {"en", "pl"}) {
        open(language);
        struct Choice {
            const char *option;
            QString answer;
        };
        for (const Choice &choice :
             {Choice{"chatInfoOption_search", ChatRoomInfo::searchChoice},
              Choice{"chatInfoOption_mute", ChatRoomInfo::muteChoice}, Choice{"chatInfoClose", QString()}}) {
            auto *dialog = new ChatRoomInfo(QStringLiteral("dyskusja FREE"), window.get());
            std::optional<QVariant> answer;
            auto show = [](QWidget *w, QWidget *c, std::optional<QVariant> *out) -> QCoro::Task<> {
                BarrierDialogOptions options;
                options.maxWidth = ChatRoomInfo::maxWidth;
                *out = co_await showBarrierDialog(w, c, options);
            };
            runDetached(show(window.get(), dialog, &answer));
            ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
            EXPECT_LE(dialog->width(), ChatRoomInfo::maxWidth);
            EXPECT_LE(dialog->height(), ChatRoomInfo::maxHeight);
            EXPECT_EQ(dialog->findChild<QLabel *>("chatInfoInitial")->text(), QStringLiteral("D"));
            const QStringList titles = [&] {
                QStringList t;
                for (auto *l : dialog->findChildren<QLabel *>("chatInfoOptionTitle"))
                    t << l->text();
                return t;
            }();
            EXPECT_EQ(titles, QByteArray(language) == "pl"
                                  ? QStringList({"Szukaj w wiadomościach", "Wycisz powiadomienia"})
                                  : QStringList({"Search messages", "Mute notifications"}));
            if (choice.answer == ChatRoomInfo::searchChoice) {
                pump(30);
                saveScreenshot(window.get(), QStringLiteral("chat_room_info_") + language);
            }
            QWidget *target = dialog->findChild<QWidget *>(choice.option);
            ASSERT_TRUE(target) << choice.option;
            QTest::mouseClick(target, Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
            EXPECT_EQ(answer->toString(), choice.answer) << choice.option;
        }
    }
    // An empty room name still has its tile.
    open("en");
    auto *unnamed = new ChatRoomInfo(QString(), window.get());
    EXPECT_EQ(unnamed->findChild<QLabel *>("chatInfoInitial")->text(), QStringLiteral("?"));
}
