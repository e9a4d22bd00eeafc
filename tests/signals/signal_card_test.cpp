// The signal card over fixture rows like the demo's, rendered offscreen: open and closed cards,
// the languages, the chart's boxes and zoom, the delete confirmation.
#include "features/signals/analysis_section_image.h"
#include "features/signals/signal_card.h"
#include "features/signals/signal_card_v2.h"
#include "features/signals/trading_view_snapshot_resolver.h"

#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/clamped_label.h"
#include "widgets/image_zoom_dialog.h"
#include "widgets/network_image.h"

#include "fake_http_server.h"
#include "test_support.h"

#include <QApplication>
#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using testing_support::FakeHttpServer;
using testing_support::pump;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

// Text that does not parse yields an empty object, not an error, so a slip in a fixture row shows
// up as missing fields in the assertions.
QJsonObject json(const char *text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The id is built from the time, as in "u-2026-01-05T10:00:00Z", so two updates of one row need
// different times to keep different ids. Without an English text the key is left out altogether,
// which is how a row without a translation looks to the reader of it.
QJsonObject update(const QString &message, const QString &at, const QString &english = {}) {
    QJsonObject row{{"id", QString("u-" + at)}, {"signal_id", "s"}, {"message", message}, {"timestamp", at}};
    if (!english.isEmpty())
        row.insert("message_en", english);
    return row;
}

// The demo's open EURUSD buy: TP1 hit, TP2 and TP3 pending.
Signal openEurusd() {
    // The description puts TP2 at 1.0950 while the newest update says 1.0975. The two values
    // differ, so a test can tell which one a card shows; both card types are expected to show the
    // description's.
    QJsonObject row = json(R"({"id": "5e000000-0000-4000-8000-000000000001", "symbol": "EURUSD", "type": "BUY",
        "entry": "1.0900", "sl": 1.085, "tp": 1.0925, "sl_original": "1.0850", "tp_original": "1.0925",
        "description": "Wybicie z konsolidacji na H1. TP2: 1.0950, TP3: 1.1000",
        "description_en": "Breakout from the H1 range. TP2: 1.0950, TP3: 1.1000", "entry_type": "market",
        "is_active": true, "created_at": "2026-01-05T08:00:00Z"})");
    // Updates stand newest first. The first has no English text, so an English card is expected to
    // leave it out and show just the TP1 message.
    row.insert("updates", QJsonArray{update("TP2: 1.0975", "2026-01-05T10:00:00Z"),
                                     update("✅ TP1: +25 pips. Zabezpieczamy zyski", "2026-01-05T09:30:00Z",
                                            "✅ TP1: +25 pips. Securing profits")});
    return Signal::fromMap(row);
}

// The demo's open sell without a stop loss of its own and without an English description.
Signal openSellWithoutEnglish() {
    // The row has no "sl" key at all; a stop loss on this card can come from nowhere but the
    // updates.
    QJsonObject row = json(R"({"id": "5e000000-0000-4000-8000-000000000002", "symbol": "EURUSD", "type": "SELL",
        "entry": "1.0830", "tp": 1.08, "description": "Odrzucenie oporu, TP2: 1.0780", "entry_type": "sell limit",
        "is_active": true, "created_at": "2026-01-05T09:10:00Z"})");
    // Both messages are Polish only, and the one with the stop is also the newer of the two, 09:20
    // against 09:15.
    row.insert("updates", QJsonArray{update("SL: 1.0850", "2026-01-05T09:20:00Z"),
                                     update("Czekamy na retest", "2026-01-05T09:15:00Z")});
    return Signal::fromMap(row);
}

// A closed buy whose TP1 was hit before it closed. A null result leaves the "result" key out,
// which stands for a signal closed without one; an empty but non-null string would still be
// written. The id takes in the result, as in "c-WIN", so cards with different results in one
// window have different ids.
Signal closedWith(const QString &result, const QString &symbol = QStringLiteral("GBPUSD")) {
    QJsonObject row = json(R"({"id": "c", "type": "BUY", "entry": "1.2700", "sl": 1.267, "tp": 1.2725,
        "description": "Retest wsparcia. TP2: 1.2750", "description_en": "Support retest. TP2: 1.2750",
        "is_active": false, "created_at": "2026-01-03T08:00:00Z", "closed_at": "2026-01-04T12:30:00Z"})");
    row.insert("symbol", symbol);
    row.insert("id", QString("c-" + result));
    if (!result.isNull())
        row.insert("result", result);
    row.insert("updates", QJsonArray{update("✅ TP1: +25 pips", "2026-01-04T10:00:00Z")});
    return Signal::fromMap(row);
}

// Draws a small chart in memory and returns it as PNG bytes, so the image tests need no file on
// disk and no outside server.
QByteArray pngChart() {
    QImage image(640, 360, QImage::Format_RGB32);
    image.fill(QColor(0x10, 0x16, 0x22));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x00, 0xD4, 0x6E), 4));
    QPolygonF line;
    // A rising zigzag: each step of 40 climbs 10 pixels and every second point is pushed down by
    // 30. So x = 0 gives y = 260, x = 40 gives 280, x = 80 gives 240 and x = 640 gives 100, all
    // inside the 360 pixel height.
    for (int x = 0; x <= 640; x += 40)
        line << QPointF(x, 260 - x * 0.25 + ((x / 40) % 2) * 30);
    p.drawPolyline(line);
    // Painting has to finish before the image is encoded, since the painter works on the same
    // pixels.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A window of one language holding cards in a column.
class CardsTest : public ::testing::Test {
protected:
    // The image cache folder and the resolver's site and cache are set through static calls and so
    // outlive a single test. Every test starts with a fresh folder, an emptied resolver cache and
    // the local server in the chart site's place; without that, a picture or address found by an
    // earlier test could answer for the server.
    void SetUp() override {
        NetworkImage::setCacheFolderForTesting(cache.path());
        TradingViewSnapshotResolver::setSiteForTesting(QStringLiteral("127.0.0.1"), site.url().toString());
        TradingViewSnapshotResolver::clearCacheForTesting();
        site.setHandler([this](const FakeHttpServer::Request &r) {
            // The one path that serves a picture. Tests that want a loaded image use it, and any
            // other path leads to a chart without one.
            if (r.path() == u"/charts/eurusd.png") {
                FakeHttpServer::Reply reply;
                reply.body = png;
                reply.contentType = "image/png";
                return reply;
            }
            FakeHttpServer::Reply page;
            page.status = r.method == "HEAD" ? 404 : 200; // no snapshot image is guessed right
            page.contentType = "text/html";
            // The page itself can be read but names no image, so resolving an address such as
            // /x/NoImg1/ ends with no picture instead of a failed page request.
            page.body = "<html><head><title>no image here</title></head></html>";
            return page;
        });
    }
    // The server and the temporary folder disappear with the fixture, so the static settings that
    // point at them must be cleared first, or later tests in the same process would use a dead
    // address and a deleted folder.
    void TearDown() override {
        TradingViewSnapshotResolver::setSiteForTesting(std::nullopt, std::nullopt);
        TradingViewSnapshotResolver::clearCacheForTesting();
        NetworkImage::setCacheFolderForTesting({});
    }

    // Has to be called before add(), showWindow() or fitHeight(), which use the window and its
    // layout unchecked. The locale is set before any card exists, so cards pick up their language
    // from the parent as they are built. A second call destroys the earlier window together with
    // its cards.
    QWidget *window(QLocale::Language language, int width = 420) {
        _window = std::make_unique<QWidget>();
        _window->setLocale(QLocale(language));
        _window->setObjectName(QStringLiteral("cards_window"));
        // The rule is tied to the object name, so the background colours the window and is not
        // passed on to the cards inside it.
        _window->setStyleSheet(
            QStringLiteral("#cards_window { background: %1; }").arg(OrvantaTheme::hex(OrvantaTheme::screenBackground)));
        _window->setFixedWidth(width);
        auto *column = new QVBoxLayout(_window.get());
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(12);
        return _window.get();
    }
    // The window is the card's parent and owns it; the returned pointer is good for as long as
    // that window lives. The cast holds because window() installs a QVBoxLayout.
    SignalCardV2 *add(const Signal &signal, SignalCardV2::Options options = {}) {
        SignalCardV2 *card = SignalCardV2::fromSignal(signal, _window.get(), std::move(options));
        static_cast<QVBoxLayout *>(_window->layout())->addWidget(card);
        return card;
    }
    // As tall as the cards ask at the window's width, as a scrolling list would make them.
    void showWindow() {
        // Fitted twice: once so the window has a workable height as it appears, and again after 50
        // ms of events, because showing the widgets can change the height they ask for.
        _window->show();
        fitHeight();
        pump(50);
        fitHeight();
    }
    // Applies pending layout changes first, since otherwise the height would come from outdated
    // sizes. The result is a fixed height, so whatever makes a card grow later, such as an opened
    // text or a loaded chart, needs another call.
    void fitHeight() {
        QLayout *layout = _window->layout();
        layout->activate();
        _window->setFixedHeight(layout->totalHeightForWidth(_window->width()));
    }
    // Tests isHidden() and not isVisible(): a label in a window that was not shown yet is not
    // visible, but it is not hidden either. This lets tests read cards before showWindow(), while
    // labels a card hid itself are still skipped.
    static QStringList texts(QWidget *card, const QString &name) {
        QStringList out;
        for (QLabel *label : card->findChildren<QLabel *>(name))
            if (!label->isHidden())
                out.append(label->text());
        return out;
    }
    // Gives the first match, or an empty string when there is none, so a missing label fails a
    // comparison instead of crashing the test.
    static QString text(QWidget *card, const QString &name) { return texts(card, name).value(0); }

    QTemporaryDir cache;
    FakeHttpServer site;
    QByteArray png = pngChart();
    // Declared last and therefore destroyed first: the cards go away before the server, the
    // picture bytes and the cache folder they may still be using.
    std::unique_ptr<QWidget> _window;
};

// Collects what a widget is asked to repaint.
class PaintCounter final : public QObject {
public:
    // The union of the regions of all paint events seen, in the coordinates of the watched widget.
    QRegion painted;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        // The event is passed on, so watching a widget does not stop it from painting.
        return false;
    }
};

} // namespace

TEST_F(CardsTest, AnOpenCardTicksOffAHitTp1AndPulsesOnlyItsPendingMarks) {
    window(QLocale::English);
    SignalCardV2 *card = add(openEurusd());
    showWindow();

    EXPECT_EQ(texts(card, "tp_label"), (QStringList{"TP1", "TP2", "TP3"}));
    // Take-profit prices are brought to the five decimals of EURUSD, 1.0925 becoming 1.09250, and
    // TP2 keeps the description's value despite the later update.
    EXPECT_EQ(texts(card, "tp_price"), (QStringList{"1.09250", "1.09500", "1.10000"}));
    // Only the hit level has a pips pill. The number agrees with the row: 1.0925 - 1.0900 =
    // 0.0025, which is 25 pips.
    EXPECT_EQ(texts(card, "tp_pips"), QStringList{"+25 pips"});
    EXPECT_EQ(text(card, "tp_securing"), QStringLiteral("Securing profits, SL to BE"));
    EXPECT_EQ(text(card, "signal_badge"), QStringLiteral("●  BUY"));
    // Entry and stop keep the trader's own spelling with four decimals, unlike the take-profit
    // prices above.
    EXPECT_EQ(text(card, "signal_entry"), QStringLiteral("1.0900"));
    EXPECT_EQ(text(card, "signal_stop_loss"), QStringLiteral("1.0850"));
    EXPECT_EQ(texts(card, "signal_update"), (QStringList{"📌 ✅ TP1: +25 pips. Securing profits"}))
        << "English readers see English updates only";
    EXPECT_TRUE(text(card, "signal_created").startsWith(QStringLiteral("05.01.2026 – ")));

    // The pulse repaints the two pending marks (and what lies under them), nothing else of the card.
    QRegion marks;
    // Moves each mark's rectangle into the card's coordinates, which are also those of the
    // recorded paint regions; without that the subtraction below would compare unrelated places.
    // It has to happen after showWindow(), when the marks have their final positions.
    for (QWidget *mark : card->findChildren<QWidget *>("tp_mark"))
        marks += QRect(mark->mapTo(card, QPoint(0, 0)), mark->size());
    PaintCounter cardPaints;
    // Installed after the window was shown and settled, so the first full painting of the card is
    // not counted against the pulse.
    card->installEventFilter(&cardPaints);
    // The pulse has been running since the card appeared, so progress is measured from here: 600
    // ms must bring at least five more repaints.
    const int before = card->pulseRepaints();
    pump(600);
    EXPECT_GT(card->pulseRepaints(), before + 4);
    EXPECT_TRUE(cardPaints.painted.subtracted(marks).isEmpty()) << "the card was repainted outside its marks";
    card->removeEventFilter(&cardPaints);
    saveScreenshot(_window.get(), "signal_card_open_en");
}

TEST_F(CardsTest, PolishReadersGetPolishFrameAndAnalysisAndTheStopLossFromTheUpdates) {
    window(QLocale::Polish);
    SignalCardV2 *hit = add(openEurusd());
    SignalCardV2 *sell = add(openSellWithoutEnglish());
    showWindow();
    // The same row as in the English test, now with the Polish frame text: the language comes from
    // the window's locale and not from the signal.
    EXPECT_EQ(text(hit, "tp_securing"), QStringLiteral("Zabezpieczam zyski, SL na BE"));
    EXPECT_EQ(text(hit, "signal_disclaimer"),
              QStringLiteral("To nie jest porada inwestycyjna. To subiektywna analiza."));
    EXPECT_EQ(text(sell, "signal_stop_loss"), QStringLiteral("1.0850")) << "the newest SL: of the updates";
    // Neither message has an English version, which a Polish reader does not need, so both are
    // shown.
    EXPECT_EQ(texts(sell, "signal_update").size(), 2);
    EXPECT_NE(sell->findChild<QWidget *>("signal_analysis"), nullptr);
    saveScreenshot(_window.get(), "signal_card_open_pl");
}

TEST_F(CardsTest, AnEnglishReaderOfASignalWithoutEnglishTextsSeesNoAnalysisNorUpdates) {
    window(QLocale::English);
    SignalCardV2 *card = add(openSellWithoutEnglish());
    showWindow();
    // The Polish description is not used as a substitute. The heading has to go along with the
    // text, or it would stand over nothing; the updates follow the same rule below.
    EXPECT_EQ(card->findChild<QWidget *>("signal_analysis"), nullptr);
    EXPECT_EQ(card->findChild<QWidget *>("signal_analysis_heading"), nullptr);
    EXPECT_TRUE(texts(card, "signal_update").isEmpty());
    EXPECT_EQ(card->findChild<QWidget *>("signal_updates_heading"), nullptr);
    // The stop is still read from the Polish update "SL: 1.0850", although that update is not
    // shown to this reader.
    EXPECT_EQ(text(card, "signal_stop_loss"), QStringLiteral("1.0850"));
    saveScreenshot(_window.get(), "signal_card_english_without_english");
}

TEST_F(CardsTest, ClosedCardsShowTheResultInTheBadgeInItsColour) {
    struct Case {
        QString result;
        QString polish;
        QString english;
        QColor colour;
    };
    const QColor green = OrvantaTheme::secondary, red = OrvantaTheme::error, yellow = OrvantaTheme::tertiary;
    // Each row gives a stored result, its badge in both languages and its colour. Words are
    // translated whatever their case, as "loss" shows, while texts with numbers stay as they are
    // apart from a leading "Zysk". "0 pips" is neutral yellow but "-0 pips ❌" is red, so the
    // number alone does not decide the colour.
    const QList<Case> cases = {
        {"+25 pips ✅", "+25 pips ✅", "+25 pips ✅", green},
        {"0 pips", "0 pips", "0 pips", yellow},
        {"-15 pips ❌", "-15 pips ❌", "-15 pips ❌", red},
        {"-0 pips ❌", "-0 pips ❌", "-0 pips ❌", red},
        {"WIN", "✓ ZYSK", "✓ PROFIT", green},
        {"loss", "✗ STRATA", "✗ LOSS", red},
        {"BE", "0 pips", "0 pips", yellow},
        {"+2 R", "+2 R", "+2 R", green},
        {"Zysk +2 R", "Zysk +2 R", "Profit +2 R", green},
        {QString(), "CLOSED", "CLOSED", yellow},
    };
    for (const Case &c : cases) {
        // A null string in the table stands for a signal without a result and has to become an
        // empty optional here, since that is how the badge functions are told about it.
        const std::optional<QString> result = c.result.isNull() ? std::nullopt : std::optional(c.result);
        EXPECT_EQ(SignalCardV2::resultBadgeText(result, true), c.polish) << c.result.toStdString();
        EXPECT_EQ(SignalCardV2::resultBadgeText(result, false), c.english) << c.result.toStdString();
        EXPECT_EQ(SignalCardV2::_getResultColor(result), c.colour) << c.result.toStdString();
    }

    window(QLocale::English, 440);
    // The same results once more, now through whole cards, which are read before the window is
    // shown.
    for (const char *result : {"+25 pips ✅", "0 pips", "-15 pips ❌", "WIN", "BE", "+2 R"}) {
        SignalCardV2 *card = add(closedWith(QString::fromUtf8(result)));
        EXPECT_TRUE(card->isClosed());
        // These rows do contain a hit TP1, so the missing pill and the missing securing line come
        // from the card being closed and not from the lack of a hit.
        EXPECT_TRUE(texts(card, "tp_pips").isEmpty()) << "a closed card shows no pips pill";
        EXPECT_EQ(card->findChild<QLabel *>("tp_securing"), nullptr);
        EXPECT_FALSE(text(card, "signal_closed").isEmpty());
    }
    SignalCardV2 *unresulted = add(closedWith(QString()));
    showWindow();
    EXPECT_EQ(text(unresulted, "signal_badge"), QStringLiteral("CLOSED"));
    EXPECT_EQ(unresulted->accentColour(), yellow);
    saveScreenshot(_window.get(), "signal_cards_closed");
}

TEST_F(CardsTest, PricesAndEntriesAreShownAsTheSymbolQuotesThem) {
    struct Case {
        const char *symbol;
        const char *slOriginal;
        const char *shown;
    };
    // A bare number takes the symbol's decimals: 1.2 becomes 1.20 for gold, 1.200 for a yen pair
    // and 1.20000 for EURUSD. Where the trader's own text exists it wins unchanged, as the last
    // row shows with "1.2".
    const Case cases[] = {
        {"XAUUSD", nullptr, "1.20"},
        {"USDJPY", nullptr, "1.200"},
        {"EURUSD", nullptr, "1.20000"},
        {"EURUSD", "1.2", "1.2"},
    };
    window(QLocale::English);
    for (const Case &c : cases) {
        QJsonObject row{{"id", "p"}, {"symbol", c.symbol}, {"entry", "Market"}, {"sl", 1.2}};
        // The key is left out for a null pointer, so the card has to format the number itself.
        if (c.slOriginal)
            row.insert("sl_original", c.slOriginal);
        SignalCardV2 *card = add(Signal::fromMap(row));
        EXPECT_EQ(text(card, "signal_stop_loss"), QString::fromUtf8(c.shown)) << c.symbol;
        EXPECT_EQ(text(card, "signal_entry"), QStringLiteral("MARKET"));
        EXPECT_EQ(card->findChild<QWidget *>("signal_levels"), nullptr) << "no tp, no levels";
    }
}

TEST_F(CardsTest, TheAnalysisIsCutToFourLinesAndLongOnesGetAToggle) {
    window(QLocale::English);
    // Five lines but just 23 characters: the text is cut to four lines and still gets no toggle.
    // The other card's text is 6 x 49 = 294 characters long and does get one, so having a line too
    // many is not enough by itself.
    SignalCardV2 *shortLines = add(Signal::fromMap(
        QJsonObject{{"id", "a"}, {"symbol", "EURUSD"}, {"description_en", "one\ntwo\nthree\nfour\nfive"}}));
    const QString longText = QString(QStringLiteral("Price keeps respecting the rising channel on H4. ")).repeated(6);
    SignalCardV2 *longOne =
        add(Signal::fromMap(QJsonObject{{"id", "b"}, {"symbol", "EURUSD"}, {"description_en", longText}}));
    showWindow();
    QWidget *text = shortLines->findChild<QWidget *>("signal_analysis");
    ASSERT_NE(text, nullptr);
    // The height must be exactly four line spacings of the label's own font, so no part of the
    // fifth line can show.
    EXPECT_EQ(text->height(), 4 * QFontMetrics(text->font()).lineSpacing());
    EXPECT_EQ(shortLines->findChild<QPushButton *>("signal_analysis_toggle"), nullptr);

    auto *toggle = longOne->findChild<QPushButton *>("signal_analysis_toggle");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), QStringLiteral("More ▼"));
    QWidget *analysis = longOne->findChild<QWidget *>("signal_analysis");
    // Asks for the wanted height and not the current one: the window's height is fixed, so the
    // label cannot really grow until fitHeight() is called again.
    const int collapsed = analysis->heightForWidth(analysis->width());
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(longOne->isExpanded());
    EXPECT_EQ(toggle->text(), QStringLiteral("Less ▲"));
    EXPECT_GT(analysis->heightForWidth(analysis->width()), collapsed);
    pump(20);
    fitHeight();
    // After the refit the real height has to match the wanted one, which proves that the card
    // gives the opened text its full room.
    EXPECT_EQ(analysis->height(), analysis->heightForWidth(analysis->width())) << "the card grew";
    saveScreenshot(_window.get(), "signal_card_analysis");
}

TEST_F(CardsTest, AChartWithoutAnImageOffersARetryThatResolvesAgain) {
    window(QLocale::English);
    Signal signal = openEurusd();
    // An address on the local server, which stands in for the chart site, at a path that has a
    // page but no picture.
    signal.chartUrl = site.url().toString() + QStringLiteral("/x/NoImg1/");
    SignalCardV2 *card = add(signal);
    showWindow();
    auto *retry = card->findChild<QPushButton *>("signal_chart_retry");
    ASSERT_NE(retry, nullptr);
    // The button already exists while the chart is being resolved; it becomes visible once no
    // image was found, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return retry->isVisible(); }, 5000));
    EXPECT_EQ(retry->text(), QStringLiteral("Try again"));
    fitHeight();
    saveScreenshot(_window.get(), "signal_card_chart_retry");

    // The first attempt has read the page already, so the click is measured against this count.
    // One more request shows that the retry asks the server again and does not repeat a remembered
    // failure.
    const int pageReads = site.countRequests(QStringLiteral("/x/NoImg1/"));
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return site.countRequests(QStringLiteral("/x/NoImg1/")) == pageReads + 1; }, 5000));
    EXPECT_TRUE(waitUntil([&] { return retry->isVisible(); }, 5000));
}

TEST_F(CardsTest, AChartImageLoadsAndOpensZoomed) {
    window(QLocale::Polish);
    Signal signal = openEurusd();
    signal.chartUrl = site.url().toString() + QStringLiteral("/charts/eurusd.png");
    SignalCardV2 *card = add(signal);
    showWindow();
    auto *image = card->findChild<NetworkImage *>();
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(waitUntil([&] { return image->state() == NetworkImage::State::Loaded; }, 5000));
    pump(300); // the fade-in
    fitHeight();
    saveScreenshot(_window.get(), "signal_card_chart");

    QTest::mouseClick(image, Qt::LeftButton, {}, image->rect().center());
    ImageZoomDialog *zoom = nullptr;
    // The zoomed view is a window of its own, not a child of the card, so it is searched among the
    // application's top-level windows until it appears.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<ImageZoomDialog *>(w); d && d->isVisible())
                    zoom = d;
            return zoom != nullptr;
        },
        2000));
    const qreal fitted = zoom->scale();
    zoom->zoomBy(1.6, QPointF(zoom->width() / 2.0, zoom->height() / 2.0));
    EXPECT_GT(zoom->scale(), fitted);
    // A factor far beyond the limit must stop exactly at the largest scale, and the tiny factor
    // below must stop at the fitted scale, so the picture can never be made smaller than its
    // fitted size.
    zoom->zoomBy(100, {});
    EXPECT_DOUBLE_EQ(zoom->scale(), zoom->maxScale());
    zoom->zoomBy(1.0 / 1000, {});
    EXPECT_DOUBLE_EQ(zoom->scale(), zoom->fitScale());
    zoom->zoomBy(2, QPointF(zoom->width() / 2.0, zoom->height() / 2.0));
    saveScreenshot(zoom, "signal_chart_zoom");
    QTest::keyClick(zoom, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !zoom->isVisible(); }, 2000));
}

TEST_F(CardsTest, AnAdministratorsClosedCardAsksBeforeTheCallerDeletes) {
    window(QLocale::English);
    int deletes = 0;
    // Three cards share one counter: a closed one with the option set, an open one with it and a
    // closed one without it. Just the first may offer a delete button, so both conditions are
    // needed together.
    SignalCardV2 *closed =
        add(closedWith(QStringLiteral("-15 pips ❌"), QStringLiteral("EURUSD")), {true, std::nullopt, [&] {
                                                                                     ++deletes;
                                                                                 }});
    SignalCardV2 *open = add(openEurusd(), {true, std::nullopt, [&] {
                                                ++deletes;
                                            }});
    SignalCardV2 *member = add(closedWith(QStringLiteral("WIN")), {false, std::nullopt, [&] {
                                                                       ++deletes;
                                                                   }});
    showWindow();
    EXPECT_EQ(open->deleteButton(), nullptr);
    EXPECT_EQ(member->deleteButton(), nullptr);
    ASSERT_NE(closed->deleteButton(), nullptr);

    // Looks the dialog up afresh on each call and demands that it is visible, so one that was
    // closed but not yet destroyed does not count.
    auto dialog = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == u"delete_signal_dialog" && w->isVisible())
                return w;
        return static_cast<QWidget *>(nullptr);
    };
    QTest::mouseClick(closed->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }, 2000));
    QWidget *shown = dialog();
    const auto warning = shown->findChildren<QLabel *>();
    bool named = false;
    // The text may sit in any label of the dialog, but it must match in full, with the symbol and
    // the direction of this very signal.
    for (QLabel *label : warning)
        named |= label->text() == u"Signal EURUSD (BUY) will be permanently deleted.";
    EXPECT_TRUE(named);
    saveScreenshot(shown, "signal_delete_dialog");
    QTest::mouseClick(shown->findChild<QPushButton *>("delete_signal_cancel"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog() == nullptr; }, 2000));
    // Gives a callback that arrives late the time to run; without this pause the zero below could
    // pass too early.
    pump(50);
    EXPECT_EQ(deletes, 0);

    // The second round starts from the button again and takes a new look at the dialog, as the
    // pointer from the first round may no longer be valid. Confirming must call back once.
    QTest::mouseClick(closed->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }, 2000));
    QTest::mouseClick(dialog()->findChild<QPushButton *>("delete_signal_confirm"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return deletes == 1; }, 2000));
}

TEST_F(CardsTest, AnAnalysisImageShowsItsPictureOrAMissingBoxWithARetry) {
    window(QLocale::English);
    auto *missing = new AnalysisSectionImage(site.url().toString() + QStringLiteral("/x/Gone42/"), _window.get());
    auto *shown = new AnalysisSectionImage(site.url().toString() + QStringLiteral("/charts/eurusd.png"), _window.get());
    _window->layout()->addWidget(missing);
    _window->layout()->addWidget(shown);
    // Has to be checked before showWindow(), which processes events and could let the resolving
    // finish.
    EXPECT_TRUE(missing->isLoading());
    showWindow();
    ASSERT_TRUE(waitUntil([&] { return missing->showsNoAddressBox(); }, 5000));
    ASSERT_TRUE(waitUntil([&] { return shown->image()->state() == NetworkImage::State::Loaded; }, 5000));
    EXPECT_FALSE(missing->isLoading());
    EXPECT_EQ(missing->resolvedUrl(), std::nullopt);
    pump(300);
    fitHeight();
    // The height is set and does not follow the picture: in this window, at most 396 pixels wide
    // between the margins, a 640 x 360 image at its own ratio would be about 223 high.
    EXPECT_EQ(shown->image()->height(), 300);
    saveScreenshot(_window.get(), "analysis_section_images");

    // The retry resolves afresh, past the cache.
    const int reads = site.countRequests(QStringLiteral("/x/Gone42/"));
    QTest::mouseClick(missing->findChild<QPushButton *>("analysis_image_retry"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return site.countRequests(QStringLiteral("/x/Gone42/")) == reads + 1; }, 5000));
}

// The older card of the signals screen's card list ---------------------------------------------

TEST_F(CardsTest, TheOlderCardTellsTheTradeInTheTradersVoice) {
    window(QLocale::English, 460);
    Signal market = openEurusd();
    market.entry = QStringLiteral("Market");
    // With the trader's text removed, the number itself is shown and a whole number keeps one
    // decimal, "1.0". The second card has the same number plus the text "1.0000" and must show
    // that text.
    market.sl = 1.0;
    market.slOriginal.reset();
    market.type = QStringLiteral("buy"); // stored in small letters: a rising icon on red
    auto *first = new SignalCard(market, true, false, _window.get());
    static_cast<QVBoxLayout *>(_window->layout())->addWidget(first);

    Signal plain = openSellWithoutEnglish();
    // No update list at all, which this card still has to introduce with its heading.
    plain.updates.reset();
    plain.slOriginal = QStringLiteral("1.0000");
    plain.sl = 1.0;
    plain.chartUrl.reset();
    auto *second = new SignalCard(plain, false, false, _window.get());
    static_cast<QVBoxLayout *>(_window->layout())->addWidget(second);

    Signal closedOne = closedWith(QStringLiteral("-20 pips ❌"));
    // Five lines, the first of them 60 characters long, so the description needs the toggle
    // whichever way its length is judged.
    closedOne.description = QString(60, u'x') + QStringLiteral("\nb\nc\nd\ne TP2: 1.2750");
    auto *third = new SignalCard(closedOne, false, true, _window.get());
    static_cast<QVBoxLayout *>(_window->layout())->addWidget(third);
    showWindow();

    EXPECT_EQ(text(first, "older_card_entry"), "I enter at market price");
    EXPECT_EQ(text(first, "older_card_sl"), "1.0");
    EXPECT_EQ(text(first, "older_card_tp2"), "1.0950");
    EXPECT_EQ(text(first, "older_card_tp3"), "1.1000");
    // The take-profit part of the description is cut off, since those prices have labels of their
    // own. This card keeps to Polish content even though the window, and the frame text around it,
    // is English.
    EXPECT_EQ(text(first, "older_card_description"), "Wybicie z konsolidacji na H1.") << "the Polish text";
    EXPECT_EQ(text(first, "older_card_badge"), "buy");
    EXPECT_EQ(first->accentColour(), OrvantaTheme::error);
    QStringList updates;
    // Reads the full text, because a clamped label may display a shortened one.
    for (auto *label : first->findChildren<ClampedLabel *>("older_card_update"))
        updates.append(label->fullText());
    EXPECT_EQ(updates, (QStringList{"📌 TP2: 1.0975", "📌 ✅ TP1: +25 pips. Zabezpieczamy zyski"}))
        << "the Polish messages, newest first";

    EXPECT_EQ(text(second, "older_card_entry"), "1.0830");
    EXPECT_EQ(text(second, "older_card_sl"), "1.0000") << "as the trader wrote it";
    EXPECT_EQ(text(second, "older_card_updates_heading"), "Updates:") << "even without updates";
    EXPECT_EQ(second->findChild<QLabel *>("older_card_closed"), nullptr);

    EXPECT_EQ(text(third, "older_card_badge"), "Loss -20 pips ❌");
    EXPECT_TRUE(text(third, "older_card_closed").startsWith("Signal closed: 04.01.2026 "));
    auto *toggle = third->findChild<QPushButton *>("older_card_toggle");
    ASSERT_NE(toggle, nullptr) << "five lines need the link";
    EXPECT_EQ(toggle->text(), "...more");
    // The label with the whole description exists from the start and is merely hidden, so it is
    // found directly here; the text() helper would skip it.
    EXPECT_TRUE(third->findChild<QLabel *>("older_card_description")->isHidden());
    toggle->click();
    EXPECT_TRUE(third->isExpanded());
    EXPECT_EQ(toggle->text(), "Show less");
    EXPECT_FALSE(third->findChild<QLabel *>("older_card_description")->isHidden());
    EXPECT_EQ(first->findChild<QPushButton *>("older_card_toggle"), nullptr);
    fitHeight();
    pump(50);
    saveScreenshot(_window.get(), "older_signal_cards_en");
}
