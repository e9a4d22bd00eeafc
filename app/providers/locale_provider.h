#pragma once

#include "toolkit/change_notifier.h"

#include <QCoroTask>
#include <QLocale>
#include <QString>

#include <optional>

class QWidget;

// The user's choice of app language, kept in the preferences store ("pl" or "en"); no choice means the app
// follows the system language. The root component resolves the language from it and rebuilds the app in
// that language whenever it notifies.
class LocaleProvider final : public ChangeNotifier {
    Q_OBJECT
public:
    static inline const QString storageKey = QStringLiteral("app_locale");

    explicit LocaleProvider(QObject *parent = nullptr) : ChangeNotifier(parent) {}

    // The chosen language as its code and as a locale; none while the system language is followed.
    std::optional<QString> languageCode() const { return _languageCode; }
    std::optional<QLocale> locale() const;

    // Loads the saved choice and notifies. An error is logged and leaves the choice as it was.
    QCoro::Task<> init();
    // Makes the locale's language the choice, stores it, moves the push registration to it and notifies.
    // Choosing the language already chosen does nothing. A failed write is logged; the choice still holds
    // for this run.
    QCoro::Task<> setLocale(const QLocale &locale);
    // Follows the system language again and notifies; the push registration keeps its language.
    QCoro::Task<> resetToSystem();

    // "System" without a choice, "Polski", "English", else the chosen code in capitals.
    QString displayLanguage() const;

    // "pl" when the widget's locale is Polish, else "en": content code picks a row's English fields by it.
    static QString effectiveLanguageCode(const QWidget *context);

    // The language the app runs in: the choice when there is one; English when the system gives no locale;
    // Polish for a Polish system; English for any other.
    static QLocale resolveLocale(std::optional<QLocale> chosen, std::optional<QLocale> system);

private:
    std::optional<QString> _languageCode;
};
