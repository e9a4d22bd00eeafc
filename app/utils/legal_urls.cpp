#include "utils/legal_urls.h"

#include "orvanta/build_info.h"

#include <QWidget>

namespace {

QString &siteOverride() {
    static QString origin;
    return origin;
}

bool isPolish(const QLocale &locale) {
    // QLocale already maps deprecated codes to their current ones.
    return QLocale::languageToCode(locale.language()).toLower() == u"pl";
}

QString page(const QLocale &locale, const QString &name) {
    return LegalUrls::site() + (isPolish(locale) ? QStringLiteral("/pl/") : QStringLiteral("/en/")) + name;
}

} // namespace

QString LegalUrls::termsUrl(const QLocale &locale) {
    return page(locale, QStringLiteral("terms"));
}

QString LegalUrls::privacyUrl(const QLocale &locale) {
    return page(locale, QStringLiteral("privacy"));
}

QString LegalUrls::termsUrlOf(const QWidget *context) {
    return termsUrl(context ? context->locale() : QLocale());
}

QString LegalUrls::privacyUrlOf(const QWidget *context) {
    return privacyUrl(context ? context->locale() : QLocale());
}

QString LegalUrls::site() {
    QString origin = siteOverride().isEmpty() ? QStringLiteral(ORVANTA_LEGAL_SITE) : siteOverride();
    while (origin.endsWith(u'/'))
        origin.chop(1);
    return origin;
}

void LegalUrls::setSite(const QString &origin) {
    siteOverride() = origin;
}
