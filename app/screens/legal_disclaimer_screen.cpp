#include "screens/legal_disclaimer_screen.h"

#include "core/log.h"
#include "features/auth/account_form.h"
#include "features/signals/signals_screen.h"
#include "l10n/s.h"
#include "toolkit/navigator.h"
#include "ui/orvanta_theme.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace account_form;

namespace {

const QColor &amber = OrvantaTheme::amber;

QWidget *signalsScreen() {
    return new SignalsScreen;
}

} // namespace

LegalDisclaimerScreen::LegalDisclaimerScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("legal_disclaimer_screen"));
    QVBoxLayout *column = centredColumn(this, 640);
    QWidget *host = column->parentWidget();
    column->addStretch();
    column->addWidget(iconBadge(QStringLiteral("warning_amber"), amber, host, 64), 0, Qt::AlignHCenter);
    _title = titleLabel(QStringLiteral("legal_title"), host, 22);
    _title->setStyleSheet(_title->styleSheet() + OrvantaTheme::css(QStringLiteral("color: @amber;")));
    column->addWidget(_title);

    _text = new QTextBrowser(host);
    _text->setObjectName(QStringLiteral("legal_text"));
    _text->setFixedHeight(150);
    _text->setOpenLinks(false);
    _text->setStyleSheet(
        OrvantaTheme::css(QStringLiteral("QTextBrowser { background: #161208; color: @textBody;"
                                         " border: 1px solid @amber; border-radius: 14px; padding: 12px;"
                                         " font-size: 14px; }")));
    connect(_text->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { checkScrolledToEnd(); });
    connect(_text->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { checkScrolledToEnd(); });
    column->addWidget(_text);

    _accept = new BusyButton(QStringLiteral("legal_accept"), host);
    connect(_accept, &QPushButton::clicked, this, [this] { accept(); });
    column->addWidget(_accept);

    auto *riskBox = new QFrame(host);
    riskBox->setObjectName(QStringLiteral("legal_risk_box"));
    riskBox->setStyleSheet(OrvantaTheme::css(QStringLiteral("QFrame#legal_risk_box { background: @error/0.1;"
                                                            " border: 1px solid @error/0.7; border-radius: 12px; }")));
    auto *riskLayout = new QVBoxLayout(riskBox);
    riskLayout->setContentsMargins(14, 12, 14, 12);
    _risk = new QLabel(riskBox);
    _risk->setObjectName(QStringLiteral("legal_risk"));
    _risk->setTextFormat(Qt::PlainText);
    _risk->setWordWrap(true);
    _risk->setAlignment(Qt::AlignCenter);
    _risk->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("color: @errorText; font-size: 13px; border: none; background: transparent;")));
    riskLayout->addWidget(_risk);
    column->addWidget(riskBox);
    column->addStretch();
    retranslate();
}

LegalDisclaimerScreen::~LegalDisclaimerScreen() = default;

void LegalDisclaimerScreen::retranslate() {
    const S &s = S::of(this);
    _title->setText(s.legalWarningTitle());
    const auto paragraph = [](const QString &text) -> QString {
        return QStringLiteral("<p align=\"justify\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
    };
    _text->setHtml(paragraph(s.legalWarningInformationalOnly()) + paragraph(s.legalWarningNoLiability()));
    _risk->setText(s.tradingInvolvesRisk());
    refreshButton();
}

void LegalDisclaimerScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange && _title)
        retranslate();
    QWidget::changeEvent(event);
}

void LegalDisclaimerScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    QTimer::singleShot(0, this, [this] {
        fitTextBox();
        checkScrolledToEnd();
    });
}

void LegalDisclaimerScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    QTimer::singleShot(0, this, [this] {
        fitTextBox();
        checkScrolledToEnd();
    });
}

// The box grows with its text between 150 and 300 pixels; beyond that the text scrolls.
void LegalDisclaimerScreen::fitTextBox() {
    const int chrome = _text->height() - _text->viewport()->height();
    _text->document()->setTextWidth(_text->viewport()->width());
    const int wanted = qBound(150, int(std::ceil(_text->document()->size().height())) + chrome, 300);
    if (_text->height() != wanted)
        _text->setFixedHeight(wanted);
}

// A text that fits without scrolling has a range of zero: its end is in view from the start.
void LegalDisclaimerScreen::checkScrolledToEnd() {
    if (_readToEnd || !_text->isVisible())
        return;
    const QScrollBar *bar = _text->verticalScrollBar();
    // Before the text is laid out the range is empty too; only a laid-out text that fits counts.
    const bool fits = bar->maximum() == 0 && _text->document()->size().height() > 0 &&
                      _text->document()->size().height() <= _text->viewport()->height();
    if ((bar->maximum() > 0 && bar->value() >= bar->maximum()) || fits) {
        _readToEnd = true;
        refreshButton();
    }
}

void LegalDisclaimerScreen::refreshButton() {
    const S &s = S::of(this);
    _accept->setLabel(_readToEnd ? QStringLiteral("✓  ") + s.iAcceptAndContinue() : s.readTheFullText());
    _accept->setEnabled(_readToEnd && !_accepting);
    _accept->setBusy(_accepting);
    // Unlocked, the button takes the blue-to-cyan band of this screen; locked, the kit's disabled look.
    _accept->setStyleSheet(_readToEnd
                               ? OrvantaTheme::css(QStringLiteral(
                                     "QPushButton { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #0A84FF,"
                                     " stop:1 @primary); color: @textPrimary; font-size: 16px; font-weight: 700; }"
                                     "QPushButton:disabled { background: #2F4F6F; }"))
                               : QStringLiteral("QPushButton { font-size: 16px; font-weight: 700; }"));
}

QCoro::Task<> LegalDisclaimerScreen::accept() {
    if (!_readToEnd || _accepting)
        co_return;
    QPointer<LegalDisclaimerScreen> self(this);
    _accepting = true;
    refreshButton();
    Log::print(QStringLiteral("✅ [LEGAL_DISCLAIMER] User accepted legal disclaimer"));
    Log::print(QStringLiteral("🚀 [LEGAL_DISCLAIMER] Navigating to signals screen"));
    Navigator *navigator = Navigator::maybeOf(this);
    try {
        if (navigator)
            navigator->pushReplacement(signalsScreen());
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [LEGAL_DISCLAIMER] Error during navigation: ") + QString::fromUtf8(e.what()));
        if (self && navigator)
            navigator->pushReplacement(signalsScreen());
    }
    if (self) {
        _accepting = false;
        refreshButton();
    }
}
