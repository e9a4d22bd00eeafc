#include "features/chat/day_separator.h"

#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>

namespace {

class FadingLine final : public QWidget {
public:
    FadingLine(bool fadesRight, QWidget *parent) : QWidget(parent), _right(fadesRight) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), 0);
        const QColor line = OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 38);
        const QColor none = OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 0);
        g.setColorAt(0, _right ? line : none);
        g.setColorAt(1, _right ? none : line);
        p.fillRect(rect(), g);
    }

private:
    bool _right;
};

} // namespace

DaySeparator::DaySeparator(const QString &label, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("daySeparator"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 20, 0, 20);
    row->setSpacing(12);
    row->addWidget(new FadingLine(false, this), 1);
    row->addWidget(plainLabel(label, labelCss(OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 102), 12, 600, 1),
                              this, QStringLiteral("dayLabel")));
    row->addWidget(new FadingLine(true, this), 1);
}
