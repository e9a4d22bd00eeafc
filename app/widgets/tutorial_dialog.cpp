#include "widgets/tutorial_dialog.h"

#include "core/log.h"
#include "core/preferences.h"

QCoro::Task<> TutorialDialog::markAsDismissed() {
    try {
        if (!Preferences::instance().setBool(dismissedKey, true))
            throw std::runtime_error("the preferences store refused the write");
        Log::print(QStringLiteral("✅ [TUTORIAL] Marked as dismissed"));
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [TUTORIAL] Error saving to cache: ") + QString::fromUtf8(e.what()));
    }
    co_return;
}
