#pragma once

#include <QLocale>

// Qt's own texts (file dialogs, standard buttons, context menus of text fields) in the app's
// language: Qt's translation of its base module for the locale, replacing the one before. Without
// the translation files installed, Qt's English stays.
void installQtTranslations(const QLocale &locale);
