#include "screens/placeholder_screen.h"

#include "widgets/premium_screen_header.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderScreen::PlaceholderScreen(const QString &title, QWidget *parent, const QStringList &tourKeys)
    : QWidget(parent), _title(title) {
    setObjectName(QStringLiteral("placeholder_screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#placeholder_screen { background: #0D0D0D; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PremiumScreenHeader(title, this));
    for (const QString &key : tourKeys) {
        auto *section = new QWidget(this);
        section->setObjectName(key);
        section->setMinimumHeight(40);
        layout->addWidget(section);
    }
    layout->addStretch();
}
