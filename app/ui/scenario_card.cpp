#include "ui/scenario_card.h"

#include "ui/orvanta_theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

QColor scenarioColor(ScenarioType type) {
    switch (type) {
    case ScenarioType::equal:
        return OrvantaTheme::tertiary;
    case ScenarioType::lower:
        return OrvantaTheme::signalRed;
    case ScenarioType::higher:
        return OrvantaTheme::signalGreen;
    }
    return {};
}

ScenarioCard::ScenarioCard(const QString &title, const QString &body, ScenarioType type, QWidget *parent)
    : QFrame(parent), _type(type), _title(new QLabel(title, this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    _title->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    _title->setStyleSheet(
        QStringLiteral("color: %1; font-size: 18px; font-weight: 600;").arg(scenarioColor(type).name()));
    layout->addWidget(_title);
    if (!body.isEmpty()) {
        // Rich text only for the line height; the body itself is escaped.
        _body = new QLabel(this);
        _body->setTextFormat(Qt::RichText);
        _body->setText(QStringLiteral("<div style=\"line-height:140%;\">%1</div>")
                           .arg(body.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))));
        _body->setWordWrap(true);
        _body->setStyleSheet(OrvantaTheme::css(QStringLiteral("color: @textBody; font-size: 15px;")));
        layout->addWidget(_body);
    }
}

void ScenarioCard::paintEvent(QPaintEvent *) {
    QColor border = scenarioColor(_type);
    border.setAlphaF(0.3f);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, 1));
    p.setBrush(OrvantaTheme::cardDeep);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}
