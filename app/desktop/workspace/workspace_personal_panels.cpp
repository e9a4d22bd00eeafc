// The member's own panels of the dashboard (performance, checklist, journal) and the
// position-size calculator, drawn from the workspace's state.

#include "desktop/panels/panel_widget.h"
#include "desktop/workspace/desktop_workspace.h"
#include "desktop/workspace/level_config.h"
#include "desktop/workspace/workspace_widgets.h"

#include "core/log.h"
#include "core/preferences.h"
#include "features/journal/journal_widgets.h"
#include "features/journal/trading_journal_service.h"
#include "l10n/plural.h"
#include "l10n/s.h"
#include "providers/auth_provider.h"
#include "toolkit/provider.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "ui/turning_icon.h"
#include "widgets/clamped_label.h"
#include "widgets/server_unreachable_notice.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

using Theme = OrvantaTheme;
using workspace::TapFrame;
using workspace::text;
using workspace::tinted;

constexpr int kFoldMs = 200;

// The streak's unit after its number, in the plural form the number takes ("1 dzień", "3 dni").
QString streakUnit(int days, bool polish) {
    if (polish)
        return l10n::plural("pl", days,
                            {{"one", QStringLiteral("dzień z rzędu")},
                             {"few", QStringLiteral("dni z rzędu")},
                             {"many", QStringLiteral("dni z rzędu")},
                             {"other", QStringLiteral("dnia z rzędu")}});
    return l10n::plural("en", days,
                        {{"one", QStringLiteral("day in a row")}, {"other", QStringLiteral("days in a row")}});
}

// The panels' own roles of the theme.
QColor role(QStringView name) {
    return Theme::role(name.toString());
}

// A thin bar filled to a share of its width.
class ShareBar final : public QWidget {
public:
    ShareBar(double share, const QColor &colour, QWidget *parent, const QString &name)
        : QWidget(parent), _share(std::clamp(share, 0.0, 1.0)), _colour(colour) {
        setObjectName(name);
        setProperty("share", _share);
        setFixedHeight(4);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::deskBorder);
        painter.drawRoundedRect(QRectF(rect()), 2, 2);
        if (_share > 0) {
            painter.setBrush(_colour);
            painter.drawRoundedRect(QRectF(0, 0, width() * _share, height()), 2, 2);
        }
    }

private:
    double _share;
    QColor _colour;
};

// One line of bold figures that shrinks its type until the text fits.
class FitLabel final : public QLabel {
public:
    FitLabel(const QString &value, const QColor &colour, int size, QWidget *parent, const QString &name)
        : QLabel(value, parent), _size(size), _colour(colour) {
        setObjectName(name);
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignCenter);
        QFont font = this->font();
        font.setPixelSize(size);
        font.setWeight(QFont::Bold);
        setFont(font);
        setStyleSheet(journal_ui::tabularFigures());
        setMinimumWidth(10);
    }
    QSize minimumSizeHint() const override { return {10, QLabel::sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        QFont font = this->font();
        for (int size = _size; size > 6; --size) {
            font.setPixelSize(size);
            if (QFontMetrics(font).horizontalAdvance(text()) <= width())
                break;
        }
        painter.setFont(font);
        painter.setPen(_colour);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    int _size;
    QColor _colour;
};

// Opens or closes a section in place: the chevron turns half a turn and the body fades in.
void fold(QWidget *body, TurningIcon *chevron, bool open) {
    auto *turn = new QVariantAnimation(chevron);
    turn->setDuration(kFoldMs);
    turn->setStartValue(qreal(open ? 0 : 1));
    turn->setEndValue(qreal(open ? 1 : 0));
    QObject::connect(turn, &QVariantAnimation::valueChanged, chevron,
                     [chevron](const QVariant &value) { chevron->setTurn(value.toReal()); });
    turn->start(QAbstractAnimation::DeleteWhenStopped);
    body->setVisible(open);
    if (!open)
        return;
    auto *effect = new QGraphicsOpacityEffect(body);
    effect->setOpacity(0);
    body->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", body);
    fade->setDuration(kFoldMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    QObject::connect(fade, &QPropertyAnimation::finished, body, [body] { body->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// A column without margins of its own.
QVBoxLayout *stack(QWidget *owner, int spacing) {
    auto *column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

// The tappable header of a section that opens and closes: its leading widgets, then a chevron at
// the right end, named "<name>_chevron".
struct FoldHeader {
    TapFrame *frame;
    TurningIcon *chevron;
};
FoldHeader foldHeader(const QString &name, bool open, QWidget *parent, const QMargins &margins, int spacing,
                      const std::function<void(QHBoxLayout *, QWidget *)> &lead) {
    auto *frame = new TapFrame(name, {}, parent);
    auto *line = new QHBoxLayout(frame);
    line->setContentsMargins(margins);
    line->setSpacing(spacing);
    lead(line, frame);
    line->addStretch(1);
    auto *icon = new TurningIcon(QStringLiteral("keyboard_arrow_down"), Theme::deskTextGrey, frame);
    icon->setObjectName(name + QStringLiteral("_chevron"));
    icon->setTurn(open ? 1 : 0);
    line->addWidget(icon);
    return {frame, icon};
}

QWidget *framed(const QString &name) {
    auto *box = new QWidget;
    box->setObjectName(name);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                           .arg(name, Theme::hex(Theme::deskRaised), Theme::hex(Theme::deskBorder)));
    return box;
}

QWidget *lockedForm(const QString &message, bool withLock, const QString &name) {
    auto *box = new QWidget;
    box->setObjectName(name);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(8);
    if (withLock)
        column->addWidget(Icons::label(QStringLiteral("lock"), 24, Theme::deskTextGrey, box), 0, Qt::AlignHCenter);
    auto *label = text(message, Theme::deskTextGrey, 12, 500, box, name + QStringLiteral("_text"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    column->addWidget(label);
    return box;
}

QString withSign(double value, const QString &body) {
    return (value >= 0 ? QStringLiteral("+") : QString()) + body;
}

} // namespace

// --- rules --------------------------------------------------------------------------------------

int DesktopWorkspace::_userLevel(const State &state) {
    return LevelConfig::calculateLevel(state.currentStreak, LevelConfig::streakLevels()) +
           LevelConfig::calculateLevel(state.journalEntries, LevelConfig::journalLevels()) +
           LevelConfig::calculateLevel(state.quizPoints, LevelConfig::quizLevels()) +
           LevelConfig::calculateLevel(state.completedLessons, LevelConfig::lessonLevels()) +
           LevelConfig::calculateLevel(state.chatMessages, LevelConfig::communityLevels());
}

QString DesktopWorkspace::_getUserTitle(int userLevel, const S &s) {
    if (userLevel > 29)
        return s.userTitleLegend();
    if (userLevel > 24)
        return s.userTitleEliteTrader();
    if (userLevel > 19)
        return s.userTitleMaster();
    if (userLevel > 14)
        return s.userTitleExpert();
    if (userLevel > 9)
        return s.userTitleAdvanced();
    if (userLevel > 4)
        return s.userTitlePractitioner();
    if (userLevel < 1)
        return s.userTitleNovice();
    return s.userTitleBeginner();
}

QColor DesktopWorkspace::_userLevelColor(int userLevel) {
    if (userLevel > 29)
        return role(u"userLevelLegend");
    if (userLevel > 24)
        return role(u"userLevelElite");
    if (userLevel > 19)
        return role(u"userLevelMaster");
    if (userLevel > 14)
        return role(u"userLevelExpert");
    if (userLevel > 9)
        return role(u"userLevelAdvanced");
    if (userLevel > 4)
        return role(u"userLevelPractitioner");
    if (userLevel < 1)
        return role(u"userLevelNovice");
    return role(u"userLevelBeginner");
}

QString DesktopWorkspace::_formatCompactMoney(double amount) {
    const double size = std::abs(amount);
    if (size >= 1000000)
        return QString::number(size / 1000000, 'f', 1) + QLatin1Char('M');
    if (size >= 10000)
        return QString::number(size / 1000, 'f', 1) + QLatin1Char('k');
    if (size >= 1000)
        return QString::number(size / 1000, 'f', 2) + QLatin1Char('k');
    return QString::number(size, 'f', 2);
}

// A loss carries its minus, not only its red.
QString DesktopWorkspace::_signedMoney(double amount) {
    return (amount >= 0 ? QStringLiteral("+$") : QStringLiteral("-$")) + _formatCompactMoney(amount);
}

std::optional<double> DesktopWorkspace::_parseCalcNumber(const QString &text) {
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString trimmed = text.trimmed();
    if (!number.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<DesktopWorkspace::Position> DesktopWorkspace::_positionSize(const QString &capital, const QString &risk,
                                                                          const QString &stopLoss) {
    const auto c = _parseCalcNumber(capital);
    const auto r = _parseCalcNumber(risk);
    const auto sl = _parseCalcNumber(stopLoss);
    if (!c || !r || !sl || *c <= 0 || *r <= 0 || *sl <= 0)
        return std::nullopt;
    // One lot moves 10 dollars a pip, so 0.01 lot moves 0.1.
    const double riskUsd = *c * (*r / 100);
    const double lotSize = riskUsd / (*sl * 0.1) * 0.01;
    return Position{lotSize, riskUsd, lotSize * 10};
}

// --- sign-in ------------------------------------------------------------------------------------

bool DesktopWorkspace::_signedIn() const {
    const auto *auth = Provider::maybeOf<AuthProvider>(this);
    return auth && auth->currentSession().has_value();
}

void DesktopWorkspace::_rebuildPersonal() {
    if (_state.loading)
        return;
    _fill(_performanceSlot, _performancePanel());
    _fill(_journalSlot, _journalPanel());
}

// --- performance --------------------------------------------------------------------------------

PanelWidget *DesktopWorkspace::_performancePanel() {
    const S &s = S::of(this);
    if (!_signedIn())
        return new PanelWidget(s.performance(),
                               lockedForm(s.logInToSeeYourStats(), true, QStringLiteral("performance_locked")));
    // Figures never read are unknown, not level 0.
    if (_state.personalUnanswered && !_state.personalKnown)
        return new PanelWidget(s.performance(), _emptyState(ServerUnreachableNotice::message(s.isPolish())));

    const int level = _userLevel(_state);
    const QColor colour = _userLevelColor(level);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("performance_body"));
    QVBoxLayout *column = stack(body, 12);

    const FoldHeader header = foldHeader(
        QStringLiteral("performance_header"), _state.performanceOpen, body, QMargins(10, 8, 8, 8), 8,
        [&](QHBoxLayout *line, QWidget *frame) {
            line->addWidget(Icons::label(QStringLiteral("star"), 18, colour, frame));
            line->addWidget(text(s.levelBadge(level), colour, 13, 700, frame, QStringLiteral("performance_level")));
            auto *title = new ClampedLabel(1, frame);
            title->setObjectName(QStringLiteral("performance_title"));
            title->setStyleSheet(labelCss(Theme::deskTextBright, 12, 600));
            title->setFullText(_getUserTitle(level, s));
            line->addWidget(title, 1);
        });
    header.frame->setStyleSheet(QStringLiteral("QFrame#performance_header { background: %1; border: 1px solid %2; "
                                               "border-radius: 8px; }")
                                    .arg(tinted(colour, 0.1), tinted(colour, 0.3)));
    header.frame->setProperty("colour", colour);
    column->addWidget(header.frame);

    auto *rows = new QWidget(body);
    rows->setObjectName(QStringLiteral("performance_rows"));
    QVBoxLayout *list = stack(rows, 12);
    list->addWidget(_deskStatRow(QStringLiteral("local_fire_department"), s.streak(), _state.currentStreak,
                                 streakUnit(_state.currentStreak, s.isPolish()), LevelConfig::streakLevels(),
                                 role(u"statStreak")));
    list->addWidget(_deskStatRow(QStringLiteral("menu_book"), s.journal(), _state.journalEntries, s.entriesUnit(),
                                 LevelConfig::journalLevels(), role(u"statJournal")));
    list->addWidget(_deskStatRow(QStringLiteral("quiz"), s.quizzes(), _state.quizPoints, s.pointsUnit(),
                                 LevelConfig::quizLevels(), role(u"statQuiz")));
    list->addWidget(_deskStatRow(QStringLiteral("school"), s.lessons(), _state.completedLessons, s.completedUnit(),
                                 LevelConfig::lessonLevels(), role(u"statLessons")));
    list->addWidget(_deskStatRow(QStringLiteral("chat"), s.community(), _state.chatMessages, s.messagesUnit(),
                                 LevelConfig::communityLevels(), role(u"statCommunity")));
    rows->setVisible(_state.performanceOpen);
    column->addWidget(rows);

    header.frame->setOnTap([this, rows, turn = header.chevron] {
        _state.performanceOpen = !_state.performanceOpen;
        fold(rows, turn, _state.performanceOpen);
    });
    return new PanelWidget(s.performance(), body);
}

QWidget *DesktopWorkspace::_deskStatRow(const QString &icon, const QString &label, int value, const QString &unit,
                                        const LevelConfig::Table &table, const QColor &accent) {
    const S &s = S::of(this);
    const int level = LevelConfig::calculateLevel(value, table);
    const double progress = LevelConfig::getProgressToNext(value, table);
    const auto reached = LevelConfig::getCurrentLevelDef(value, table);
    const QColor badgeColour = reached ? reached->colour : accent;

    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("stat_row"));
    row->setProperty("level", level);
    row->setProperty("badgeColour", badgeColour);
    QVBoxLayout *column = stack(row, 4);

    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    first->addWidget(Icons::label(icon, 16, accent, row));
    first->addWidget(text(label, Theme::deskText, 12, 600, row, QStringLiteral("stat_label")));
    first->addStretch(1);
    first->addWidget(plainLabel(
        s.levelBadge(level),
        labelCss(badgeColour, 10, 700) +
            QStringLiteral("background: %1; border-radius: 4px; padding: 1px 6px;").arg(tinted(badgeColour, 0.15)),
        row, QStringLiteral("stat_badge")));
    column->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(6);
    second->addWidget(text(QString::number(value) + QLatin1Char(' ') + unit, Theme::deskTextGrey, 11, 500, row,
                           QStringLiteral("stat_value")));
    second->addStretch(1);
    const bool maxed = level > 6;
    second->addWidget(text(maxed ? s.levelMax() : QString::number(int(progress * 100)) + QLatin1Char('%'),
                           maxed ? role(u"levelMaxed") : Theme::deskTextGrey, 11, 700, row,
                           QStringLiteral("stat_progress")));
    column->addLayout(second);
    column->addWidget(new ShareBar(level == 7 ? 1.0 : progress, accent, row, QStringLiteral("stat_bar")));
    return row;
}

// --- checklist ----------------------------------------------------------------------------------

QStringList DesktopWorkspace::_checklistLabels() const {
    const S &s = S::of(this);
    return {s.checkedMarketToday(),        s.checkedHighImpactReports(),        s.knowWhenNotToTrade(),
            s.checkedKeyZones(),           s.entryTimeframeAlignedWithSystem(), s.thereIsATrigger(),
            s.knowExactStopLoss(),         s.knowWhereToTakePartial(),          s.knowWhenBreakEven(),
            s.knowWhenNotToMovePosition(), s.stopLossNoRevengeTrade(),          s.takeProfitNoRush(),
            s.tradeLoggedInJournal()};
}

PanelWidget *DesktopWorkspace::_checklistPanel() {
    const S &s = S::of(this);
    const QStringList &keys = checklistKeys();
    const QStringList labels = _checklistLabels();
    int ticked = 0;
    for (bool tick : std::as_const(_state.checklistTicks))
        ticked += tick ? 1 : 0;

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("checklist_body"));
    QVBoxLayout *column = stack(body, 8);

    const FoldHeader header = foldHeader(
        QStringLiteral("checklist_header"), _state.checklistOpen, body, QMargins(), 8,
        [&](QHBoxLayout *line, QWidget *frame) {
            line->addWidget(Icons::label(QStringLiteral("checklist"), 18, Theme::deskAccent, frame));
            line->addWidget(text(QString::number(ticked) + QStringLiteral(" / ") + QString::number(keys.size()),
                                 Theme::deskTextBright, 13, 700, frame, QStringLiteral("checklist_count")));
        });
    column->addWidget(header.frame);
    column->addWidget(
        new ShareBar(double(ticked) / double(keys.size()), Theme::deskGreen, body, QStringLiteral("checklist_bar")));

    auto *items = new QWidget(body);
    items->setObjectName(QStringLiteral("checklist_items"));
    auto *list = new QVBoxLayout(items);
    list->setContentsMargins(0, 4, 0, 0);
    list->setSpacing(2);
    for (int i = 0; i < keys.size(); ++i) {
        const QString key = keys.at(i);
        const bool tick = _state.checklistTicks.value(key, false);
        auto *item = new TapFrame(
            QStringLiteral("checklist_item"), [this, key] { _toggleChecklistItem(key); }, items);
        item->setProperty("key", key);
        item->setProperty("ticked", tick);
        auto *row = new QHBoxLayout(item);
        row->setContentsMargins(2, 5, 2, 5);
        row->setSpacing(8);
        row->addWidget(tick ? Icons::label(QStringLiteral("check_circle"), 18, Theme::deskGreen, item)
                            : Icons::label(QStringLiteral("radio_button_unchecked"), 18, Theme::deskTextGrey, item),
                       0, Qt::AlignTop);
        auto *label = text(labels.at(i), tick ? Theme::deskTextGrey : Theme::textPrimary, 12, 500, item,
                           QStringLiteral("checklist_label"));
        if (tick)
            label->setStyleSheet(label->styleSheet() + QStringLiteral("text-decoration: line-through;"));
        label->setWordWrap(true);
        row->addWidget(label, 1);
        list->addWidget(item);
    }
    items->setVisible(_state.checklistOpen);
    column->addWidget(items);

    header.frame->setOnTap([this, items, turn = header.chevron] {
        _state.checklistOpen = !_state.checklistOpen;
        fold(items, turn, _state.checklistOpen);
    });
    return new PanelWidget(s.checklist(), body);
}

// The day is the one of the tap; the tick shows only once the store has taken it.
void DesktopWorkspace::_toggleChecklistItem(const QString &key) {
    const bool next = !_state.checklistTicks.value(key, false);
    const QString preference = checklistPreference(_checklistAccount, _todayKey(), key);
    if (!Preferences::instance().setBool(preference, next)) {
        Log::line(u"⚠️", u"[DASHBOARD]", QStringLiteral("Checklist tick not stored: ") + key);
        Q_EMIT checklistToggled(key, false);
        return;
    }
    _state.checklistTicks.insert(key, next);
    _fill(_checklistSlot, _checklistPanel());
    Q_EMIT checklistToggled(key, true);
}

// --- journal ------------------------------------------------------------------------------------

PanelWidget *DesktopWorkspace::_journalPanel() {
    const S &s = S::of(this);
    PanelWidget::Options options;
    options.titleAction = [this] {
        if (_selectView)
            _selectView(journalView);
    };
    if (!_signedIn())
        return new PanelWidget(s.journal(),
                               lockedForm(s.logInToTrackJournal(), false, QStringLiteral("journal_locked")), options);
    if (_state.personalUnanswered && !_state.personalKnown)
        return new PanelWidget(s.journal(), _emptyState(ServerUnreachableNotice::message(s.isPolish())), options);

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("journal_body"));
    QVBoxLayout *column = stack(body, 10);
    column->addWidget(_journalToday());
    if (_state.totalTrades > 0)
        column->addWidget(_journalOverall());
    return new PanelWidget(s.journal(), body, options);
}

QWidget *DesktopWorkspace::_journalToday() {
    const S &s = S::of(this);
    QWidget *box = framed(QStringLiteral("journal_today"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(10);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    if (_state.todayClosedTrades < 1) {
        top->addWidget(Icons::label(QStringLiteral("radio_button_unchecked"), 16, Theme::deskTextGrey, box));
        top->addWidget(text(s.noTradesToday(), Theme::deskTextGrey, 12, 500, box, QStringLiteral("journal_no_trades")));
        top->addStretch(1);
        column->addLayout(top);
        return box;
    }
    top->addWidget(Icons::label(QStringLiteral("calendar_today"), 16, Theme::deskAccent, box));
    top->addWidget(text(s.today(), Theme::deskTextBright, 12, 600, box, QStringLiteral("journal_today_title")));
    top->addWidget(text(QStringLiteral("  ·  ") + s.entryCount(_state.todayEntries), Theme::deskTextGrey, 12, 500, box,
                        QStringLiteral("journal_today_entries")));
    top->addStretch(1);
    column->addLayout(top);

    const int closed = _state.todayClosedTrades;
    const int winning = _state.todayWinningTrades;
    const bool mostlyWon = winning * 2 > closed;
    const double result = _state.todayResult;
    auto *figures = new QHBoxLayout;
    figures->setSpacing(6);
    const double winRate = WinTally{closed, winning}.rate().value_or(0);
    figures->addWidget(_journalMiniStat(QString::number(qRound(winRate)) + QLatin1Char('%'), s.winRate(),
                                        mostlyWon ? Theme::deskGreen : Theme::deskRed),
                       1);
    const auto divider = [box] {
        auto *line = new QWidget(box);
        line->setFixedWidth(1);
        line->setAttribute(Qt::WA_StyledBackground);
        line->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::hex(Theme::deskBorder)));
        return line;
    };
    figures->addWidget(divider());
    figures->addWidget(
        _journalMiniStat(_signedMoney(result), s.profitLoss(), result >= 0 ? Theme::deskGreen : Theme::deskRed), 1);
    figures->addWidget(divider());
    figures->addWidget(_journalMiniStat(QString::number(closed), s.trades(), Theme::deskTextBright), 1);
    column->addLayout(figures);
    return box;
}

QWidget *DesktopWorkspace::_journalMiniStat(const QString &value, const QString &label, const QColor &colour) {
    auto *figure = new QWidget;
    figure->setObjectName(QStringLiteral("journal_mini"));
    figure->setProperty("colour", colour);
    QVBoxLayout *column = stack(figure, 2);
    column->addWidget(new FitLabel(value, colour, 15, figure, QStringLiteral("journal_mini_value")));
    auto *caption = text(label, Theme::deskTextGrey, 10, 500, figure, QStringLiteral("journal_mini_label"));
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);
    return figure;
}

QWidget *DesktopWorkspace::_journalOverall() {
    const S &s = S::of(this);
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("journal_overall_section"));
    QVBoxLayout *column = stack(section, 8);

    const FoldHeader header =
        foldHeader(QStringLiteral("journal_overall_header"), _state.overallStatsOpen, section, QMargins(2, 2, 0, 2), 6,
                   [&](QHBoxLayout *line, QWidget *frame) {
                       line->addWidget(Icons::label(QStringLiteral("bar_chart"), 16, Theme::deskAccent, frame));
                       line->addWidget(text(s.overallStats(), Theme::deskText, 12, 600, frame));
                   });
    column->addWidget(header.frame);

    QWidget *list = framed(QStringLiteral("journal_overall"));
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(12, 8, 12, 8);
    rows->setSpacing(8);
    const double pnl = _state.totalPnl;
    const double pips = _state.pipsThisMonth;
    rows->addWidget(_journalStatRow(s.totalTrades(), QString::number(_state.totalTrades), Theme::deskTextBright));
    rows->addWidget(_journalStatRow(s.winRate(), QString::number(qRound(_state.winRate)) + QLatin1Char('%'),
                                    _state.winRate >= 50 ? Theme::deskGreen : Theme::deskRed));
    rows->addWidget(_journalStatRow(s.totalPnl(), _signedMoney(pnl), pnl >= 0 ? Theme::deskGreen : Theme::deskRed));
    rows->addWidget(_journalStatRow(s.pipsThisMonth(), withSign(pips, QString::number(pips, 'f', 1)),
                                    pips >= 0 ? Theme::deskGreen : Theme::deskRed));
    list->setVisible(_state.overallStatsOpen);
    column->addWidget(list);

    header.frame->setOnTap([this, list, turn = header.chevron] {
        _state.overallStatsOpen = !_state.overallStatsOpen;
        fold(list, turn, _state.overallStatsOpen);
    });
    return section;
}

QWidget *DesktopWorkspace::_journalStatRow(const QString &label, const QString &value, const QColor &colour) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("journal_stat_row"));
    row->setProperty("colour", colour);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(text(label, Theme::deskTextGrey, 12, 500, row, QStringLiteral("journal_stat_label")));
    line->addStretch(1);
    auto *figure = text(value, colour, 12, 700, row, QStringLiteral("journal_stat_value"));
    figure->setStyleSheet(figure->styleSheet() + journal_ui::tabularFigures());
    line->addWidget(figure);
    return row;
}

// --- position calculator ------------------------------------------------------------------------

PanelWidget *DesktopWorkspace::_positionCalcPanel() {
    const S &s = S::of(this);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("calc_body"));
    QVBoxLayout *column = stack(body, 8);
    column->addWidget(
        _calcField(&State::capitalInput, s.accountCapital(), QStringLiteral("$"), QStringLiteral("calc_capital")));
    column->addWidget(
        _calcField(&State::riskInput, s.riskPercent(), QStringLiteral("%"), QStringLiteral("calc_risk_input")));
    column->addWidget(
        _calcField(&State::stopLossInput, s.stopLossPips(), s.pipsSuffix(), QStringLiteral("calc_stop_loss")));

    auto *button = new QPushButton(s.calculate(), body);
    button->setObjectName(QStringLiteral("calc_button"));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px; "
                       "padding: 8px; font-size: 13px; font-weight: 700; }"
                       "QPushButton:hover { background: %3; }")
            .arg(Theme::hex(Theme::deskAccent), Theme::hex(Theme::onPrimary), Theme::hex(Theme::deskAccentLight)));
    connect(button, &QPushButton::clicked, this, [this] { _runCalc(); });
    column->addWidget(button);

    if (_state.lotSize && _state.calculatorFigures) {
        auto *box = new QWidget(body);
        box->setObjectName(QStringLiteral("calc_result"));
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(QStringLiteral("QWidget#calc_result { background: %1; border: 1px solid %2; "
                                          "border-radius: 8px; }")
                               .arg(tinted(Theme::deskGreen, 0.08), tinted(Theme::deskGreen, 0.3)));
        auto *rows = new QVBoxLayout(box);
        rows->setContentsMargins(12, 10, 12, 10);
        rows->setSpacing(6);
        const auto resultRow = [box, rows](const QString &label, QLabel *value) {
            auto *line = new QHBoxLayout;
            line->addWidget(text(label, Theme::deskTextGrey, 12, 500, box));
            line->addStretch(1);
            line->addWidget(value);
            rows->addLayout(line);
        };
        const QMap<QString, double> &figures = *_state.calculatorFigures;
        resultRow(s.lotSize(), text(QString::number(*_state.lotSize, 'f', 2), Theme::deskGreen, 20, 700, box,
                                    QStringLiteral("calc_lot")));
        resultRow(s.riskUsd(),
                  text(QStringLiteral("$") + QString::number(figures.value(QStringLiteral("riskUsd")), 'f', 2),
                       Theme::deskTextBright, 12, 600, box, QStringLiteral("calc_risk")));
        resultRow(
            s.valuePerPip(),
            text(QStringLiteral("$") + QString::number(figures.value(QStringLiteral("pipValue")), 'f', 2) + s.perPip(),
                 Theme::deskTextBright, 12, 600, box, QStringLiteral("calc_pip")));
        column->addWidget(box);
    } else if (!_state.calculatorMissing.isEmpty()) {
        QStringList hints;
        for (const QString &field : _state.calculatorMissing)
            hints.append(field == u"capital" ? s.accountCapital()
                         : field == u"risk"  ? s.riskPercent()
                                             : s.stopLossPips());
        QLabel *missing = text(s.calculatorMissing(hints.join(QStringLiteral(", "))), Theme::deskLoss, 12, 500, body,
                               QStringLiteral("calc_missing"));
        missing->setWordWrap(true);
        column->addWidget(missing);
    }
    return new PanelWidget(s.positionCalculator(), body);
}

QWidget *DesktopWorkspace::_calcField(QString State::*input, const QString &hint, const QString &suffix,
                                      const QString &name) {
    auto *box = new QFrame;
    box->setObjectName(name);
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                           .arg(name, Theme::hex(Theme::deskRaised), Theme::hex(Theme::deskBorder)));
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(10, 2, 10, 2);
    line->setSpacing(6);
    auto *edit = new QLineEdit(_state.*input, box);
    edit->setObjectName(name + QStringLiteral("_edit"));
    edit->setPlaceholderText(hint);
    // A numeric keyboard where there is one; nothing filters what is typed.
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    edit->setFrame(false);
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; "
                                       "font-size: 12px; padding: 5px 0; }")
                            .arg(Theme::hex(Theme::deskTextBright)));
    connect(edit, &QLineEdit::textChanged, this, [this, input](const QString &typed) { _state.*input = typed; });
    line->addWidget(edit, 1);
    line->addWidget(text(suffix, Theme::deskTextGrey, 12, 500, box, name + QStringLiteral("_suffix")));
    return box;
}

void DesktopWorkspace::_runCalc() {
    const auto position = _positionSize(_state.capitalInput, _state.riskInput, _state.stopLossInput);
    // A press without a result says which fields it could not read.
    _state.calculatorMissing.clear();
    const std::pair<const QString *, const char *> fields[] = {
        {&_state.capitalInput, "capital"}, {&_state.riskInput, "risk"}, {&_state.stopLossInput, "stopLoss"}};
    for (const auto &[typed, field] : fields)
        if (const auto value = _parseCalcNumber(*typed); !value || *value <= 0)
            _state.calculatorMissing.append(QLatin1String(field));
    if (!position) {
        _state.lotSize.reset();
        _state.calculatorFigures.reset();
    } else {
        _state.lotSize = position->lotSize;
        _state.calculatorFigures = QMap<QString, double>{{QStringLiteral("riskUsd"), position->riskUsd},
                                                         {QStringLiteral("pipValue"), position->pipValue}};
    }
    _fill(_calculatorSlot, _positionCalcPanel());
}
