#include "toolkit/key_activation.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>

namespace {

class EnterPressesButtons final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat())
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || button->window()->focusWidget() != button || !button->isEnabled() || !button->isVisible())
            return false;
        if (qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button))
            return false;
        if (auto *push = qobject_cast<QPushButton *>(button); push && (push->autoDefault() || push->isDefault()))
            return false;
        button->click();
        return true;
    }
};

} // namespace

void installEnterPressesButtons(QObject *application) {
    const QString name = QStringLiteral("orvanta_enter_presses_buttons");
    if (application->findChild<EnterPressesButtons *>(name, Qt::FindDirectChildrenOnly))
        return;
    auto *filter = new EnterPressesButtons(application);
    filter->setObjectName(name);
    application->installEventFilter(filter);
}
