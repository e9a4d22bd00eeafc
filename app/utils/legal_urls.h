#pragma once

#include <QLocale>
#include <QString>

class QWidget;

// Addresses of the terms and privacy pages in the user's language: Polish for a Polish locale,
// English for any other. The site's origin is a deployment setting.
class LegalUrls final {
public:
    static QString termsUrl(const QLocale &locale);
    static QString privacyUrl(const QLocale &locale);
    static QString termsUrlOf(const QWidget *context);
    static QString privacyUrlOf(const QWidget *context);

    static QString site();
    static void setSite(const QString &origin); // empty restores the build's default
};
