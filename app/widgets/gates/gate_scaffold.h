#pragma once

#include "ui/orvanta_theme.h"

#include <QColor>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// The common layout of the gate screens: logo, illustration, title and message, a filled primary
// and an outlined secondary button, in a centred column at most 600 pixels wide.
class GateScaffold final : public QWidget {
    Q_OBJECT
public:
    struct Content {
        QString title;
        QString message;
        QString primaryLabel;
        std::function<void()> primaryAction;
        QString secondaryLabel;
        std::function<void()> secondaryAction;
        QWidget *illustration = nullptr; // taken over by the scaffold
        QColor secondaryColour = OrvantaTheme::primary;
    };

    explicit GateScaffold(Content content, QWidget *parent = nullptr);
    void setTexts(const QString &title, const QString &message, const QString &primary, const QString &secondary);

    QPushButton *primaryButton() const { return _primary; }
    QPushButton *secondaryButton() const { return _secondary; }
    QLabel *logo() const { return _logo; }

private:
    Content _content;
    QLabel *_logo;
    QLabel *_title;
    QLabel *_message;
    QPushButton *_primary;
    QPushButton *_secondary;
};
