/*
 * Builds one trade signal's card and paints its background, then keeps it live with a pulse, a
 * chart load and an expandable analysis text. The constructor ends in build(), which calls the
 * section builders in the order they appear from top to bottom; levels, chart, analysis and
 * updates add nothing when they have no content. buildLevels also fills _pendingMarks, the list
 * that one shared animation repaints and that showEvent checks before starting it. Slow work, such
 * as resolving the chart link, reporting the signal as viewed and running the delete dialog, goes
 * into detached coroutines, so nothing in them may assume that the card still exists after a wait.
 * The widgets in the unnamed namespace are the card's private parts and take their text, colour
 * and animation from it.
 */
#include "features/signals/signal_card_v2.h"

#include "features/signals/take_profit_parser.h"
#include "features/signals/trading_view_snapshot_resolver.h"

#include "core/detached.h"
#include "core/log.h"
#include "l10n/s.h"
#include "providers/locale_provider.h"
#include "services/signals_service.h"
#include "services/timezone_service.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "utils/signal_price_format.h"
#include "widgets/image_zoom_dialog.h"
#include "widgets/network_image.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

// The card's shared status palette. Green also stands for a BUY direction and a winning result,
// red for other directions, losses, the stop loss and deleting, and yellow for a closed result
// that is neither clearly won nor lost.
const QColor pendingCyan = OrvantaTheme::primary;
const QColor hitGreen = OrvantaTheme::secondary;
const QColor breakEvenYellow = OrvantaTheme::tertiary;
const QColor lossRed = OrvantaTheme::error;
const QColor missedGrey = OrvantaTheme::textDisabled;

constexpr int cardRadius = 18;
// In pixels; paintEvent draws both the horizontal and the vertical lines at this distance.
constexpr int gridStep = 20;
// The line limit of the collapsed analysis; setExpanded swaps it for 0, which ClampedText takes as
// no limit.
constexpr int analysisLines = 4;
// Counted in characters after cleanup: a text of 150 gets no more/less link, one of 151 does.
constexpr int analysisToggleLength = 150;

// Plain text format is set on purpose: a QLabel guesses the format by default, so a signal text
// that happens to hold tags would be rendered as markup instead of being shown as written.
QLabel *plainLabel(const QString &text, const QString &css, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(css);
    return label;
}

// The four values are filled in by one arg() call, so a percent sign inside a value is not taken
// for a later placeholder. For size 12 and weight 700 without italics the result reads "font-size:
// 12px; font-weight: 700; background: transparent;" after the colour.
QString textCss(const QColor &colour, int size, int weight = 400, bool italic = false) {
    return QStringLiteral("color: %1; font-size: %2px; font-weight: %3;%4 background: transparent;")
        .arg(OrvantaTheme::rgba(colour), QString::number(size), QString::number(weight),
             italic ? QStringLiteral(" font-style: italic;") : QString());
}

// Returns the label so that the caller can name it, and hands the row out through `rowOut`. The
// row belongs to no layout yet: the caller has to add it to its section, or the icon and label are
// never positioned.
QLabel *sectionHeading(const QString &icon, const QString &text, QWidget *parent, QHBoxLayout **rowOut = nullptr) {
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(Icons::label(icon, 16, OrvantaTheme::textSecondary, parent));
    QLabel *label = plainLabel(text, textCss(OrvantaTheme::textSecondary, 12, 700), parent);
    row->addWidget(label);
    row->addStretch();
    if (rowOut)
        *rowOut = row;
    return label;
}

// Invalidates the nested layouts that hold `widget`: a parent's invalidation leaves their cached
// height-for-width answers in place.
bool invalidateHolders(QLayout *layout, QWidget *widget) {
    // Widget and spacer items answer null to layout(), which ends the recursion here.
    if (!layout)
        return false;
    bool holds = false;
    for (int i = 0; i < layout->count() && !holds; ++i) {
        QLayoutItem *item = layout->itemAt(i);
        holds = item->widget() == widget || invalidateHolders(item->layout(), widget);
    }
    // Runs on the way back up, so the innermost holder is invalidated first and then each layout
    // around it. Branches that do not hold the widget keep their caches.
    if (holds)
        layout->invalidate();
    return holds;
}

// Plain text cut to a number of lines, the last one ending in an ellipsis when more would follow.
class ClampedText final : public QWidget {
public:
    // QTextLayout does not break at a newline character, only at a line separator. The swap is one
    // character for one, so the positions found by layoutLines still index `_text` directly.
    ClampedText(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
        : QWidget(parent), _text(QString(text).replace(u'\n', QChar::LineSeparator)), _colour(colour) {
        setFont(font);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // The height depends on the wrapping, so the size policy has to announce it; otherwise the
        // layouts would go by sizeHint, which assumes a width of 300.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Sets the limit, 0 meaning all lines. The new height reaches the screen only if the nested
    // layouts drop their cached answers first: for the analysis text that is the section layout
    // and then the card's column. updateGeometry then asks for a new layout pass and update
    // repaints, since the last visible line may gain or lose its ellipsis.
    void setMaxLines(int lines) {
        _maxLines = lines;
        if (parentWidget())
            invalidateHolders(parentWidget()->layout(), this);
        updateGeometry();
        update();
    }
    // True when lines would be cut at this width. With a limit of 0 nothing is ever cut, whatever
    // the line count.
    bool isClamped(int width) const { return layoutLines(width).size() > size_t(_maxLines) && _maxLines > 0; }
    bool hasHeightForWidth() const override { return true; }
    // Uses the same wrapping as paintEvent, so the height granted fits exactly the lines drawn.
    // With 7 wrapped lines, a limit of 4 and a line spacing of 17 it gives 68; without a limit it
    // gives 119.
    int heightForWidth(int width) const override {
        const auto lines = layoutLines(width);
        const int shown = _maxLines > 0 ? std::min<int>(int(lines.size()), _maxLines) : int(lines.size());
        return shown * QFontMetrics(font()).lineSpacing();
    }
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setPen(_colour);
        const QFontMetrics metrics(font());
        const auto lines = layoutLines(width());
        const bool clamped = _maxLines > 0 && int(lines.size()) > _maxLines;
        const int count = clamped ? _maxLines : int(lines.size());
        for (int i = 0; i < count; ++i) {
            const auto [start, length] = lines.at(i);
            QString line = _text.mid(start, length);
            if (clamped && i == count - 1) {
                // More follows: the last line shown ends in an ellipsis.
                line.remove(QChar::LineSeparator);
                // Trailing blanks go first, so that the ellipsis sits right behind the last word.
                line = line.trimmed();
                const QString ellipsis = QStringLiteral("…");
                // Measures with the ellipsis included and drops one character at a time until both
                // fit. In a very narrow widget the line may run empty, which ends the loop and
                // leaves the ellipsis alone.
                while (!line.isEmpty() && metrics.horizontalAdvance(line + ellipsis) > width())
                    line.chop(1);
                line += ellipsis;
            }
            line.remove(QChar::LineSeparator);
            // drawText places the baseline, not the top, at the given point, hence the added
            // ascent. With a spacing of 17 and an ascent of 13 the third line (i = 2) is drawn at
            // 47.
            p.drawText(QPointF(0, i * metrics.lineSpacing() + metrics.ascent()), line);
        }
    }

private:
    // Wraps the whole text for a width and returns the start and length of each line within
    // `_text`. Nothing is cached, so every size query and paint wraps again and cannot work with a
    // stale width.
    std::vector<std::pair<int, int>> layoutLines(int width) const {
        std::vector<std::pair<int, int>> lines;
        QTextLayout layout(_text, font());
        QTextOption option;
        // Breaks between words where possible, but splits a word that is longer than the line,
        // such as a link, instead of letting it run past the edge.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Layouts may ask for a width of zero or less while they settle; the floor of 10 keeps
            // the line width positive.
            line.setLineWidth(std::max(width, 10));
            lines.emplace_back(line.textStart(), line.textLength());
        }
        layout.endLayout();
        return lines;
    }

    QString _text;
    QColor _colour;
    int _maxLines = 0;
};

// The square mark of one take-profit level; pending marks pulse with the card's animation.
class LevelMark final : public QWidget {
public:
    // `pulse` is only read, never started or deleted here; the card owns it and repaints the
    // pending marks as its value changes.
    LevelMark(TakeProfitStatus status, const QVariantAnimation *pulse, QWidget *parent)
        : QWidget(parent), _status(status), _pulse(pulse) {
        setFixedSize(22, 22);
        setObjectName(QStringLiteral("tp_mark"));
    }
    // Counts the paints of this mark. pulseRepaints adds them up over the pending marks, which
    // shows whether the pulse really reaches the screen.
    int repaints = 0;

protected:
    void paintEvent(QPaintEvent *) override {
        ++repaints;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Leaves 16 of the 22 pixels for the box. The margin of 3 holds the pending glow, whose 5
        // px pen is centred on the outline and so reaches 2.5 px beyond it.
        const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
        switch (_status) {
        case TakeProfitStatus::hit:
            p.setPen(Qt::NoPen);
            p.setBrush(hitGreen);
            p.drawRoundedRect(box, 4, 4);
            Icons::paint(p, QStringLiteral("check"), box.adjusted(1, 1, -1, -1), OrvantaTheme::textPrimary);
            return;
        case TakeProfitStatus::missed:
            p.setPen(Qt::NoPen);
            p.setBrush(missedGrey);
            p.drawRoundedRect(box, 4, 4);
            Icons::paint(p, QStringLiteral("remove"), box.adjusted(1, 1, -1, -1), OrvantaTheme::textPrimary);
            return;
        case TakeProfitStatus::pending: {
            // Without an animation the phase stays 0 and the mark is drawn steadily at the lowest
            // strength.
            const double t = _pulse ? _pulse->currentValue().toDouble() : 0;
            // Turns the phase 0..1 into an opacity between 0.55 and 0.8: at t = 0 it is 0.5 * 0.5
            // + 0.3 = 0.55, at t = 0.25 it is 1.0 * 0.5 + 0.3 = 0.8. The absolute value gives two
            // beats per loop, and phases 0 and 1 give the same opacity, so the restart does not
            // show.
            const double a = (std::abs(std::sin(2 * 3.14159265358979323846 * t)) * 0.5 + 0.5) * 0.5 + 0.3;
            QColor glow = pendingCyan;
            // The wide glow follows the same beat at 30 % of its strength, from 0.165 to 0.24.
            glow.setAlphaF(0.3 * a);
            p.setPen(QPen(glow, 5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box, 4, 4);
            QColor line = pendingCyan;
            line.setAlphaF(a);
            p.setPen(QPen(line, 1.6));
            p.drawRoundedRect(box, 4, 4);
            p.setPen(Qt::NoPen);
            p.setBrush(line);
            p.drawEllipse(box.center(), 2.6, 2.6);
            return;
        }
        }
    }

private:
    TakeProfitStatus _status;
    const QVariantAnimation *_pulse;
};

// The symbol with its trend icon in a pill framed by the accent colour.
class SymbolPill final : public QWidget {
public:
    SymbolPill(const QString &symbol, bool rising, const QColor &accent, QWidget *parent)
        : QWidget(parent), _accent(accent) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 5, 12, 5);
        row->setSpacing(6);
        row->addWidget(
            Icons::label(rising ? QStringLiteral("trending_up") : QStringLiteral("trending_down"), 18, accent, this));
        QLabel *name = plainLabel(symbol, textCss(OrvantaTheme::textPrimary, 16, 700), this);
        name->setObjectName(QStringLiteral("signal_symbol"));
        row->addWidget(name);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(OrvantaTheme::withAlpha(_accent, 140), 1));
        p.setBrush(OrvantaTheme::withAlpha(_accent, 28));
        // The half-pixel inset puts the centre of the 1 px pen on pixel centres, so the frame
        // stays sharp and inside the widget. Half the height as radius then gives fully round
        // ends.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }

private:
    QColor _accent;
};

QPushButton *refreshButton(const QString &text, const QColor &colour, QWidget *parent) {
    auto *button = new QPushButton(Icons::icon(QStringLiteral("refresh"), OrvantaTheme::onPrimary), text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                                         " padding: 8px 16px; font-weight: 600; }")
                              .arg(OrvantaTheme::hex(colour), OrvantaTheme::hex(OrvantaTheme::onPrimary)));
    return button;
}

// The chart of a signal: its link resolved to an image, with a retry box for a link that gives none.
class ChartImage final : public QWidget {
public:
    // Only prepares the two faces, the image and the retry box, of which one is shown at a time.
    // It starts in the loading state, but the link is not resolved before the first show event.
    ChartImage(const QString &link, QWidget *parent) : QWidget(parent), _link(link) {
        setObjectName(QStringLiteral("signal_chart"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        const S &s = S::of(parent);
        _image = new NetworkImage(this);
        _image->setBoxHeight(200);
        _image->setSpinnerColour(pendingCyan);
        _image->setFailureBox({100, {}, {}, s.signalChartErrorTryAgain(), lossRed});
        // A retry goes back to the link and resolves it again instead of reloading the address
        // found earlier. The button in the box below takes the same path.
        connect(_image, &NetworkImage::retryRequested, this, [this] { runDetached(resolve(this)); });
        connect(_image, &NetworkImage::clicked, this,
                [this] { ImageZoomDialog::open(_image->image(), 0.9, this)->setObjectName("signal_chart_zoom"); });
        column->addWidget(_image);

        _noImage = new QWidget(this);
        _noImage->setObjectName(QStringLiteral("signal_chart_retry_box"));
        _noImage->setFixedHeight(100);
        auto *boxRow = new QHBoxLayout(_noImage);
        QPushButton *retry = refreshButton(s.signalChartTryAgain(), pendingCyan, _noImage);
        retry->setObjectName(QStringLiteral("signal_chart_retry"));
        connect(retry, &QPushButton::clicked, this, [this] { runDetached(resolve(this)); });
        boxRow->addStretch();
        boxRow->addWidget(retry);
        boxRow->addStretch();
        _noImage->setAttribute(Qt::WA_StyledBackground);
        _noImage->setStyleSheet(
            QStringLiteral("#signal_chart_retry_box { background: rgba(0, 0, 0, 90); border-radius: "
                           "12px; border: 1px solid rgba(255, 255, 255, 20); }"));
        _noImage->hide();
        column->addWidget(_noImage);
        _image->showLoading();
    }

    NetworkImage *image() const { return _image; }
    // Asks isHidden rather than isVisible: the latter is also false while the card itself is not
    // on screen, whatever this box's own state.
    bool showsRetryBox() const { return !_noImage->isHidden(); }

    // Static, with a QPointer in place of `this`, because the chart may be destroyed while the
    // coroutine waits. Each run resets to the loading state, resolves the link, and ends either in
    // an image address for `_image` or in the retry box. A thrown error, no address and an empty
    // address are all treated the same way.
    static QCoro::Task<> resolve(QPointer<ChartImage> self) {
        if (!self)
            co_return;
        self->_error = false;
        self->_noImage->hide();
        self->_image->show();
        self->_image->showLoading();
        // A copy in the coroutine's own frame, which stays valid during the wait even if the
        // widget goes away.
        const QString link = self->_link;
        std::optional<QString> address;
        bool failed = false;
        try {
            address = co_await TradingViewSnapshotResolver::resolveImageUrl(link);
        } catch (...) {
            failed = true;
        }
        if (!self)
            co_return; // the card went away meanwhile
        if (failed || !address || address->isEmpty()) {
            self->_error = true;
            self->_image->hide();
            self->_image->setUrl({});
            self->_noImage->show();
            co_return;
        }
        // From here on the image widget loads on its own; a failure of that load is its own matter
        // and does not bring up the retry box.
        self->_image->setUrl(QUrl(*address));
    }

protected:
    // Show events repeat whenever the card is hidden and shown again; the flag lets only the first
    // one resolve the link. Retries call resolve directly and so are not held back by it.
    void showEvent(QShowEvent *) override {
        if (_started)
            return;
        _started = true;
        runDetached(resolve(this));
    }

private:
    QString _link;
    NetworkImage *_image;
    QWidget *_noImage;
    bool _started = false;
    bool _error = false;
};

// A question over the window's 70 % scrim: the delete confirmation.
class DeleteDialog final : public QDialog {
public:
    // Covers the whole window that holds `context`: a frameless dialog takes the window's
    // geometry, keeps its own background translucent and centres the panel in it. The signal is
    // read only for its symbol and type while the texts are built. The answer comes out through
    // the standard accept and reject.
    DeleteDialog(const Signal &signal, QWidget *context)
        : QDialog(context->window(), Qt::FramelessWindowHint | Qt::Dialog) {
        setObjectName(QStringLiteral("delete_signal_dialog"));
        setAttribute(Qt::WA_TranslucentBackground);
        setGeometry(context->window()->geometry());
        const S &s = S::of(context);
        auto *outer = new QVBoxLayout(this);
        auto *panel = new QFrame(this);
        panel->setObjectName(QStringLiteral("delete_signal_panel"));
        panel->setFixedWidth(340);
        panel->setStyleSheet(QStringLiteral("#delete_signal_panel { background: %1; border-radius: 16px; border: 1px "
                                            "solid rgba(255, 59, 48, 90); }")
                                 .arg(OrvantaTheme::hex(OrvantaTheme::cardDeep)));
        auto *column = new QVBoxLayout(panel);
        column->setContentsMargins(22, 22, 22, 18);
        column->setSpacing(12);
        auto *icon = Icons::label(QStringLiteral("delete"), 40, lossRed, panel);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        QLabel *title = plainLabel(s.deleteSignalQuestion(), textCss(OrvantaTheme::textPrimary, 18, 700), panel);
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        QLabel *text = plainLabel(s.deleteSignalWarning(signal.symbol, signal.type),
                                  textCss(OrvantaTheme::textSecondary, 14), panel);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        auto *buttons = new QHBoxLayout;
        auto *cancel = new QPushButton(s.cancel(), panel);
        cancel->setObjectName(QStringLiteral("delete_signal_cancel"));
        cancel->setStyleSheet(
            QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                           " border-radius: 10px; padding: 9px 18px; }")
                .arg(OrvantaTheme::hex(OrvantaTheme::textPrimary), OrvantaTheme::hex(OrvantaTheme::textDisabled)));
        auto *confirm = new QPushButton(s.deleteSignal(), panel);
        confirm->setObjectName(QStringLiteral("delete_signal_confirm"));
        confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                              " border-radius: 10px; padding: 9px 18px; font-weight: 700; }")
                                   .arg(OrvantaTheme::hex(lossRed)));
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
        buttons->addWidget(cancel);
        buttons->addWidget(confirm);
        column->addLayout(buttons);
        outer->addWidget(panel, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // The alpha works out as int(178.5) = 178 of 255. The panel is a child widget and is
        // painted after this, so it is not dimmed.
        p.fillRect(rect(), OrvantaTheme::withAlpha(OrvantaTheme::shade, int(0.7 * 255)));
    }
};

// Takes the id by value: the coroutine runs detached, and a reference into the card's signal could
// outlive the card.
QCoro::Task<> markViewed(QString id) {
    // Built apart from the awaited expression: GCC 12 cannot keep a braced list there.
    const QStringList ids(id);
    co_await SignalsService::markSignalsViewed(ids);
}

// Gives runDetached a task to hold. The dialog's outcome is not returned here; confirmDelete
// listens for the accepted signal instead.
QCoro::Task<> openDialog(QDialog *dialog) {
    co_await showDialog(dialog);
}

// Shortens a value for the log to its first 30 characters. A missing text and an empty one give
// the same placeholder, so the log does not tell them apart.
QString valueOr(const std::optional<QString> &text, const QString &none = QStringLiteral("NULL/EMPTY")) {
    if (!text || text->isEmpty())
        return none;
    return text->left(30);
}

} // namespace

SignalCardV2 *SignalCardV2::fromSignal(const Signal &signal, QWidget *parent, Options options) {
    return new SignalCardV2(signal, parent, std::move(options));
}

// An explicit `isClosed` option wins over the signal's own state; without it an inactive signal
// counts as closed. The animation is set to loop without end, 1.5 seconds a round, but is not
// started here. build() has to come last, since the section builders read the levels, the flags
// and the animation.
SignalCardV2::SignalCardV2(const Signal &signal, QWidget *parent, Options options)
    : QFrame(parent)
    , _signal(signal)
    , _levels(take_profit::parseLevels(signal))
    , _isClosed(options.isClosed.value_or(!signal.isActive))
    , _isAdmin(options.isAdmin)
    , _onDelete(std::move(options.onDelete))
    , _spinnerController(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("signal_card"));
    _spinnerController->setStartValue(0.0);
    _spinnerController->setEndValue(1.0);
    _spinnerController->setDuration(1500);
    _spinnerController->setLoopCount(-1);
    // One animation drives the pending marks together, so they pulse in step. Only these marks are
    // repainted, not the whole card with its gradient and grid.
    connect(_spinnerController, &QVariantAnimation::valueChanged, this, [this] {
        for (QWidget *mark : std::as_const(_pendingMarks))
            mark->update();
    });
    build();
}

// Letter case does not matter and the word may be part of a longer type: "buy limit" is green.
// Whatever lacks "BUY", an empty type included, is red.
QColor SignalCardV2::directionColour(const QString &type) {
    return type.toUpper().contains(QLatin1String("BUY")) ? hitGreen : lossRed;
}

// Whole words are tried first, in any letter case, and then the signs. "+50 pips" is green and
// "-30 pips" red; a text holding both signs fails the plus test and turns red at the minus test. A
// missing result, or one with neither word nor sign such as "0 pips", ends up yellow.
QColor SignalCardV2::_getResultColor(const std::optional<QString> &result) {
    const QString r = result.value_or(QString());
    const QString upper = r.toUpper();
    if (upper == u"WIN")
        return hitGreen;
    if (upper == u"LOSS" || upper == u"PRZEGRANA")
        return lossRed;
    if (upper == u"BE" || upper == u"BREAKEVEN")
        return breakEvenYellow;
    if (r.contains(u'+') && !r.contains(u'-'))
        return hitGreen;
    if (r.contains(u'-'))
        return lossRed;
    return breakEvenYellow;
}

// Bare result words are replaced, so "win" shows a tick and the profit word in capitals, and "be"
// shows "0 pips" in both languages. Other results stay as stored for Polish readers; for English
// ones the leading Polish word is swapped, turning "Zysk +50 pips" into "Profit +50 pips". No
// result at all reads "CLOSED".
QString SignalCardV2::resultBadgeText(const std::optional<QString> &result, bool polish) {
    const QString r = result.value_or(QString());
    if (r.isEmpty())
        return QStringLiteral("CLOSED");
    const S &s = S::forLanguage(polish ? u"pl" : u"en");
    if (!r.toLower().contains(QLatin1String("pips"))) {
        const QString upper = r.toUpper();
        if (upper == u"WIN")
            return QStringLiteral("✓ ") + s.signalProfit().toUpper();
        if (upper == u"LOSS" || upper == u"PRZEGRANA")
            return QStringLiteral("✗ ") + s.signalLoss().toUpper();
        if (upper == u"BE" || upper == u"BREAKEVEN")
            return QStringLiteral("0 pips");
    }
    if (polish)
        return r;
    QString shown = r;
    if (shown.contains(QLatin1String("Zysk")))
        return shown.replace(QLatin1String("Zysk"), QLatin1String("Profit"));
    return shown.replace(QLatin1String("Strata"), QLatin1String("Loss"));
}

// The text is a zone offset: that of the zone chosen by the user, or the device's when none is
// chosen.
QString SignalCardV2::_getTimezoneAbbreviation() {
    const std::optional<QString> zone = TimezoneService::selectedTimezone();
    return zone ? TimezoneService::getTimezoneOffset(*zone) : TimezoneService::getDeviceTimezoneOffset();
}

// Converts only times marked as UTC. A time with any other spec is taken as already meant for
// display and printed unchanged, so it is not shifted twice.
QString SignalCardV2::formatTime(const QDateTime &time, const QString &pattern) {
    const QDateTime shown = time.timeSpec() == Qt::UTC ? TimezoneService::toUserTimezone(time) : time;
    return shown.toString(pattern);
}

// While the signal is open the accent tells its direction, once closed its result. The pill, grid,
// corner highlight and border all use it, so the whole card changes colour together.
QColor SignalCardV2::accentColour() const {
    return _isClosed ? _getResultColor(_signal.result) : directionColour(_signal.type);
}

// The cast relies on buildLevels putting nothing but LevelMark objects into the list. Whoever adds
// another kind of widget there has to change this too.
int SignalCardV2::pulseRepaints() const {
    int total = 0;
    for (QWidget *mark : _pendingMarks)
        total += static_cast<LevelMark *>(mark)->repaints;
    return total;
}

void SignalCardV2::build() {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(12);
    buildHeader(column);
    buildTimes(column);
    buildValues(column);
    buildLevels(column);
    buildChart(column);
    buildAnalysis(column);
    buildUpdates(column);
    QLabel *disclaimer =
        plainLabel(S::of(this).signalDisclaimer(), textCss(OrvantaTheme::textDisabled, 11, 400, true), this);
    disclaimer->setObjectName(QStringLiteral("signal_disclaimer"));
    disclaimer->setWordWrap(true);
    column->addWidget(disclaimer);

    // The same three conditions stand in buildHeader, which reserves room for this button; change
    // both together. The button is in no layout, so resizeEvent has to place it, and being created
    // after the other children it lies on top of them.
    if (_isClosed && _isAdmin && _onDelete) {
        _deleteButton =
            new QPushButton(Icons::icon(QStringLiteral("close"), OrvantaTheme::textPrimary), QString(), this);
        _deleteButton->setObjectName(QStringLiteral("signal_delete"));
        _deleteButton->setFixedSize(26, 26);
        _deleteButton->setCursor(Qt::PointingHandCursor);
        _deleteButton->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; border: none; border-radius: 13px; }")
                .arg(OrvantaTheme::rgba(lossRed, 0.85)));
        connect(_deleteButton, &QPushButton::clicked, this, &SignalCardV2::confirmDelete);
    }
}

void SignalCardV2::buildHeader(QVBoxLayout *column) {
    auto *row = new QHBoxLayout;
    // The icon follows the direction even when the colour follows the result: a BUY closed at a
    // loss shows a rising arrow in red.
    const bool rising = _signal.type.toUpper().contains(QLatin1String("BUY"));
    row->addWidget(new SymbolPill(_signal.symbol, rising, accentColour(), this));
    row->addStretch();
    QLabel *badge;
    if (_isClosed) {
        const QColor colour = _getResultColor(_signal.result);
        badge = plainLabel(resultBadgeText(_signal.result, S::of(this).isPolish()),
                           QStringLiteral("background: %1; color: %2; border-radius: 10px; padding: 5px 12px;"
                                          " font-size: 13px; font-weight: 800;")
                               .arg(OrvantaTheme::hex(colour), OrvantaTheme::hex(OrvantaTheme::onPrimary)),
                           this);
    } else {
        badge = plainLabel(QStringLiteral("●  ") + _signal.type,
                           QStringLiteral("background: %1; color: white; border-radius: 10px; padding: 5px 12px;"
                                          " font-size: 13px; font-weight: 800;")
                               .arg(OrvantaTheme::hex(directionColour(_signal.type))),
                           this);
    }
    badge->setObjectName(QStringLiteral("signal_badge"));
    row->addWidget(badge);
    // With the card's right margin of 18 the badge ends 44 px from the edge, while the 26 px
    // button, set in by 10, begins 36 px from it. That leaves 8 px between them.
    if (_isClosed && _isAdmin && _onDelete)
        row->addSpacing(26); // room for the delete button in the corner
    column->addLayout(row);
}

void SignalCardV2::buildTimes(QVBoxLayout *column) {
    const QString pattern = QStringLiteral("dd.MM.yyyy – HH:mm");
    const QString zone = _getTimezoneAbbreviation();
    auto *times = new QVBoxLayout;
    times->setSpacing(4);
    auto addLine = [&](const QString &icon, const QDateTime &time, const QString &name) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(Icons::label(icon, 14, OrvantaTheme::textSecondary, this));
        QLabel *label =
            plainLabel(formatTime(time, pattern) + u' ' + zone, textCss(OrvantaTheme::textSecondary, 12), this);
        label->setObjectName(name);
        row->addWidget(label);
        row->addStretch();
        times->addLayout(row);
    };
    // The creation time is shown in both states. The closing time needs a closed card as well as a
    // stored time, so a card opened with `isClosed` set to false leaves it out.
    addLine(QStringLiteral("schedule"), _signal.createdAt, QStringLiteral("signal_created"));
    if (_isClosed && _signal.closedAt)
        addLine(QStringLiteral("check_circle"), *_signal.closedAt, QStringLiteral("signal_closed"));
    column->addLayout(times);
}

// An entry of "market" in any letter case is shown in capitals; any other entry appears exactly as
// stored.
void SignalCardV2::buildValues(QVBoxLayout *column) {
    const QString entry = _signal.entry.toLower() == u"market" ? QStringLiteral("MARKET") : _signal.entry;
    std::optional<double> sl = _signal.sl;
    std::optional<QString> slText = _signal.slOriginal;
    // The updates are searched only when the signal has no stop loss number of its own. The number
    // and its raw text are then replaced together, so formatSignalPrice never gets a pair from two
    // different sources.
    if (!_signal.sl && _signal.updates) {
        const auto fromUpdates = take_profit::parseStopLoss(*_signal.updates);
        sl = fromUpdates.stopLoss;
        slText = fromUpdates.rawText;
    }
    auto *box = new QVBoxLayout;
    box->setSpacing(4);
    auto addRow = [&](const QString &label, const QString &value, const QColor &colour, const QString &name) {
        auto *row = new QHBoxLayout;
        row->setSpacing(0);
        row->addWidget(plainLabel(label, textCss(OrvantaTheme::textSecondary, 14), this));
        QLabel *shown = plainLabel(value, textCss(colour, 14, 700), this);
        shown->setObjectName(name);
        row->addWidget(shown);
        row->addStretch();
        box->addLayout(row);
    };
    addRow(QStringLiteral("Entry: "), entry, OrvantaTheme::textPrimary, QStringLiteral("signal_entry"));
    addRow(QStringLiteral("Stop Loss: "), formatSignalPrice(sl, _signal.symbol, slText), lossRed,
           QStringLiteral("signal_stop_loss"));
    column->addLayout(box);
}

// Draws one row per parsed level and registers the pending ones for the pulse. Without levels no
// panel is made and `_pendingMarks` gains nothing, so the animation has no reason to start.
void SignalCardV2::buildLevels(QVBoxLayout *column) {
    if (_levels.isEmpty())
        return;
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("signal_levels"));
    panel->setStyleSheet(QStringLiteral("#signal_levels { background: rgba(255, 255, 255, 8); border-radius: 12px; }"));
    auto *box = new QVBoxLayout(panel);
    box->setContentsMargins(12, 10, 12, 10);
    box->setSpacing(8);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(6);
    heading->addWidget(Icons::label(QStringLiteral("flag"), 16, OrvantaTheme::textSecondary, panel));
    heading->addWidget(plainLabel(QStringLiteral("TAKE PROFIT"), textCss(OrvantaTheme::textSecondary, 12, 700), panel));
    heading->addStretch();
    box->addLayout(heading);
    const S &s = S::of(this);
    for (const TakeProfitLevel &level : _levels) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *mark = new LevelMark(level.status, _spinnerController, panel);
        // Hit and missed marks look the same at every phase, so they are left out of the repaint
        // list.
        if (level.status == TakeProfitStatus::pending)
            _pendingMarks.append(mark);
        row->addWidget(mark);
        const bool hit = level.status == TakeProfitStatus::hit;
        QLabel *label = plainLabel(level.label(), textCss(hit ? hitGreen : OrvantaTheme::textLabel, 14, 700), panel);
        label->setObjectName(QStringLiteral("tp_label"));
        row->addWidget(label);
        QLabel *price = plainLabel(formatSignalPrice(level.price, _signal.symbol),
                                   textCss(hit ? hitGreen : OrvantaTheme::textPrimary, 14, 600), panel);
        price->setObjectName(QStringLiteral("tp_price"));
        row->addWidget(price);
        row->addStretch();
        // The gained pips appear only while the signal is open, and only for a hit level that
        // carries a pips value.
        if (!_isClosed && hit && level.pips) {
            QLabel *pill = plainLabel(QStringLiteral("+") + QString::number(*level.pips) + QStringLiteral(" pips"),
                                      QStringLiteral("background: %1; color: %2; border-radius: 9px; padding: 2px 9px;"
                                                     " font-size: 12px; font-weight: 700;")
                                          .arg(OrvantaTheme::rgba(hitGreen, 0.18), OrvantaTheme::hex(hitGreen)),
                                      panel);
            pill->setObjectName(QStringLiteral("tp_pips"));
            row->addWidget(pill);
        }
        box->addLayout(row);
        // The note belongs to the first level alone and goes away once the signal is closed.
        if (level.number == 1 && hit && !_isClosed) {
            auto *note = new QHBoxLayout;
            // 30 is the mark's width of 22 plus the row spacing of 8, which lines the note up with
            // the level's label.
            note->setContentsMargins(30, 0, 0, 0);
            note->setSpacing(6);
            note->addWidget(Icons::label(QStringLiteral("subdirectory_arrow_right"), 14, hitGreen, panel));
            QLabel *text = plainLabel(s.signalSecuringProfits(), textCss(hitGreen, 12, 600), panel);
            text->setObjectName(QStringLiteral("tp_securing"));
            note->addWidget(text);
            note->addStretch();
            box->addLayout(note);
        }
    }
    column->addWidget(panel);
}

void SignalCardV2::buildChart(QVBoxLayout *column) {
    if (!_signal.chartUrl || _signal.chartUrl->isEmpty())
        return;
    column->addWidget(new ChartImage(*_signal.chartUrl, this));
}

// Logs each stage of choosing the text: both stored languages, the one chosen and what cleanup
// left of it. buildAnalysis calls this before its early return, so a card without an analysis
// section can be explained from the log.
void SignalCardV2::logDescription(const QString &language, const std::optional<QString> &chosen,
                                  const QString &cleaned) const {
    Log::print(QStringLiteral("[SIGNAL_CARD_DESC] Symbol: ") + _signal.symbol + QStringLiteral(", ID: ") + _signal.id);
    Log::print(QStringLiteral("[SIGNAL_CARD_DESC] Language: ") + language);
    Log::print(QStringLiteral("[SIGNAL_CARD_DESC] description (PL): ") + valueOr(_signal.description));
    Log::print(QStringLiteral("[SIGNAL_CARD_DESC] descriptionEn: ") + valueOr(_signal.descriptionEn));
    Log::print(QStringLiteral("[SIGNAL_CARD_DESC] getDescription(") + language + QStringLiteral(") returned: ") +
               valueOr(chosen));
    Log::print(QStringLiteral("[SIGNAL_CARD_DESC] After cleanup: ") + valueOr(cleaned, QStringLiteral("EMPTY")));
}

void SignalCardV2::buildAnalysis(QVBoxLayout *column) {
    const QString language = LocaleProvider::effectiveLanguageCode(this);
    const std::optional<QString> chosen = _signal.getDescription(language);
    const QString cleaned = take_profit::cleanDescription(chosen.value_or(QString()));
    logDescription(language, chosen, cleaned);
    // The test is made after cleanup: a description that held nothing but removed entries gets no
    // heading either. setExpanded allows for the missing text and link.
    if (cleaned.isEmpty())
        return;
    const S &s = S::of(this);
    auto *section = new QVBoxLayout;
    section->setSpacing(6);
    QHBoxLayout *headingRow = nullptr;
    sectionHeading(QStringLiteral("notes"), s.signalAnalysis(), this, &headingRow)
        ->setObjectName(QStringLiteral("signal_analysis_heading"));
    section->addLayout(headingRow);
    // ClampedText measures and paints with its own font instead of a style sheet, so the size has
    // to be set on the font itself.
    QFont font = this->font();
    font.setPixelSize(14);
    auto *text = new ClampedText(cleaned, font, OrvantaTheme::textBody, this);
    text->setObjectName(QStringLiteral("signal_analysis"));
    text->setMaxLines(analysisLines);
    _analysis = text;
    section->addWidget(text);
    if (cleaned.size() > analysisToggleLength) {
        _toggle = new QPushButton(s.signalShowMore(), this);
        _toggle->setObjectName(QStringLiteral("signal_analysis_toggle"));
        _toggle->setCursor(Qt::PointingHandCursor);
        _toggle->setFlat(true);
        _toggle->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                              " font-size: 13px; font-weight: 700; padding: 0; text-align: left; }")
                                   .arg(OrvantaTheme::hex(pendingCyan)));
        connect(_toggle, &QPushButton::clicked, this, [this] { setExpanded(!_expanded); });
        section->addWidget(_toggle, 0, Qt::AlignLeft);
    }
    column->addLayout(section);
}

// Messages are picked for the reader's language first and blank ones dropped. The heading is added
// only if something is left, so a list of updates without usable text leaves no empty section.
void SignalCardV2::buildUpdates(QVBoxLayout *column) {
    if (!_signal.updates)
        return;
    const QString language = LocaleProvider::effectiveLanguageCode(this);
    QList<QPair<QString, QDateTime>> shown;
    for (const SignalUpdate &update : *_signal.updates) {
        const std::optional<QString> message = update.getMessage(language);
        if (message && !message->isEmpty())
            shown.append({*message, update.timestamp});
    }
    if (shown.isEmpty())
        return;
    auto *section = new QVBoxLayout;
    section->setSpacing(6);
    QHBoxLayout *headingRow = nullptr;
    sectionHeading(QStringLiteral("update"), S::of(this).signalUpdates(), this, &headingRow)
        ->setObjectName(QStringLiteral("signal_updates_heading"));
    section->addLayout(headingRow);
    for (const auto &[message, at] : shown) {
        auto *row = new QHBoxLayout;
        row->setSpacing(0);
        QLabel *text = plainLabel(QStringLiteral("📌 ") + message, textCss(OrvantaTheme::textBody, 13), this);
        text->setObjectName(QStringLiteral("signal_update"));
        text->setWordWrap(true);
        // The stretch gives the message all the width that the time does not need, and it wraps
        // within that width.
        row->addWidget(text, 1);
        row->addSpacing(8);
        QLabel *time =
            plainLabel(formatTime(at, QStringLiteral("HH:mm")), textCss(OrvantaTheme::textDisabled, 11), this);
        row->addWidget(time, 0, Qt::AlignTop);
        section->addLayout(row);
    }
    column->addLayout(section);
}

// Lifts or restores the line limit and relabels the link to name the opposite action. The state is
// stored even if the card has no analysis text or no link, so each is checked on its own.
void SignalCardV2::setExpanded(bool expanded) {
    _expanded = expanded;
    if (auto *text = static_cast<ClampedText *>(_analysis))
        text->setMaxLines(expanded ? 0 : analysisLines);
    if (_toggle)
        _toggle->setText(expanded ? S::of(this).signalShowLess() : S::of(this).signalShowMore());
}

// The callback runs only on accept. The lambda carries its own copy of it, so the call does not go
// through the card's member, and with the card as the connection's context it is not called at all
// once the card is gone. The connection has to be made before the dialog is started.
void SignalCardV2::confirmDelete() {
    auto *dialog = new DeleteDialog(_signal, this);
    QPointer<SignalCardV2> self(this);
    const std::function<void()> onDelete = _onDelete;
    connect(dialog, &QDialog::accepted, this, [onDelete] {
        if (onDelete)
            onDelete();
    });
    runDetached(openDialog(dialog));
}

void SignalCardV2::showEvent(QShowEvent *event) {
    QFrame::showEvent(event);
    // The pulse starts with the first show and only if a level is pending; a card without one
    // never runs the timer.
    if (_spinnerController->state() != QAbstractAnimation::Running && !_pendingMarks.isEmpty())
        _spinnerController->start();
    if (_markedViewed)
        return;
    // Set before the request starts, so a second show event sends nothing even while the first
    // request is still under way. Each card object reports its signal once.
    _markedViewed = true;
    runDetached(markViewed(_signal.id));
}

// Keeps the delete button 10 px from the top and right edges: at a width of 400 its left side is
// at 400 - 26 - 10 = 364. Qt also sends a resize event before a widget is first shown, so this
// covers the first placement too.
void SignalCardV2::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    if (_deleteButton)
        _deleteButton->move(width() - _deleteButton->width() - 10, 10);
}

// Paints from back to front: gradient fill, grid, corner highlight, then glow and border. The
// child widgets come on top of all this, so their own backgrounds are kept transparent or tinted.
void SignalCardV2::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = accentColour();
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(box, cardRadius, cardRadius);

    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, QColor(0x1A, 0x1D, 0x24));
    fill.setColorAt(1, QColor(0x0C, 0x0E, 0x12));
    p.fillPath(shape, fill);

    // The clip keeps the grid and the highlight inside the rounded corners. It has to be lifted
    // again before the outline is drawn, as it would cut away the outer half of each stroke.
    p.save();
    p.setClipPath(shape);
    // The background grid: thin lines every 20 px in the accent at 3 %.
    p.setPen(QPen(OrvantaTheme::withAlpha(accent, int(0.03 * 255)), 0.5));
    for (int y = 0; y <= height(); y += gridStep)
        p.drawLine(QPointF(0, y), QPointF(width(), y));
    for (int x = 0; x <= width(); x += gridStep)
        p.drawLine(QPointF(x, 0), QPointF(x, height()));
    // The highlight in the top-right corner.
    QRadialGradient corner(box.topRight(), std::min(box.width(), 260.0));
    // The accent fades out completely at the gradient's radius, at most 260 px and less on a
    // narrow card, so filling the whole box tints only the corner.
    corner.setColorAt(0, OrvantaTheme::withAlpha(accent, 46));
    corner.setColorAt(1, OrvantaTheme::withAlpha(accent, 0));
    p.fillRect(box, corner);
    p.restore();

    // Glow and border.
    p.setPen(QPen(OrvantaTheme::withAlpha(accent, 26), 4));
    p.drawPath(shape);
    // The glow is a 4 px stroke at a faint alpha of 26; the 1 px line at int(0.4 * 255) = 102 goes
    // over its middle along the same path.
    p.setPen(QPen(OrvantaTheme::withAlpha(accent, int(0.4 * 255)), 1));
    p.drawPath(shape);
}
