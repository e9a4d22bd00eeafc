#include "providers/locale_provider.h"

#include "core/log.h"
#include "core/preferences.h"
#include "services/push_token_service.h"

#include <QPointer>
#include <QWidget>

#include <exception>
#include <stdexcept>

namespace {

void log(const QString &message) {
    Log::print(QStringLiteral("[LocaleProvider] ") + message);
}

QString codeOf(const QLocale &locale) {
    return QLocale::languageToCode(locale.language());
}

QString orNull(const std::optional<QString> &value) {
    return value.value_or(QStringLiteral("null"));
}

} // namespace

std::optional<QLocale> LocaleProvider::locale() const {
    if (!_languageCode)
        return std::nullopt;
    return QLocale(*_languageCode);
}

QCoro::Task<> LocaleProvider::init() {
    log(QStringLiteral("🚀 init() called"));
    try {
        Preferences &prefs = Preferences::instance();
        if (!prefs.isOpen())
            throw std::runtime_error("the preferences store is not available");
        const std::optional<QString> saved = prefs.getString(storageKey);
        log(QStringLiteral("📖 Saved locale from prefs: ") + orNull(saved));
        if (saved && !saved->isEmpty()) {
            _languageCode = *saved;
            log(QStringLiteral("✅ Loaded locale: ") + *_languageCode);
        } else {
            _languageCode.reset();
            log(QStringLiteral("ℹ️ No saved locale, using system"));
        }
        notifyListeners();
    } catch (const std::exception &e) {
        log(QStringLiteral("❌ Error loading locale: ") + QString::fromUtf8(e.what()));
    }
    co_return;
}

QCoro::Task<> LocaleProvider::setLocale(const QLocale &locale) {
    const QString code = codeOf(locale);
    log(QStringLiteral("🌍 setLocale called with: ") + code);
    log(QStringLiteral("🌍 Current locale: ") + orNull(_languageCode));
    if (_languageCode == code) {
        log(QStringLiteral("⚠️ Same locale, skipping"));
        co_return;
    }
    _languageCode = code;

    if (Preferences::instance().setString(storageKey, code))
        log(QStringLiteral("✅ Locale saved to prefs: ") + code);
    else
        log(QStringLiteral("❌ Error saving locale: the preferences store did not take ") + storageKey);

    PushTokenService &push = PushTokenService::instance();
    if (push.isInitialized()) {
        const QString pushLanguage = code == u"pl" ? QStringLiteral("pl") : QStringLiteral("en");
        QPointer<LocaleProvider> self(this);
        try {
            co_await push.updateLanguage(pushLanguage);
            log(QStringLiteral("🔔 Push token language updated to: ") + pushLanguage);
        } catch (const std::exception &e) {
            log(QStringLiteral("⚠️ Error updating push token language: ") + QString::fromUtf8(e.what()));
        }
        if (!self)
            co_return;
    }

    log(QStringLiteral("🔄 Calling notifyListeners..."));
    notifyListeners();
    log(QStringLiteral("✅ notifyListeners called"));
}

QCoro::Task<> LocaleProvider::resetToSystem() {
    _languageCode.reset();
    if (!Preferences::instance().remove(storageKey))
        log(QStringLiteral("Error removing locale: the preferences store did not remove ") + storageKey);
    notifyListeners();
    co_return;
}

QString LocaleProvider::displayLanguage() const {
    if (!_languageCode)
        return QStringLiteral("System");
    if (*_languageCode == u"pl")
        return QStringLiteral("Polski");
    if (*_languageCode == u"en")
        return QStringLiteral("English");
    return _languageCode->toUpper();
}

QString LocaleProvider::effectiveLanguageCode(const QWidget *context) {
    const QLocale locale = context ? context->locale() : QLocale();
    return locale.language() == QLocale::Polish ? QStringLiteral("pl") : QStringLiteral("en");
}

QLocale LocaleProvider::resolveLocale(std::optional<QLocale> chosen, std::optional<QLocale> system) {
    if (chosen)
        return *chosen;
    if (system && system->language() == QLocale::Polish)
        return QLocale(QLocale::Polish);
    return QLocale(QLocale::English);
}
