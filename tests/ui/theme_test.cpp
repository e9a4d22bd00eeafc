#include "ui/orvanta_theme.h"

#include "test_support.h"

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
