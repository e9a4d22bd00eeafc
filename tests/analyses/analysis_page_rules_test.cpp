// The rules of the reading page that need no back end: list rewriting of the Markdown, the
// div/span reduction, the section icons, the picture-address test and the close banner.

#include "features/analyses/trader_analysis_detail_screen.h"

#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/markdown_view.h"

#include "test_support.h"

#include <QSet>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

using Screen = TraderAnalysisDetailScreen;

// In the first case the Intro line is followed by one newline, so the first bullet stays in its
// paragraph, while three newlines stand between "• a" and "• b" and make them separate paragraphs.
// Every rewritten bullet also brings a newline of its own after it, which is why "• star" ends
// with one even as the last line of the text.
TEST(MarkdownLists, DashAndBulletLinesBecomeParagraphs) {
    const struct {
        QString in;
        QString out;
        const char *what;
    } cases[] = {
        {"Intro\n- a\n- b\nEnd", "Intro\n• a\n\n\n• b\n\nEnd", "the first bullet continues the paragraph above"},
        {"**bold** word\n---\n-   \n* star", "**bold** word\n---\n-   \n• star\n", "not bullets pass unchanged"},
        {"    -  indented", "• indented\n", "an indented bullet loses its indentation"},
        {"<UL><li>x</li></UL>", "<UL><li>x</li></UL>", "list tags are matched case-sensitively"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MarkdownView::processMarkdownLists(c.in), c.out) << c.what;
}

TEST(MarkdownLists, HtmlListsBecomeBulletParagraphsWithoutTagsOrBlankItems) {
    // Drops the empty lines so that the cases pin the bullets and their order, not how many blank
    // lines separate them. Only truly empty lines go: a line of spaces would stay and fail the
    // comparison.
    const auto bullets = [](const QString &text) {
        QStringList lines;
        for (const QString &line : MarkdownView::processMarkdownLists(text).split(u'\n'))
            if (!line.isEmpty())
                lines.append(line);
        return lines;
    };
    // Markup inside an item is stripped as well, so the bold Two comes out bare, and an item
    // holding only a space gives no bullet at all.
    EXPECT_EQ(bullets("<ul><li>One</li><li><b>Two</b></li><li> </li></ul>"), (QStringList{"• One", "• Two"}));
    // Attributes on the list and item tags must not stop the match. The text around the list keeps
    // its own spaces, hence "Before " and " after".
    EXPECT_EQ(bullets("Before <ol type=\"1\">\n<li class=\"x\">First</li>\n<li>Second</li></ol> after"),
              (QStringList{"Before ", "• First", "• Second", " after"}));
    // Guards against a match that runs from the first opening tag to the last closing one, which
    // would take the x between the lists as part of a single list.
    const QString two = MarkdownView::processMarkdownLists("<ul><li>a</li></ul>x<ul><li>b</li></ul>");
    EXPECT_TRUE(two.contains("• a") && two.contains("• b") && two.contains("x")) << "each list on its own";
}

TEST(MarkdownLists, DivAndSpanTagsLeaveTheirText) {
    // The attributes go with their tags, in either kind of quotes and when nested, while the b
    // element passes through untouched.
    EXPECT_EQ(MarkdownView::extractDivSpanText("<div class=\"x\">A <span style='c'>B</span></div> <b>C</b>"),
              "A B <b>C</b>");
}

TEST(MarkdownView, RendersWithoutRawHtmlFetchesNothingAndOpensNoLink) {
    MarkdownView view;
    QList<QUrl> asked;
    // Set before the Markdown, so that a picture asked for as early as the loading is recorded
    // too. The null image it returns means the test needs no picture data.
    view.setImageHook([&](const QUrl &url) {
        asked.append(url);
        return QImage();
    });
    view.setMarkdown("# Head\n\n<div>Inside</div> <script>alert(1)</script> [link](https://example.com) and a "
                     "sentence long enough to wrap onto more lines in a narrow column than in a wide one "
                     "![chart](https://example.com/c.png)\n\n- one");
    view.resize(600, view.heightForWidth(600));
    testing_support::saveScreenshot(&view, "markdown_view");
    const QString text = view.plainText();
    EXPECT_TRUE(text.contains("Inside"));
    EXPECT_FALSE(text.contains("<div>"));
    EXPECT_TRUE(text.contains("• one"));
    EXPECT_TRUE(text.contains("link"));
    // Raw HTML is text, never markup: the script tag reads as it was written.
    EXPECT_TRUE(text.contains("<script>"));
    // Compared as sets because the same picture may be asked for more than once. Any other
    // address, such as that of the link, would still fail the test, and so would no request at
    // all.
    EXPECT_EQ(QSet<QUrl>(asked.cbegin(), asked.cend()), QSet<QUrl>{QUrl("https://example.com/c.png")})
        << "pictures go to the hook only";
    // This holds only because the sample text has a sentence that needs more lines at 300 than at
    // 600; with short text both heights could be equal.
    EXPECT_GT(view.heightForWidth(300), view.heightForWidth(600)) << "wraps to its width";
    // The "# Head" line has to become a real heading block, not just larger text.
    EXPECT_EQ(view.document()->begin().blockFormat().headingLevel(), 1);
}

// Matching ignores case, as PODSUMOWANIE shows. "Analiza techniczna" gives analytics while
// "Technical view" gives speed, so changing the order or the words of the lookup can move a title
// to another icon. Empty and unmatched titles both end at article.
TEST(SectionIcons, FirstMatchingWordDecides) {
    const struct {
        const char *title;
        const char *icon;
    } cases[] = {{"Wprowadzenie", "description"},
                 {"Introduction to options", "description"},
                 {"Opcje binarne", "trending_up"},
                 {"Futures", "timeline"},
                 {"CFD na złoto", "show_chart"},
                 {"PODSUMOWANIE", "summarize"},
                 {"Analiza techniczna", "analytics"},
                 {"Technical view", "speed"},
                 {"Fundamentalna strona", "assessment"},
                 {"", "article"},
                 {"Inne", "article"}};
    for (const auto &c : cases) {
        EXPECT_EQ(Screen::getSectionIcon(QString::fromUtf8(c.title)), c.icon) << c.title;
        // The right name is not enough: the icon font must know it too, so a renamed icon is
        // caught here.
        EXPECT_TRUE(Icons::has(QString::fromLatin1(c.icon))) << "the font draws " << c.icon;
    }
}

TEST(SectionPictures, OnlyHttpAddressesWithAHostAreShown) {
    const struct {
        std::optional<QString> text;
        bool valid;
    } cases[] = {{std::nullopt, false},
                 {"https://x.test/a.png", true},
                 {"  http://x.test/a.png  ", true},
                 {"HTTPS://X.test/a", true},
                 {"ftp://x.test/a.png", false},
                 {"https:///a.png", false},
                 {"no address", false},
                 {"", false},
                 {"file:///etc/passwd", false}};
    for (const auto &c : cases)
        EXPECT_EQ(Screen::isValidHttpUrl(c.text), c.valid) << c.text.value_or("none").toStdString();
}

TEST(CloseBanner, NeedsStatusAndTimeAndPicksItsLook) {
    TraderAnalysis a;
    a.closeStatus = "fulfilled";
    EXPECT_FALSE(Screen::closeBanner(a, true)) << "no close time, no banner";
    a.closedAt = QDateTime::currentDateTimeUtc();
    // The last row differs from the first only in its capital F and gets the cancelled look: the
    // status is compared case-sensitively, and text that is not recognised still yields a banner.
    const struct {
        const char *status;
        const char *pl;
        const char *en;
        QColor colour;
        const char *icon;
    } cases[] = {
        {"fulfilled", "Zrealizowana wedle założeń", "Realized as expected", OrvantaTheme::secondary, "check_circle"},
        {"failed", "Rynek nie zrealizował scenariusza", "Market did not realize the scenario", OrvantaTheme::tertiary,
         "warning"},
        {"cancelled", "Anulowana/Niezrealizowana", "Cancelled/Not fulfilled", OrvantaTheme::textDisabled, "cancel"},
        {"Fulfilled", "Anulowana/Niezrealizowana", "Cancelled/Not fulfilled", OrvantaTheme::textDisabled, "cancel"},
    };
    // The same record is reused with its close time still set, so the status alone decides each
    // result.
    for (const auto &c : cases) {
        a.closeStatus = QString::fromLatin1(c.status);
        const auto pl = Screen::closeBanner(a, true);
        const auto en = Screen::closeBanner(a, false);
        // Stops the test here when a banner is missing, since the lines below dereference both
        // optionals.
        ASSERT_TRUE(pl && en) << c.status;
        EXPECT_EQ(pl->label, QString::fromUtf8(c.pl));
        EXPECT_EQ(en->label, QString::fromUtf8(c.en));
        EXPECT_EQ(pl->colour, c.colour) << c.status;
        EXPECT_EQ(pl->icon, c.icon);
    }
    // The table compares against the theme's own constants and would follow a change to them;
    // these literals hold the colours themselves in place.
    EXPECT_EQ(OrvantaTheme::secondary, QColor(0x00, 0xD4, 0x6E));
    EXPECT_EQ(OrvantaTheme::tertiary, QColor(0xFF, 0xD6, 0x0A));
    EXPECT_EQ(OrvantaTheme::textDisabled, QColor(0x88, 0x88, 0x88));
}
