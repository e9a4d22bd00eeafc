// The journal's forms and the entry detail without a back end: the close-trade form's checks and
// payload, the position-update form's checks, choices and failure, the detail's 17-column save,
// its live handlers and what it shows, and the new-entry form's checks and payload. No client is
// connected here, so every action that needs a member meets "not signed in". Screenshots of each.

#include "features/journal/close_trade_modal.h"
#include "features/journal/journal_entry_detail_screen.h"
#include "features/journal/position_update_modal.h"
#include "features/journal/trading_journal_entry_screen.h"

#include "core/log.h"
#include "features/journal/journal_widgets.h"
#include "l10n/s.h"
#include "supabase/backend_error.h"
#include "supabase/reachability.h"
#include "toolkit/overlays.h"
#include "ui/collapsible_section.h"
#include "ui/orvanta_theme.h"
#include "ui/toggle_chips.h"
#include "widgets/desk_field.h"

#include "desk_window.h"
#include "test_support.h"
#include "widgets/server_unreachable_notice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

using testing_support::LogCapture;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using Fields = TradingJournalService::Fields;
using Buffer = JournalEntryDetailScreen::Buffer;
using Choice = JournalEntryDetailScreen::Choice;
using View = JournalEntryDetailScreen::View;

namespace {

// A window in one language, as the app's root sets it.
struct Window {
    explicit Window(bool polish) : widget(deskWindow(polish)) { widget->show(); }
    ~Window() { QLocale::setDefault(QLocale(QLocale::English)); }
    std::unique_ptr<QWidget> widget;
};

QJsonValue valueOf(const Fields &fields, const QString &key) {
    for (const auto &[k, v] : fields)
        if (k == key)
            return v;
    return QJsonValue::Undefined;
}

QStringList keysOf(const Fields &fields) {
    QStringList keys;
    for (const auto &[k, v] : fields)
        keys.append(k);
    return keys;
}

template <typename T> T *find(QWidget *root, const QString &name) {
    T *found = root->findChild<T *>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

DeskField *field(QWidget *root, const QString &name) {
    return find<DeskField>(root, name);
}

void type(QWidget *root, const QString &name, const QString &text) {
    DeskField *f = field(root, name);
    if (QLineEdit *line = f->lineEdit()) {
        line->clear();
        QTest::keyClicks(line, text);
    } else {
        f->textEdit()->clear();
        QTest::keyClicks(f->textEdit(), text);
    }
}

void chooseItem(QWidget *root, const QString &name, const QString &label) {
    QComboBox *combo = field(root, name)->comboBox();
    const int index = combo->findText(label);
    ASSERT_GE(index, 0) << label.toStdString();
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

void click(QWidget *root, const QString &name) {
    auto *button = find<QAbstractButton>(root, name);
    if (button)
        QTest::mouseClick(button, Qt::LeftButton);
    pump();
}

QString snack(QWidget *window) {
    SnackBar *bar = SnackBar::current(window);
    return bar ? bar->text() : QString();
}

// A trade row as the back end sends it.
QJsonObject entryRow(const QJsonObject &changes = {}) {
    QJsonObject row{{"id", "e0000000-0000-4000-8000-000000000001"},
                    {"user_id", "a0000000-0000-4000-8000-000000000001"},
                    {"trade_date", "2025-03-07"},
                    {"instrument", "eurusd"},
                    {"position_size", 2},
                    {"trade_type", "Long"},
                    {"order_type", "Market"},
                    {"entry_price", 1.0855},
                    {"sl_price", 1.08},
                    {"tp_price", 1.095},
                    {"setup_description", "Retest of the daily level"},
                    {"setup_rating", "A"},
                    {"timeframes_used", QJsonArray{"H4", "M15"}},
                    {"pre_trade_thesis", "Buyers defend 1.0850"},
                    {"pre_trade_emotions", "Calm"},
                    {"post_trade_emotions", QJsonArray{}},
                    {"followed_trading_plan", false},
                    {"followed_money_management", false},
                    {"macro_impact", false},
                    {"was_impulsive", false},
                    {"part_of_weekly_plan", false},
                    {"aligned_with_weekly_trend", false},
                    {"trade_status", "open"},
                    {"created_at", "2025-03-07T08:00:00Z"},
                    {"updated_at", "2025-03-07T08:00:00Z"}};
    for (auto it = changes.begin(); it != changes.end(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

QJsonObject updateRow(const QString &id, const QString &time, const QString &text) {
    return {{"id", id},
            {"journal_entry_id", "e0000000-0000-4000-8000-000000000001"},
            {"update_time", time},
            {"update_text", text},
            {"emotions_during", QJsonArray{"Spokój"}},
            {"created_at", time}};
}

QStringList updateTexts(const JournalEntryDetailScreen &screen) {
    QStringList texts;
    for (const PositionUpdate &u : screen.positionUpdates())
        texts.append(u.updateText);
    return texts;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Close-trade form

TEST(CloseTradeModal, NumberCheckRunsInOrderWithMessagesOfTheLanguage) {
    struct Case {
        const char *text;
        const char *polish;
        const char *english;
    };
    const Case cases[] = {
        {"", "Pole wymagane", "Field required"},
        {"   ", "Pole wymagane", "Field required"},
        {"12.", "Użyj tylko cyfr oraz , lub .", "Use only digits and comma or period"},
        {"1,2,3", "Użyj tylko cyfr oraz , lub .", "Use only digits and comma or period"},
        {"-", "Nieprawidłowa wartość", "Invalid value"},
        {"1,0900", nullptr, nullptr},
        {"-12,5", nullptr, nullptr},
        {" .5 ", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        const auto polish = CloseTradeModal::numberCheck(QString::fromUtf8(c.text), true);
        const auto english = CloseTradeModal::numberCheck(QString::fromUtf8(c.text), false);
        EXPECT_EQ(polish.value_or("valid"), c.polish ? QString::fromUtf8(c.polish) : "valid") << c.text;
        EXPECT_EQ(english.value_or("valid"), c.english ? QString::fromUtf8(c.english) : "valid") << c.text;
    }
}

TEST(CloseTradeModal, UntouchedFormShowsFourRequiredMessagesAndStaysOpen) {
    Window window(true);
    auto *modal = new CloseTradeModal(window.widget.get());
    auto result = showBarrierDialog(window.widget.get(), modal);
    pump(20);
    saveScreenshot(window.widget.get(), "close_trade_modal_pl");
    click(modal, "close_trade_submit");
    for (const char *name : {"close_price", "exit_reason", "result_pips", "net_pnl"})
        EXPECT_EQ(field(modal, name)->error().value_or(""), "Pole wymagane") << name;
    EXPECT_FALSE(field(modal, "post_trade_emotions_description")->error());
    ASSERT_NE(currentBarrierDialog(window.widget.get()), nullptr);
    saveScreenshot(window.widget.get(), "close_trade_modal_errors_pl");
    click(modal, "close_trade_cross");
    EXPECT_FALSE(runTask(std::move(result)).isValid());
}

TEST(CloseTradeModal, ARequiredMessageGoesOnceItsFieldIsFilledAndTheOthersStay) {
    Window window(true);
    auto *modal = new CloseTradeModal(window.widget.get());
    auto result = showBarrierDialog(window.widget.get(), modal);
    pump(20);
    click(modal, "close_trade_submit");
    ASSERT_EQ(field(modal, "close_price")->error().value_or(""), "Pole wymagane");
    type(modal, "close_price", "1,0900");
    EXPECT_FALSE(field(modal, "close_price")->error()) << "filled: no red message left";
    type(modal, "result_pips", "-");
    EXPECT_EQ(field(modal, "result_pips")->error().value_or(""), "Nieprawidłowa wartość")
        << "a value that still fails shows its own message";
    chooseItem(modal, "exit_reason", "Przedwczesne zamknięcie");
    EXPECT_FALSE(field(modal, "exit_reason")->error());
    EXPECT_EQ(field(modal, "net_pnl")->error().value_or(""), "Pole wymagane") << "untouched: still required";
    click(modal, "close_trade_cross");
    EXPECT_FALSE(runTask(std::move(result)).isValid());
}

TEST(JournalFailureText, ANoAnswerFailureSaysTheServerCannotBeReachedInTheAppsLanguage) {
    using supabase::BackendError;
    QWidget polish;
    polish.setLocale(QLocale(QStringLiteral("pl")));
    const QString unreachable = ServerUnreachableNotice::message(true);
    EXPECT_EQ(
        journal_ui::failureText(BackendError::network(BackendError::Source::Database, "Connection refused"), &polish),
        unreachable);
    EXPECT_EQ(journal_ui::failureText(journal_ui::JournalFailure("Nie udało się utworzyć wpisu"), &polish),
              "Exception: Nie udało się utworzyć wpisu")
        << "the server answered: the journal's own words";
    // A service that turned a request without answer into "nothing came back".
    supabase::Reachability::instance().record(false);
    EXPECT_EQ(journal_ui::failureText(journal_ui::JournalFailure("Nie udało się utworzyć wpisu"), &polish),
              unreachable);
    supabase::Reachability::instance().record(true);
    const BackendError refusal(BackendError::Source::Database, 500, "XX000", "disk full");
    EXPECT_EQ(journal_ui::failureText(refusal, &polish), QString::fromUtf8(refusal.what()))
        << "an answer, told as it came";
}

TEST(CloseTradeModal, EnglishPayloadCarriesPolishWordsTheEnglishReasonAndTheHiddenNote) {
    Window window(false);
    auto *modal = new CloseTradeModal(window.widget.get());
    auto result = showBarrierDialog(window.widget.get(), modal);
    type(modal, "close_price", "1,0900");
    type(modal, "result_pips", "-12,5");
    type(modal, "net_pnl", "250,50");
    // The number fields drop what is no digit, separator or leading minus.
    type(modal, "net_pnl", "2a5-0,5,0");
    EXPECT_EQ(field(modal, "net_pnl")->text(), "250,50");
    chooseItem(modal, "exit_reason", "Premature close");
    click(modal, "emotion_group_positive");
    click(modal, "emotion_group_positive"); // a chosen group stays chosen
    click(modal, "close_trade_note_toggle");
    type(modal, "post_trade_emotions_description", "  relieved  ");
    type(modal, "post_trade_screenshot_url", "   ");
    click(modal, "close_trade_note_toggle");
    EXPECT_FALSE(find<CollapsibleSection>(modal, "close_trade_note")->isOpen());
    QTest::mouseClick(find<QCheckBox>(modal, "followed_trading_plan"), Qt::LeftButton, {}, QPoint(8, 8));
    chooseItem(modal, "would_take_trade_again", "Not sure");
    saveScreenshot(window.widget.get(), "close_trade_modal_filled_en");
    click(modal, "close_trade_submit");

    const QVariant value = runTask(std::move(result));
    ASSERT_TRUE(value.canConvert<Fields>());
    const Fields payload = value.value<Fields>();
    EXPECT_EQ(keysOf(payload),
              QStringList({"close_price", "exit_reason", "result_pips", "net_pnl", "post_trade_emotions",
                           "post_trade_emotions_description", "post_trade_screenshot_url", "followed_trading_plan",
                           "followed_money_management", "perceived_risk", "macro_impact", "macro_description",
                           "was_impulsive", "part_of_weekly_plan", "aligned_with_weekly_trend",
                           "would_take_trade_again", "final_thoughts"}));
    EXPECT_EQ(valueOf(payload, "close_price"), 1.09);
    EXPECT_EQ(valueOf(payload, "result_pips"), -12.5);
    EXPECT_EQ(valueOf(payload, "net_pnl"), 250.5);
    EXPECT_EQ(valueOf(payload, "exit_reason"), "Premature close");
    EXPECT_EQ(valueOf(payload, "post_trade_emotions"),
              QJsonArray({"Zadowolenie", "Euforia", "Spokój", "Pewność siebie", "Motywacja"}));
    EXPECT_EQ(valueOf(payload, "post_trade_emotions_description"), "relieved");
    EXPECT_TRUE(valueOf(payload, "post_trade_screenshot_url").isNull());
    EXPECT_EQ(valueOf(payload, "followed_trading_plan"), true);
    EXPECT_EQ(valueOf(payload, "followed_money_management"), false);
    EXPECT_EQ(valueOf(payload, "would_take_trade_again"), "NIE WIEM");
    EXPECT_TRUE(valueOf(payload, "final_thoughts").isNull());
    EXPECT_TRUE(valueOf(payload, "perceived_risk").isNull());
}

TEST(CloseTradeModal, PolishPayloadKeepsThePolishReasonAndLeavesUntouchedAnswersEmpty) {
    Window window(true);
    auto *modal = new CloseTradeModal(window.widget.get());
    auto result = showBarrierDialog(window.widget.get(), modal);
    type(modal, "close_price", "1.0875");
    type(modal, "result_pips", "25");
    type(modal, "net_pnl", "-0,36");
    chooseItem(modal, "exit_reason", "Przedwczesne zamknięcie");
    click(modal, "emotion_group_negative");
    click(modal, "emotion_group_neutral");
    LogCapture log;
    click(modal, "close_trade_submit");
    const Fields payload = runTask(std::move(result)).value<Fields>();
    EXPECT_EQ(valueOf(payload, "exit_reason"), "Przedwczesne zamknięcie");
    EXPECT_EQ(valueOf(payload, "post_trade_emotions"), QJsonArray({"Spokój"}));
    EXPECT_EQ(valueOf(payload, "net_pnl"), -0.36);
    EXPECT_TRUE(valueOf(payload, "would_take_trade_again").isNull());
    EXPECT_TRUE(valueOf(payload, "post_trade_emotions_description").isNull());
    EXPECT_EQ(valueOf(payload, "followed_trading_plan"), false);
    // The log says what was sent, never the member's own figures.
    EXPECT_TRUE(log.contains(QStringLiteral("🔍 [CLOSE_TRADE_MODAL] Payload of %1 fields").arg(payload.size())));
    EXPECT_FALSE(log.contains("1.0875"));
}

TEST(CloseTradeModal, ClickOnTheBarrierEndsWithNothing) {
    Window window(false);
    auto result = showBarrierDialog(window.widget.get(), new CloseTradeModal(window.widget.get()));
    QWidget *barrier = currentBarrierDialog(window.widget.get());
    ASSERT_NE(barrier, nullptr);
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(runTask(std::move(result)).isValid());
}

// ---------------------------------------------------------------------------------------------
// Position-update form

TEST(PositionUpdateModal, EmotionsKeepTheOrderOfChoosingAndBlanksBecomeNull) {
    Window window(true);
    auto *modal = new PositionUpdateModal("e1", window.widget.get());
    auto result = showBarrierDialog(window.widget.get(), modal);
    auto *chips = find<ToggleChips>(modal, "update_emotions");
    for (const char *emotion : {"Strach", "FOMO", "Strach", "Spokój", "Strach"})
        QTest::mouseClick(chips->chip(QString::fromUtf8(emotion)), Qt::LeftButton);
    EXPECT_EQ(modal->selectedEmotions(), QStringList({"FOMO", "Spokój", "Strach"}));
    EXPECT_TRUE(chips->isShownChosen("FOMO"));
    EXPECT_FALSE(chips->isShownChosen("Chciwość"));
    saveScreenshot(window.widget.get(), "position_update_modal_pl");
    click(modal, "position_update_cross");
    EXPECT_FALSE(runTask(std::move(result)).isValid());

    const Fields data = PositionUpdateModal::updateData("  Moved SL to BE  ", {}, " ", "\t");
    EXPECT_EQ(keysOf(data), QStringList({"update_text", "emotions_during", "emotions_description", "screenshot_url"}));
    EXPECT_EQ(valueOf(data, "update_text"), "Moved SL to BE");
    EXPECT_EQ(valueOf(data, "emotions_during"), QJsonArray());
    EXPECT_TRUE(valueOf(data, "emotions_description").isNull());
    EXPECT_TRUE(valueOf(data, "screenshot_url").isNull());
}

TEST(PositionUpdateModal, EmptyDescriptionIsRequiredAndAFailedSaveKeepsTheForm) {
    struct Case {
        bool polish;
        const char *required;
        const char *failure;
    };
    for (const Case c : {Case{true, "Pole wymagane", "❌ Błąd zapisywania: Exception: Brak autoryzacji użytkownika"},
                         Case{false, "Field required", "❌ Error saving: Exception: User not authenticated"}}) {
        Window window(c.polish);
        auto *modal = new PositionUpdateModal("e1", window.widget.get());
        auto result = showBarrierDialog(window.widget.get(), modal);
        click(modal, "position_update_submit");
        EXPECT_EQ(field(modal, "update_text")->error().value_or(""), QString::fromUtf8(c.required));
        EXPECT_TRUE(snack(window.widget.get()).isEmpty());

        // Spaces pass the check; without a member the save fails and the form keeps its input.
        type(modal, "update_text", "   ");
        click(modal, "position_update_submit");
        pump(20);
        EXPECT_FALSE(field(modal, "update_text")->error());
        EXPECT_EQ(snack(window.widget.get()), QString::fromUtf8(c.failure));
        EXPECT_FALSE(modal->isSaving());
        EXPECT_TRUE(find<QPushButton>(modal, "position_update_submit")->isEnabled());
        EXPECT_EQ(field(modal, "update_text")->text(), "   ");
        ASSERT_NE(currentBarrierDialog(window.widget.get()), nullptr);
        click(modal, "position_update_cross");
        EXPECT_FALSE(runTask(std::move(result)).isValid());
    }
}

// ---------------------------------------------------------------------------------------------
// Entry detail

TEST(JournalEntryDetail, NumbersAreWrittenInShortestFormWithAPointZero) {
    const std::pair<std::optional<double>, const char *> cases[] = {
        {1.0, "1.0"}, {2.0, "2.0"},     {1.0855, "1.0855"},       {-12.5, "-12.5"},
        {0.0, "0.0"}, {250.5, "250.5"}, {1234567.0, "1234567.0"}, {std::nullopt, ""}};
    for (const auto &[value, text] : cases)
        EXPECT_EQ(JournalEntryDetailScreen::numberText(value), QString::fromUtf8(text));
}

// Prices are stored as numbers: the view shows the text typed in its last save where it gives the
// stored value, else the instrument's quoting digits, never fewer than the stored value has.
TEST(JournalEntryDetail, PricesShowTheTypedTextOrTheInstrumentsDigits) {
    const struct {
        std::optional<double> value;
        const char *instrument;
        const char *typed;
        const char *shown;
    } cases[] = {
        {1.27, "GBPUSD", "", "1.27000"},        // the catalogue's five digits
        {1.27, "GBPUSD", "1.2700", "1.2700"},   // as typed
        {1.27, "gbpusd", "1,2700", "1.2700"},   // a comma typed as the decimal point
        {1.27, "GBPUSD", "1.2800", "1.27000"},  // a text of another value is not the stored one
        {1.27, "GBPUSD", "1 270,0", "1.27000"}, // nor one the view would not write as it stands
        {1.085, "EUR/USD", "", "1.08500"},      // a pair written with a slash
        {1.123456, "EURUSD", "", "1.123456"},   // never fewer digits than stored
        {151.2, "USDJPY", "", "151.200"},       // yen pairs three
        {2034.1, "XAUUSD", "", "2034.10"},      // gold two
        {2034.1, "GOLD", "", "2034.10"},        // by its class outside the catalogue
        {43500, "US30", "", "43500.0"},         // indices one
        {98500.5, "BTCUSD", "", "98500.50"},    // crypto two
        {1.3, "CADCHF", "", "1.30000"},         // any pair of two currencies five
        {185.5, "AAPL", "", "185.50"},          // no known class: two at least
        {std::nullopt, "EURUSD", "1.1", "—"},   // none
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            JournalEntryDetailScreen::priceText(c.value, QString::fromUtf8(c.instrument), QString::fromUtf8(c.typed)),
            QString::fromUtf8(c.shown))
            << c.instrument << " " << c.typed;
}

TEST(JournalEntryDetail, WithoutAMemberTheLoadEndsNotFoundWithTheMessage) {
    Window window(false);
    auto *screen = new JournalEntryDetailScreen("e1", window.widget.get());
    screen->resize(window.widget->size());
    screen->show();
    pump(20);
    EXPECT_EQ(screen->view(), View::NotFound);
    EXPECT_EQ(snack(window.widget.get()), "❌ Error loading: Exception: User not authorized");
    EXPECT_EQ(find<QLabel>(screen, "detail_not_found")->text(), "Entry not found");
    EXPECT_FALSE(screen->isListening());
    find<QPushButton>(screen, "detail_back");
}

TEST(JournalEntryDetail, SaveSendsSeventeenColumnsParsedFromTheBuffers) {
    Window window(true);
    auto *screen = new JournalEntryDetailScreen("e1", window.widget.get());
    // A stored type outside the list: its dropdown shows nothing and a save keeps it.
    screen->onEntryUpdated(entryRow({{"trade_type", "long"}, {"net_pnl", QJsonValue::Null}}));
    ASSERT_EQ(screen->view(), View::Viewing);
    EXPECT_EQ(screen->buffer(Buffer::PositionSize), "2.0");
    EXPECT_EQ(screen->buffer(Buffer::EntryPrice), "1.0855");
    EXPECT_EQ(screen->buffer(Buffer::ClosePrice), "");

    struct Case {
        Buffer buffer;
        const char *typed;
        const char *key;
        QJsonValue saved;
    };
    const Case cases[] = {
        {Buffer::PositionSize, "", "position_size", 2.0},
        {Buffer::PositionSize, "abc", "position_size", 2.0},
        {Buffer::PositionSize, "0,5", "position_size", 0.5},
        {Buffer::EntryPrice, "12,", "entry_price", 12.0},
        {Buffer::EntryPrice, "12,5", "entry_price", 12.5},
        {Buffer::EntryPrice, "1 234,5", "entry_price", 1234.5},
        {Buffer::EntryPrice, "", "entry_price", QJsonValue::Null},
        {Buffer::EntryPrice, "no number", "entry_price", QJsonValue::Null},
        {Buffer::SlPrice, "-", "sl_price", QJsonValue::Null},
        {Buffer::Instrument, "  gbpusd ", "instrument", "gbpusd"},
        {Buffer::SetupDescription, "   ", "setup_description", ""},
        {Buffer::PreTradeThesis, "", "pre_trade_thesis", ""},
        {Buffer::FinalThoughts, "   ", "final_thoughts", QJsonValue::Null},
        {Buffer::PostTradeEmotionsDescription, " calm ", "post_trade_emotions_description", "calm"},
    };
    const IsoTimestamp now = IsoTimestamp::fromDateTime(QDateTime(QDate(2025, 3, 7), QTime(9, 30), Qt::UTC));
    for (const Case &c : cases) {
        screen->editBuffer(c.buffer, QString::fromUtf8(c.typed));
        EXPECT_EQ(valueOf(screen->changes(now), c.key), c.saved) << c.key << " from '" << c.typed << "'";
    }
    const Fields changes = screen->changes(now);
    EXPECT_EQ(
        keysOf(changes),
        QStringList({"instrument", "position_size", "entry_price", "sl_price", "tp_price", "close_price", "result_pips",
                     "net_pnl", "trade_type", "order_type", "exit_reason", "setup_description", "pre_trade_thesis",
                     "pre_trade_emotions", "post_trade_emotions_description", "final_thoughts", "updated_at"}));
    // An open trade sends its empty close figures as none.
    EXPECT_TRUE(valueOf(changes, "close_price").isNull());
    EXPECT_TRUE(valueOf(changes, "net_pnl").isNull());
    EXPECT_TRUE(valueOf(changes, "exit_reason").isNull());
    EXPECT_EQ(valueOf(changes, "trade_type"), "long");
    EXPECT_EQ(valueOf(changes, "updated_at"), now.toString());

    click(screen, "detail_edit");
    ASSERT_EQ(screen->view(), View::Editing);
    EXPECT_EQ(field(screen, "edit_trade_type")->comboBox()->currentIndex(), -1);
    EXPECT_EQ(field(screen, "edit_order_type")->value(), "Market");
    // An open trade edits no close figures and no exit reason, but its post-trade notes.
    EXPECT_EQ(screen->findChild<DeskField *>("edit_exit"), nullptr);
    EXPECT_EQ(screen->findChild<DeskField *>("edit_exit_reason"), nullptr);
    field(screen, "edit_final_thoughts");
    // Typing changes only the buffers: the top bar keeps the stored instrument.
    type(screen, "edit_instrument", "usdjpy");
    EXPECT_EQ(screen->buffer(Buffer::Instrument), "usdjpy");
    EXPECT_EQ(find<QLabel>(screen, "detail_instrument")->text(), "EURUSD");
    // Cancel keeps the typing for the next Edit.
    click(screen, "detail_cancel");
    click(screen, "detail_edit");
    EXPECT_EQ(field(screen, "edit_instrument")->text(), "usdjpy");
    saveScreenshot(screen, "journal_entry_detail_edit_pl");
}

TEST(JournalEntryDetail, SaveWithoutAMemberKeepsEditModeAndSaysSo) {
    Window window(false);
    auto *screen = new JournalEntryDetailScreen("e1", window.widget.get());
    screen->resize(window.widget->size());
    screen->onEntryUpdated(entryRow());
    click(screen, "detail_edit");
    click(screen, "detail_save");
    pump(20);
    EXPECT_EQ(screen->view(), View::Editing);
    EXPECT_FALSE(screen->isSaving());
    EXPECT_EQ(snack(window.widget.get()), "❌ Error saving: Exception: User not authorized");
}

TEST(JournalEntryDetail, LiveUpdatesListOnceInTimeOrderAndReplaceInPlace) {
    Window window(false);
    auto *screen = new JournalEntryDetailScreen("e1", window.widget.get());
    screen->onEntryUpdated(entryRow());
    screen->onUpdateInserted(updateRow("u2", "2025-03-07T10:00:00Z", "second"));
    screen->onUpdateInserted(updateRow("u1", "2025-03-07T09:00:00Z", "first"));
    screen->onUpdateInserted(updateRow("u2", "2025-03-07T10:00:00Z", "second"));
    screen->onUpdateInserted({});
    EXPECT_EQ(updateTexts(*screen), QStringList({"first", "second"}));
    // A change of an update not listed brings it in by time.
    screen->onUpdateChanged(updateRow("u0", "2025-03-07T08:00:00Z", "zeroth"));
    EXPECT_EQ(updateTexts(*screen), QStringList({"zeroth", "first", "second"}));
    // A change keeps its place, even with a later time.
    screen->onUpdateChanged(updateRow("u1", "2025-03-07T11:00:00Z", "first, edited"));
    EXPECT_EQ(updateTexts(*screen), QStringList({"zeroth", "first, edited", "second"}));
    // A delete carries only the key.
    screen->onUpdateDeleted({{"id", "u1"}});
    screen->onUpdateDeleted({});
    EXPECT_EQ(updateTexts(*screen), QStringList({"zeroth", "second"}));
    EXPECT_EQ(screen->findChildren<QFrame *>("timeline_item").size(), 2);
}

TEST(JournalEntryDetail, LiveEntryChangeRefreshesWhatTheMemberHasNotTouched) {
    Window window(false);
    auto *screen = new JournalEntryDetailScreen("e1", window.widget.get());
    screen->onEntryUpdated(entryRow());
    click(screen, "detail_edit");
    screen->editBuffer(Buffer::SlPrice, "1,0790");
    screen->editBuffer(Buffer::PreTradeThesis, "my own thesis");
    screen->choose(Choice::OrderType, "Buy Limit");
    screen->onEntryUpdated(entryRow({{"sl_price", 1.07},
                                     {"tp_price", 1.1},
                                     {"pre_trade_thesis", "remote thesis"},
                                     {"setup_description", "remote setup"},
                                     {"order_type", "Sell Stop"},
                                     {"trade_type", "Short"}}));
    EXPECT_EQ(screen->view(), View::Editing);
    EXPECT_EQ(screen->buffer(Buffer::SlPrice), "1,0790");
    EXPECT_EQ(screen->buffer(Buffer::PreTradeThesis), "my own thesis");
    EXPECT_EQ(screen->choice(Choice::OrderType), "Buy Limit");
    EXPECT_EQ(screen->buffer(Buffer::TpPrice), "1.1");
    EXPECT_EQ(screen->buffer(Buffer::SetupDescription), "remote setup");
    EXPECT_EQ(screen->choice(Choice::TradeType), "Short");
    EXPECT_EQ(field(screen, "edit_tp")->text(), "1.1");
    EXPECT_EQ(screen->entry()->slPrice, 1.07);
}

TEST(JournalEntryDetail, UnreadableLiveRowLoadsAgain) {
    Window window(false);
    auto *screen = new JournalEntryDetailScreen("e1", window.widget.get());
    screen->onEntryUpdated(entryRow());
    const int loads = screen->loadCount();
    LogCapture log;
    screen->onEntryUpdated(entryRow({{"position_size", "two"}}));
    pump(20);
    EXPECT_EQ(screen->loadCount(), loads + 1);
    EXPECT_TRUE(log.contains("❌ [JOURNAL_ENTRY_DETAIL][RT] Error parsing updated entry: "));
}

TEST(JournalEntryDetail, StatusButtonsAndColoursFollowTheTrade) {
    struct Case {
        const char *name;
        QJsonObject changes;
        const char *status;
        bool actions;
        bool postTrade;
    };
    const Case cases[] = {
        {"open", {}, "IN POSITION...", true, false},
        {"closed_win",
         {{"trade_status", "closed"},
          {"close_price", 1.09},
          {"net_pnl", 250},
          {"result_pips", 35},
          {"exit_reason", "TP HIT"},
          {"followed_trading_plan", true},
          {"final_thoughts", "Patient entry"}},
         "Closed",
         false,
         true},
        {"closed_flat", {{"trade_status", "closed"}, {"net_pnl", 0}, {"result_pips", 4}}, "Closed", false, true},
        {"unknown", {{"trade_status", "cancelled"}}, "Unknown", false, false},
    };
    for (const Case &c : cases) {
        Window window(false);
        auto *screen = new JournalEntryDetailScreen("e1", window.widget.get());
        screen->resize(window.widget->size());
        screen->show();
        screen->onEntryUpdated(entryRow(c.changes));
        screen->onUpdateInserted(updateRow("u1", "2025-03-07T09:15:00Z", "Holding above the level"));
        EXPECT_EQ(find<QLabel>(screen, "detail_status")->text(), QString::fromUtf8(c.status)) << c.name;
        EXPECT_EQ(screen->findChild<QPushButton *>("detail_update") != nullptr, c.actions) << c.name;
        EXPECT_EQ(screen->findChild<QPushButton *>("detail_close") != nullptr, c.actions) << c.name;
        EXPECT_EQ(screen->findChild<QWidget *>("section_post_trade") != nullptr, c.postTrade) << c.name;
        saveScreenshot(screen, QStringLiteral("journal_entry_detail_") + QLatin1String(c.name));
    }
    // In the narrowest column every figure of a closed trade shows whole: the tiles wrap instead.
    for (const int width : {560, 900}) {
        Window narrow(false);
        narrow.widget->resize(width, 700);
        auto *closed = new JournalEntryDetailScreen("e1", narrow.widget.get());
        closed->resize(narrow.widget->size());
        closed->show();
        closed->onEntryUpdated(
            entryRow({{"trade_status", "closed"}, {"net_pnl", 100}, {"result_pips", 100}, {"close_price", 1.0925}}));
        pump(50);
        const QList<QLabel *> values = closed->findChildren<QLabel *>("metric_value");
        ASSERT_EQ(values.size(), 7) << width;
        for (QLabel *value : values)
            EXPECT_GE(value->width(), value->fontMetrics().horizontalAdvance(value->text()))
                << width << " " << value->text().toStdString();
        EXPECT_EQ(find<QWidget>(closed, "metric_PL")->findChild<QLabel *>("metric_value")->text(), "+100.00 USD");
        saveScreenshot(closed, QStringLiteral("journal_entry_detail_closed_%1").arg(width));
    }
    // A closed trade with a result of 0 shows its P&L and pips in red, whatever the pips' sign.
    Window window(false);
    auto *screen = new JournalEntryDetailScreen("e1", window.widget.get());
    screen->onEntryUpdated(entryRow({{"trade_status", "closed"}, {"net_pnl", 0}, {"result_pips", 4}}));
    auto *pips = find<QWidget>(screen, "metric_Pips")->findChild<QLabel *>("metric_value");
    EXPECT_TRUE(pips->styleSheet().contains(OrvantaTheme::rgba(OrvantaTheme::deskLoss)));
    // A closed trade edits its close figures and the Polish-only exit reasons.
    click(screen, "detail_edit");
    field(screen, "edit_exit");
    EXPECT_EQ(field(screen, "edit_exit_reason")->options().last(), "Przedwczesne zamknięcie");
}

// ---------------------------------------------------------------------------------------------
// New-entry form

TEST(JournalEntryScreen, UntouchedFormShowsEveryMessageAndSendsNothing) {
    struct Case {
        bool polish;
        QStringList messages;
    };
    const Case cases[] = {
        {true,
         {"Pole wymagane", "", "Pole wymagane", "", "Podaj Cena wejścia", "Podaj Take Profit", "Podaj Stop Loss",
          "Pole wymagane"}},
        {false,
         {"Field required", "", "Field required", "", "Podaj Entry price", "Podaj Take Profit", "Podaj Stop Loss",
          "Field required"}},
    };
    for (const Case &c : cases) {
        Window window(c.polish);
        auto *screen = new JournalEntryScreen(QDateTime(QDate(2025, 3, 7), QTime(12, 0)), window.widget.get());
        screen->resize(window.widget->size());
        screen->show();
        LogCapture log;
        click(screen, "entry_save");
        QStringList shown;
        for (const char *name : {"instrument", "trade_type", "position_size", "order_type", "entry_price", "tp_price",
                                 "sl_price", "setup_description"})
            shown.append(field(screen, name)->error().value_or(""));
        EXPECT_EQ(shown, c.messages);
        EXPECT_FALSE(screen->isSaving());
        EXPECT_TRUE(snack(window.widget.get()).isEmpty());
        EXPECT_FALSE(log.contains("[JOURNAL_ENTRY] Payload"));
        saveScreenshot(screen, c.polish ? "journal_entry_form_errors_pl" : "journal_entry_form_errors_en");
    }
}

TEST(JournalEntryScreen, AMessageThatGoesLeavesEveryFieldWhereItWas) {
    Window window(false);
    auto *screen = new JournalEntryScreen(QDateTime(QDate(2025, 3, 7), QTime(12, 0)), window.widget.get());
    screen->resize(window.widget->size());
    screen->show();
    click(screen, "entry_save");
    pump(20);
    ASSERT_TRUE(field(screen, "instrument")->error());
    const auto placeOf = [&](const char *name) {
        QWidget *f = field(screen, name);
        return f->mapTo(screen, QPoint(0, 0));
    };
    const QPoint trade = placeOf("trade_type"), setup = placeOf("setup_description");
    type(screen, "instrument", "XAUUSD");
    pump(20);
    EXPECT_FALSE(field(screen, "instrument")->error()) << "the message goes as the field passes";
    EXPECT_EQ(placeOf("trade_type"), trade) << "and the fields below stay under the pointer";
    EXPECT_EQ(placeOf("setup_description"), setup);
    // The next check of the form lets the empty line go.
    click(screen, "entry_save");
    pump(20);
    EXPECT_LT(placeOf("setup_description").y(), setup.y());
}

TEST(JournalEntryScreen, PriceChecksAndTheirReadings) {
    struct Case {
        const char *name;
        const char *typed;
        const char *error;
        QJsonValue saved;
    };
    const Case cases[] = {
        {"entry_price", "1,0850", nullptr, 1.085},
        {"entry_price", "1.0850", nullptr, 1.085},
        {"entry_price", ".5", nullptr, 0.5},
        {"entry_price", "5.", "Użyj tylko cyfr oraz , lub .", {}},
        {"sl_price", "-", "Nieprawidłowa liczba (Stop Loss)", {}},
        {"sl_price", "-2", nullptr, -2.0},
        {"position_size", "-0,1", nullptr, -0.1},
    };
    Window window(false);
    auto *screen = new JournalEntryScreen(QDateTime(QDate(2025, 3, 7), QTime(23, 30)), window.widget.get());
    for (const Case &c : cases) {
        type(screen, c.name, QString::fromUtf8(c.typed));
        click(screen, "entry_save");
        EXPECT_EQ(field(screen, c.name)->error().value_or("valid"), c.error ? QString::fromUtf8(c.error) : "valid")
            << c.name << " " << c.typed;
        if (!c.error) {
            EXPECT_EQ(valueOf(screen->payload(), c.name), c.saved) << c.name << " " << c.typed;
        }
    }
}

TEST(JournalEntryScreen, PayloadKeepsTimeframeOrderTheDateAndTheHiddenScreenshot) {
    Window window(true);
    auto *screen = new JournalEntryScreen(QDateTime(QDate(2025, 3, 7), QTime(23, 59)), window.widget.get());
    screen->resize(window.widget->size());
    screen->show();
    auto *chips = find<ToggleChips>(screen, "timeframes");
    for (const char *tf : {"H4", "M15", "H4", "D1"})
        QTest::mouseClick(chips->chip(QString::fromUtf8(tf)), Qt::LeftButton);
    click(screen, "entry_screenshot_toggle");
    type(screen, "pre_entry_screenshot_url", "  https://example.com/a.jpg ");
    click(screen, "entry_screenshot_toggle");
    type(screen, "instrument", "   ");
    Fields payload = screen->payload();
    EXPECT_EQ(keysOf(payload).size(), 19);
    EXPECT_EQ(valueOf(payload, "trade_date"), "2025-03-07");
    EXPECT_EQ(valueOf(payload, "timeframes_used"), QJsonArray({"M15", "D1"}));
    EXPECT_EQ(valueOf(payload, "pre_entry_screenshot_url"), "https://example.com/a.jpg");
    EXPECT_EQ(valueOf(payload, "instrument"), "");
    EXPECT_TRUE(valueOf(payload, "setup_rating").isNull());
    EXPECT_EQ(valueOf(payload, "trade_type"), "Long");
    EXPECT_EQ(valueOf(payload, "order_type"), "Market");
    EXPECT_EQ(valueOf(payload, "position_size"), 0.0);
    EXPECT_EQ(valueOf(payload, "post_trade_emotions"), QJsonArray());

    // The rating is chosen in a dialog; closing it otherwise leaves the rating as it was.
    click(screen, "setup_rating");
    QWidget *dialog = currentBarrierDialog(window.widget.get());
    ASSERT_NE(dialog, nullptr);
    saveScreenshot(window.widget.get(), "journal_entry_rating_dialog_pl");
    click(dialog, "rating_B");
    pump(20);
    EXPECT_EQ(screen->setupRating(), "B");
    click(screen, "setup_rating");
    QTest::mouseClick(currentBarrierDialog(window.widget.get()), Qt::LeftButton, {}, QPoint(4, 4));
    pump(20);
    EXPECT_EQ(screen->setupRating(), "B");
    EXPECT_EQ(valueOf(screen->payload(), "setup_rating"), "B");
    saveScreenshot(screen, "journal_entry_form_pl");
}

TEST(JournalEntryScreen, ValidSaveWithoutAMemberSaysNotAuthorized) {
    Window window(false);
    auto *screen = new JournalEntryScreen(QDateTime(QDate(2025, 3, 7), QTime(8, 0)), window.widget.get());
    for (const auto &[name, text] : {std::pair{"instrument", "EURUSD"},
                                     {"position_size", "0.1"},
                                     {"entry_price", "1.0850"},
                                     {"tp_price", "1.0950"},
                                     {"sl_price", "1.0800"},
                                     {"setup_description", "Breakout retest"}})
        type(screen, name, text);
    click(screen, "entry_save");
    pump(20);
    EXPECT_EQ(snack(window.widget.get()), "❌ User not authorized");
    EXPECT_FALSE(screen->isSaving());
    EXPECT_TRUE(find<QPushButton>(screen, "entry_save")->isEnabled());
}

// ---------------------------------------------------------------------------------------------
// Languages

// Each form, drawn in Polish and in English, shows no text of the other language.
TEST(JournalForms, EachFormShowsOnlyTheTextsOfItsLanguage) {
    const QList<ScreenText> closeTexts{&S::closeTradeCloseEntry,
                                       &S::closeTradeAfterClosingPositionYouWill,
                                       &S::closeTradeClosingPrice,
                                       &S::closeTradeEG10900,
                                       &S::closeTradeExitReason,
                                       &S::closeTradeResultPips,
                                       &S::closeTradeEG50Or50,
                                       &S::closeTradeEG25050Or,
                                       &S::closeTradeTradeResults,
                                       &S::closeTradeHowDoYouFeelAfter,
                                       &S::closeTradePostTradeEmotionsDescriptionOptional,
                                       &S::closeTradeHowDoYouFeelAfter2,
                                       &S::closeTradePostTradeScreenshotUrlOptional,
                                       &S::closeTradeAddNoteScreenshotOptional,
                                       &S::closeTradeEmotionsAfterTrade,
                                       &S::closeTradeIFollowedTradingPlan,
                                       &S::closeTradeIFollowedMoneyManagement,
                                       &S::closeTradeWouldITakeThisTrade,
                                       &S::closeTradeYes,
                                       &S::closeTradeNo,
                                       &S::closeTradeNotSure,
                                       &S::closeTradeTradeEvaluation,
                                       &S::closeTradePrematureClose,
                                       &S::closeTradeFieldRequired};
    const QList<ScreenText> updateTexts{&S::positionUpdateUpdateEntry,
                                        &S::positionUpdateUpdate,
                                        &S::positionUpdateUpdateDescription,
                                        &S::positionUpdateWhatSHappeningWithPosition,
                                        &S::positionUpdateEmotionsDuringTrade,
                                        &S::positionUpdateEmotionsOptional,
                                        &S::positionUpdateEmotionsDescriptionOptional,
                                        &S::positionUpdateDetailedDescriptionOfHowYou,
                                        &S::positionUpdateScreenshotUrlOptional,
                                        &S::positionUpdateUpdatesHelpYouTrackPosition,
                                        &S::positionUpdateAddUpdate};
    const QList<ScreenText> entryTexts{&S::journalEntryAddEntry,
                                       &S::journalEntryPositionDirection,
                                       &S::journalEntryPositionSize,
                                       &S::journalEntryOrderType,
                                       &S::journalEntryEntryPrice,
                                       &S::journalEntrySetupDescription,
                                       &S::journalEntryDescribeYourSetupWhyYou,
                                       &S::journalEntrySetupRating,
                                       &S::journalEntrySelectRating,
                                       &S::journalEntryUsedTimeframes,
                                       &S::journalEntryAddScreenshotMaterialOptional,
                                       &S::journalEntryFieldRequired};
    const QList<ScreenText> detailTexts{&S::journalDetailClosed,
                                        &S::journalDetailTradeDetails,
                                        &S::journalDetailType,
                                        &S::journalDetailOrder,
                                        &S::journalDetailRating,
                                        &S::journalDetailExitReason,
                                        &S::journalDetailSetupDescription,
                                        &S::journalDetailPreTradeAnalysis,
                                        &S::journalDetailEmotionsDescription,
                                        &S::journalDetailFinalThoughts,
                                        &S::journalDetailRisk,
                                        &S::journalDetailEmotions,
                                        &S::journalDetailPostTradeAnalysis,
                                        &S::journalDetailNoUpdatesYet,
                                        &S::journalDetailAddUpdate,
                                        &S::journalDetailInPosition};
    for (const bool polish : {true, false}) {
        const char *suffix = polish ? "_pl" : "_en";
        {
            Window window(polish);
            auto *modal = new CloseTradeModal(window.widget.get());
            auto result = showBarrierDialog(window.widget.get(), modal);
            pump(20);
            click(modal, "close_trade_submit"); // the required messages too
            expectNoTextOfTheOtherLanguage(modal, polish, closeTexts, "the close-trade form");
            saveScreenshot(window.widget.get(), QStringLiteral("close_trade_modal_texts") + QLatin1String(suffix));
            click(modal, "close_trade_cross");
            EXPECT_FALSE(runTask(std::move(result)).isValid());
        }
        {
            Window window(polish);
            auto *modal = new PositionUpdateModal("e1", window.widget.get());
            auto result = showBarrierDialog(window.widget.get(), modal);
            pump(20);
            expectNoTextOfTheOtherLanguage(modal, polish, updateTexts, "the position-update form");
            saveScreenshot(window.widget.get(), QStringLiteral("position_update_modal_texts") + QLatin1String(suffix));
            click(modal, "position_update_cross");
            EXPECT_FALSE(runTask(std::move(result)).isValid());
        }
        {
            Window window(polish);
            auto *screen = new JournalEntryScreen(QDateTime(QDate(2025, 3, 7), QTime(12, 0)), window.widget.get());
            screen->resize(window.widget->size());
            screen->show();
            click(screen, "entry_save");
            expectNoTextOfTheOtherLanguage(screen, polish, entryTexts, "the new-entry form");
            saveScreenshot(screen, QStringLiteral("journal_entry_form_texts") + QLatin1String(suffix));
        }
        for (const char *status : {"open", "closed"}) {
            Window window(polish);
            auto *screen = new JournalEntryDetailScreen("e1", window.widget.get());
            screen->resize(window.widget->size());
            screen->show();
            // Without the pre-trade emotions, whose block the layout titles "Emotions" in both languages,
            // while the post-trade one is "Emocje" / "Emotions".
            screen->onEntryUpdated(entryRow({{"trade_status", status},
                                             {"pre_trade_emotions", ""},
                                             {"post_trade_emotions_description", "Spokój"},
                                             {"close_price", 1.09},
                                             {"net_pnl", 250},
                                             {"result_pips", 35},
                                             {"exit_reason", "TP HIT"},
                                             {"final_thoughts", "Patient entry"}}));
            pump(20);
            expectNoTextOfTheOtherLanguage(screen, polish, detailTexts, "the entry detail");
            saveScreenshot(screen, QStringLiteral("journal_entry_detail_texts_") + QLatin1String(status) +
                                       QLatin1String(suffix));
        }
    }
}
