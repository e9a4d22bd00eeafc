#include "ui/focus_ring.h"
#include "ui/orvanta_theme.h"

#include "test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QRegularExpression>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

TEST(OrvantaTheme, ReferenceColoursAndNeverATablet) {
    EXPECT_EQ(OrvantaTheme::primary.rgba(), 0xFF00CFFFu);
    EXPECT_EQ(OrvantaTheme::secondary.rgba(), 0xFF00D46Eu);
    EXPECT_EQ(OrvantaTheme::tertiary.rgba(), 0xFFFFD60Au);
    EXPECT_EQ(OrvantaTheme::error.rgba(), 0xFFFF3B30u);
    const auto theme = OrvantaTheme::darkTheme();
    EXPECT_EQ(theme.palette.color(QPalette::Window).rgba(), 0xFF0D0D0Du);
    EXPECT_EQ(theme.palette.color(QPalette::Base).rgba(), 0xFF1A1A1Au);
    QWidget wide, narrow;
    wide.resize(2400, 1600);
    narrow.resize(300, 500);
    EXPECT_FALSE(isTablet(&wide));
    EXPECT_FALSE(isTablet(&narrow));
    EXPECT_FALSE(isTablet(nullptr));
}

TEST(OrvantaTheme, StyleSheetsNameTheRolesInsteadOfTheirColours) {
    EXPECT_EQ(OrvantaTheme::css("QFrame { background: @screenBackground; border: 1px solid @primary; }"),
              "QFrame { background: #0D0D0D; border: 1px solid #00CFFF; }");
    EXPECT_EQ(OrvantaTheme::css("background: @error/0.12; border-radius: @buttonRadius;"),
              "background: rgba(255, 59, 48, 0.12); border-radius: 20px;");
    EXPECT_EQ(OrvantaTheme::css("color: @notARole; @"), "color: @notARole; @") << "what is not ours stays";
    EXPECT_EQ(OrvantaTheme::role("card").rgba(), 0xFF2A2A2Au);
    EXPECT_EQ(OrvantaTheme::role("shellBackground").rgba(), 0xFF010409u);
    EXPECT_FALSE(OrvantaTheme::role("notARole").isValid());
    EXPECT_EQ(OrvantaTheme::textCss(OrvantaTheme::Text::Error), "color: #FF3B30; font-size: 12px; font-weight: 400;");
}

namespace {

QImage render(QWidget &widget) {
    widget.ensurePolished();
    return widget.grab().toImage();
}

} // namespace

TEST(OrvantaTheme, ATickedCheckBoxShowsItsTick) {
    QWidget page;
    page.setStyleSheet(OrvantaTheme::css("QWidget { background: @screenBackground; }"));
    auto *box = new QCheckBox(&page);
    box->resize(24, 24);
    const QRect indicator(2, 2, 18, 18);
    const auto count = [&](const QImage &image, const QColor &colour) {
        int n = 0;
        for (int y = indicator.top(); y <= indicator.bottom(); ++y)
            for (int x = indicator.left(); x <= indicator.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                         std::abs(c.blue() - colour.blue()) <
                     40;
            }
        return n;
    };
    const QImage off = render(*box);
    EXPECT_LT(count(off, OrvantaTheme::primary), 10) << "an empty box";
    box->setChecked(true);
    const QImage on = render(*box);
    EXPECT_GT(count(on, OrvantaTheme::primary), 100) << "filled with the accent";
    EXPECT_GT(count(on, OrvantaTheme::onPrimary), 15) << "the dark tick on it";
}

TEST(OrvantaTheme, AHoveredButtonKeepsItsRoundedCorners) {
    QWidget page;
    page.setObjectName("page");
    page.setStyleSheet(OrvantaTheme::css("QWidget#page { background: @screenBackground; }"));
    page.resize(240, 160);
    auto *away = new QWidget(&page);
    away->setGeometry(0, 100, 240, 60);
    page.show();
    QApplication::setActiveWindow(&page);
    for (const char *kind : {"", "success", "outlined", "text", "icon"}) {
        auto *button = new QPushButton(QStringLiteral("Go"), &page);
        button->setProperty("kind", QString::fromLatin1(kind));
        button->setGeometry(20, 12, 200, 56);
        button->show();
        QTest::mouseMove(away);
        testing_support::pump(10);
        const QImage rest = page.grab().toImage();
        QTest::mouseMove(button, QPoint(100, 28));
        ASSERT_TRUE(testing_support::waitUntil([&] { return button->underMouse(); }, 1000)) << kind;
        const QImage hover = page.grab().toImage();
        // Just inside the button's corners lies the rounding, which stays the page's colour.
        EXPECT_EQ(hover.pixelColor(21, 13).rgb(), OrvantaTheme::screenBackground.rgb()) << kind;
        EXPECT_EQ(hover.pixelColor(218, 66).rgb(), OrvantaTheme::screenBackground.rgb()) << kind;
        EXPECT_NE(hover.pixelColor(60, 40).rgb(), rest.pixelColor(60, 40).rgb()) << kind << ": hover shows";
        testing_support::saveScreenshot(&page, QStringLiteral("button_hover_") + (*kind ? kind : "filled"));
        delete button;
    }
}

TEST(OrvantaTheme, StyleSheetsKnowEveryRoleOfThePalette) {
    const QString source = qEnvironmentVariable("ORVANTA_SOURCE_DIR");
    if (source.isEmpty())
        GTEST_SKIP() << "run through CTest, which says where the sources are";
    QFile header(source + "/app/ui/orvanta_theme.h");
    ASSERT_TRUE(header.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(header.readAll());
    static const QRegularExpression role(QStringLiteral("static inline const QColor (\\w+)\\{"));
    int count = 0;
    for (auto it = role.globalMatch(text); it.hasNext(); ++count) {
        const QString name = it.next().captured(1);
        EXPECT_TRUE(OrvantaTheme::role(name).isValid()) << name.toStdString() << " is missing from the roles table";
    }
    EXPECT_GT(count, 30);
}

// The keyboard focus is marked by a ring in the theme's colour around the control, also where the
// control's own style sheet draws no border; a click takes the ring away.
TEST(OrvantaTheme, TheKeyboardFocusShowsARingThatAClickTakesAway) {
    QWidget page;
    page.setObjectName("page");
    page.setStyleSheet(OrvantaTheme::css("QWidget#page { background: @screenBackground; }"));
    page.resize(420, 120);
    auto *filled = new QPushButton(QStringLiteral("One"), &page);
    filled->setGeometry(20, 36, 160, 48);
    auto *plain = new QPushButton(QStringLiteral("Two"), &page);
    plain->setGeometry(240, 36, 160, 48);
    plain->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: white; }"));
    page.show();
    QApplication::setActiveWindow(&page);
    filled->setFocus(Qt::MouseFocusReason);
    testing_support::pump(20);
    // Just outside each button, halfway down: where a ring's line runs.
    const int gapOut = focus_ring::gap + 1;
    const auto leftOf = [&](QPushButton *b) {
        return page.grab().toImage().pixelColor(b->x() - gapOut, b->y() + b->height() / 2).rgb();
    };
    EXPECT_EQ(leftOf(filled), OrvantaTheme::screenBackground.rgb()) << "a pointer's focus has no ring";

    struct Step {
        Qt::Key key;
        QPushButton *focused;
        QPushButton *other;
    };
    for (const Step &step : {Step{Qt::Key_Tab, plain, filled}, Step{Qt::Key_Backtab, filled, plain}}) {
        QTest::keyClick(QApplication::focusWidget(), step.key);
        ASSERT_TRUE(testing_support::waitUntil([&] { return focus_ring::visibleRing() != nullptr; }, 1000));
        testing_support::pump(20);
        EXPECT_TRUE(step.focused->hasFocus());
        EXPECT_EQ(leftOf(step.focused), focus_ring::colour().rgb()) << step.focused->text().toStdString();
        EXPECT_EQ(leftOf(step.other), OrvantaTheme::screenBackground.rgb());
        testing_support::saveScreenshot(&page, QStringLiteral("focus_ring_") + step.focused->text().toLower());
    }
    QTest::mouseClick(plain, Qt::LeftButton);
    EXPECT_TRUE(testing_support::waitUntil([] { return focus_ring::visibleRing() == nullptr; }, 1000));
    EXPECT_EQ(leftOf(plain), OrvantaTheme::screenBackground.rgb());
}
