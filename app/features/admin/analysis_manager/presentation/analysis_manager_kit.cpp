#include "features/admin/analysis_manager/presentation/analysis_manager_kit.h"

#include "features/admin/back_office.h"
#include "ui/icons.h"
#include "ui/plain_label.h"
#include "widgets/progress_ring.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace analysis_manager {

using Theme = OrvantaTheme;

QString filledButtonCss(const QColor &fill, const QColor &text) {
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                          " padding: 10px 18px; font-size: 14px; font-weight: 700; }"
                          "QPushButton:disabled { background: %3; }")
        .arg(Theme::rgba(fill), Theme::rgba(text), Theme::rgba(fill, 0.5));
}

QString textButtonCss(const QColor &colour) {
    return QStringLiteral("QPushButton { background: transparent; color: %1; border: none; padding: 10px 14px;"
                          " font-size: 14px; font-weight: 600; }")
        .arg(Theme::rgba(colour));
}

QPushButton *managerButton(const QString &text, const QString &name, const QString &css, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(css);
    return b;
}

QToolButton *iconButton(const QString &icon, const QColor &colour, const QString &name, const QString &tooltip,
                        QWidget *parent, int size) {
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(Icons::icon(icon, colour));
    b->setIconSize({size, size});
    b->setToolTip(tooltip);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; padding: 4px; }"
                                    "QToolButton:hover { background: %1; border-radius: 8px; }")
                         .arg(Theme::rgba(colour, 0.15)));
    return b;
}

QWidget *emptyPane(const QString &icon, const QString &title, const QString &titleName, const QString &hint,
                   QWidget *parent) {
    auto *empty = new QWidget(parent);
    auto *column = new QVBoxLayout(empty);
    column->addStretch();
    column->addWidget(Icons::label(icon, 72, Theme::deskTextFaint, empty), 0, Qt::AlignHCenter);
    QLabel *heading = plainLabel(title, labelCss(Theme::deskTextGrey, 16, 600), empty, titleName);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    QLabel *line = plainLabel(hint, labelCss(Theme::deskTextGrey, 13), empty);
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    column->addStretch();
    return empty;
}

QFrame *cyanCard(const QString &name, QWidget *parent, int radius) {
    auto *card = new QFrame(parent);
    card->setObjectName(name);
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                            .arg(name, Theme::hex(Theme::deskSurface), Theme::rgba(managerCyan, 0.3))
                            .arg(radius));
    return card;
}

QWidget *dialogBox(const QString &name, QWidget *parent, const QColor &background) {
    auto *box = new QWidget(parent);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }")
                           .arg(name, Theme::rgba(background), Theme::hex(Theme::deskBorder)));
    return box;
}

QScrollArea *plainScroll(QWidget *content, QWidget *parent) {
    auto *scroll = new QScrollArea(parent);
    back_office::clearScroll(scroll);
    content->setObjectName(content->objectName().isEmpty() ? QStringLiteral("analysisScrollBody")
                                                           : content->objectName());
    content->setStyleSheet(QStringLiteral("QWidget#%1 { background: transparent; }").arg(content->objectName()));
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

QLabel *heading(const QString &text, QWidget *parent, int size) {
    return plainLabel(text, labelCss(Theme::deskTextBright, size, 700), parent);
}

QFrame *divider(QWidget *parent) {
    auto *rule = new QFrame(parent);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(Theme::hex(Theme::deskBorder)));
    return rule;
}

Choices::Choices(const QString &name, const QString &title, const QList<std::pair<QString, QString>> &options,
                 QWidget *parent)
    : QWidget(parent) {
    setObjectName(name);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(heading(title, this, 14));
    _group = new QButtonGroup(this);
    for (const auto &[label, value] : options) {
        auto *radio = new QRadioButton(label, this);
        radio->setObjectName(name + u'_' + value);
        radio->setProperty("value", value);
        radio->setCursor(Qt::PointingHandCursor);
        radio->setStyleSheet(
            QStringLiteral("QRadioButton { color: %1; font-size: 14px; }").arg(Theme::hex(Theme::deskTextBright)));
        _group->addButton(radio);
        column->addWidget(radio);
    }
    connect(_group, &QButtonGroup::buttonClicked, this, [this](QAbstractButton *b) {
        if (onChoose)
            onChoose(b->property("value").toString());
    });
}

void Choices::setValue(const QString &value) {
    const QSignalBlocker blocker(_group);
    for (QAbstractButton *b : _group->buttons())
        b->setChecked(b->property("value").toString() == value);
}

QString Choices::value() const {
    QAbstractButton *b = _group->checkedButton();
    return b ? b->property("value").toString() : QString();
}

Choices *visibilityChoices(QWidget *parent) {
    return new Choices(
        QStringLiteral("analysisVisibility"), QStringLiteral("Widoczność"),
        {{QStringLiteral("Public"), QStringLiteral("public")}, {QStringLiteral("Premium"), QStringLiteral("premium")}},
        parent);
}

Choices *typeChoices(QWidget *parent) {
    return new Choices(
        QStringLiteral("analysisType"), QStringLiteral("Typ analizy"),
        {{QStringLiteral("Daily"), QStringLiteral("daily")}, {QStringLiteral("Weekly"), QStringLiteral("weekly")}},
        parent);
}

QCheckBox *publishSwitch(QVBoxLayout *column, QWidget *parent) {
    auto *toggle = new QCheckBox(QStringLiteral("Opublikowane"), parent);
    toggle->setObjectName(QStringLiteral("analysisPublished"));
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setStyleSheet(
        QStringLiteral("QCheckBox { color: %1; font-size: 14px; font-weight: 700; spacing: 10px; }"
                       "QCheckBox::indicator { width: 36px; height: 18px; border-radius: 9px; background: %2; }"
                       "QCheckBox::indicator:checked { background: %3; }")
            .arg(Theme::hex(Theme::deskTextBright), Theme::hex(Theme::disabledFill),
                 Theme::hex(back_office::successGreen)));
    column->addWidget(toggle);
    column->addWidget(plainLabel(QStringLiteral("Analiza będzie widoczna dla użytkowników"),
                                 labelCss(Theme::deskTextGrey, 12), parent));
    return toggle;
}

QWidget *ringButtonContent(QPushButton *button, ProgressRing **ring) {
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(0, 0, 0, 0);
    *ring = new ProgressRing(18, button);
    (*ring)->setColour(Qt::white);
    (*ring)->hide();
    row->addWidget(*ring, 0, Qt::AlignCenter);
    return button;
}

QCoro::Task<> ignoreResult(QCoro::Task<QVariant> task) {
    co_await task;
}

} // namespace analysis_manager
