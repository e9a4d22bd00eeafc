#include "screens/edukacja_parts.h"

#include "features/masterclass/widgets/masterclass_widgets.h"
#include "l10n/s.h"
#include "screens/edukacja_cards.h"
#include "toolkit/overlays.h"
#include "ui/orvanta_theme.h"
#include "widgets/edu_shared_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using masterclass_ui::iconLabel;
using masterclass_ui::plainLabel;

namespace edukacja_parts {

QString css(const QColor &colour, int size, int weight) {
    return QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent; border: none;")
        .arg(OrvantaTheme::rgba(colour))
        .arg(size)
        .arg(weight);
}

// ---- card tables -------------------------------------------------------------------------------

const QList<QuizCardData> &quizCards() {
    static const QList<QuizCardData> cards = {
        {QStringLiteral("podstawy"), 1, QStringLiteral("📘"), &S::eduHubQuizBasicTitle, &S::eduHubQuizBasicSubtitle},
        {QStringLiteral("techniczna"), 2, QStringLiteral("📊"), &S::eduHubQuizTechnicalTitle,
         &S::eduHubQuizTechnicalSubtitle},
        {QStringLiteral("fundamentalna"), 3, QStringLiteral("🔍"), &S::eduHubQuizFundamentalTitle,
         &S::eduHubQuizFundamentalSubtitle},
        {QStringLiteral("ogolny"), 4, QStringLiteral("🧠"), &S::eduHubQuizGeneralTitle,
         &S::eduHubQuizGeneralSubtitle},
    };
    return cards;
}

const QList<CourseData> &courseCards() {
    static const QList<CourseData> cards = {
        {1,
         QStringLiteral("basic"),
         QStringLiteral("674fa6b6ccef521be5d4358c"),
         QStringLiteral("📘"),
         &S::eduHubCourseBasicTitle,
         {},
         &S::eduHubCourseBasicSubtitle},
        {2,
         QStringLiteral("ta"),
         QStringLiteral("674fa742d37305da4f6fc4e8"),
         QStringLiteral("📊"),
         &S::eduHubCourseTechnicalTitle,
         {},
         &S::eduHubCourseTechnicalSubtitle},
        {3,
         QStringLiteral("fa"),
         QStringLiteral("674fa6a7b7c9afedbcf62e63"),
         QStringLiteral("🔍"),
         &S::eduHubCourseFundamentalTitle,
         {},
         &S::eduHubCourseFundamentalSubtitle},
        {4,
         QStringLiteral("advanced"),
         QStringLiteral("674fa6cdcaf79fd32f07bf81"),
         QStringLiteral("📘"),
         &S::eduHubCourseExtensionTitle,
         {},
         &S::eduHubCourseExtensionSubtitle},
        {5, QStringLiteral("bootcamp"), QStringLiteral("674fa760b7c9afedbcf6cf74"), QStringLiteral("🚀"), nullptr,
         QStringLiteral("Bootcamp"), &S::eduHubCourseBootcampSubtitle},
        {6, QStringLiteral("mindset"), QStringLiteral("674f8c588d7586e9b648321c"), QStringLiteral("🧠"), nullptr,
         QStringLiteral("Mindset"), &S::eduHubCourseMindsetSubtitle},
    };
    return cards;
}

QString titleOf(const CourseData &course, const S &s) {
    return course.title ? (s.*course.title)() : course.sameTitle;
}

// ---- small pieces ------------------------------------------------------------------------------

QFrame *tintedBox(const QString &name, const QColor &colour, qreal fill, qreal border, QWidget *parent,
                  QHBoxLayout **row) {
    auto *box = new QFrame(parent);
    box->setObjectName(name);
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                           .arg(name, OrvantaTheme::rgba(colour, fill), OrvantaTheme::rgba(colour, border)));
    *row = new QHBoxLayout(box);
    (*row)->setContentsMargins(12, 10, 12, 10);
    (*row)->setSpacing(10);
    return box;
}

namespace {

QLabel *stepCircle(int step, QWidget *parent) {
    auto *label = plainLabel(QString::number(step), {}, parent);
    label->setFixedSize(26, 26);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 700; background: %2;"
                                        " border: 1px solid %3; border-radius: 13px;")
                             .arg(OrvantaTheme::hex(OrvantaTheme::primary),
                                  OrvantaTheme::rgba(OrvantaTheme::primary, 0.12),
                                  OrvantaTheme::rgba(OrvantaTheme::primary, 0.5)));
    return label;
}

QLabel *note(const QString &text, QWidget *parent) {
    auto *label = plainLabel(text, css(OrvantaTheme::tertiary, 12, 500), parent);
    label->setObjectName(QStringLiteral("edu_lock_note"));
    label->setWordWrap(true);
    return label;
}

} // namespace

QWidget *sectionTitle(const QString &icon, const QString &title, QWidget *parent, QHBoxLayout **rowOut) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(iconLabel(icon, 20, OrvantaTheme::primary, row));
    layout->addWidget(plainLabel(title, css(OrvantaTheme::deskTextBright, 17, 700), row));
    layout->addStretch();
    if (rowOut)
        *rowOut = layout;
    return row;
}

QFrame *line(QWidget *parent, bool vertical) {
    auto *frame = new QFrame(parent);
    if (vertical)
        frame->setFixedWidth(1);
    else
        frame->setFixedHeight(1);
    frame->setStyleSheet(
        QStringLiteral("background: %1; border: none;").arg(OrvantaTheme::hex(OrvantaTheme::deskBorder)));
    return frame;
}

void fillStepCard(QFrame *card, int step, const QString &emoji, const QString &title, const QString &subtitle,
                  QWidget *trailing, const QString &count, double fill, const QString &lockNote) {
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(stepCircle(step, card));
    top->addWidget(plainLabel(emoji, css(OrvantaTheme::textPrimary, 18), card));
    auto *titleLabel = plainLabel(title, css(OrvantaTheme::deskTextBright, 15, 700), card);
    titleLabel->setObjectName(QStringLiteral("edu_card_title"));
    titleLabel->setWordWrap(true);
    top->addWidget(titleLabel, 1);
    if (trailing) {
        trailing->setParent(card);
        top->addWidget(trailing, 0, Qt::AlignTop);
    }
    column->addLayout(top);
    auto *sub = plainLabel(subtitle, css(OrvantaTheme::deskTextGrey, 13), card);
    sub->setWordWrap(true);
    column->addWidget(sub);
    auto *countLabel = plainLabel(count, css(OrvantaTheme::deskText, 12, 600), card);
    countLabel->setObjectName(QStringLiteral("edu_card_count"));
    column->addWidget(countLabel);
    auto *bar = new masterclass_ui::ThinBar(OrvantaTheme::primary, 6, card);
    bar->setObjectName(QStringLiteral("edu_card_bar"));
    bar->setFraction(fill);
    column->addWidget(bar);
    if (!lockNote.isEmpty())
        column->addWidget(note(lockNote, card));
}

QWidget *trailingMark(edukacja_rules::Mark mark, const S &s) {
    switch (mark) {
    case edukacja_rules::Mark::Lock: {
        auto *lock = iconLabel(QStringLiteral("lock"), 18, OrvantaTheme::tertiary, nullptr);
        lock->setObjectName(QStringLiteral("edu_card_lock"));
        return lock;
    }
    case edukacja_rules::Mark::Completed: {
        auto *chip = plainLabel(s.eduHubCourseCompleted(), {}, nullptr);
        chip->setObjectName(QStringLiteral("edu_card_completed"));
        chip->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; font-weight: 700; background: %2;"
                                           " border: 1px solid %3; border-radius: 10px; padding: 2px 8px;")
                                .arg(OrvantaTheme::hex(OrvantaTheme::secondary),
                                     OrvantaTheme::rgba(OrvantaTheme::secondary, 0.12),
                                     OrvantaTheme::rgba(OrvantaTheme::secondary, 0.5)));
        return chip;
    }
    case edukacja_rules::Mark::Chevron:
        break;
    }
    auto *chevron = iconLabel(QStringLiteral("chevron_right"), 20, OrvantaTheme::primary, nullptr);
    chevron->setObjectName(QStringLiteral("edu_card_chevron"));
    return chevron;
}

// ---- leaderboard and nickname dialog -------------------------------------------------------

QFrame *pointsBox(const S &s, QWidget *parent, QLabel **points) {
    QHBoxLayout *row = nullptr;
    QFrame *box = tintedBox(QStringLiteral("edu_points_box"), OrvantaTheme::gold, 0.08, 0.3, parent, &row);
    row->addWidget(iconLabel(QStringLiteral("emoji_events"), 18, OrvantaTheme::gold, box));
    row->addWidget(plainLabel(s.eduHubQuizRanking(), css(OrvantaTheme::deskTextBright, 13, 700), box), 1);
    *points = plainLabel(s.eduHubPointsUnknown(), css(OrvantaTheme::gold, 13, 700), box, "edu_points");
    row->addWidget(*points);
    return box;
}

QWidget *leaderboardRow(const QuizLeaderboardEntry &entry, bool own, const S &s, QWidget *parent) {
    auto *row = new QFrame(parent);
    row->setObjectName(own ? QStringLiteral("edu_leaderboard_own_row") : QStringLiteral("edu_leaderboard_row"));
    const QColor blue = OrvantaTheme::deskAccent;
    row->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
                           .arg(row->objectName(),
                                own ? OrvantaTheme::rgba(blue, 0.08) : OrvantaTheme::hex(OrvantaTheme::deskSurface),
                                own ? OrvantaTheme::rgba(blue, 0.3) : OrvantaTheme::hex(OrvantaTheme::deskBorder)));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(8);
    const int rank = entry.rankPosition;
    const QColor medalColour = rank == 1   ? OrvantaTheme::amber
                               : rank == 2 ? OrvantaTheme::medalSilver
                               : rank == 3 ? OrvantaTheme::medalBronze
                                           : OrvantaTheme::deskTextGrey;
    auto *mark = plainLabel(edukacja_rules::rankMark(rank),
                            css(medalColour, edukacja_rules::isMedalRank(rank) ? 18 : 12, 700), row, "edu_rank_mark");
    mark->setFixedWidth(28);
    mark->setAlignment(Qt::AlignCenter);
    layout->addWidget(mark);
    QString name = edukacja_rules::displayName(entry);
    if (own)
        name += u' ' + s.eduHubYouMark();
    auto *nameLabel = plainLabel(name, css(own ? blue : OrvantaTheme::deskTextBright, 13, 600), row, "edu_rank_name");
    nameLabel->setMinimumWidth(40);
    layout->addWidget(nameLabel, 1);
    layout->addWidget(plainLabel(QString::number(entry.totalPoints) + u' ' + s.eduHubPointsUnit(),
                                 css(OrvantaTheme::deskGreen, 12, 700), row, "edu_rank_points"));
    layout->addWidget(plainLabel(QString::number(entry.accuracyPercentage, 'f', 0) + u'%',
                                 css(OrvantaTheme::accuracyYellow, 12, 700), row, "edu_rank_accuracy"));
    return row;
}

QFrame *nicknameDialog(const S &s) {
    auto *content = new QFrame;
    content->setObjectName(QStringLiteral("edu_nickname_dialog"));
    content->setStyleSheet(
        QStringLiteral("QFrame#edu_nickname_dialog { background: %1; border: 1px solid %2;"
                       " border-radius: 18px; }")
            .arg(OrvantaTheme::hex(OrvantaTheme::deskSurface), OrvantaTheme::rgba(OrvantaTheme::primary, 0.35)));
    content->setFixedWidth(420);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(14);
    column->addWidget(
        plainLabel(s.eduHubNicknameTitle(), css(OrvantaTheme::deskTextBright, 19, 700), content, "edu_nickname_title"));
    auto *text = plainLabel(s.eduHubNicknameText(), css(OrvantaTheme::deskText, 14), content, "edu_nickname_text");
    text->setWordWrap(true);
    // The dialog takes its content's height hint, which knows nothing of the wrapping.
    text->setMinimumHeight(text->heightForWidth(content->width() - 48));
    column->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(s.cancel(), content);
    cancel->setObjectName(QStringLiteral("edu_nickname_cancel"));
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QPushButton { background: transparent; color: @deskTextGrey; border: none; padding: 8px 14px;"
                       " font-size: 14px; font-weight: 600; } QPushButton:hover { color: @deskTextBright; }")));
    auto *profile = new QPushButton(s.eduHubGoToProfile(), content);
    profile->setObjectName(QStringLiteral("edu_nickname_profile"));
    profile->setCursor(Qt::PointingHandCursor);
    profile->setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QPushButton { background: @primary; color: @onPrimary; border: none; border-radius: @textButtonRadius;"
        " padding: 8px 16px; font-size: 14px; font-weight: 700; }")));
    QObject::connect(cancel, &QPushButton::clicked, content, [content] { closeBarrierDialog(content, false); });
    QObject::connect(profile, &QPushButton::clicked, content, [content] { closeBarrierDialog(content, true); });
    buttons->addWidget(cancel);
    buttons->addWidget(profile);
    column->addLayout(buttons);
    return content;
}

// ---- section cards -----------------------------------------------------------------------------

HubCard *trainingCard(bool pattern, const S &s, QWidget *parent) {
    struct Training {
        bool pattern;
        QString icon;
        QColor colour;
        QString emoji;
        QString title;
        QString text;
    };
    const Training t = pattern ? Training{true,
                                          QStringLiteral("candlestick_chart"),
                                          OrvantaTheme::secondary,
                                          QStringLiteral("📈"),
                                          s.eduHubPatternTitle(),
                                          s.eduHubPatternText()}
                               : Training{false,
                                          QStringLiteral("swap_vert"),
                                          OrvantaTheme::buySellRed,
                                          QStringLiteral("🎯"),
                                          QStringLiteral("Buy or Sell"),
                                          s.eduHubBuySellText()};
    auto *card = new HubCard(HubCard::Kind::Training, t.colour, parent);
    card->setObjectName(t.pattern ? QStringLiteral("edu_training_pattern") : QStringLiteral("edu_training_buysell"));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    auto *icon = iconLabel(t.icon, 22, t.colour, card);
    icon->setFixedSize(36, 36);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(OrvantaTheme::rgba(t.colour, 0.15)));
    top->addWidget(icon);
    top->addWidget(plainLabel(t.emoji, css(OrvantaTheme::textPrimary, 17), card));
    top->addWidget(plainLabel(t.title, css(OrvantaTheme::deskTextBright, 15, 700), card, "edu_card_title"));
    auto *badge = masterclass_ui::pillLabel(s.eduHubNewBadge(), t.colour, card, "edu_new_badge");
    top->addWidget(badge);
    top->addStretch();
    layout->addLayout(top);
    auto *text = plainLabel(t.text, css(OrvantaTheme::deskTextGrey, 13), card);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addStretch();
    return card;
}

masterclass_ui::TapCard *masterclassCard(const S &s, QWidget *parent) {
    auto *card = new masterclass_ui::TapCard(parent);
    card->setObjectName(QStringLiteral("edu_masterclass_card"));
    card->setCursor(Qt::PointingHandCursor);
    card->setStyleSheet(
        QStringLiteral("QFrame#edu_masterclass_card { background: qlineargradient(x1:0, y1:0, x2:1, y2:1,"
                       " stop:0 %1, stop:1 %2); border: 1px solid %3; border-radius: 18px; }")
            .arg(OrvantaTheme::hex(OrvantaTheme::masterclassCard), OrvantaTheme::hex(OrvantaTheme::masterclassCardDeep),
                 OrvantaTheme::rgba(OrvantaTheme::secondary, 0.35)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(10);
    auto *badgeRow = new QHBoxLayout;
    badgeRow->setSpacing(6);
    badgeRow->addWidget(iconLabel(QStringLiteral("auto_awesome"), 16, OrvantaTheme::secondary, card));
    badgeRow->addWidget(masterclass_ui::pillLabel(QStringLiteral("MASTERCLASS"), OrvantaTheme::secondary, card,
                                                  "edu_masterclass_badge"));
    badgeRow->addStretch();
    column->addLayout(badgeRow);
    column->addWidget(plainLabel(QStringLiteral("Trading Masterclass"), css(OrvantaTheme::textPrimary, 20, 800), card));
    auto *text = plainLabel(s.eduHubMasterclassText(), css(OrvantaTheme::textSoft, 14), card);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *button = new QWidget(card);
    button->setObjectName(QStringLiteral("edu_masterclass_start"));
    button->setAttribute(Qt::WA_StyledBackground);
    button->setStyleSheet(QStringLiteral("QWidget#edu_masterclass_start { background: %1; border-radius: 10px; }")
                              .arg(OrvantaTheme::hex(OrvantaTheme::secondary)));
    auto *buttonRow = new QHBoxLayout(button);
    buttonRow->setContentsMargins(14, 8, 12, 8);
    buttonRow->setSpacing(6);
    buttonRow->addWidget(plainLabel(s.eduHubStartLearning(), css(OrvantaTheme::onPrimary, 14, 700), button));
    buttonRow->addWidget(iconLabel(QStringLiteral("arrow_forward"), 16, OrvantaTheme::onPrimary, button));
    button->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(button, 0, Qt::AlignLeft);
    return card;
}

ProgressCard globalProgressCard(int watched, int inAll, const S &s, QWidget *parent) {
    const int percent = edukacja_rules::percentOf(watched, inAll);
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("edu_global_progress"));
    card->setStyleSheet(
        QStringLiteral("QFrame#edu_global_progress { background: %1; border: 1px solid %2;"
                       " border-radius: 16px; }")
            .arg(OrvantaTheme::hex(OrvantaTheme::deskSurface), OrvantaTheme::hex(OrvantaTheme::deskBorder)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(iconLabel(QStringLiteral("trending_up"), 22, OrvantaTheme::secondary, card));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(s.eduHubYourProgress(watched, inAll), css(OrvantaTheme::deskTextBright, 14, 700), card,
                                "edu_global_progress_text"));
    texts->addWidget(plainLabel(QStringLiteral("🔥 ") + QString::number(percent) + u'%',
                                css(OrvantaTheme::tertiary, 13, 700), card, "edu_global_percent"));
    row->addLayout(texts, 1);
    auto *animatedPercent = plainLabel(QStringLiteral("0%"), css(OrvantaTheme::deskTextBright, 22, 800), card,
                                       "edu_global_animated_percent");
    row->addWidget(animatedPercent);
    column->addLayout(row);
    auto *bar = new NeonProgressBar(0, card);
    bar->setObjectName(QStringLiteral("edu_global_bar"));
    column->addWidget(bar);
    return {card, animatedPercent, bar};
}

QWidget *comingSoonCourses(const S &s, QWidget *parent) {
    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("edu_coming_soon"));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QHBoxLayout *noteRow = nullptr;
    QFrame *noteBox = tintedBox(QStringLiteral("edu_polish_only"), OrvantaTheme::amber, 0.1, 0.4, block, &noteRow);
    noteRow->addWidget(iconLabel(QStringLiteral("videocam"), 20, OrvantaTheme::amber, noteBox), 0, Qt::AlignTop);
    auto *text = plainLabel(s.eduHubCoursesPolishOnly(), css(OrvantaTheme::amber, 13, 600), noteBox);
    text->setWordWrap(true);
    noteRow->addWidget(text, 1);
    column->addWidget(noteBox);
    for (const CourseData &course : courseCards()) {
        // The step card's look as a signed-in member sees it before any progress.
        const QString title = titleOf(course, s);
        const QString subtitle = (s.*course.subtitle)();
        const QString count = s.eduHubEpisodesCount(0, 13);
        auto build = [step = course.step, emoji = course.emoji, title, subtitle, count]() -> QWidget * {
            auto *card = new HubCard(HubCard::Kind::Step, OrvantaTheme::primary, nullptr);
            fillStepCard(card, step, emoji, title, subtitle, nullptr, count, 0, {});
            return card;
        };
        auto *blurred = new BlurredCourseCard(build, s.eduHubComingSoon(), block);
        blurred->setObjectName(QStringLiteral("edu_course_soon_") + QString::number(course.step));
        column->addWidget(blurred);
    }
    return block;
}

} // namespace edukacja_parts
