#include "screens/placeholder_screen.h"

#include "l10n/s.h"
#include "ui/orvanta_theme.h"
#include "widgets/premium_screen_header.h"

#include <QEvent>
#include <QVBoxLayout>

PlaceholderScreen::PlaceholderScreen(const QString &screenName, QWidget *parent, const QStringList &tourKeys)
    : PlaceholderScreen(screenName, nullptr, parent, tourKeys) {}

PlaceholderScreen::PlaceholderScreen(const QString &screenName, Label label, QWidget *parent,
                                     const QStringList &tourKeys)
    : QWidget(parent), _screenName(screenName), _label(label) {
    setObjectName(QStringLiteral("placeholder_screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#placeholder_screen { background: %1; }")
                      .arg(OrvantaTheme::hex(OrvantaTheme::screenBackground)));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _header = new PremiumScreenHeader(screenName, this);
    layout->addWidget(_header);
    for (const QString &key : tourKeys) {
        auto *section = new QWidget(this);
        section->setObjectName(key);
        section->setMinimumHeight(40);
        layout->addWidget(section);
    }
    layout->addStretch();
    retranslate();
}

QString PlaceholderScreen::title() const {
    return _header->title();
}

void PlaceholderScreen::retranslate() {
    if (_label)
        _header->setTitle((S::of(this).*_label)());
}

void PlaceholderScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange)
        retranslate();
    QWidget::changeEvent(event);
}
