// The lesson screen's content and notes tabs.

#include "features/masterclass/screens/masterclass_lesson_screen.h"

#include "features/analyses/bilingual_text.h"
#include "features/masterclass/services/masterclass_progress_service.h"
#include "features/masterclass/widgets/lesson_markup_view.h"

#include "core/detached.h"
#include "l10n/s.h"
#include "features/masterclass/widgets/masterclass_widgets.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QRadialGradient>
#include <QScrollArea>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

using masterclass_ui::iconLabel;
using masterclass_ui::plainLabel;
using masterclass_ui::white;
using Text = BilingualText;
const Text kVideoSoon{"Wideo będzie dostępne wkrótce", "Video coming soon"};
const Text kMaterials{"Materiały dydaktyczne", "Educational materials"};
const Text kPracticalTask{"Zadanie praktyczne", "Practical task"};
const Text kTestKnowledge{"🧠 Sprawdź swoją wiedzę", "🧠 Test your knowledge"};
const Text kQuizPassedTitle{"Quiz zaliczony! 🎉", "Quiz passed! 🎉"};
const Text kQuestionsRequired{"pytań • Wymagany", "questions • Required"};
const Text kGreatJobShort{"Świetna robota! Możesz przejść dalej.", "Great job! You can proceed."};
const Text kYourNotes{"Twoje notatki", "Your notes"};
const Text kSavedAutomatically{"Zapisywane automatycznie", "Saved automatically"};
const Text kNotesHint{"Zapisz tutaj swoje przemyślenia z tej lekcji...\n\n• Co było dla Ciebie nowe?\n"
                      "• Co chcesz zapamiętać?\n• Jakie masz pytania?",
                      "Write your thoughts from this lesson here...\n\n• What was new for you?\n"
                      "• What do you want to remember?\n• What questions do you have?"};

// The content tab's backdrop: the accent at 5 % fading to near-black.
class FadedBackdrop final : public QWidget {
public:
    FadedBackdrop(const QColor &accent, QWidget *parent) : QWidget(parent), _accent(accent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, OrvantaTheme::withAlpha(_accent, 13));
        gradient.setColorAt(1, OrvantaTheme::shellBackground);
        painter.fillRect(rect(), OrvantaTheme::shellBackground);
        painter.fillRect(rect(), gradient);
    }

private:
    QColor _accent;
};

// The video placeholder's box: a diagonal gradient, its border and the 25 px grid behind the play
// circle.
class VideoBox final : public QWidget {
public:
    VideoBox(const QColor &accent, QWidget *parent) : QWidget(parent), _accent(accent) { setFixedHeight(200); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, OrvantaTheme::withAlpha(_accent, 38));
        gradient.setColorAt(0.5, OrvantaTheme::deskRaised);
        gradient.setColorAt(1, OrvantaTheme::withAlpha(_accent, 20));
        painter.fillPath(shape, OrvantaTheme::deskSurface);
        painter.fillPath(shape, gradient);
        painter.save();
        painter.setClipPath(shape);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(OrvantaTheme::withAlpha(_accent, 20), 1));
        for (int x : MasterclassLessonScreen::gridLinePositions(width()))
            painter.drawLine(x, 0, x, height());
        for (int y : MasterclassLessonScreen::gridLinePositions(height()))
            painter.drawLine(0, y, width(), y);
        painter.restore();
        painter.setPen(QPen(OrvantaTheme::withAlpha(_accent, 51), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }

private:
    QColor _accent;
};

class PlayCircle final : public QWidget {
public:
    PlayCircle(const QColor &accent, QWidget *parent) : QWidget(parent), _accent(accent) { setFixedSize(72, 72); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRadialGradient gradient(rect().center(), 36);
        gradient.setColorAt(0, OrvantaTheme::withAlpha(_accent, 77));
        gradient.setColorAt(1, OrvantaTheme::withAlpha(_accent, 26));
        painter.setBrush(gradient);
        painter.setPen(QPen(OrvantaTheme::withAlpha(_accent, 102), 2));
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        Icons::paint(painter, QStringLiteral("play_arrow"), QRectF(18, 18, 36, 36), _accent);
    }

private:
    QColor _accent;
};

// One task of the practical task: a tap target with a tick box whose fill fades in and out over
// 200 ms.
class TaskRow final : public QWidget {
public:
    TaskRow(const QString &text, bool ticked, QWidget *parent) : QWidget(parent), _ticked(ticked) {
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14 + 24 + 14, 14, 14, 14);
        _text = plainLabel(text, QString(), this, "task_text");
        row->addWidget(_text, 1);
        _animation.setDuration(200);
        QObject::connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            _t = v.toReal();
            update();
        });
        _t = ticked ? 1 : 0;
        applyText();
    }

    std::function<void()> onTap;
    bool isTicked() const { return _ticked; }

    void setTicked(bool ticked) {
        if (ticked == _ticked)
            return;
        _ticked = ticked;
        _animation.stop();
        _animation.setStartValue(_t);
        _animation.setEndValue(ticked ? 1.0 : 0.0);
        _animation.start();
        applyText();
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor yellow = OrvantaTheme::homeworkYellow;
        painter.setPen(
            QPen(_ticked ? OrvantaTheme::withAlpha(yellow, 102) : OrvantaTheme::withAlpha(Qt::white, 20), 1));
        painter.setBrush(_ticked ? OrvantaTheme::withAlpha(yellow, 26) : OrvantaTheme::withAlpha(Qt::black, 51));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        const QRectF box(14, (height() - 24) / 2.0, 24, 24);
        QColor border = _ticked ? yellow : OrvantaTheme::withAlpha(Qt::white, 77);
        painter.setPen(QPen(border, 2));
        painter.setBrush(OrvantaTheme::withAlpha(yellow, int(255 * _t)));
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 6, 6);
        if (_t > 0)
            Icons::paint(painter, QStringLiteral("check"), box.adjusted(4, 4, -4, -4),
                         OrvantaTheme::withAlpha(Qt::black, int(255 * _t)));
    }

private:
    void applyText() {
        _text->setStyleSheet(
            _ticked ? QStringLiteral("color: %1; font-size: 14px; text-decoration: line-through;").arg(white(0.5))
                    : QStringLiteral("color: white; font-size: 14px;"));
    }

    bool _ticked;
    QLabel *_text;
    QVariantAnimation _animation;
    qreal _t = 0;
};

} // namespace

QWidget *MasterclassLessonScreen::_buildContentSection() {
    QScrollArea *scroll = masterclass_ui::scrollArea(nullptr, "lesson_content_tab");
    auto *page = new FadedBackdrop(_accent, scroll);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(0);
    column->addWidget(_buildVideoPlaceholder());
    column->addSpacing(28);
    const bool en = english();
    std::optional<QString> subtitle = en && _lesson.subtitleEn ? _lesson.subtitleEn : _lesson.subtitle;
    column->addWidget(_buildSectionHeader(QStringLiteral("auto_stories"), kMaterials.of(polish()), {}, subtitle));
    column->addSpacing(20);

    auto *card = new QFrame(page);
    card->setObjectName(QStringLiteral("materials_card"));
    card->setStyleSheet(
        QStringLiteral("QFrame#materials_card { background: %1; border: 1px solid %2; border-radius: 20px; }")
            .arg(OrvantaTheme::hex(OrvantaTheme::deskRaised), OrvantaTheme::rgba(_accent, 0.15)));
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(1, 1, 1, 1);
    cardColumn->setSpacing(0);
    auto *strip = new QWidget(card);
    strip->setFixedHeight(4);
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2);"
                                        " border-top-left-radius: 19px; border-top-right-radius: 19px;")
                             .arg(OrvantaTheme::rgba(_accent), OrvantaTheme::rgba(_accent, 0.5)));
    cardColumn->addWidget(strip);
    auto *inner = new QWidget(card);
    inner->setObjectName(QStringLiteral("materials"));
    auto *materials = new QVBoxLayout(inner);
    materials->setContentsMargins(24, 24, 24, 24);
    materials->setSpacing(0);
    if (_lesson.materials.isEmpty()) {
        QLabel *description =
            plainLabel(en ? _lesson.descriptionEn : _lesson.description,
                       QStringLiteral("color: %1; font-size: 16px;").arg(white(0.8)), inner, "lesson_description");
        materials->addWidget(description);
    } else {
        for (const LessonMaterial &material : _lesson.materials) {
            materials->addWidget(_buildMaterialContent(material));
            materials->addSpacing(32);
        }
    }
    cardColumn->addWidget(inner);
    column->addWidget(card);

    if (_lesson.homework) {
        column->addSpacing(32);
        column->addWidget(_buildSectionHeader(QStringLiteral("assignment_turned_in"), kPracticalTask.of(polish()),
                                              OrvantaTheme::homeworkYellow));
        column->addSpacing(16);
        column->addWidget(_buildHomeworkInline());
    }
    column->addSpacing(32);
    column->addWidget(_buildQuizCTA());
    column->addSpacing(100);
    column->addStretch();
    scroll->setWidget(page);
    return scroll;
}

QWidget *MasterclassLessonScreen::_buildVideoPlaceholder() {
    auto *box = new VideoBox(_accent, nullptr);
    box->setObjectName(QStringLiteral("video_placeholder"));
    auto *column = new QVBoxLayout(box);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(0);
    column->addWidget(new PlayCircle(_accent, box), 0, Qt::AlignHCenter);
    column->addSpacing(14);
    QLabel *soon = plainLabel(
        kVideoSoon.of(polish()),
        QStringLiteral("color: %1; font-size: 14px; font-weight: 500; background: transparent;").arg(white(0.7)), box,
        "video_soon");
    soon->setAlignment(Qt::AlignCenter);
    soon->setWordWrap(false);
    column->addWidget(soon);
    column->addSpacing(4);
    QLabel *minutes = plainLabel(
        QString::number(_lesson.durationMinutes) + QStringLiteral(" min"),
        QStringLiteral("color: %1; font-size: 12px; background: transparent;").arg(OrvantaTheme::rgba(_accent, 0.7)),
        box, "video_duration");
    minutes->setAlignment(Qt::AlignCenter);
    column->addWidget(minutes);
    return box;
}

QWidget *MasterclassLessonScreen::_buildSectionHeader(const QString &icon, const QString &title,
                                                      std::optional<QColor> colour, std::optional<QString> subtitle) {
    const QColor tone = colour.value_or(_accent);
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto *tile = new QLabel(header);
    tile->setFixedSize(44, 44);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(Icons::pixmap(icon, 22, tone));
    tile->setStyleSheet(
        QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2);"
                       " border: 1px solid %3; border-radius: 12px;")
            .arg(OrvantaTheme::rgba(tone, 0.3), OrvantaTheme::rgba(tone, 0.1), OrvantaTheme::rgba(tone, 0.3)));
    row->addWidget(tile);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(
        plainLabel(title, QStringLiteral("color: white; font-size: 18px; font-weight: 700;"), header, "section_title"));
    if (subtitle)
        texts->addWidget(plainLabel(
            *subtitle, QStringLiteral("color: %1; font-size: 13px; font-style: italic;").arg(OrvantaTheme::hex(tone)),
            header, "section_subtitle"));
    row->addLayout(texts, 1);
    return header;
}

QWidget *MasterclassLessonScreen::_buildMaterialContent(const LessonMaterial &material) {
    return _buildFormattedContent(english() ? material.contentEn : material.content);
}

QWidget *MasterclassLessonScreen::_buildFormattedContent(const QString &content) {
    return new LessonMarkupView(content, _accent);
}

QWidget *MasterclassLessonScreen::_buildHomeworkInline() {
    const Homework &homework = *_lesson.homework;
    const bool en = english();
    const QColor yellow = OrvantaTheme::homeworkYellow;
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("homework_card"));
    card->setStyleSheet(
        QStringLiteral("QFrame#homework_card { background: qlineargradient(x1:0, y1:0, x2:1, y2:1,"
                       " stop:0 %1, stop:1 %2); border: 1px solid %3; border-radius: 16px; }")
            .arg(OrvantaTheme::rgba(yellow, 0.1), OrvantaTheme::rgba(yellow, 0.03), OrvantaTheme::rgba(yellow, 0.3)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto *band = new QWidget(card);
    band->setObjectName(QStringLiteral("homework_band"));
    band->setAttribute(Qt::WA_StyledBackground);
    band->setStyleSheet(QStringLiteral("QWidget#homework_band { background: %1; border-top-left-radius: 15px;"
                                       " border-top-right-radius: 15px; }")
                            .arg(OrvantaTheme::rgba(yellow, 0.1)));
    auto *bandRow = new QHBoxLayout(band);
    bandRow->setContentsMargins(16, 16, 16, 16);
    bandRow->setSpacing(12);
    bandRow->addWidget(iconLabel(QStringLiteral("assignment"), 24, yellow, band), 0, Qt::AlignTop);
    auto *bandTexts = new QVBoxLayout;
    bandTexts->setSpacing(2);
    bandTexts->addWidget(
        plainLabel(en ? homework.titleEn : homework.title,
                   QStringLiteral("color: white; font-size: 16px; font-weight: 700; background: transparent;"), band,
                   "homework_title"));
    bandTexts->addWidget(
        plainLabel(en ? homework.descriptionEn : homework.description,
                   QStringLiteral("color: %1; font-size: 13px; background: transparent;").arg(white(0.6)), band));
    bandRow->addLayout(bandTexts, 1);
    column->addWidget(band);

    _homeworkList = new QWidget(card);
    _homeworkList->setObjectName(QStringLiteral("homework_tasks"));
    auto *tasks = new QVBoxLayout(_homeworkList);
    tasks->setContentsMargins(16, 16, 16, 6);
    tasks->setSpacing(10);
    const QStringList &list = en ? homework.tasksEn : homework.tasks;
    for (int i = 0; i < list.size(); ++i)
        tasks->addWidget(_buildHomeworkTask(list.at(i), i, i < _homeworkStatus.size() && _homeworkStatus.at(i)));
    column->addWidget(_homeworkList);

    auto *tipHolder = new QWidget(card);
    auto *tipMargins = new QVBoxLayout(tipHolder);
    tipMargins->setContentsMargins(16, 0, 16, 16);
    auto *tip = new QFrame(tipHolder);
    tip->setObjectName(QStringLiteral("homework_tip"));
    tip->setStyleSheet(QStringLiteral("QFrame#homework_tip { background: %1; border: none; border-radius: 10px; }")
                           .arg(OrvantaTheme::rgba(OrvantaTheme::shade, 0.2)));
    auto *tipRow = new QHBoxLayout(tip);
    tipRow->setContentsMargins(12, 12, 12, 12);
    tipRow->setSpacing(10);
    tipRow->addWidget(iconLabel(QStringLiteral("lightbulb_outline"), 18, yellow, tip), 0, Qt::AlignTop);
    tipRow->addWidget(plainLabel(en ? homework.tipsEn : homework.tips,
                                 QStringLiteral("color: %1; font-size: 13px; background: transparent;").arg(white(0.7)),
                                 tip),
                      1);
    tipMargins->addWidget(tip);
    column->addWidget(tipHolder);
    return card;
}

QWidget *MasterclassLessonScreen::_buildHomeworkTask(const QString &text, int index, bool ticked) {
    auto *row = new TaskRow(text, ticked, nullptr);
    row->setObjectName(QStringLiteral("homework_task_%1").arg(index));
    QPointer<MasterclassLessonScreen> self(this);
    QPointer<TaskRow> guard(row);
    row->onTap = [self, guard, index] {
        if (self && guard)
            runDetached(self->toggleHomework(index, guard->isTicked()));
    };
    return row;
}

QCoro::Task<> MasterclassLessonScreen::toggleHomework(int index, bool ticked) {
    QPointer<MasterclassLessonScreen> self(this);
    const QString lessonId = _lesson.id;
    co_await MasterclassProgressService::toggleHomeworkTask(lessonId, index, !ticked);
    if (!self)
        co_return;
    while (_homeworkStatus.size() <= index)
        _homeworkStatus.append(false);
    _homeworkStatus[index] = !ticked;
    refreshHomework();
}

void MasterclassLessonScreen::refreshHomework() {
    if (!_homeworkList)
        return;
    for (TaskRow *row : _homeworkList->findChildren<TaskRow *>(Qt::FindDirectChildrenOnly)) {
        const int index = row->objectName().section(u'_', -1).toInt();
        row->setTicked(index < _homeworkStatus.size() && _homeworkStatus.at(index));
    }
}

QWidget *MasterclassLessonScreen::_buildQuizCTA() {
    auto *card = new masterclass_ui::TapCard;
    card->setObjectName(QStringLiteral("quiz_card"));
    card->setCursor(Qt::PointingHandCursor);
    card->onTap = [this] {
        showSection(QStringLiteral("quiz"));
    };
    _quizCard = card;
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(16);
    auto *icon = new QLabel(card);
    icon->setObjectName(QStringLiteral("quiz_card_icon"));
    icon->setFixedSize(60, 60);
    icon->setAlignment(Qt::AlignCenter);
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(plainLabel({}, {}, card, "quiz_card_title"));
    texts->addWidget(plainLabel({}, {}, card, "quiz_card_subtitle"));
    row->addLayout(texts, 1);
    auto *arrow = new QLabel(card);
    arrow->setObjectName(QStringLiteral("quiz_card_arrow"));
    arrow->setFixedSize(36, 36);
    arrow->setAlignment(Qt::AlignCenter);
    row->addWidget(arrow);
    refreshQuizCard();
    return card;
}

void MasterclassLessonScreen::refreshQuizCard() {
    if (!_quizCard)
        return;
    const bool pl = polish();
    const QColor tone = _quizPassed ? _accent : OrvantaTheme::quizViolet;
    const QString background = _quizPassed
                                   ? QStringLiteral("qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2)")
                                         .arg(OrvantaTheme::rgba(_accent, 0.15), OrvantaTheme::rgba(_accent, 0.05))
                                   : QStringLiteral("qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2)")
                                         .arg(OrvantaTheme::hex(OrvantaTheme::quizVioletDeep),
                                              OrvantaTheme::hex(OrvantaTheme::quizVioletDark));
    _quizCard->setStyleSheet(
        QStringLiteral("QFrame#quiz_card { background: %1; border: 1.5px solid %2; border-radius: 20px; }")
            .arg(background, OrvantaTheme::rgba(tone, 0.5)));
    auto *icon = _quizCard->findChild<QLabel *>(QStringLiteral("quiz_card_icon"));
    icon->setPixmap(
        Icons::pixmap(_quizPassed ? QStringLiteral("check_circle") : QStringLiteral("psychology"), 30, tone));
    icon->setStyleSheet(
        QStringLiteral("background: %1; border: none; border-radius: 16px;").arg(OrvantaTheme::rgba(tone, 0.2)));
    auto *arrow = _quizCard->findChild<QLabel *>(QStringLiteral("quiz_card_arrow"));
    arrow->setPixmap(Icons::pixmap(QStringLiteral("arrow_forward"), 20, tone));
    arrow->setStyleSheet(
        QStringLiteral("background: %1; border: none; border-radius: 10px;").arg(OrvantaTheme::rgba(tone, 0.2)));
    auto *title = _quizCard->findChild<QLabel *>(QStringLiteral("quiz_card_title"));
    title->setText((_quizPassed ? kQuizPassedTitle : kTestKnowledge).of(pl));
    title->setStyleSheet(
        QStringLiteral("color: white; font-size: 17px; font-weight: 700; border: none; background: transparent;"));
    auto *subtitle = _quizCard->findChild<QLabel *>(QStringLiteral("quiz_card_subtitle"));
    // "pytań" stands for every number, as the course has always read.
    subtitle->setText(_quizPassed ? kGreatJobShort.of(pl)
                                  : QString::number(_lesson.quiz.questions.size()) + u' ' + kQuestionsRequired.of(pl) +
                                        u' ' + QString::number(_lesson.quiz.passingScore) + u'%');
    subtitle->setStyleSheet(
        QStringLiteral("color: %1; font-size: 13px; border: none; background: transparent;").arg(white(0.6)));
}

QWidget *MasterclassLessonScreen::_buildNotesSection() {
    const bool pl = polish();
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("lesson_notes_tab"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    auto *header = new QFrame(page);
    header->setObjectName(QStringLiteral("notes_header"));
    header->setStyleSheet(
        QStringLiteral("QFrame#notes_header { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(OrvantaTheme::rgba(_accent, 0.1), OrvantaTheme::rgba(_accent, 0.2)));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    row->addWidget(iconLabel(QStringLiteral("edit_note"), 24, _accent, header));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(
        kYourNotes.of(pl),
        QStringLiteral("color: white; font-size: 16px; font-weight: 700; border: none; background: transparent;"),
        header));
    texts->addWidget(plainLabel(
        kSavedAutomatically.of(pl),
        QStringLiteral("color: %1; font-size: 12px; border: none; background: transparent;").arg(white(0.54)), header));
    row->addLayout(texts, 1);
    column->addWidget(header);
    column->addSpacing(16);
    _notesField = new QPlainTextEdit(page);
    _notesField->setObjectName(QStringLiteral("notes_field"));
    _notesField->setPlaceholderText(kNotesHint.of(pl));
    _notesField->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: white; font-size: 15px;"
                                              " border: 1px solid %2; border-radius: 16px; padding: 20px; }")
                                   .arg(OrvantaTheme::hex(OrvantaTheme::deskRaised), white(0.08)));
    QPalette palette = _notesField->palette();
    palette.setColor(QPalette::PlaceholderText, OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 77));
    _notesField->setPalette(palette);
    connect(_notesField, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = _notesField->toPlainText();
        // The server stores notes up to the limit: the box stops there. A longer note from before
        // can still be shortened, just not lengthened.
        const int limit = std::max(MasterclassProgressService::kMaxNoteLength, _notesChars);
        if (!_fillingNotes && text.size() > limit) {
            QTextCursor cursor = _notesField->textCursor();
            const int excess = int(text.size()) - limit;
            const int end = cursor.position() >= excess ? cursor.position() : int(text.size());
            cursor.setPosition(end - excess);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            cursor.removeSelectedText(); // the edit that follows saves the shortened text
            return;
        }
        _notesChars = int(text.size());
        _showNotesLength();
        if (!_fillingNotes)
            _onNotesChanged(text);
    });
    column->addWidget(_notesField, 1);
    column->addSpacing(8);
    auto *under = new QHBoxLayout;
    under->setSpacing(12);
    _notesRefusal = plainLabel(QString(),
                               QStringLiteral("color: %1; font-size: 12px; border: none; background: transparent;")
                                   .arg(OrvantaTheme::hex(OrvantaTheme::errorText)),
                               page, "notes_refusal");
    _notesRefusal->setWordWrap(true);
    _notesRefusal->hide();
    under->addWidget(_notesRefusal, 1);
    _notesLength = plainLabel(QString(), QString(), page, "notes_length");
    _notesLength->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _notesLength->setWordWrap(false);
    under->addWidget(_notesLength, 0, Qt::AlignRight | Qt::AlignTop);
    column->addLayout(under);
    _showNotesLength();
    return page;
}

void MasterclassLessonScreen::_showNotesLength() {
    if (!_notesLength)
        return;
    const S &s = S::forLanguage(polish() ? u"pl" : u"en");
    const int limit = MasterclassProgressService::kMaxNoteLength;
    QString colour = white(0.38);
    QString text = s.masterclassNotesLength(_notesChars);
    if (_notesChars > limit) {
        colour = OrvantaTheme::hex(OrvantaTheme::errorText);
        text = s.masterclassNotesOverLimit(_notesChars);
    } else if (_notesChars == limit) {
        colour = OrvantaTheme::hex(OrvantaTheme::amber);
        text = s.masterclassNotesLimitReached();
    }
    _notesLength->setText(text);
    _notesLength->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12px; border: none; background: transparent;").arg(colour));
}

void MasterclassLessonScreen::_showRefusal() {
    if (!_notesRefusal)
        return;
    const S &s = S::forLanguage(polish() ? u"pl" : u"en");
    QStringList lines;
    for (const RefusedProgressRecord &record : MasterclassProgressService::refusedRecords()) {
        if (record.lessonId != _lesson.id)
            continue;
        const QString line =
            record.part == QLatin1String("notes") ? s.masterclassNoteRefused() : s.masterclassLessonProgressRefused();
        if (!lines.contains(line))
            lines.append(line);
    }
    _notesRefusal->setText(lines.join(u'\n'));
    _notesRefusal->setVisible(!lines.isEmpty());
}

void MasterclassLessonScreen::_onNotesChanged(const QString &text) {
    _pendingNotes = text;
    _notesSaveTimer.start();
}
