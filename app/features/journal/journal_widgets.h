#pragma once

#include "l10n/s.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QPushButton>
#include <QString>

#include <functional>
#include <optional>

class ProgressRing;
class QLabel;
class QMouseEvent;
class QScrollArea;
class QWidget;

// Pieces the journal's forms and detail share.
namespace journal_ui {

// A push button that shows a small spinner in place of its text while busy, and is disabled then.
class BusyButton final : public QPushButton {
    Q_OBJECT
public:
    BusyButton(const QString &objectName, const QString &text, const QColor &fill, QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return _busy; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString _text;
    ProgressRing *_ring;
    bool _busy = false;
};

// A bordered card: an optional icon and the title on one line (none without a title), then the
// children one under the other.
QWidget *card(const QString &objectName, const QString &title, const QList<QWidget *> &children,
              const QString &icon = {}, int spacing = 12);
// A card that lights up under the pointer and runs `onTap` on a click (on the next turn, since the
// tap may rebuild the page the card belongs to).
class TapCard final : public QFrame {
public:
    TapCard(const QString &objectName, const QString &sheet, std::function<void()> onTap);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> _onTap;
};
// A thin line across, or (vertical) down between two columns.
QWidget *rule(bool vertical = false);
// A desk page: the left column takes the free width, the right one `rightWidth`; each scrolls. In
// a window too narrow for both the right column stands under the left one.
QWidget *twoColumnPage(QWidget *left, QWidget *right, int rightWidth);
// The label at the left, the value (named "row_value") at the right in its colour.
QWidget *summaryRow(const QString &objectName, const QString &caption, const QString &value, const QColor &colour,
                    bool tabular = false);
// Widgets side by side with equal shares of the width.
QWidget *row(const QList<QWidget *> &children, int spacing = 12);
// Plain text in a colour and size.
QLabel *label(const QString &text, const QColor &colour, int pixelSize = 13, bool bold = false);

// A style-sheet fragment for figures in columns: DejaVu Sans draws every digit at one width.
QString tabularFigures();

// The text of the language: Polish or English. Kept for the small tables of the screens (emotions,
// highlights) whose rows carry both forms.
inline QString pick(bool polish, const char *pl, const char *en) {
    return QString::fromUtf8(polish ? pl : en);
}

// The string table of the language the screen was built in.
inline const S &texts(bool polish) {
    return S::forLanguage(polish ? u"pl" : u"en");
}

// Lays a form dialog out in `modal` (named "<prefix>_modal"): a header with the centred title and
// a cross ("<prefix>_cross") that ends the dialog with nothing, over a scrolling body; answers the
// body, whose layout takes the form's parts.
QWidget *buildModalFrame(QWidget *modal, const QString &prefix, const QString &title, const QColor &titleColour);

// A plain scroll area with a transparent background.
QScrollArea *scrollArea(QWidget *content);

// The signed-in member's back-end user id, read from the client at the moment of the action.
std::optional<QString> currentUserId();

// "✅ " + text on the window's messenger bar for 2 seconds, in green.
void showSuccess(QWidget *context, const QString &text);
// "❌ " + text on the messenger bar, in red, for the messenger's default time.
void showFailure(QWidget *context, const QString &text);

// The text of a failure as the journal shows it: its own failures read "Exception: " + message;
// when the back end gave no answer, that the server cannot be reached (in the language of `context`).
QString failureText(const std::exception &error, const QWidget *context = nullptr);

// A failure the journal screens raise themselves.
class JournalFailure final : public std::runtime_error {
public:
    explicit JournalFailure(const QString &message) : std::runtime_error(message.toStdString()) {}
};

} // namespace journal_ui
