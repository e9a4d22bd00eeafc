#include "features/admin/manager_panel_screen.h"

#include "core/detached.h"
#include "core/log.h"
#include "features/admin/admin_list_parts.h"
#include "features/admin/back_office.h"
#include "features/admin/event_management_screen.h"
#include "features/admin/manager_push_screen.h"
#include "features/admin/manager_user_search_screen.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/clamped_label.h"
#include "widgets/premium_screen_header.h"
#include "widgets/progress_ring.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using Theme = OrvantaTheme;

namespace {

const QColor &panelOrange = Theme::orange;
const QColor &panelCyan = Theme::primary;
const QColor &panelYellow = Theme::tertiary;
const QColor &panelGreen = Theme::neonGreen;

void letClicksThrough(QWidget *root) {
    for (QWidget *child : root->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QCoro::Task<> dropResult(QCoro::Task<QVariant> task) {
    co_await task;
}

QWidget *openUserSearch() {
    return new ManagerUserSearchScreen;
}
QWidget *openMeetings() {
    return new EventManagementScreen;
}
QWidget *openPush() {
    return new ManagerPushScreen;
}

} // namespace

ManagerPanelScreen::ManagerPanelScreen(QWidget *parent) : QWidget(parent), _polish(back_office::isPolish(this)) {
    back_office::shellScreen(this, QStringLiteral("manager_panel_screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new PremiumScreenHeader(QStringLiteral("⚙️ Panel Zarządzania"), this);
    header->setTitleColour(panelOrange);
    layout->addWidget(header);

    auto *scroll = new QScrollArea(this);
    back_office::clearScroll(scroll);
    QWidget *holder = back_office::clearHolder(QStringLiteral("manager_panel_holder"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 24);
    column->setSpacing(12);

    QFrame *intro =
        admin_parts::raisedBox(QStringLiteral("manager_panel_header"), content, Theme::withAlpha(panelOrange, 90), 16);
    auto *introRow = new QHBoxLayout(intro);
    introRow->setContentsMargins(20, 18, 20, 18);
    introRow->setSpacing(16);
    introRow->addWidget(Icons::label(QStringLiteral("manage_accounts"), 40, panelOrange, intro));
    auto *introTexts = new QVBoxLayout;
    introTexts->setSpacing(4);
    introTexts->addWidget(
        plainLabel(QStringLiteral("Panel Zarządzania"), labelCss(Theme::deskTextBright, 20, 800), intro));
    introTexts->addWidget(plainLabel(QStringLiteral("Zarządzaj użytkownikami i powiadomieniami"),
                                     labelCss(Theme::deskTextGrey, 14), intro));
    introRow->addLayout(introTexts, 1);
    column->addWidget(intro);

    column->addWidget(_buildSectionLabel(QStringLiteral("Statystyki aplikacji"), content));
    column->addWidget(_buildStatisticsCard(content));
    column->addWidget(_buildSectionLabel(QStringLiteral("Użytkownicy"), content));
    column->addWidget(_buildManagerCard(
        QStringLiteral("manager_tile_search"),
        _polish ? QStringLiteral("Wyszukaj użytkownika") : QStringLiteral("Search user"),
        QStringLiteral("Znajdź po emailu"), QStringLiteral("person_search"), panelOrange, &openUserSearch, content));
    column->addWidget(_buildSectionLabel(QStringLiteral("Powiadomienia"), content));
    column->addWidget(
        _buildManagerCard(QStringLiteral("manager_tile_meetings"),
                          _polish ? QStringLiteral("Kalendarz Spotkań") : QStringLiteral("Meetings Calendar"),
                          QStringLiteral("Zoom, Meet, Live - harmonogram wydarzeń"), QStringLiteral("event"), panelCyan,
                          &openMeetings, content));
    column->addWidget(
        _buildManagerCard(QStringLiteral("manager_tile_push"),
                          _polish ? QStringLiteral("Wyślij powiadomienie") : QStringLiteral("Send notification"),
                          QStringLiteral("Push do wybranych użytkowników"), QStringLiteral("notifications_active"),
                          panelYellow, &openPush, content));
    column->addStretch();

    back_office::fillScroll(scroll, holder, content, 900);
    layout->addWidget(scroll, 1);

    render();
    runDetached(_loadStatistics());
}

// --- Building ------------------------------------------------------------------------------------

QWidget *ManagerPanelScreen::_buildSectionLabel(const QString &text, QWidget *parent) {
    QLabel *label = plainLabel(text.toUpper(), labelCss(Theme::deskTextGrey, 12, 700, 1.2), parent);
    label->setContentsMargins(4, 10, 0, 0);
    return label;
}

QWidget *ManagerPanelScreen::_buildStatisticsCard(QWidget *parent) {
    QFrame *card = admin_parts::raisedBox(QStringLiteral("manager_stats_card"), parent, Theme::deskBorder, 16);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 16, 20, 18);
    column->setSpacing(14);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(10);
    heading->addWidget(Icons::label(QStringLiteral("bar_chart"), 22, panelOrange, card));
    heading->addWidget(
        plainLabel(QStringLiteral("Statystyki użytkowników"), labelCss(Theme::deskTextBright, 16, 700), card), 1);
    auto *refreshButton = new QToolButton(card);
    refreshButton->setObjectName(QStringLiteral("manager_stats_refresh"));
    refreshButton->setIcon(Icons::icon(QStringLiteral("refresh"), panelOrange));
    refreshButton->setIconSize({20, 20});
    refreshButton->setCursor(Qt::PointingHandCursor);
    refreshButton->setToolTip(QStringLiteral("Odśwież"));
    refreshButton->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; padding: 4px; }"
                                                "QToolButton:hover { background: %1; border-radius: 8px; }")
                                     .arg(Theme::rgba(panelOrange, 0.12)));
    connect(refreshButton, &QToolButton::clicked, this, [this] { refresh(); });
    heading->addWidget(refreshButton);
    column->addLayout(heading);

    _ring = new ProgressRing(28, card);
    _ring->setObjectName(QStringLiteral("manager_stats_loading"));
    column->addWidget(_ring, 0, Qt::AlignHCenter);
    _figures = new QWidget(card);
    auto *grid = new QGridLayout(_figures);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    _anon = _buildStatItem(QStringLiteral("manager_stat_anon"), QStringLiteral("Niezalogowani"), Theme::deskTextGrey,
                           false, _figures);
    _free = _buildStatItem(QStringLiteral("manager_stat_free"), QStringLiteral("FREE"), panelCyan, false, _figures);
    _premium =
        _buildStatItem(QStringLiteral("manager_stat_premium"), QStringLiteral("PREMIUM"), panelGreen, false, _figures);
    _total = _buildStatItem(QStringLiteral("manager_stat_total"), QStringLiteral("RAZEM"), panelOrange, true, _figures);
    grid->addWidget(_anon->parentWidget(), 0, 0);
    grid->addWidget(_free->parentWidget(), 0, 1);
    grid->addWidget(_premium->parentWidget(), 1, 0);
    grid->addWidget(_total->parentWidget(), 1, 1);
    column->addWidget(_figures);
    // The counts shown stay those of the last answer; a failed read says so under them.
    _staleNote = plainLabel({}, labelCss(Theme::error, 13), card, QStringLiteral("manager_stats_error"));
    _staleNote->setWordWrap(true);
    _staleNote->hide();
    column->addWidget(_staleNote);
    return card;
}

// One figure: the number over its label; the total is drawn larger.
QLabel *ManagerPanelScreen::_buildStatItem(const QString &name, const QString &label, const QColor &accent,
                                           bool isTotal, QWidget *parent) {
    auto *item = new QFrame(parent);
    item->setObjectName(name + u"_box");
    item->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                            .arg(item->objectName(), Theme::rgba(accent, isTotal ? 0.12 : 0.07),
                                 Theme::rgba(accent, isTotal ? 0.6 : 0.3)));
    auto *column = new QVBoxLayout(item);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(2);
    QLabel *number = plainLabel(QStringLiteral("0"), labelCss(accent, isTotal ? 32 : 24, 800), item, name);
    number->setAlignment(Qt::AlignCenter);
    column->addWidget(number);
    QLabel *caption = plainLabel(label, labelCss(Theme::deskTextGrey, isTotal ? 13 : 12, 700), item);
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);
    return number;
}

QWidget *ManagerPanelScreen::_buildManagerCard(const QString &name, const QString &title, const QString &subtitle,
                                               const QString &icon, const QColor &accent, QWidget *(*make)(),
                                               QWidget *parent) {
    auto *tile = new QPushButton(parent);
    tile->setObjectName(name);
    tile->setAccessibleName(title);
    tile->setCursor(Qt::PointingHandCursor);
    tile->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 14px; padding: 0;"
                       " min-height: 78px; }"
                       "QPushButton:hover { border-color: %3; }")
            .arg(Theme::hex(Theme::deskRaised), Theme::rgba(accent, 0.35), Theme::rgba(accent, 0.8)));
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    auto *square = new QFrame(tile);
    square->setFixedSize(44, 44);
    square->setStyleSheet(
        QStringLiteral("QFrame { background: %1; border: none; border-radius: 10px; }").arg(Theme::rgba(accent, 0.15)));
    auto *squareLayout = new QVBoxLayout(square);
    squareLayout->setContentsMargins(0, 0, 0, 0);
    squareLayout->addWidget(Icons::label(icon, 24, accent, square), 0, Qt::AlignCenter);
    row->addWidget(square);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(plainLabel(title, labelCss(Theme::deskTextBright, 15, 700), tile, name + u"_title"));
    auto *line = new ClampedLabel(2, tile);
    line->setStyleSheet(labelCss(Theme::deskTextGrey, 13));
    line->setFullText(subtitle);
    texts->addWidget(line);
    row->addLayout(texts, 1);
    row->addWidget(Icons::label(QStringLiteral("chevron_right"), 22, Theme::deskTextGrey, tile));
    letClicksThrough(tile);
    connect(tile, &QPushButton::clicked, this, [this, make] { push(make()); });
    return tile;
}

void ManagerPanelScreen::render() {
    _ring->setVisible(_isLoading);
    _figures->setVisible(!_isLoading);
    _anon->setText(QString::number(_counts.anon));
    _free->setText(QString::number(_counts.free));
    _premium->setText(QString::number(_counts.premium));
    _total->setText(QString::number(total()));
    _staleNote->setVisible(!_isLoading && _loadError.has_value());
    if (_loadError)
        _staleNote->setText((_polish ? QStringLiteral("Liczby mogą być nieaktualne: ")
                                     : QStringLiteral("The numbers may be out of date: ")) +
                            *_loadError);
}

// --- Loading -------------------------------------------------------------------------------------

void ManagerPanelScreen::refresh() {
    _isLoading = true;
    render();
    runDetached(_loadStatistics());
}

QCoro::Task<> ManagerPanelScreen::_loadStatistics() {
    QPointer<ManagerPanelScreen> self(this);
    std::optional<AdminPanelScreen::Counts> counts;
    std::optional<QString> failure;
    try {
        const auto result =
            co_await supabase::SupabaseClient::instance().rpc(QStringLiteral("get_total_users_count")).execute();
        counts = AdminPanelScreen::countsFromAnswer(result.data);
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [MANAGER_STATS] Error loading statistics: ") + QString::fromUtf8(e.what()));
        failure = back_office::failureText(e);
    }
    if (!self)
        co_return;
    _loadError = failure;
    // Anything but a list of rows keeps the counts shown.
    if (counts)
        _counts = *counts;
    _isLoading = false;
    render();
}

// --- Opening the tools ---------------------------------------------------------------------------

void ManagerPanelScreen::push(QWidget *screen) {
    Navigator *navigator = Navigator::maybeOf(this);
    if (!navigator) {
        delete screen;
        return;
    }
    runDetached(dropResult(navigator->push(screen)));
}
