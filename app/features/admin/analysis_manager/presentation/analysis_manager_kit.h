#pragma once

#include "ui/orvanta_theme.h"

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <utility>

class QButtonGroup;
class QCheckBox;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class ProgressRing;

// The look the analysis manager's panes and dialogs share.
namespace analysis_manager {

inline const QColor &managerCyan = OrvantaTheme::primary; // #00CFFF
inline const QColor publicBlue{0x42, 0xA5, 0xF5};

QString filledButtonCss(const QColor &fill, const QColor &text);
QString textButtonCss(const QColor &colour);
QPushButton *managerButton(const QString &text, const QString &name, const QString &css, QWidget *parent);
QToolButton *iconButton(const QString &icon, const QColor &colour, const QString &name, const QString &tooltip,
                        QWidget *parent, int size = 20);

// A pane's state before an analysis is picked: a large icon, a title (named for tests) and a hint, centred.
QWidget *emptyPane(const QString &icon, const QString &title, const QString &titleName, const QString &hint,
                   QWidget *parent);
// A dark card with curved corners and a thin cyan border.
QFrame *cyanCard(const QString &name, QWidget *parent, int radius = 16);
QWidget *dialogBox(const QString &name, QWidget *parent, const QColor &background = OrvantaTheme::deskSurface);
QScrollArea *plainScroll(QWidget *content, QWidget *parent);
QLabel *heading(const QString &text, QWidget *parent, int size = 15);
QFrame *divider(QWidget *parent);

// Radio choices of one value, laid out under their heading; `onChoose` gets the chosen value.
class Choices final : public QWidget {
public:
    Choices(const QString &name, const QString &title, const QList<std::pair<QString, QString>> &options,
            QWidget *parent);
    void setValue(const QString &value);
    QString value() const;

    std::function<void(const QString &)> onChoose;

private:
    QButtonGroup *_group;
};
Choices *visibilityChoices(QWidget *parent);
Choices *typeChoices(QWidget *parent);

// The "Opublikowane" switch with its subtitle.
QCheckBox *publishSwitch(QVBoxLayout *column, QWidget *parent);
// A hidden white ring centred in the button, shown while its write runs.
QWidget *ringButtonContent(QPushButton *button, ProgressRing **ring);

QCoro::Task<> ignoreResult(QCoro::Task<QVariant> task);

} // namespace analysis_manager
