#pragma once

#include <QCoroTask>

// The date-formatting symbols (month and day names) of the locales the screens use.
class DateLocale final {
public:
    // Idempotent; the first successful call loads the Polish and English symbols.
    static QCoro::Task<> ensureInitialized();
    static bool isInitialized();
};
