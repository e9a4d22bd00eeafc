#include "features/signals/close_signal_dialog.h"

#include "core/detached.h"
#include "l10n/s.h"
#include "services/signals_service.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/desk_field.h"
#include "widgets/progress_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

namespace {

// The hints are the same in both languages.
const QString profitHint = QStringLiteral("np. 15");
const QString lossHint = QStringLiteral("np. 8");

QColor kindColour(const QString &kind) {
    if (kind == CloseSignalDialog::profit)
        return OrvantaTheme::secondary;
    if (kind == CloseSignalDialog::loss)
        return OrvantaTheme::error;
    return OrvantaTheme::orange;
}

} // namespace

QString CloseSignalDialog::filterPips(const QString &text) {
    static const QRegularExpression leading(QStringLiteral(R"(^\d*\.?\d*)"));
    return leading.match(text).captured(0);
}

double CloseSignalDialog::pipsFor(const QString &kind, const QString &trimmedText, const QString &notANumberMessage) {
    if (kind == breakeven)
        return 0;
    bool ok = false;
    const double value = trimmedText.toDouble(&ok);
    if (!ok)
        throw std::invalid_argument(notANumberMessage.toStdString());
    return kind == loss ? -value : value;
}

CloseSignalDialog::CloseSignalDialog(QString signalId, QString symbol, TraderType trader, QWidget *parent)
    : QWidget(parent), _signalId(std::move(signalId)), _symbol(std::move(symbol)), _trader(trader) {
    setObjectName(QStringLiteral("closeSignalDialog"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QWidget#closeSignalDialog { background: @deskSurface; border: 1px solid @deskBorder;"
                       " border-radius: 16px; }")));
    const S &s = S::of(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(Icons::label(QStringLiteral("cancel"), 28, OrvantaTheme::error, this), 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(plainLabel(s.closeSignalTitle(), labelCss(OrvantaTheme::deskTextBright, 18, 700), this,
                                 QStringLiteral("closeSignalTitle")));
    titles->addWidget(
        plainLabel(_symbol, labelCss(OrvantaTheme::deskTextGrey, 13), this, QStringLiteral("closeSignalSymbol")));
    header->addLayout(titles, 1);
    column->addLayout(header);

    column->addWidget(buildChoice(profit, s.closeSignalProfit(), s.closeSignalProfitLine(), kindColour(profit)));
    column->addWidget(buildChoice(loss, s.closeSignalLoss(), s.closeSignalLossLine(), kindColour(loss)));
    column->addWidget(
        buildChoice(breakeven, s.closeSignalBreakEven(), s.closeSignalBreakEvenLine(), kindColour(breakeven)));

    _pips = DeskField::text(QStringLiteral("closeSignalPips"), s.closeSignalPips(), profitHint, 1, this);
    QLineEdit *edit = _pips->lineEdit();
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Whatever is typed or pasted keeps only its leading number.
    connect(edit, &QLineEdit::textEdited, this, [edit](const QString &text) {
        const QString kept = filterPips(text);
        if (kept == text)
            return;
        const int cursor = std::min<int>(edit->cursorPosition(), int(kept.size()));
        edit->setText(kept);
        edit->setCursorPosition(cursor);
    });
    column->addWidget(_pips);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    _cancel = new QPushButton(s.cancel(), this);
    _cancel->setObjectName(QStringLiteral("closeSignalCancel"));
    _cancel->setCursor(Qt::PointingHandCursor);
    _cancel->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QPushButton { background: transparent; color: @deskText; border: 1px solid @deskBorder;"
                       " border-radius: 10px; padding: 10px; font-size: 14px; font-weight: 600; }"
                       "QPushButton:disabled { color: @deskTextFaint; }")));
    connect(_cancel, &QPushButton::clicked, this, [this] { closeBarrierDialog(this); });
    _confirm = new QPushButton(s.closeSignalConfirm(), this);
    _confirm->setObjectName(QStringLiteral("closeSignalConfirm"));
    _confirm->setCursor(Qt::PointingHandCursor);
    _confirm->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QPushButton { background: @error; color: white; border: none; border-radius: 10px;"
                       " padding: 10px; font-size: 14px; font-weight: 700; }"
                       "QPushButton:disabled { background: @error/0.6; }")));
    auto *confirmRow = new QHBoxLayout(_confirm);
    confirmRow->setContentsMargins(0, 0, 0, 0);
    _ring = new ProgressRing(18, _confirm);
    _ring->setColour(Qt::white);
    _ring->hide();
    confirmRow->addWidget(_ring, 0, Qt::AlignCenter);
    connect(_confirm, &QPushButton::clicked, this, [this] { runDetached(_closeSignal()); });
    buttons->addWidget(_cancel, 1);
    buttons->addWidget(_confirm, 1);
    column->addLayout(buttons);
    refresh();
}

QSize CloseSignalDialog::sizeHint() const {
    return {420, QWidget::sizeHint().height()};
}

QWidget *CloseSignalDialog::buildChoice(const QString &kind, const QString &title, const QString &line,
                                        const QColor &colour) {
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *radio = new QRadioButton(title, box);
    radio->setObjectName(QStringLiteral("closeSignalKind_") + kind);
    radio->setAutoExclusive(false); // the kind decides, one choice at a time
    radio->setCursor(Qt::PointingHandCursor);
    radio->setProperty("accent", colour);
    connect(radio, &QRadioButton::clicked, this, [this, kind] { chooseKind(kind); });
    column->addWidget(radio);
    QLabel *text = plainLabel(line, labelCss(OrvantaTheme::deskTextGrey, 12), box);
    text->setContentsMargins(26, 0, 0, 0);
    column->addWidget(text);
    _choices.append({kind, radio});
    return box;
}

void CloseSignalDialog::chooseKind(const QString &kind) {
    _kind = kind;
    if (kind == breakeven)
        _pips->setText(QString());
    refresh();
}

void CloseSignalDialog::refresh() {
    for (const auto &[kind, radio] : std::as_const(_choices)) {
        const bool chosen = kind == _kind;
        radio->setChecked(chosen);
        const QColor colour = chosen ? radio->property("accent").value<QColor>() : OrvantaTheme::deskText;
        radio->setStyleSheet(
            QStringLiteral("QRadioButton { color: %1; font-size: 14px; font-weight: %2; spacing: 10px; }"
                           "QRadioButton::indicator { width: 12px; height: 12px; border-radius: 8px;"
                           " border: 2px solid %3; background: %4; }")
                .arg(OrvantaTheme::rgba(colour), chosen ? QStringLiteral("700") : QStringLiteral("500"),
                     OrvantaTheme::rgba(chosen ? colour : OrvantaTheme::deskTextGrey),
                     chosen ? OrvantaTheme::rgba(colour) : QStringLiteral("transparent")));
    }
    _pips->setVisible(_kind != breakeven);
    _pips->setHint(_kind == loss ? lossHint : profitHint);
}

void CloseSignalDialog::setBusy(bool busy) {
    _busy = busy;
    _cancel->setEnabled(!busy);
    _confirm->setEnabled(!busy);
    _confirm->setText(busy ? QString() : S::of(this).closeSignalConfirm());
    _ring->setVisible(busy);
}

QCoro::Task<> CloseSignalDialog::_closeSignal() {
    if (_busy)
        co_return;
    const QString text = _pips->text().trimmed();
    if (_kind != breakeven && text.isEmpty()) {
        SnackBar::showError(this, QStringLiteral("❌ ") + S::of(this).closeSignalEnterPips(), 2000);
        co_return;
    }
    QPointer<CloseSignalDialog> self(this);
    const QPointer<QWidget> window(this->window());
    const QString symbol = _symbol;
    const QString signalId = _signalId;
    setBusy(true);
    std::optional<QString> failure;
    try {
        const double pips = pipsFor(_kind, text, S::of(this).closeSignalNotANumber(text));
        co_await SignalsService::closeSignal(signalId, pips);
    } catch (const std::exception &e) {
        failure = QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
    }
    if (!self)
        co_return; // closed meanwhile: nothing more to say
    const S &s = S::of(this);
    SnackBarOptions options;
    options.actionLabel = QStringLiteral("OK");
    options.onAction = [window] {
        if (window)
            SnackBar::hideCurrent(window);
    };
    QString message;
    if (failure) {
        options.background = SnackBar::errorRed;
        message = QStringLiteral("❌ ") + s.closeSignalFailed() + *failure;
    } else {
        options.background = OrvantaTheme::secondary;
        options.durationMs = 3000;
        message = s.closeSignalClosed(symbol);
    }
    setBusy(false);
    closeBarrierDialog(this, failure ? QVariant() : QVariant(true));
    if (window)
        SnackBar::show(window, message, options);
}

QCoro::Task<bool> CloseSignalDialog::open(QWidget *context, QString signalId, QString symbol, TraderType trader) {
    auto *dialog = new CloseSignalDialog(std::move(signalId), std::move(symbol), trader, context);
    BarrierDialogOptions options;
    options.maxWidth = 460;
    const QVariant result = co_await showBarrierDialog(context, dialog, options);
    co_return result.toBool();
}
