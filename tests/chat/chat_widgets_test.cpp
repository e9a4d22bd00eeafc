// The chat's widgets and tables without a back end: the country table, the event card's clock,
// the profile summary card, the watermarked image and the upload keys, rendered offscreen.

#include "features/chat/chat_photo_permission_gate.h"
#include "features/chat/event_chat_card.h"
#include "features/chat/image_upload_service.h"
#include "features/chat/watermarked_image.h"
#include "features/social/country_entry.h"
#include "features/social/social_profile_summary_card.h"

#include "core/clock.h"
#include "l10n/s.h"
#include "services/url_launcher.h"
#include "toolkit/overlays.h"
#include "ui/orvanta_theme.h"

#include "test_support.h"

#include <QAbstractButton>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using social::countryDisplayName;
using social::countryEntries;
using social::CountryEntry;
using social::countryFlagEmoji;
using social::UserProfile;
using testing_support::pump;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

const CountryEntry &entry(const char *code) {
    for (const CountryEntry &e : countryEntries())
        if (QLatin1String(e.code) == QLatin1String(code))
            return e;
    throw std::logic_error("no such country");
}

QStringList matching(const QString &query) {
    QStringList codes;
    for (const CountryEntry &e : countryEntries())
        if (e.matchesQuery(query))
            codes.append(e.codeText());
    return codes;
}

// A window in one language holding widgets in a column.
struct Window {
    QWidget root;
    QVBoxLayout *column;
    explicit Window(QLocale::Language language, int width = 420) : column(new QVBoxLayout(&root)) {
        root.setLocale(QLocale(language));
        root.setObjectName(QStringLiteral("testWindow"));
        root.setAttribute(Qt::WA_StyledBackground, true);
        root.setStyleSheet(
            QStringLiteral("#testWindow { background: %1; }").arg(OrvantaTheme::rgba(OrvantaTheme::shellBackground)));
        root.resize(width, 200);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);
    }
    template <typename W> W *add(W *widget) {
        column->addWidget(widget);
        return widget;
    }
    void show() {
        column->addStretch();
        root.resize(root.width(), std::max(root.height(), root.sizeHint().height()));
        root.show();
        pump(50);
    }
};

} // namespace

// --- countries -----------------------------------------------------------------------------------

TEST(Countries, TheTableHoldsEachCountryOnceInItsOrder) {
    const auto &all = countryEntries();
    ASSERT_EQ(all.size(), 196);
    QSet<QString> codes;
    for (const CountryEntry &e : all) {
        EXPECT_EQ(QString::fromLatin1(e.code).size(), 2);
        EXPECT_EQ(QString::fromLatin1(e.code), QString::fromLatin1(e.code).toUpper());
        EXPECT_FALSE(e.englishName().isEmpty());
        EXPECT_FALSE(e.polishName().isEmpty());
        codes.insert(e.codeText());
    }
    EXPECT_EQ(codes.size(), 196) << "no code twice";
    // The places fixed by hand: the Koreas under K, the DR Congo after Congo.
    auto at = [&](const char *code) {
        for (qsizetype i = 0; i < all.size(); ++i)
            if (QLatin1String(all[i].code) == QLatin1String(code))
                return i;
        return qsizetype(-1);
    };
    EXPECT_EQ(at("KP"), at("KI") + 1);
    EXPECT_EQ(at("KR"), at("KP") + 1);
    EXPECT_EQ(at("KW"), at("KR") + 1);
    EXPECT_EQ(at("CD"), at("CG") + 1);
    EXPECT_EQ(all.first().codeText(), QStringLiteral("AF"));
    EXPECT_EQ(all.last().codeText(), QStringLiteral("ZW"));
}

TEST(Countries, NamesFlagsAndQueries) {
    struct Case {
        QString code, language;
        std::optional<QString> name;
        QString flag;
    } cases[] = {
        {"de", "pl", QString("Niemcy"), QString::fromUcs4(U"\U0001F1E9\U0001F1EA")},
        {"DE", "en", QString("Germany"), QString::fromUcs4(U"\U0001F1E9\U0001F1EA")},
        {"pl", "pl_PL", QString("Polska"), QString::fromUcs4(U"\U0001F1F5\U0001F1F1")},
        {"Pl", "en", QString("Poland"), QString::fromUcs4(U"\U0001F1F5\U0001F1F1")},
        {"gb", "pl", QString("Wielka Brytania"), QString::fromUcs4(U"\U0001F1EC\U0001F1E7")},
        {"gb", "en", QString("United Kingdom"), QString::fromUcs4(U"\U0001F1EC\U0001F1E7")},
        {"ch", "pl", QString("Szwajcaria"), QString::fromUcs4(U"\U0001F1E8\U0001F1ED")},
        {"pol", "pl", std::nullopt, QString()},
        {"p", "pl", std::nullopt, QString()},
        {"", "en", std::nullopt, QString()},
        {"xx", "en", std::nullopt, QString::fromUcs4(U"\U0001F1FD\U0001F1FD")},
        // Not letters, and still the characters 127,397 further on.
        {"1!", "en", std::nullopt, QString::fromUcs4(U"\U0001F1D6\U0001F1C6")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(countryDisplayName(c.code, c.language), c.name) << c.code.toStdString();
        EXPECT_EQ(countryFlagEmoji(c.code), c.flag) << c.code.toStdString();
    }

    EXPECT_EQ(entry("PL").displayName("pl"), QStringLiteral("Polska"));
    EXPECT_EQ(entry("PL").displayName("en"), QStringLiteral("Poland"));
    EXPECT_EQ(matching(QString()).size(), 196);
    EXPECT_EQ(matching(QStringLiteral("   ")).size(), 196) << "a blank query matches every entry";
    EXPECT_TRUE(matching(QStringLiteral("Pol")).contains("PL"));
    EXPECT_TRUE(matching(QStringLiteral("  pOL ")).contains("PL"));
    const QStringList ch = matching(QStringLiteral("ch"));
    EXPECT_TRUE(ch.contains("CH")) << "by its code";
    EXPECT_TRUE(ch.contains("CZ")) << "Czechy";
    EXPECT_TRUE(ch.contains("CN")) << "China / Chiny";
    EXPECT_FALSE(ch.contains("DE"));
}

// --- event card ----------------------------------------------------------------------------------

namespace {

class EventCardTest : public ::testing::Test {
protected:
    void SetUp() override {
        start = QDateTime(QDate(2026, 3, 10), QTime(18, 0), Qt::LocalTime);
        setNow(start);
    }
    void TearDown() override {
        Clock::setForTesting(nullptr);
        UrlLauncher::setOpenerForTesting(nullptr);
    }
    void setNow(const QDateTime &now) {
        nowMs = now.toMSecsSinceEpoch();
        Clock::setForTesting([this] { return nowMs; });
    }
    static ChatMessage event(QJsonObject metadata) {
        ChatMessage m;
        m.id = QStringLiteral("e1");
        m.messageType = QStringLiteral("event");
        m.metadata = std::move(metadata);
        return m;
    }
    QJsonObject meeting(const QString &link = QStringLiteral("https://meet.orvanta.test/weekly")) const {
        return {{"title", "Omówienie tygodnia"},
                {"event_type", "webinar"},
                {"description", "Przegląd rynków i pytania na żywo."},
                {"scheduled_at", start.toUTC().toString(Qt::ISODate)},
                {"meeting_link", link}};
    }

    QDateTime start;
    qint64 nowMs = 0;
};

} // namespace

TEST_F(EventCardTest, TheCardFollowsTheClockThroughItsStates) {
    struct Case {
        qint64 offsetSeconds;
        QString countdown, button;
        bool enabled;
    } cases[] = {
        {-16 * 60, "za 16min 0s", "Link aktywny od 17:45", false},
        {-15 * 60, "za 15min 0s", "Link aktywny od 17:45", false}, // strictly after the unlock time
        {-14 * 60, "za 14min 0s", "Dołącz do spotkania", true},
        {-45, "za 45s", "Dołącz do spotkania", true},
        {0, "za 0s", "Dołącz do spotkania", true},
        {1, "🔴 LIVE", "DOŁĄCZ TERAZ", true},
        {60 * 60, "🔴 LIVE", "DOŁĄCZ TERAZ", false}, // the end itself: strictly before it only
        {60 * 60 + 1, "Ended", "Spotkanie zakończone", false},
        {-(26 * 3600 + 59), "za 1 dni 2h", "Link aktywny od 17:45", false},
        {-(3 * 3600 + 5 * 60), "za 3h 5min", "Link aktywny od 17:45", false},
    };
    Window window(QLocale::English);
    EventChatCard *card = window.add(new EventChatCard(event(meeting())));
    window.show();
    for (const Case &c : cases) {
        setNow(start.addSecs(c.offsetSeconds));
        card->tick();
        EXPECT_EQ(card->countdownText(), c.countdown) << c.offsetSeconds;
        EXPECT_EQ(card->joinButton()->text(), c.button) << c.offsetSeconds;
        EXPECT_EQ(card->joinButton()->isEnabled(), c.enabled) << c.offsetSeconds;
    }
    EXPECT_EQ(card->startText(), QStringLiteral("10.03.2026 18:00")) << "the device's local time";
}

TEST_F(EventCardTest, MetadataDefaultsAndOddValues) {
    // Without a start: waiting for ever.
    EventChatCard bare(event(QJsonObject{}));
    EXPECT_EQ(bare.info().title, QStringLiteral("Spotkanie"));
    EXPECT_EQ(bare.info().eventType, QStringLiteral("zoom"));
    EXPECT_EQ(bare.startText(), QStringLiteral("Data nieznana"));
    EXPECT_EQ(bare.countdownText(), QStringLiteral("za 0s"));
    EXPECT_EQ(bare.joinButton()->text(), QStringLiteral("Oczekiwanie..."));
    EXPECT_FALSE(bare.joinButton()->isEnabled());

    // Defaults: opens 15 minutes before, ends 60 minutes after.
    EventCardInfo info = EventCardInfo::fromMetadata(meeting());
    EXPECT_EQ(info.durationMinutes, 60);
    EXPECT_EQ(info.unlockMinutesBefore, 15);

    struct Case {
        QJsonValue value;
        int expected;
    } durations[] = {{90, 90}, {30.9, 30}, {-2.5, -2}, {"45", 60}, {QJsonValue::Null, 60}, {true, 60}};
    for (const Case &c : durations) {
        QJsonObject m = meeting();
        m.insert("duration_minutes", c.value);
        m.insert("unlock_minutes_before", c.value);
        info = EventCardInfo::fromMetadata(m);
        EXPECT_EQ(info.durationMinutes, c.expected);
        EXPECT_EQ(info.unlockMinutesBefore, c.expected == 60 ? 15 : c.expected);
    }

    QJsonObject unreadable = meeting();
    unreadable.insert("scheduled_at", "next tuesday");
    EXPECT_FALSE(EventCardInfo::fromMetadata(unreadable).scheduledAt.has_value());

    QJsonObject other = meeting();
    other.insert("event_type", "Podcast");
    info = EventCardInfo::fromMetadata(other);
    EXPECT_EQ(info.icon(), QStringLiteral("event"));
    EXPECT_EQ(info.colour(), OrvantaTheme::primary);
    EXPECT_EQ(EventCardInfo::fromMetadata(QJsonObject{{"event_type", "ZOOM"}}).colour(), QColor(0x2D, 0x8C, 0xFF));

    // The type line shows words, not the stored code.
    for (const auto &[stored, shown] : {std::pair{"LIVE_TRADING", "LIVE TRADING"}, std::pair{"webinar", "WEBINAR"}}) {
        QJsonObject typed = meeting();
        typed.insert("event_type", stored);
        EventChatCard card(event(typed));
        auto *line = card.findChild<QLabel *>("event_type");
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->text(), QString::fromLatin1(shown));
    }
}

TEST_F(EventCardTest, TheButtonOpensOnlyWebLinks) {
    QList<QUrl> opened;
    UrlLauncher::setOpenerForTesting([&](const QUrl &url) {
        opened.append(url);
        return true;
    });
    setNow(start.addSecs(-60));
    Window window(QLocale::Polish);
    EventChatCard *empty = window.add(new EventChatCard(event(meeting(QString()))));
    EventChatCard *local = window.add(new EventChatCard(event(meeting(QStringLiteral("file:///etc/passwd")))));
    EventChatCard *web = window.add(new EventChatCard(event(meeting())));
    window.show();

    EXPECT_FALSE(empty->joinButton()->isEnabled()) << "an open window without a link";
    ASSERT_TRUE(local->joinButton()->isEnabled());
    QTest::mouseClick(local->joinButton(), Qt::LeftButton);
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_NE(SnackBar::current(&window.root), nullptr);
    EXPECT_EQ(SnackBar::current(&window.root)->text(), QStringLiteral("Nie można otworzyć linku do spotkania"));
    EXPECT_EQ(SnackBar::current(&window.root)->background(), QColor(0xFF, 0x3B, 0x30));

    QTest::mouseClick(web->joinButton(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl(QStringLiteral("https://meet.orvanta.test/weekly")));
}

TEST_F(EventCardTest, ScreenshotsOfTheFourStates) {
    Window window(QLocale::Polish, 460);
    struct Shot {
        qint64 offset;
        const char *type;
    } shots[] = {{-20 * 60, "zoom"}, {-10 * 60, "webinar"}, {5 * 60, "live"}, {2 * 3600, "meet"}};
    QList<EventChatCard *> cards;
    for (const Shot &s : shots) {
        QJsonObject m = meeting();
        m.insert("event_type", s.type);
        m.insert("scheduled_at", start.addSecs(-s.offset).toUTC().toString(Qt::ISODate));
        cards.append(window.add(new EventChatCard(event(m))));
    }
    window.show();
    EXPECT_EQ(cards[0]->joinButton()->text(), QStringLiteral("Link aktywny od 18:05"));
    EXPECT_TRUE(cards[1]->joinButton()->isEnabled());
    EXPECT_EQ(cards[2]->countdownText(), QStringLiteral("🔴 LIVE"));
    EXPECT_EQ(cards[3]->countdownText(), QStringLiteral("Zakończone"));
    saveScreenshot(&window.root, QStringLiteral("event_cards"));
}

// --- profile summary card ------------------------------------------------------------------------

namespace {

UserProfile fullProfile() {
    UserProfile p;
    p.userId = QStringLiteral("u1");
    p.nickname = QStringLiteral("ewa_swing");
    p.bio = QStringLiteral("Handluję od 2017 roku, głównie swing na parach walutowych i złocie. Prowadzę dziennik "
                           "każdej transakcji i co tydzień robię przegląd wyników.");
    p.instruments = {QStringLiteral("Forex"), QStringLiteral("Towary"), QStringLiteral("krypto")};
    p.sessions = {QStringLiteral("Londyn"), QStringLiteral("Nowy Jork")};
    p.strategy = QStringLiteral("Price action na H4, wejścia na retestach stref.");
    p.countryCode = QStringLiteral("pl");
    return p;
}

QStringList labelTexts(QWidget *root) {
    QStringList texts;
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisibleTo(root) && !label->text().isEmpty())
            texts.append(label->text());
    return texts;
}

} // namespace

TEST(ProfileSummaryCard, EmptyCollapsedAndExpanded) {
    int edits = 0;
    Window window(QLocale::English, 440);
    auto *empty = window.add(new SocialProfileSummaryCard(std::nullopt, [&] { ++edits; }));
    UserProfile onlyNickname;
    onlyNickname.userId = QStringLiteral("u2");
    onlyNickname.nickname = QStringLiteral("marek_zysk");
    onlyNickname.countryCode = QStringLiteral("DE"); // the country alone is no content
    auto *bare = window.add(new SocialProfileSummaryCard(onlyNickname, [&] { ++edits; }));
    auto *collapsed = window.add(new SocialProfileSummaryCard(fullProfile(), [&] { ++edits; }));
    auto *expanded = window.add(new SocialProfileSummaryCard(fullProfile(), [&] { ++edits; }));
    window.show();

    EXPECT_TRUE(labelTexts(empty).contains("Complete your profile so other traders can find you"));
    QTest::mouseClick(empty->editButton(), Qt::LeftButton);
    EXPECT_EQ(edits, 1);

    EXPECT_EQ(bare->expandButton(), nullptr);
    QTest::mouseClick(bare->header(), Qt::LeftButton);
    EXPECT_FALSE(bare->isExpanded()) << "a profile without content cannot expand";

    EXPECT_NE(collapsed->expandButton(), nullptr);
    EXPECT_EQ(collapsed->expandedContent(), nullptr);

    QTest::mouseClick(expanded->header(), Qt::LeftButton);
    EXPECT_TRUE(expanded->isExpanded());
    pump(400);
    window.root.resize(window.root.width(), window.root.sizeHint().height());
    pump(50);
    const QStringList shown = labelTexts(expanded->expandedContent());
    for (const char *text : {"Bio", "Instruments", "Forex", "Commodities", "krypto", "Trading sessions", "London",
                             "New York", "Country", "Poland", "Strategy"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text;
    EXPECT_TRUE(shown.contains(countryFlagEmoji("PL")));
    EXPECT_EQ(edits, 1);
    QTest::mouseClick(expanded->editButton(), Qt::LeftButton);
    EXPECT_EQ(edits, 2);
    EXPECT_TRUE(expanded->isExpanded()) << "the edit button does not fold the card";
    saveScreenshot(&window.root, QStringLiteral("profile_summary_cards"));

    QTest::mouseClick(expanded->expandButton(), Qt::LeftButton);
    EXPECT_FALSE(expanded->isExpanded());
    EXPECT_EQ(expanded->expandedContent(), nullptr) << "collapsing removes the content at once";
}

TEST(ProfileSummaryCard, CapsulesToggleOnlyPastAHundredCharacters) {
    Window window(QLocale::Polish, 440);
    UserProfile p = fullProfile();
    p.instruments.clear();
    p.sessions.clear();
    p.countryCode = QStringLiteral("POL"); // three letters: no country section
    p.bio = QString(100, u'a');
    p.strategy = QString(101, u'b');
    auto *card = window.add(new SocialProfileSummaryCard(p, {}));
    window.show();
    card->toggleExpand();
    pump(400);
    const QStringList shown = labelTexts(card->expandedContent());
    EXPECT_EQ(shown.count(QStringLiteral("Pokaż więcej")), 1) << "the strategy's, not the bio's";
    EXPECT_FALSE(shown.contains(QStringLiteral("Kraj")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Bio")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Strategia")));

    UserProfile lines = fullProfile();
    lines.bio = QStringLiteral("jeden\ndwa\ntrzy\ncztery\npięć");
    lines.strategy.reset();
    lines.instruments = {QStringLiteral("Towary"), QStringLiteral("Other")};
    card->setProfile(lines);
    EXPECT_TRUE(card->isExpanded()) << "a new profile keeps the flag";
    pump(50);
    const QStringList after = labelTexts(card->expandedContent());
    EXPECT_FALSE(after.contains(QStringLiteral("Pokaż więcej")));
    EXPECT_TRUE(after.contains(QStringLiteral("Towary")));
    EXPECT_TRUE(after.contains(QStringLiteral("Other")));
    EXPECT_TRUE(after.contains(QStringLiteral("Polska")));
    bool cut = false;
    for (QLabel *label : card->expandedContent()->findChildren<QLabel *>())
        if (label->isVisibleTo(card) && label->text().startsWith(QStringLiteral("jeden"))) {
            cut = !label->text().contains(QStringLiteral("cztery"));
        }
    EXPECT_TRUE(cut) << "five lines are cut after three";
}

TEST(ProfileSummaryCard, LabelsFollowTheTable) {
    const S &en = S::forLanguage(u"en");
    const S &pl = S::forLanguage(u"pl");
    EXPECT_EQ(sessionDisplayLabel(en, "Londyn"), QStringLiteral("London"));
    EXPECT_EQ(sessionDisplayLabel(pl, "Londyn"), QStringLiteral("Londyn"));
    EXPECT_EQ(sessionDisplayLabel(en, "londyn"), QStringLiteral("londyn"));
    EXPECT_EQ(instrumentDisplayLabel(en, "Akcje"), QStringLiteral("Stocks"));
    EXPECT_EQ(instrumentDisplayLabel(en, "Opcje"), QStringLiteral("Opcje"));
}

// --- images --------------------------------------------------------------------------------------

TEST(ChatImages, UploadKeysAndPickedImages) {
    EXPECT_TRUE(ChatPhotoPermissionGate::ensurePhotoPermissionBeforeAttachment());
    const QString a = ImageUploadService::objectPath("uid", "chat-room1", 1700000000000, "/home/ola/zdjęcie.jpg");
    const QString b = ImageUploadService::objectPath("uid", "chat-room1", 1700000000001, "/home/ola/zdjęcie.jpg");
    EXPECT_EQ(a, QStringLiteral("uid/chat-room1/1700000000000_zdjęcie.jpg"));
    EXPECT_NE(a, b) << "a millisecond apart";
    // The base name can neither climb out of the folder nor carry anything but letters, digits,
    // ".", "-" and "_".
    EXPECT_EQ(ImageUploadService::objectPath("uid", "f", 1, QStringLiteral("..\\..\\a\nb\x01.jpg")),
              QStringLiteral("uid/f/1_a_b_.jpg"));
    EXPECT_EQ(ImageUploadService::objectPath("uid", "f", 1, QStringLiteral("C:\\Zdjęcia\\wykres (1) 100%.png")),
              QStringLiteral("uid/f/1_wykres__1__100_.png"));
    EXPECT_EQ(ImageUploadService::objectPath("uid", "f", 1, QString(300, u'x')).section(u'_', 1).size(), 100);

    QTemporaryDir dir;
    QImage big(4000, 1000, QImage::Format_RGB32);
    big.fill(Qt::darkCyan);
    ASSERT_TRUE(big.save(dir.filePath("wykres.png")));
    ImageUploadService::setPickerForTesting([&](QWidget *) { return dir.filePath("wykres.png"); });
    const auto picked = ImageUploadService::pickImage(nullptr);
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->fileName, QStringLiteral("wykres.jpg"));
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(picked->bytes, "JPEG"));
    EXPECT_EQ(decoded.size(), QSize(1920, 480));

    ImageUploadService::setPickerForTesting([](QWidget *) { return QString(); });
    testing_support::LogCapture log;
    EXPECT_FALSE(ImageUploadService::pickImage(nullptr).has_value()) << "a cancel";
    EXPECT_TRUE(log.lines().isEmpty());
    QFile text(dir.filePath("notes.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image");
    text.close();
    EXPECT_FALSE(ImageUploadService::prepareImage(dir.filePath("notes.png")).has_value());
    ImageUploadService::setPickerForTesting([&](QWidget *) { return dir.filePath("notes.png"); });
    EXPECT_THROW(ImageUploadService::pickImage(nullptr), std::runtime_error) << "chosen but unreadable";
    ImageUploadService::setPickerForTesting(nullptr);
}

TEST(ChatImages, ABrokenAddressShowsTheErrorBoxUnderTheWatermark) {
    QTemporaryDir cache;
    NetworkImage::setCacheFolderForTesting(cache.path());
    Window window(QLocale::Polish, 360);
    int taps = 0;
    auto *broken = window.add(new WatermarkedImage(
        QStringLiteral("data:text/plain,x"), NetworkImage::Fit::Width, [&] { ++taps; }, 8, true));
    broken->setFixedHeight(200);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return broken->image()->state() == NetworkImage::State::Failed; }));
    ASSERT_NE(broken->watermark(), nullptr);
    EXPECT_TRUE(broken->watermark()->isVisible());
    EXPECT_TRUE(broken->watermark()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(broken->image()->retryButton()->isVisibleTo(broken));

    // The mark shows through at its faint opacity, white on the dark box.
    const QImage mark = WatermarkedImage::whiteMark(100);
    bool white = false;
    for (int y = 0; y < mark.height() && !white; ++y)
        for (int x = 0; x < mark.width() && !white; ++x)
            white = qAlpha(mark.pixel(x, y)) > 200 && QColor(mark.pixel(x, y)).lightness() > 240;
    EXPECT_TRUE(white);
    saveScreenshot(&window.root, QStringLiteral("watermarked_image_error"));
}
