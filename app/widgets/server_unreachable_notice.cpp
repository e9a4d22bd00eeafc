#include "widgets/server_unreachable_notice.h"

#include "l10n/s.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// Texts of this notice alone: they live here, in both languages.
struct Text {
    const char *pl;
    const char *en;
    QString of(bool polish) const { return QString::fromUtf8(polish ? pl : en); }
};
constexpr Text kUnreachable{"Nie można połączyć się z serwerem. Pokazane dane mogą być nieaktualne.",
                            "The server cannot be reached. What is shown may be out of date."};
constexpr Text kRetry{"Spróbuj ponownie", "Try again"};

} // namespace

QString ServerUnreachableNotice::message(bool polish) {
    return kUnreachable.of(polish);
}

QString ServerUnreachableNotice::message(const QWidget *context) {
    return message(S::of(context).isPolish());
}

ServerUnreachableNotice::ServerUnreachableNotice(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("server_unreachable_notice"));
    setStyleSheet(QStringLiteral("QFrame#server_unreachable_notice { background: %1; border: 1px solid %2;"
                                 " border-radius: 8px; }")
                      .arg(OrvantaTheme::rgba(OrvantaTheme::amber, 0.1), OrvantaTheme::rgba(OrvantaTheme::amber, 0.4)));
    _grid = new QGridLayout(this);
    _grid->setContentsMargins(12, 8, 8, 8);
    _grid->setHorizontalSpacing(10);
    _grid->setVerticalSpacing(6);
    _grid->addWidget(Icons::label(QStringLiteral("cloud_off"), 18, OrvantaTheme::amber, this), 0, 0);
    _text = plainLabel(QString(), labelCss(OrvantaTheme::deskTextBright, 13), this,
                       QStringLiteral("server_unreachable_text"));
    _text->setWordWrap(true);
    _grid->addWidget(_text, 0, 1);
    _grid->setColumnStretch(1, 1);
    _retry = new QPushButton(this);
    _retry->setObjectName(QStringLiteral("server_unreachable_retry"));
    _retry->setCursor(Qt::PointingHandCursor);
    _retry->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QPushButton { background: transparent; color: @amber; border: 1px solid @amber/0.5;"
                       " border-radius: 6px; padding: 4px 12px; font-size: 13px; font-weight: 600; }"
                       "QPushButton:hover { background: @amber/0.12; }")));
    connect(_retry, &QPushButton::clicked, this, &ServerUnreachableNotice::retryRequested);
    placeRetry();
    refreshTexts();
    hide();
}

QString ServerUnreachableNotice::text() const {
    return _text->text();
}

void ServerUnreachableNotice::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    placeRetry();
}

void ServerUnreachableNotice::placeRetry() {
    // Beside the text where there is room; under it in a narrow column, so the text keeps its width.
    const bool under = width() < narrowWidth;
    const int index = _grid->indexOf(_retry);
    if (index >= 0) {
        int row = 0, column = 0, rows = 0, columns = 0;
        _grid->getItemPosition(index, &row, &column, &rows, &columns);
        if ((row == 1) == under)
            return;
        _grid->removeWidget(_retry);
    }
    if (under)
        _grid->addWidget(_retry, 1, 1, Qt::AlignLeft);
    else
        _grid->addWidget(_retry, 0, 2);
}

void ServerUnreachableNotice::changeEvent(QEvent *event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::ParentChange)
        refreshTexts();
}

void ServerUnreachableNotice::refreshTexts() {
    const bool polish = S::of(this).isPolish();
    _text->setText(kUnreachable.of(polish));
    _retry->setText(kRetry.of(polish));
}
