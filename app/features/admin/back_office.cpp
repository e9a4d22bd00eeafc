#include "features/admin/back_office.h"

#include "l10n/s.h"
#include "supabase/backend_error.h"
#include "toolkit/overlays.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QWidget>

namespace back_office {

QString failureText(const std::exception &error) {
    if (dynamic_cast<const supabase::BackendError *>(&error))
        return QString::fromUtf8(error.what());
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

} // namespace back_office
