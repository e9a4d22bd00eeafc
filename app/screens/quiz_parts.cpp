#include "screens/quiz_parts.h"

#include "l10n/s.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace quiz_parts {

std::optional<QString> categoryTitle(const S &texts, const QString &category) {
    if (category == QLatin1String("podstawy"))
        return texts.questionQuizBasics();
    if (category == QLatin1String("techniczna"))
        return texts.questionQuizTechnical();
    if (category == QLatin1String("fundamentalna"))
        return texts.questionQuizFundamental();
    if (category == QLatin1String("ogolny"))
        return texts.questionQuizGeneral();
    return std::nullopt;
}

QLabel *plainLabel(const QString &text, const QString &css, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(OrvantaTheme::css(css));
    return label;
}

QFrame *thinLine(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(OrvantaTheme::css(QStringLiteral("background: @deskBorder; border: none;")));
    return line;
}

QToolButton *backArrow(const QString &objectName, QWidget *parent) {
    auto *back = new QToolButton(parent);
    back->setObjectName(objectName);
    back->setIcon(Icons::icon(QStringLiteral("arrow_back"), OrvantaTheme::deskTextBright));
    back->setIconSize(QSize(22, 22));
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    return back;
}

QFrame *explanationBox(const QString &heading, const QString &text, QWidget *parent) {
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("explanation_box"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(OrvantaTheme::css(QStringLiteral("QFrame#explanation_box { background: @primary/0.06; border: "
                                                        "1px solid @primary/0.25; border-radius: 12px; }")));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(7);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(Icons::label(QStringLiteral("menu_book"), 18, OrvantaTheme::primary, box));
    header->addWidget(plainLabel(heading,
                                 QStringLiteral("color: @primary; font-size: 14px; font-weight: 700; border: none;"
                                                " background: transparent;"),
                                 box),
                      1);
    column->addLayout(header);
    auto *body = plainLabel(
        text, QStringLiteral("color: @deskText; font-size: 14px; border: none; background: transparent;"), box);
    body->setObjectName(QStringLiteral("explanation_text"));
    body->setWordWrap(true);
    column->addWidget(body);
    return box;
}

} // namespace quiz_parts
