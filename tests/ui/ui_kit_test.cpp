#include "ui/neo_card.h"
#include "ui/orvanta_theme.h"
#include "ui/scenario_card.h"
#include "widgets/clamped_label.h"
#include "widgets/premium_screen_header.h"
#include "widgets/skeleton_loader.h"

#include "test_support.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using testing_support::pump;

namespace {

// A window of the given width holding a header, as a screen would.
struct HeaderWindow {
    QWidget window;
    PremiumScreenHeader *header;
    HeaderWindow(int width, const QString &title, const QIcon &icon = {}) {
        window.resize(width, 400);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        header = new PremiumScreenHeader(title, &window, icon);
        layout->addWidget(header);
        layout->addStretch();
        window.show();
        pump();
    }
};

QIcon someIcon() {
    QPixmap pm(32, 32);
    pm.fill(QColor(0x7F, 0xDF, 0xFF));
    return QIcon(pm);
}

} // namespace

TEST(PremiumScreenHeader, CompactBelow375LogicalPixels) {
    HeaderWindow compact(374, "Strefa czasowa", someIcon());
    HeaderWindow normal(375, "Strefa czasowa", someIcon());
    EXPECT_TRUE(compact.header->isCompact());
    EXPECT_FALSE(normal.header->isCompact());
    EXPECT_EQ(compact.header->iconLabel()->width(), 16);
    EXPECT_EQ(normal.header->iconLabel()->width(), 18);
    EXPECT_EQ(normal.header->height(), PremiumScreenHeader::preferredHeight);
    EXPECT_TRUE(compact.header->titleLabel()->styleSheet().contains("17px"));
    EXPECT_TRUE(normal.header->titleLabel()->styleSheet().contains("19px"));
    // Resizing the window switches the form.
    normal.window.resize(300, 400);
    pump();
    EXPECT_TRUE(normal.header->isCompact());
}

TEST(PremiumScreenHeader, LongTitleIsCutAtSixtyPercentAndTheIconStays) {
    const QString title = QString("Bardzo długi tytuł ekranu ").repeated(6);
    HeaderWindow w(600, title, someIcon());
    QLabel *label = w.header->titleLabel();
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
    EXPECT_LE(label->width(), 360);
    EXPECT_TRUE(w.header->iconLabel()->isVisible());
    EXPECT_EQ(w.header->title(), title);
    testing_support::saveScreenshot(&w.window, "premium_header_long_title");
}

TEST(NeoCard, SkeletonIgnoresItsChildAndAccentsColourTheBorder) {
    auto *child = new QLabel("content");
    NeoCard skeleton(child, NeoAccent::green, true);
    skeleton.show();
    pump();
    EXPECT_NE(skeleton.findChild<QWidget *>("neo_card_skeleton"), nullptr);
    EXPECT_EQ(skeleton.findChildren<SkeletonLoader *>().size(), 3);
    EXPECT_EQ(skeleton.findChild<QLabel *>(), nullptr);

    const QList<std::pair<NeoAccent, QRgb>> accents = {{NeoAccent::orange, 0xFFA500}, {NeoAccent::red, 0xFF453A},
                                                        {NeoAccent::green, 0x32D74B}, {NeoAccent::yellow, 0xFFD60A}};
    for (const auto &[accent, rgb] : accents) {
        NeoCard card(new QLabel("x"), accent);
        EXPECT_EQ(card.borderColor().rgb() & 0xFFFFFF, rgb);
        EXPECT_NEAR(card.borderColor().alphaF(), 0.3, 0.01);
    }
    NeoCard plain(new QLabel("x"));
    EXPECT_EQ(plain.borderColor().alpha(), 255) << "no accent: a neutral grey border";
}

TEST(ScenarioCard, EmptyBodyShowsOnlyTheColouredTitle) {
    ScenarioCard onlyTitle("Zgodny z prognozą", "", ScenarioType::equal);
    EXPECT_EQ(onlyTitle.bodyLabel(), nullptr);
    EXPECT_TRUE(onlyTitle.titleLabel()->styleSheet().contains("#ffd60a"));
    ScenarioCard withBody("Niższy od prognozy", "<b>EUR</b> słabnie", ScenarioType::lower);
    ASSERT_NE(withBody.bodyLabel(), nullptr);
    EXPECT_TRUE(withBody.bodyLabel()->text().contains("&lt;b&gt;")) << "outside text is escaped";
    EXPECT_EQ(scenarioColor(ScenarioType::higher).rgb() & 0xFFFFFF, 0x32D74Bu);
}

TEST(SkeletonLoader, PulsesOnlyWhileShown) {
    QWidget host;
    auto *block = new SkeletonLoader(0, 16, &host, 8);
    EXPECT_EQ(block->radius(), 8);
    EXPECT_FALSE(block->isAnimating());
    host.show();
    pump();
    EXPECT_TRUE(block->isAnimating());
    EXPECT_EQ(block->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    host.hide();
    EXPECT_FALSE(block->isAnimating());
    SkeletonLoader fixed(120, 20);
    EXPECT_EQ(fixed.size(), QSize(120, 20));
    EXPECT_EQ(fixed.radius(), 4);
}

// A one-line label beside free space shows its whole text, also after it was laid out narrow once.
TEST(ClampedLabel, OneLineTakesItsWholeTextBesideFreeSpace) {
    QWidget row;
    auto *line = new QHBoxLayout(&row);
    line->setContentsMargins(0, 0, 0, 0);
    auto *name = new ClampedLabel(1, &row);
    name->setFullText(QStringLiteral("Aleksandra Wiśniewska"));
    line->addWidget(name);
    line->addStretch(1);
    row.resize(60, 30);
    row.show();
    testing_support::pump(10);
    EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << "cut while there is no room";
    for (const int width : {600, 60, 600}) {
        row.resize(width, 30);
        testing_support::pump(10);
        EXPECT_EQ(name->text() == name->fullText(), width == 600) << width;
    }
}

// Hard line breaks count as lines: a text of several short lines is cut at the lines allowed, and
// an empty line between paragraphs takes none of them.
TEST(ClampedLabel, HardLineBreaksCountAsLines) {
    const struct {
        const char *text;
        const char *shown;
    } cases[] = {
        {"Cena respektuje trend.\n\n- wybicie\n- zejscie", "Cena respektuje trend.\n- wybicie\u2026"},
        {"Jeden\nDwa", "Jeden\nDwa"},
        {"Jeden\nDwa\nTrzy", "Jeden\nDwa\u2026"},
    };
    for (const auto &c : cases) {
        QWidget host;
        auto *label = new ClampedLabel(2, &host);
        label->setFullText(QString::fromUtf8(c.text));
        label->resize(600, label->heightForWidth(600));
        host.show();
        testing_support::pump(10);
        EXPECT_EQ(label->text(), QString::fromUtf8(c.shown)) << c.text;
        EXPECT_EQ(label->heightForWidth(600), 2 * QFontMetrics(label->font()).lineSpacing()) << c.text;
    }
}

TEST(UiKit, Gallery) {
    QWidget page;
    page.setObjectName("gallery");
    page.setStyleSheet("QWidget#gallery { background: #0D0D0D; }");
    page.resize(720, 900);
    auto *layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->addWidget(new PremiumScreenHeader("Strefa czasowa 🌍", &page, someIcon()));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 0, 16, 0);
    body->addWidget(new NeoSectionHeader("Scenariusze"));
    body->addWidget(new ScenarioCard("Zgodny z prognozą", "Rynek bez większych zmian; EUR/USD stabilnie.", ScenarioType::equal));
    body->addWidget(new ScenarioCard("Niższy od prognozy", "Słabszy dolar, złoto w górę.", ScenarioType::lower));
    body->addWidget(new ScenarioCard("Wyższy od prognozy", "", ScenarioType::higher));
    body->addWidget(new NeoCard(new QLabel("❌ Karta z akcentem — zażółć gęślą jaźń"), NeoAccent::orange));
    body->addWidget(new NeoCard(new QLabel("ignored"), NeoAccent::none, true));
    body->addWidget(new SkeletonCard);
    layout->addLayout(body);
    layout->addStretch();
    const QString path = testing_support::saveScreenshot(&page, "ui_kit_gallery");
    EXPECT_FALSE(QImage(path).isNull());
}
