#include "startup/qt_translations.h"

#include "core/log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

void installQtTranslations(const QLocale &locale) {
    static std::unique_ptr<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    // Qt's texts are written in English: nothing to load for it.
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        Log::print(QStringLiteral("⚠️ [LOCALE] No Qt translation for ") + locale.name());
        return;
    }
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
}
