#include "features/admin/back_office.h"

#include "l10n/s.h"
#include "supabase/backend_error.h"
#include "toolkit/overlays.h"
#include "ui/orvanta_theme.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace back_office {

namespace {

// Texts of this kit alone: they live here, in both languages.
struct PlainText {
    const char *pl;
    const char *en;
    QString of(bool polish) const { return QString::fromUtf8(polish ? pl : en); }
};
constexpr PlainText kOffline{"brak połączenia z serwerem. Sprawdź połączenie i spróbuj ponownie.",
                             "no connection to the server. Check your connection and try again."};
constexpr PlainText kSessionEnded{"sesja wygasła. Zaloguj się ponownie.", "your session has ended. Sign in again."};
constexpr PlainText kNotAllowed{"brak uprawnień do tej operacji", "you are not allowed to do this"};
constexpr PlainText kServerFailed{"serwer nie mógł wykonać żądania", "the server could not complete the request"};
constexpr PlainText kTryLater{", spróbuj ponownie później", "; try again later"};
constexpr PlainText kRefused{"serwer odrzucił żądanie", "the server refused the request"};

} // namespace

QString backendErrorText(const supabase::BackendError &error) {
    // The app's language: windows and queued failures have no widget of their own to ask.
    const bool polish = S::of(nullptr).isPolish();
    if (error.isSessionMissing() || error.status() == 401)
        return kSessionEnded.of(polish);
    // No answer at all: a refused or dropped connection, a live feed that timed out.
    if (error.isNetworkError() || error.status() == 0)
        return kOffline.of(polish);
    if (error.code() == u"42501" || error.status() == 403)
        return kNotAllowed.of(polish);
    // The server's own message says what was wrong (our procedures word theirs for people).
    const bool failed = error.status() >= 500;
    const QString plain = (failed ? kServerFailed : kRefused).of(polish);
    const QString message = error.message().trimmed();
    if (!message.isEmpty())
        return plain + QStringLiteral(": ") + message;
    return failed ? plain + kTryLater.of(polish) : plain;
}

QString failureText(const std::exception &error) {
    if (const auto *backend = dynamic_cast<const supabase::BackendError *>(&error))
        return backendErrorText(*backend);
    return QStringLiteral("Exception: ") + QString::fromUtf8(error.what());
}

QString failureText(std::exception_ptr error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return failureText(e);
    } catch (...) {
    }
    return QStringLiteral("Exception: ");
}

QString rowText(const QJsonObject &row, const char *key) {
    const QJsonValue value = row.value(QLatin1String(key));
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return value.toVariant().toString();
    return {};
}

std::optional<QString> procedureFailure(const QJsonValue &answer, bool polish) {
    const QJsonObject map = answer.toObject();
    if (map.value(QStringLiteral("success")) == QJsonValue(true))
        return std::nullopt;
    const QJsonValue error = map.value(QStringLiteral("error"));
    if (error.isString() && !error.toString().isEmpty())
        return error.toString();
    if (!error.isNull() && !error.isUndefined() && !error.isString())
        return error.toVariant().toString();
    return polish ? QStringLiteral("Nieznany błąd") : QStringLiteral("Unknown error");
}

void requireSuccess(const QJsonValue &answer, bool polish) {
    if (const auto failure = procedureFailure(answer, polish))
        throw ScreenError(*failure);
}

bool isPolish(const QWidget *context) {
    return S::of(context).isPolish();
}

namespace {

void show(QWidget *context, const QString &text, const QColor &background) {
    if (!context)
        return;
    SnackBarOptions options;
    options.background = background;
    options.foreground = Qt::white;
    SnackBar::show(context, text, options);
}

} // namespace

void showSuccess(QWidget *context, const QString &text) {
    show(context, text, successGreen);
}

void showFailure(QWidget *context, const QString &text) {
    show(context, text, failureRed);
}

QWidget *centredPage(QWidget *content, int maxWidth, QWidget *parent) {
    auto *page = new QWidget(parent);
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    content->setParent(page);
    content->setMaximumWidth(maxWidth);
    row->addStretch();
    row->addWidget(content, 100);
    row->addStretch();
    return page;
}

void shellScreen(QWidget *screen, const QString &name) {
    screen->setObjectName(name);
    screen->setAttribute(Qt::WA_StyledBackground);
    screen->setStyleSheet(
        QStringLiteral("QWidget#%1 { background: %2; }").arg(name, OrvantaTheme::hex(OrvantaTheme::shellBackground)));
}

void clearScroll(QScrollArea *scroll) {
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
}

QWidget *clearHolder(const QString &name) {
    auto *holder = new QWidget;
    holder->setObjectName(name);
    holder->setStyleSheet(QStringLiteral("QWidget#%1 { background: transparent; }").arg(name));
    return holder;
}

void fillScroll(QScrollArea *scroll, QWidget *holder, QWidget *content, int maxWidth) {
    auto *outer = new QVBoxLayout(holder);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(centredPage(content, maxWidth, holder));
    scroll->setWidget(holder);
    scroll->viewport()->setAutoFillBackground(false);
}

} // namespace back_office
