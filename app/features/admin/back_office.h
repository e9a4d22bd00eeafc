#pragma once

#include <QColor>
#include <QJsonValue>
#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

class QJsonObject;
class QScrollArea;
class QWidget;

namespace supabase {
class BackendError;
}

// What the back-office screens share: their outcome snack bars, how a failure reads, how a
// procedure's map answer counts, the language choice for texts they store, and their page frame.
namespace back_office {

inline const QColor successGreen{0x00, 0xD4, 0x6E};
inline const QColor failureRed{0xFF, 0x3B, 0x30};

// A failure a screen raises itself (a refused procedure answer, a validation message, a missing
// sign-in). Users see it as "Exception: " and the message.
class ScreenError final : public std::runtime_error {
public:
    explicit ScreenError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The text form of a failure: a back-end or transport error in plain words of the app's language
// (backendErrorText), "Exception: " and the message for anything the application raised.
QString failureText(const std::exception &error);
QString failureText(std::exception_ptr error);
// A back-end error as staff read it, in the app's language: no answer at all, an ended session, a
// refused right, a failed or refusing server; the last two keep the server's own message after it.
QString backendErrorText(const supabase::BackendError &error);

// `row`'s `key` as text: a string as it stands, a number as it prints, anything else empty.
QString rowText(const QJsonObject &row, const char *key);

// A procedure's map answer: nothing when its `success` is exactly true, else its `error` text, or
// "Nieznany błąd" / "Unknown error" when it has none.
std::optional<QString> procedureFailure(const QJsonValue &answer, bool polish);
// The same as a raised ScreenError.
void requireSuccess(const QJsonValue &answer, bool polish);

// Whether `context` shows the Polish string table; the screens store some texts by it.
bool isPolish(const QWidget *context);

void showSuccess(QWidget *context, const QString &text);
void showFailure(QWidget *context, const QString &text);

// `content` centred in a full-width page, at most `maxWidth` logical pixels wide.
QWidget *centredPage(QWidget *content, int maxWidth, QWidget *parent = nullptr);

// Names `screen` and paints it in the shell's background colour.
void shellScreen(QWidget *screen, const QString &name);

// A see-through, frameless scroll area whose widget follows its width.
void clearScroll(QScrollArea *scroll);
// A see-through widget named `name`, such as the one a scroll area holds.
QWidget *clearHolder(const QString &name);
// Puts `content`, centred as a page at most `maxWidth` wide, into `holder` and hands that to `scroll`.
void fillScroll(QScrollArea *scroll, QWidget *holder, QWidget *content, int maxWidth);

} // namespace back_office
