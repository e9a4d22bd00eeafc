#pragma once

#include "screens/edukacja_rules.h"

#include <QColor>
#include <QList>
#include <QString>

class NeonProgressBar;
class QFrame;
class QHBoxLayout;
class QLabel;
class QWidget;
class S;
struct QuizLeaderboardEntry;
namespace masterclass_ui {
class TapCard;
}

// The pieces the education hub is built from: the card tables and the cards' content, the section
// title, the training, masterclass and progress cards, the leaderboard row and the nickname
// dialog's content. The screen wires their taps.
namespace edukacja_parts {

class HubCard;

// A label's style sheet: colour, pixel size and weight on no ground and no border.
QString css(const QColor &colour, int size, int weight = 400);

// The quiz cards: category, step, emoji, title and subtitle.
struct QuizCardData {
    QString category;
    int step;
    QString emoji;
    QString (S::*title)() const;
    QString (S::*subtitle)() const;
};
const QList<QuizCardData> &quizCards();

// The course step cards; a title of none reads the same in both languages.
struct CourseData {
    int step;
    QString key;
    QString collectionId;
    QString emoji;
    QString (S::*title)() const;
    QString sameTitle;
    QString (S::*subtitle)() const;
};
const QList<CourseData> &courseCards();
QString titleOf(const CourseData &course, const S &s);

// A rounded box tinted with `colour` (its fill and border at the given opacities) round a row.
QFrame *tintedBox(const QString &name, const QColor &colour, qreal fill, qreal border, QWidget *parent,
                  QHBoxLayout **row);
// The icon and title of a section; `rowOut` receives the row for trailing widgets.
QWidget *sectionTitle(const QString &icon, const QString &title, QWidget *parent, QHBoxLayout **rowOut = nullptr);
// A one-pixel divider.
QFrame *line(QWidget *parent, bool vertical);

// The content shared by the quiz and course step cards: the title row (step, emoji, title and the
// trailing mark), the subtitle, the count and its bar, and the sign-in note when there is one.
void fillStepCard(QFrame *card, int step, const QString &emoji, const QString &title, const QString &subtitle,
                  QWidget *trailing, const QString &count, double fill, const QString &lockNote);
// The lock, the completed chip or the chevron, without a parent.
QWidget *trailingMark(edukacja_rules::Mark mark, const S &s);

// The member's points box over the leaderboard; `points` receives its label, which shows the
// unknown points until the screen fills it in.
QFrame *pointsBox(const S &s, QWidget *parent, QLabel **points);
// One leaderboard row: the rank's medal or digits, the name (with the member's own mark), the
// points and the accuracy; the member's own row tinted blue.
QWidget *leaderboardRow(const QuizLeaderboardEntry &entry, bool own, const S &s, QWidget *parent);

// The content of the dialog that asks for a nickname before a quiz: a title, the text, and the
// cancel and profile buttons, which close the dialog with false and true.
QFrame *nicknameDialog(const S &s);

// A training card (the pattern quiz, or buy or sell) with its icon, emoji, title, "new" badge and text.
HubCard *trainingCard(bool pattern, const S &s, QWidget *parent);
// The Trading Masterclass card with its badge, text and start button.
masterclass_ui::TapCard *masterclassCard(const S &s, QWidget *parent);
// The global progress card: the episodes watched of all, the percentage, and the counting-up
// percentage and bar that the hub's progress animation drives.
struct ProgressCard {
    QFrame *card;
    QLabel *animatedPercent;
    NeonProgressBar *bar;
};
ProgressCard globalProgressCard(int watched, int inAll, const S &s, QWidget *parent);
// The English courses block: the amber Polish-only note over the six course cards, blurred and
// badged as coming soon.
QWidget *comingSoonCourses(const S &s, QWidget *parent);

} // namespace edukacja_parts
