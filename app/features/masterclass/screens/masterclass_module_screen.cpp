#include "features/masterclass/screens/masterclass_module_screen.h"

#include "features/analyses/bilingual_text.h"
#include "features/masterclass/screens/masterclass_lesson_screen.h"
#include "features/masterclass/services/masterclass_progress_service.h"
#include "features/masterclass/widgets/masterclass_widgets.h"

#include "core/detached.h"
#include "l10n/s.h"
#include "providers/auth_provider.h"
#include "providers/locale_provider.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/clamped_label.h"
#include "widgets/progress_ring.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

using masterclass_ui::iconLabel;
using masterclass_ui::plainLabel;
using masterclass_ui::white;
using Text = BilingualText;
const Text kModuleProgress{"Postęp modułu", "Module progress"};
const Text kLessons{"lekcji", "lessons"};
const Text kModuleCompleted{"Moduł ukończony!", "Module completed!"};
const Text kPassed{"Zaliczono", "Passed"};
const Text kTask{"Zadanie", "Task"};
const Text kLocked{"Ukończ poprzednią lekcję, aby odblokować", "Complete previous lesson to unlock"};

constexpr int kListWidth = 700;

} // namespace

MasterclassModuleScreen::MasterclassModuleScreen(MasterclassModule module, QColor accentColor, QWidget *parent)
    : QWidget(parent), _module(std::move(module)), _accent(accentColor) {
    setObjectName(QStringLiteral("masterclass_module_screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        OrvantaTheme::css(QStringLiteral("QWidget#masterclass_module_screen { background: @shellBackground; }")));
    _root = new QVBoxLayout(this);
    _root->setContentsMargins(0, 0, 0, 0);
    _root->setSpacing(0);
    rebuild();
    runDetached(_loadProgress());
}

bool MasterclassModuleScreen::isLessonOpen(const std::optional<ModuleProgress> &progress,
                                           const MasterclassModule &module, int index, bool signedIn) {
    if (!signedIn || index == 0)
        return true;
    if (!progress || index < 1 || index > module.lessons.size())
        return false;
    const auto previous = progress->lessonsProgress.constFind(module.lessons.at(index - 1).id);
    return previous != progress->lessonsProgress.cend() && previous->quizPassed;
}

bool MasterclassModuleScreen::signedIn() const {
    const AuthProvider *auth = Provider::maybeOf<AuthProvider>(this);
    return auth && auth->currentSession().has_value();
}

int MasterclassModuleScreen::completed() const {
    return _progress ? _progress->completedLessonsIn(_module) : 0;
}

QCoro::Task<> MasterclassModuleScreen::_loadProgress() {
    QPointer<MasterclassModuleScreen> self(this);
    ModuleProgress progress = co_await MasterclassProgressService::getModuleProgress(_module.id);
    if (!self)
        co_return;
    _progress = std::move(progress);
    _loading = false;
    rebuild();
}

void MasterclassModuleScreen::tapLesson(int index) {
    if (index < 0 || index >= _module.lessons.size())
        return;
    if (!signedIn()) {
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->pushNamed(QStringLiteral("/profile-gate"));
        return;
    }
    if (isLessonOpen(_progress, _module, index, true)) {
        runDetached(_openLesson(index));
        return;
    }
    SnackBarOptions options;
    options.background = OrvantaTheme::deskRaised;
    SnackBar::show(this, QStringLiteral("🔒 ") + kLocked.of(S::of(this).isPolish()), options);
}

QCoro::Task<> MasterclassModuleScreen::_openLesson(int index) {
    QPointer<MasterclassModuleScreen> self(this);
    Navigator *navigator = Navigator::maybeOf(this);
    if (!navigator)
        co_return;
    // The wait ends when the page is closed and also when it is replaced by a neighbouring lesson.
    co_await navigator->push(new MasterclassLessonScreen(_module, _module.lessons.at(index), _accent));
    if (self)
        co_await self->_loadProgress();
}

void MasterclassModuleScreen::changeEvent(QEvent *event) {
    // Built before it joined the window, the screen could not see the session yet: every lesson looked open.
    const bool sessionSeenAnew = event->type() == QEvent::ParentChange && signedIn() != _builtSignedIn;
    if ((event->type() == QEvent::LocaleChange || sessionSeenAnew) && _body)
        rebuild();
    QWidget::changeEvent(event);
}

void MasterclassModuleScreen::rebuild() {
    masterclass_ui::clearLayout(_root);
    _builtSignedIn = signedIn();
    const bool en = LocaleProvider::effectiveLanguageCode(this) == QLatin1String("en");
    const int total = int(_module.lessons.size());
    const double fraction = total < 1 ? 0.0 : double(completed()) / total;
    _root->addWidget(masterclass_ui::screenHeader(this, QStringLiteral("menu_book"), _accent,
                                                  en ? _module.titleEn : _module.title, _accent, &_headerPill));
    _headerPill->setText(QString::number(completed()) + u'/' + QString::number(total));
    _headerBar = new masterclass_ui::ThinBar(_accent, 3, this);
    _headerBar->setObjectName(QStringLiteral("module_header_bar"));
    _headerBar->setFraction(fraction);
    _root->addWidget(_headerBar);

    _body = new QStackedWidget(this);
    auto *spinner = new QWidget(_body);
    auto *spinnerLayout = new QVBoxLayout(spinner);
    spinnerLayout->addWidget(new ProgressRing(32, spinner), 0, Qt::AlignCenter);
    spinner->setObjectName(QStringLiteral("module_spinner"));
    _body->addWidget(spinner);

    QScrollArea *scroll = masterclass_ui::scrollArea(_body, "module_list");
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("module_page"));
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(20, 20, 20, 20);
    auto *column = new QWidget(page);
    column->setMaximumWidth(kListWidth);
    _list = new QVBoxLayout(column);
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(12);
    _list->addWidget(_buildProgressSection());
    for (int i = 0; i < total; ++i)
        _list->addWidget(_buildLessonCard(i));
    _list->addStretch();
    centre->addWidget(column, 1);
    scroll->setWidget(page);
    _body->addWidget(scroll);
    _body->setCurrentIndex(_loading ? 0 : 1);
    _root->addWidget(_body, 1);
}

QWidget *MasterclassModuleScreen::_buildProgressSection() {
    const bool pl = S::of(this).isPolish();
    const bool en = LocaleProvider::effectiveLanguageCode(this) == QLatin1String("en");
    const int total = int(_module.lessons.size());
    const double fraction = total < 1 ? 0.0 : double(completed()) / total;
    auto *section = new QFrame;
    section->setObjectName(QStringLiteral("module_progress"));
    section->setStyleSheet(
        QStringLiteral("QFrame#module_progress { background: %1; border: 1px solid %2; border-radius: 16px; }")
            .arg(OrvantaTheme::hex(OrvantaTheme::deskRaised), OrvantaTheme::rgba(_accent, 0.2)));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    const QString description = en ? _module.descriptionEn : _module.description;
    if (!description.isEmpty()) {
        column->addWidget(plainLabel(description,
                                     QStringLiteral("color: %1; font-size: 14px; border: none;").arg(white(0.75)),
                                     section, "module_description"));
        auto *divider = new QFrame(section);
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(white(0.08)));
        column->addWidget(divider);
    }
    auto *line = new QHBoxLayout;
    line->addWidget(plainLabel(kModuleProgress.of(pl),
                               QStringLiteral("color: white; font-size: 14px; font-weight: 600; border: none;"),
                               section));
    line->addStretch();
    QLabel *count = plainLabel(
        QString::number(completed()) + u" / " + QString::number(total) + u' ' + kLessons.of(pl),
        QStringLiteral("color: %1; font-size: 14px; font-weight: 700; border: none;").arg(OrvantaTheme::hex(_accent)),
        section, "module_count");
    count->setWordWrap(false);
    line->addWidget(count);
    column->addLayout(line);
    auto *bar = new masterclass_ui::ThinBar(_accent, 8, section);
    bar->setObjectName(QStringLiteral("module_bar"));
    bar->setFraction(fraction);
    column->addWidget(bar);
    if (fraction >= 1) {
        auto *pill = new QFrame(section);
        pill->setObjectName(QStringLiteral("module_completed"));
        pill->setStyleSheet(
            QStringLiteral("QFrame#module_completed { background: %1; border: 1px solid %2; border-radius: 12px; }")
                .arg(OrvantaTheme::rgba(_accent, 0.15), OrvantaTheme::rgba(_accent, 0.3)));
        auto *row = new QHBoxLayout(pill);
        row->setContentsMargins(12, 6, 12, 6);
        row->setSpacing(8);
        row->addWidget(iconLabel(QStringLiteral("check_circle"), 18, _accent, pill));
        row->addWidget(plainLabel(kModuleCompleted.of(pl),
                                  QStringLiteral("color: %1; font-size: 13px; font-weight: 700; border: none;")
                                      .arg(OrvantaTheme::hex(_accent)),
                                  pill));
        column->addWidget(pill, 0, Qt::AlignLeft);
    }
    return section;
}

QWidget *MasterclassModuleScreen::_buildLessonStat(const QString &icon, const QString &text, const QColor &colour,
                                                   QWidget *parent) {
    return masterclass_ui::statLabel(icon, text, colour, parent);
}

QWidget *MasterclassModuleScreen::_buildLessonCard(int index) {
    const MasterclassLesson &lesson = _module.lessons.at(index);
    const bool pl = S::of(this).isPolish();
    const bool en = LocaleProvider::effectiveLanguageCode(this) == QLatin1String("en");
    std::optional<LessonProgress> entry;
    if (_progress)
        if (const auto it = _progress->lessonsProgress.constFind(lesson.id); it != _progress->lessonsProgress.cend())
            entry = *it;
    const bool done = entry && entry->isCompleted;
    const bool quizPassed = entry && entry->quizPassed;
    const bool open = isLessonOpen(_progress, _module, index, signedIn());

    auto *card = new masterclass_ui::TapCard;
    card->setObjectName(QStringLiteral("lesson_card_%1").arg(index));
    card->setProperty("open", open);
    card->setProperty("done", done);
    card->setCursor(Qt::PointingHandCursor);
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }")
                            .arg(card->objectName(), OrvantaTheme::hex(OrvantaTheme::deskRaised),
                                 done ? OrvantaTheme::rgba(_accent, 0.35) : white(0.08)));
    QPointer<MasterclassModuleScreen> self(this);
    card->onTap = [self, index] {
        if (self)
            self->tapLesson(index);
    };
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);

    auto *tile = new QLabel(card);
    tile->setObjectName(QStringLiteral("lesson_tile"));
    tile->setFixedSize(48, 48);
    tile->setAlignment(Qt::AlignCenter);
    if (done) {
        tile->setPixmap(Icons::pixmap(QStringLiteral("check"), 26, _accent));
        tile->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: 12px;")
                                .arg(OrvantaTheme::rgba(_accent, 0.15), OrvantaTheme::rgba(_accent, 0.3)));
    } else if (open) {
        // The stored order, not the position: the content's own numbering shows.
        tile->setText(QString::number(lesson.order));
        tile->setStyleSheet(QStringLiteral("background: %1; border: none; border-radius: 12px; color: white;"
                                           " font-size: 18px; font-weight: 700;")
                                .arg(white(0.08)));
    } else {
        tile->setPixmap(Icons::pixmap(QStringLiteral("lock"), 22, OrvantaTheme::textDisabled));
        tile->setStyleSheet(QStringLiteral("background: %1; border: none; border-radius: 12px;").arg(white(0.04)));
    }
    row->addWidget(tile, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *title = new ClampedLabel(2, card);
    title->setObjectName(QStringLiteral("lesson_title"));
    title->setFullText(en ? lesson.titleEn : lesson.title);
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 15px; font-weight: 600; border: none;")
                             .arg(open ? QStringLiteral("white") : white(0.5)));
    texts->addWidget(title);
    const std::optional<QString> subtitle =
        en ? (lesson.subtitleEn ? lesson.subtitleEn : lesson.subtitle) : lesson.subtitle;
    if (subtitle && !subtitle->isEmpty())
        texts->addWidget(plainLabel(*subtitle,
                                    QStringLiteral("color: %1; font-size: 12px; font-style: italic; border: none;")
                                        .arg(white(open ? 0.55 : 0.35)),
                                    card, "lesson_subtitle"));
    auto *stats = new QHBoxLayout;
    stats->setSpacing(14);
    const QColor dim = OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, open ? 128 : 77);
    stats->addWidget(_buildLessonStat(QStringLiteral("timer"),
                                      QString::number(lesson.durationMinutes) + QStringLiteral(" min"), dim, card));
    if (quizPassed)
        stats->addWidget(_buildLessonStat(QStringLiteral("check_circle"), kPassed.of(pl), _accent, card));
    else
        stats->addWidget(_buildLessonStat(QStringLiteral("quiz"), QStringLiteral("Quiz"), dim, card));
    if (lesson.homework)
        stats->addWidget(_buildLessonStat(QStringLiteral("assignment"), kTask.of(pl), dim, card));
    stats->addStretch();
    texts->addLayout(stats);
    row->addLayout(texts, 1);
    row->addWidget(iconLabel(QStringLiteral("chevron_right"), 22,
                             open ? _accent : OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 51), card));
    return card;
}
