#pragma once

#include "l10n/s.h"
#include "ui/orvanta_theme.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// A 1280 × 800 window in one language on the desk background, as the app's root sets them up
// (the process default locale follows, for widgets built before they join it). Not yet shown.
inline std::unique_ptr<QWidget> deskWindow(bool polish) {
    const QLocale locale(polish ? QLocale::Polish : QLocale::English);
    QLocale::setDefault(locale);
    auto window = std::make_unique<QWidget>();
    window->setLocale(locale);
    window->resize(1280, 800);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, OrvantaTheme::shellBackground);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    return window;
}

// What a screen shows as text: labels, buttons, field hints and the items of drop-downs.
inline QStringList shownTexts(const QWidget *root) {
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>())
        texts.append(label->text());
    for (const QAbstractButton *button : root->findChildren<QAbstractButton *>())
        texts.append(button->text());
    for (const QLineEdit *line : root->findChildren<QLineEdit *>())
        texts.append(line->placeholderText());
    for (const QPlainTextEdit *edit : root->findChildren<QPlainTextEdit *>())
        texts.append(edit->placeholderText());
    for (const QComboBox *combo : root->findChildren<QComboBox *>())
        for (int i = 0; i < combo->count(); ++i)
            texts.append(combo->itemText(i));
    texts.removeAll(QString());
    return texts;
}

using ScreenText = QString (S::*)() const;

// No text of the other language among what the screen shows: for each of the screen's texts whose two
// forms differ, the other form is neither a whole text shown nor, when it is long enough not to be a
// common word, part of one.
inline void expectNoTextOfTheOtherLanguage(const QWidget *root, bool polish, const QList<ScreenText> &texts,
                                           const char *screen) {
    const S &shownTable = S::forLanguage(polish ? u"pl" : u"en");
    const S &otherTable = S::forLanguage(polish ? u"en" : u"pl");
    const QStringList shown = shownTexts(root);
    ASSERT_FALSE(shown.isEmpty()) << screen;
    for (const ScreenText text : texts) {
        const QString other = (otherTable.*text)().trimmed();
        if (other.isEmpty() || other == (shownTable.*text)().trimmed())
            continue;
        for (const QString &seen : shown)
            EXPECT_FALSE(seen.trimmed() == other || (other.size() >= 8 && seen.contains(other)))
                << screen << (polish ? " in Polish shows \"" : " in English shows \"") << seen.toStdString() << '"';
    }
}
