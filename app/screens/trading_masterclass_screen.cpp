#include "screens/trading_masterclass_screen.h"

#include "features/analyses/bilingual_text.h"
#include "features/masterclass/data/masterclass_course.h"
#include "features/masterclass/data/masterclass_podstawy_data.h"
#include "features/masterclass/data/masterclass_praktyka_data.h"
#include "features/masterclass/data/masterclass_premium_analiza_data.h"
#include "features/masterclass/data/masterclass_srodowisko_data.h"
#include "features/masterclass/screens/masterclass_module_screen.h"
#include "features/masterclass/services/masterclass_progress_service.h"
#include "features/masterclass/widgets/masterclass_widgets.h"

#include "core/detached.h"
#include "l10n/s.h"
#include "providers/auth_provider.h"
#include "providers/locale_provider.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/clamped_label.h"
#include "widgets/progress_ring.h"
#include "widgets/scroll_position.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

using masterclass_ui::iconLabel;
using masterclass_ui::plainLabel;
using masterclass_ui::white;
using Text = BilingualText;
const Text kYourProgress{"TWÓJ PROGRES", "YOUR PROGRESS"};
const Text kLessonsCompleted{" lekcji ukończonych", " lessons completed"};
const Text kLessons{" lekcji", " lessons"};
const Text kQuizzes{" quizy", " quizzes"};

constexpr int kColumnWidth = 780;

std::function<QList<TradingMasterclassScreen::Section>()> &sectionsReplacement() {
    static std::function<QList<TradingMasterclassScreen::Section>()> replacement;
    return replacement;
}

} // namespace

TradingMasterclassScreen::TradingMasterclassScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("trading_masterclass_screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        OrvantaTheme::css(QStringLiteral("QWidget#trading_masterclass_screen { background: @shellBackground; }")));
    _root = new QVBoxLayout(this);
    _root->setContentsMargins(0, 0, 0, 0);
    _root->setSpacing(0);
    rebuild();
    runDetached(_loadProgress());
}

QList<TradingMasterclassScreen::Section> TradingMasterclassScreen::sections() {
    if (sectionsReplacement())
        return sectionsReplacement()();
    return {
        {&podstawyCategory(), getAllPodstawyModules(), OrvantaTheme::sectionFundamentals, QStringLiteral("school")},
        {&srodowiskoCategory(), getAllSrodowiskoModules(), OrvantaTheme::sectionEnvironment,
         QStringLiteral("computer")},
        {&praktykaCategory(), getAllPraktykaModules(), OrvantaTheme::sectionPractice, QStringLiteral("lightbulb")},
        {&analizaIStrategieCategory(), getAllAnalizaModules(), OrvantaTheme::sectionAnalysis,
         QStringLiteral("insights")},
    };
}

void TradingMasterclassScreen::setSectionsForTesting(std::function<QList<Section>()> sections) {
    sectionsReplacement() = std::move(sections);
}

int TradingMasterclassScreen::headerPercent(double overall) {
    return int(std::trunc(overall * 100));
}

int TradingMasterclassScreen::cardPercent(double overall) {
    return int(std::round(overall * 100));
}

QCoro::Task<> TradingMasterclassScreen::_loadProgress() {
    QPointer<TradingMasterclassScreen> self(this);
    // What the sections offer: modules no card opens would keep the total from ever being reached.
    const QList<const MasterclassModule *> course = offeredMasterclassCourse();
    int total = 0;
    for (const MasterclassModule *module : course)
        total += int(module->lessons.size());
    QMap<QString, ModuleProgress> progress;
    for (const MasterclassModule *module : course)
        progress.insert(module->id, co_await MasterclassProgressService::getModuleProgress(module->id));
    const int completed = co_await MasterclassProgressService::getCompletedLessonsCount(course);
    const double overall = co_await MasterclassProgressService::getOverallProgress(course);
    if (!self)
        co_return;
    _refused.clear();
    for (const RefusedProgressRecord &record : MasterclassProgressService::refusedRecords()) {
        const std::pair<QString, bool> entry{record.lessonId, record.part == QLatin1String("notes")};
        if (!_refused.contains(entry))
            _refused.append(entry);
    }
    _total = total;
    _completed = completed;
    _overall = overall;
    _progress = std::move(progress);
    _loading = false;
    rebuild();
}

void TradingMasterclassScreen::openModule(const MasterclassModule &module, const QColor &colour) {
    const AuthProvider *auth = Provider::maybeOf<AuthProvider>(this);
    if (!auth || !auth->currentSession()) {
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->pushNamed(QStringLiteral("/profile-gate"));
        return;
    }
    runDetached(_openModule(module, colour));
}

QCoro::Task<> TradingMasterclassScreen::_openModule(MasterclassModule module, QColor colour) {
    QPointer<TradingMasterclassScreen> self(this);
    Navigator *navigator = Navigator::maybeOf(this);
    if (!navigator)
        co_return;
    co_await navigator->pushBuilt([&] { return new MasterclassModuleScreen(std::move(module), colour); });
    if (self)
        co_await self->_loadProgress();
}

void TradingMasterclassScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange && _root->count() > 0)
        rebuild();
    QWidget::changeEvent(event);
}

void TradingMasterclassScreen::rebuild() {
    // The reader's place in the list outlives the rebuild (a return from a module reloads it).
    std::optional<int> kept;
    if (auto *old = findChild<QScrollArea *>(QStringLiteral("landing_list"), Qt::FindDirectChildrenOnly))
        kept = old->verticalScrollBar()->value();
    masterclass_ui::clearLayout(_root);
    QLabel *pill = nullptr;
    _root->addWidget(masterclass_ui::screenHeader(this, QStringLiteral("school"), OrvantaTheme::masterclassBlue,
                                                  QStringLiteral("Trading Masterclass"), OrvantaTheme::masterclassBlue,
                                                  &pill));
    pill->setText(QString::number(headerPercent(_overall)) + u'%');
    pill->setVisible(!_loading);
    auto *bar = new masterclass_ui::ThinBar(OrvantaTheme::masterclassBlue, 3, this);
    bar->setObjectName(QStringLiteral("landing_header_bar"));
    bar->setFraction(_overall);
    bar->setVisible(!_loading);
    _root->addWidget(bar);

    if (_loading) {
        auto *spinner = new QWidget(this);
        spinner->setObjectName(QStringLiteral("landing_spinner"));
        auto *layout = new QVBoxLayout(spinner);
        layout->addWidget(new ProgressRing(32, spinner), 0, Qt::AlignCenter);
        _root->addWidget(spinner, 1);
        return;
    }
    QScrollArea *scroll = masterclass_ui::scrollArea(this, "landing_list");
    auto *page = new QWidget;
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(20, 24, 20, 24);
    auto *column = new QWidget(page);
    column->setMaximumWidth(kColumnWidth);
    auto *list = new QVBoxLayout(column);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(12);
    list->addWidget(_buildProgressCard());
    if (!_refused.isEmpty())
        list->addWidget(_buildRefusedNotice());
    for (const Section &section : sections()) {
        list->addSpacing(16);
        list->addWidget(_buildSectionBanner(section));
        for (const MasterclassModule *module : section.modules)
            list->addWidget(_buildModuleCard(*module, section.colour));
    }
    list->addStretch();
    centre->addWidget(column, 1);
    scroll->setWidget(page);
    _root->addWidget(scroll, 1);
    if (kept && *kept > 0)
        returnToScrollPosition(scroll, *kept);
}

QWidget *TradingMasterclassScreen::_buildRefusedNotice() {
    const S &s = S::of(this);
    const bool english = LocaleProvider::effectiveLanguageCode(this) == QLatin1String("en");
    QStringList lines;
    for (const auto &[lessonId, note] : _refused) {
        QString title = lessonId;
        for (const MasterclassModule *module : masterclassCourse())
            for (const MasterclassLesson &lesson : module->lessons)
                if (lesson.id == lessonId)
                    title = english && !lesson.titleEn.isEmpty() ? lesson.titleEn : lesson.title;
        lines.append(note ? s.masterclassLandingNoteRefused(title) : s.masterclassLandingProgressRefused(title));
    }
    auto *label = new QLabel(lines.join(u'\n'));
    label->setObjectName(QStringLiteral("landing_refused"));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("QLabel#landing_refused { color: %1; font-size: 13px; background: %2;"
                                        " border: 1px solid %3; border-radius: 12px; padding: 12px 16px; }")
                             .arg(OrvantaTheme::hex(OrvantaTheme::errorText),
                                  OrvantaTheme::rgba(OrvantaTheme::error, 0.08),
                                  OrvantaTheme::rgba(OrvantaTheme::error, 0.3)));
    return label;
}

QWidget *TradingMasterclassScreen::_buildProgressCard() {
    const bool pl = S::of(this).isPolish();
    const QColor green = OrvantaTheme::sectionFundamentals;
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("landing_progress"));
    card->setStyleSheet(
        QStringLiteral("QFrame#landing_progress { background: %1; border: 1px solid %2; border-radius: 20px; }")
            .arg(OrvantaTheme::hex(OrvantaTheme::deskRaised), OrvantaTheme::rgba(green, 0.25)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    row->addWidget(iconLabel(QStringLiteral("trending_up"), 28, green, card));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(
        plainLabel(kYourProgress.of(pl),
                   QStringLiteral("color: %1; font-size: 12px; font-weight: 700; letter-spacing: 1px; border: none;")
                       .arg(white(0.6)),
                   card));
    texts->addWidget(plainLabel(
        QString::number(_completed) + u" / " + QString::number(_total) + kLessonsCompleted.of(pl),
        QStringLiteral("color: white; font-size: 17px; font-weight: 700; border: none;"), card, "landing_completed"));
    row->addLayout(texts, 1);
    row->addWidget(
        masterclass_ui::pillLabel(QString::number(cardPercent(_overall)) + u'%', green, card, "landing_card_pill"));
    column->addLayout(row);
    auto *bar = new masterclass_ui::ThinBar(green, 8, card);
    bar->setFraction(_overall);
    column->addWidget(bar);
    return card;
}

QWidget *TradingMasterclassScreen::_buildSectionBanner(const Section &section) {
    const bool pl = S::of(this).isPolish();
    const bool en = LocaleProvider::effectiveLanguageCode(this) == QLatin1String("en");
    int lessons = 0;
    for (const MasterclassModule *module : section.category->modules)
        lessons += int(module->lessons.size());
    auto *banner = new QWidget;
    banner->setObjectName(QStringLiteral("section_") + section.category->id);
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(0, 8, 0, 4);
    row->setSpacing(14);
    auto *tile = new QLabel(banner);
    tile->setFixedSize(48, 48);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(Icons::pixmap(section.icon, 26, section.colour));
    tile->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 14px;").arg(OrvantaTheme::rgba(section.colour, 0.15)));
    row->addWidget(tile);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(en ? section.category->titleEn : section.category->title,
                                QStringLiteral("color: white; font-size: 20px; font-weight: 700;"), banner,
                                "section_title"));
    texts->addWidget(plainLabel(en ? section.category->subtitleEn : section.category->subtitle,
                                QStringLiteral("color: %1; font-size: 13px;").arg(white(0.6)), banner));
    texts->addWidget(plainLabel(
        QString::number(lessons) + kLessons.of(pl),
        QStringLiteral("color: %1; font-size: 12px; font-weight: 600;").arg(OrvantaTheme::hex(section.colour)), banner,
        "section_lessons"));
    row->addLayout(texts, 1);
    return banner;
}

QWidget *TradingMasterclassScreen::_buildModuleStat(const QString &icon, const QString &text, QWidget *parent) {
    return masterclass_ui::statLabel(icon, text, OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 128), parent);
}

QWidget *TradingMasterclassScreen::_buildModuleCard(const MasterclassModule &module, const QColor &colour) {
    const bool pl = S::of(this).isPolish();
    const bool en = LocaleProvider::effectiveLanguageCode(this) == QLatin1String("en");
    const int n = int(module.lessons.size());
    const auto stored = _progress.constFind(module.id);
    const int completed = stored == _progress.cend() ? 0 : stored->completedLessonsIn(module);
    const double fraction = n < 1 ? 0.0 : double(completed) / n;
    const bool done = completed >= n;

    auto *card = new masterclass_ui::TapCard;
    card->setObjectName(QStringLiteral("module_card_") + module.id);
    card->setProperty("done", done);
    card->setCursor(Qt::PointingHandCursor);
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }")
                            .arg(card->objectName(), OrvantaTheme::hex(OrvantaTheme::deskRaised),
                                 done ? OrvantaTheme::rgba(colour, 0.35) : white(0.08)));
    QPointer<TradingMasterclassScreen> self(this);
    const MasterclassModule *record = &module;
    card->onTap = [self, record, colour] {
        if (self)
            self->openModule(*record, colour);
    };
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    auto *tile = new QLabel(card);
    tile->setObjectName(QStringLiteral("module_tile"));
    tile->setFixedSize(52, 52);
    tile->setAlignment(Qt::AlignCenter);
    if (done) {
        tile->setPixmap(Icons::pixmap(QStringLiteral("check_circle"), 28, colour));
        tile->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: 14px;")
                                .arg(OrvantaTheme::rgba(colour, 0.15), OrvantaTheme::rgba(colour, 0.35)));
    } else {
        tile->setTextFormat(Qt::PlainText);
        tile->setText(module.iconEmoji);
        tile->setStyleSheet(
            QStringLiteral("background: %1; border: none; border-radius: 14px; font-size: 24px;").arg(white(0.06)));
    }
    row->addWidget(tile, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *title = new ClampedLabel(2, card);
    title->setFullText(en ? module.titleEn : module.title);
    title->setStyleSheet(QStringLiteral("color: white; font-size: 16px; font-weight: 700; border: none;"));
    texts->addWidget(title);
    auto *description = new ClampedLabel(2, card);
    description->setFullText(en ? module.descriptionEn : module.description);
    description->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; border: none;").arg(white(0.6)));
    texts->addWidget(description);
    auto *stats = new QHBoxLayout;
    stats->setSpacing(14);
    stats->addWidget(
        _buildModuleStat(QStringLiteral("play_circle_outline"), QString::number(n) + kLessons.of(pl), card));
    if (module.quizzesCount() > 0)
        stats->addWidget(
            _buildModuleStat(QStringLiteral("quiz"), QString::number(module.quizzesCount()) + kQuizzes.of(pl), card));
    stats->addWidget(_buildModuleStat(QStringLiteral("timer"), module.formattedDuration(), card));
    stats->addStretch();
    texts->addLayout(stats);
    if (fraction > 0 && !done) {
        auto *progress = new QHBoxLayout;
        progress->setSpacing(10);
        auto *bar = new masterclass_ui::ThinBar(colour, 4, card);
        bar->setObjectName(QStringLiteral("module_card_bar"));
        bar->setFraction(fraction);
        progress->addWidget(bar, 1, Qt::AlignVCenter);
        QLabel *count = plainLabel(QString::number(completed) + u'/' + QString::number(n),
                                   QStringLiteral("color: %1; font-size: 12px; font-weight: 700; border: none;")
                                       .arg(OrvantaTheme::hex(colour)),
                                   card, "module_card_count");
        count->setWordWrap(false);
        progress->addWidget(count);
        texts->addLayout(progress);
    }
    row->addLayout(texts, 1);
    row->addWidget(iconLabel(QStringLiteral("chevron_right"), 22, colour, card), 0, Qt::AlignVCenter);
    return card;
}
