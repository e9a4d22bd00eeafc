#include "l10n/s.h"

#include "l10n/s_en.h"
#include "l10n/s_pl.h"

#include <QWidget>

#include <stdexcept>

namespace {

const S &polish() {
    static const SPl table;
    return table;
}

const S &english() {
    static const SEn table;
    return table;
}

QString languageCode(const QLocale &locale) {
    return QLocale::languageToCode(locale.language());
}

} // namespace

const S &S::of(const QWidget *context) {
    const QLocale locale = context ? context->locale() : QLocale();
    return locale.language() == QLocale::Polish ? polish() : english();
}

bool S::isPolish() const {
    return this == &polish();
}

const S &S::forLanguage(QStringView code) {
    return code.compare(u"pl", Qt::CaseInsensitive) == 0 ? polish() : english();
}

bool S::isSupported(const QLocale &locale) {
    const QString code = languageCode(locale);
    return code == u"en" || code == u"pl";
}

const S &lookupS(const QLocale &locale) {
    const QString code = languageCode(locale);
    if (code == u"en")
        return english();
    if (code == u"pl")
        return polish();
    throw std::invalid_argument("S failed to load an unsupported locale \"" + locale.name().toStdString() + "\"");
}
