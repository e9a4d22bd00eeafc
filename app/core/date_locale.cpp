#include "core/date_locale.h"

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>

#include <stdexcept>

namespace {
bool g_loaded = false;
} // namespace

QCoro::Task<> DateLocale::ensureInitialized() {
    if (g_loaded)
        co_return;
    for (const char *name : {"pl", "en"}) {
        UErrorCode status = U_ZERO_ERROR;
        icu::DateFormatSymbols symbols(icu::Locale(name), status);
        int32_t count = 0;
        symbols.getMonths(count);
        if (U_FAILURE(status) || count < 12)
            throw std::runtime_error(std::string("Date symbols unavailable for ") + name + ": " + u_errorName(status));
    }
    g_loaded = true;
}

bool DateLocale::isInitialized() {
    return g_loaded;
}
