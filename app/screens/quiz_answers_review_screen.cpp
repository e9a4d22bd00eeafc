#include "screens/quiz_answers_review_screen.h"

#include "core/detached.h"
#include "core/log.h"
#include "features/quiz/data/repositories/quiz_repository.h"
#include "l10n/s.h"
#include "providers/auth_provider.h"
#include "providers/locale_provider.h"
#include "screens/quiz_parts.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/progress_ring.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using quiz_parts::plainLabel;
using quiz_parts::thinLine;

const QStringList categoryValues = {QuizAnswersReviewScreen::all, QStringLiteral("podstawy"),
                                    QStringLiteral("techniczna"), QStringLiteral("fundamentalna"),
                                    QStringLiteral("ogolny")};
const QStringList resultValues = {QuizAnswersReviewScreen::correctOnly, QuizAnswersReviewScreen::incorrectOnly};

QString chipCss(const QColor &accent) {
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 15px;"
                          " padding: 6px 14px; font-size: 13px; }"
                          "QPushButton:checked { background: %4; color: %5; border-color: %5; font-weight: 600; }")
        .arg(OrvantaTheme::hex(OrvantaTheme::deskRaised), OrvantaTheme::hex(OrvantaTheme::deskText),
             OrvantaTheme::hex(OrvantaTheme::deskBorder), OrvantaTheme::rgba(accent, 0.15), OrvantaTheme::hex(accent));
}

// One option of an answer card: the chosen one marked wrong, or the correct one.
QWidget *answerRow(const QString &text, bool correct, QWidget *parent) {
    const QColor &colour = correct ? OrvantaTheme::deskGreen : OrvantaTheme::deskRed;
    auto *row = new QFrame(parent);
    row->setObjectName(QStringLiteral("answer_row"));
    row->setProperty("correct", correct);
    row->setAttribute(Qt::WA_StyledBackground);
    row->setStyleSheet(
        QStringLiteral("QFrame#answer_row { background: %1; border: 1px solid %2; border-radius: 10px; }")
            .arg(OrvantaTheme::rgba(colour, 0.10), OrvantaTheme::rgba(colour, 0.6)));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);
    layout->addWidget(
        Icons::label(correct ? QStringLiteral("check_circle") : QStringLiteral("cancel"), 20, colour, row), 0,
        Qt::AlignTop);
    auto *label = plainLabel(text,
                             QStringLiteral("color: @deskTextBright; font-size: 14px; border: none;"
                                            " background: transparent;"),
                             row);
    label->setObjectName(QStringLiteral("answer_text"));
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return row;
}

} // namespace

QuizAnswersReviewScreen::QuizAnswersReviewScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("quiz_answers_review_screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        OrvantaTheme::css(QStringLiteral("QWidget#quiz_answers_review_screen { background: @screenBackground; }")));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildTopBar(column);
    buildFilters(column);
    buildBody(column);
    retranslate();
    showContent();
    // Once the page sits in its navigator, where the account provider is found.
    QTimer::singleShot(0, this, [this] { runDetached(_loadAnsweredQuestions()); });
}

QuizAnswersReviewScreen::~QuizAnswersReviewScreen() {
    if (_scroll)
        _scroll->verticalScrollBar()->disconnect(this);
}

void QuizAnswersReviewScreen::buildTopBar(QVBoxLayout *column) {
    auto *row = new QHBoxLayout;
    row->setContentsMargins(16, 12, 20, 12);
    row->setSpacing(12);
    auto *back = quiz_parts::backArrow(QStringLiteral("review_back_arrow"), this);
    connect(back, &QToolButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->maybePop();
    });
    row->addWidget(back);
    row->addWidget(Icons::label(QStringLiteral("assignment"), 24, OrvantaTheme::primary, this));
    _title = plainLabel(QString(), QStringLiteral("color: @deskTextBright; font-size: 18px; font-weight: 700;"), this);
    _title->setObjectName(QStringLiteral("review_title"));
    row->addWidget(_title, 1);
    column->addLayout(row);
}

void QuizAnswersReviewScreen::buildFilters(QVBoxLayout *column) {
    auto *strip = new QScrollArea(this);
    strip->setObjectName(QStringLiteral("review_filters"));
    strip->setWidgetResizable(true);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    strip->setFixedHeight(54);
    strip->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *chips = new QWidget;
    auto *row = new QHBoxLayout(chips);
    row->setContentsMargins(16, 6, 16, 10);
    row->setSpacing(8);
    for (const QString &value : categoryValues) {
        auto *chip = new QPushButton(chips);
        chip->setObjectName(QStringLiteral("category_chip_") + value);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(chipCss(OrvantaTheme::primary));
        connect(chip, &QPushButton::clicked, this, [this, value] { selectCategory(value); });
        row->addWidget(chip);
        _categoryChips.append(chip);
    }
    auto *separator = new QFrame(chips);
    separator->setFixedSize(1, 22);
    separator->setStyleSheet(OrvantaTheme::css(QStringLiteral("background: @deskBorder; border: none;")));
    row->addSpacing(4);
    row->addWidget(separator);
    row->addSpacing(4);
    for (const QString &value : resultValues) {
        auto *chip = new QPushButton(chips);
        chip->setObjectName(QStringLiteral("result_chip_") + value);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(chipCss(value == correctOnly ? OrvantaTheme::deskGreen : OrvantaTheme::deskRed));
        connect(chip, &QPushButton::clicked, this, [this, value] { toggleResult(value); });
        row->addWidget(chip);
        _resultChips.append(chip);
    }
    row->addStretch();
    strip->setWidget(chips);
    column->addWidget(strip);
    column->addWidget(thinLine(this));
}

void QuizAnswersReviewScreen::buildBody(QVBoxLayout *column) {
    _body = new QStackedWidget(this);
    auto *waiting = new QWidget(_body);
    (new QVBoxLayout(waiting))->addWidget(new ProgressRing(32, waiting), 0, Qt::AlignCenter);
    _body->addWidget(waiting);

    auto *empty = new QWidget(_body);
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setAlignment(Qt::AlignCenter);
    emptyColumn->setSpacing(10);
    emptyColumn->addWidget(Icons::label(QStringLiteral("quiz"), 56, OrvantaTheme::deskTextGrey, empty), 0,
                           Qt::AlignHCenter);
    _emptyTitle =
        plainLabel(QString(), QStringLiteral("color: @deskTextBright; font-size: 18px; font-weight: 600;"), empty);
    _emptyTitle->setObjectName(QStringLiteral("review_empty"));
    _emptyTitle->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(_emptyTitle);
    _emptyHint = plainLabel(QString(), QStringLiteral("color: @deskTextGrey; font-size: 14px;"), empty);
    _emptyHint->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(_emptyHint);
    _body->addWidget(empty);

    _scroll = new QScrollArea(_body);
    _scroll->setObjectName(QStringLiteral("review_scroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(24, 8, 24, 24);
    row->addStretch();
    auto *list = new QWidget(content);
    list->setMaximumWidth(columnWidth);
    list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    _list = new QVBoxLayout(list);
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(0);
    _moreSpinner = new ProgressRing(24, list);
    _moreSpinner->setObjectName(QStringLiteral("review_more_spinner"));
    _list->addWidget(_moreSpinner, 0, Qt::AlignHCenter);
    _list->addStretch();
    row->addWidget(list, 100);
    row->addStretch();
    _scroll->setWidget(content);
    _body->addWidget(_scroll);
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _onScroll(); });
    // A list too short to scroll (a page of answers to deleted questions) still leads to the next page.
    connect(_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        if (_list->parentWidget()->sizeHint().height() <= _scroll->viewport()->height())
            _onScroll();
    });
    column->addWidget(_body, 1);
}

QuizAnswersReviewScreen::Content QuizAnswersReviewScreen::content() const {
    switch (_body->currentIndex()) {
    case 0:
        return Content::Spinner;
    case 1:
        return Content::Empty;
    default:
        return Content::List;
    }
}

QPushButton *QuizAnswersReviewScreen::categoryChip(const QString &value) const {
    return _categoryChips.value(categoryValues.indexOf(value));
}

QPushButton *QuizAnswersReviewScreen::resultChip(const QString &value) const {
    return _resultChips.value(resultValues.indexOf(value));
}

QString QuizAnswersReviewScreen::_getCategoryTitle(const S &texts, const QString &category) {
    if (category == all)
        return texts.answersReviewAllQuizzes();
    return quiz_parts::categoryTitle(texts, category).value_or(category);
}

void QuizAnswersReviewScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange && _body) {
        retranslate();
        clearCards();
        appendCards(_items);
    }
    QWidget::changeEvent(event);
}

void QuizAnswersReviewScreen::retranslate() {
    const S &s = S::of(this);
    _title->setText(s.answersReviewTitle());
    for (int i = 0; i < _categoryChips.size(); ++i) {
        _categoryChips.at(i)->setText(_getCategoryTitle(s, categoryValues.at(i)));
        _categoryChips.at(i)->setChecked(categoryValues.at(i) == _categoryFilter);
    }
    _resultChips.at(0)->setText(s.answersReviewCorrect());
    _resultChips.at(1)->setText(s.answersReviewIncorrect());
    for (int i = 0; i < _resultChips.size(); ++i)
        _resultChips.at(i)->setChecked(resultValues.at(i) == _resultFilter);
    _emptyTitle->setText(s.answersReviewEmpty());
    _emptyHint->setText(s.answersReviewEmptyHint());
}

// --- Filters and paging ------------------------------------------------------------------------

void QuizAnswersReviewScreen::selectCategory(const QString &value) {
    _categoryFilter = value;
    retranslate();
    runDetached(_loadAnsweredQuestions(true));
}

void QuizAnswersReviewScreen::toggleResult(const QString &value) {
    _resultFilter = _resultFilter == value ? all : value;
    retranslate();
    runDetached(_loadAnsweredQuestions(true));
}

QCoro::Task<> QuizAnswersReviewScreen::_loadAnsweredQuestions(bool reset) {
    QPointer<QuizAnswersReviewScreen> self(this);
    if (reset) {
        ++_generation;
        _loading = true;
        _offset = 0;
        _hasMore = true;
        _items.clear();
        clearCards();
        showContent();
    }
    const quint64 generation = _generation;
    const auto *auth = Provider::maybeOf<AuthProvider>(this);
    const QString member = auth ? auth->memberId.value_or(QString()) : QString();
    if (member.isEmpty()) {
        _items.clear();
        clearCards();
        _loading = false;
        _hasMore = false;
        showContent();
        Q_EMIT pageSettled();
        co_return;
    }
    const std::optional<QString> category =
        _categoryFilter == all ? std::nullopt : std::optional<QString>(_categoryFilter);
    const std::optional<QString> result = _resultFilter == all ? std::nullopt : std::optional<QString>(_resultFilter);
    const int offset = _offset;
    try {
        QuizRepository repository;
        const QuizAnswerPage page =
            co_await repository.getAnsweredQuestionsWithAnswersPaginated(member, category, offset, result);
        if (!self)
            co_return;
        if (generation != _generation) {
            // A page of a filter no longer chosen.
            Q_EMIT pageSettled();
            co_return;
        }
        if (reset)
            _items = page.items;
        else
            _items.append(page.items);
        _offset = offset + page.rowCount;
        _hasMore = page.rowCount == QuizRepository::reviewPageSize;
        _loading = false;
        appendCards(page.items);
        showContent();
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [QUIZ_REVIEW] Error loading answered questions: ") + QString::fromUtf8(e.what()));
        if (!self || generation != _generation)
            co_return;
        _loading = false;
        _hasMore = false;
        showContent();
    }
    Q_EMIT pageSettled();
}

QCoro::Task<> QuizAnswersReviewScreen::_loadMore() {
    if (_loadingMore || !_hasMore || _loading)
        co_return;
    QPointer<QuizAnswersReviewScreen> self(this);
    _loadingMore = true;
    showContent();
    try {
        co_await _loadAnsweredQuestions(false);
    } catch (...) {
        if (self) {
            _loadingMore = false;
            showContent();
        }
        throw;
    }
    if (!self)
        co_return;
    _loadingMore = false;
    showContent();
}

void QuizAnswersReviewScreen::_onScroll() {
    if (_loadingMore || !_hasMore || _loading || content() != Content::List)
        return;
    const QScrollBar *bar = _scroll->verticalScrollBar();
    if (bar->value() >= bar->maximum() - loadMoreWithinPx)
        runDetached(_loadMore());
}

// --- List --------------------------------------------------------------------------------------

void QuizAnswersReviewScreen::showContent() {
    if (_loading)
        _body->setCurrentIndex(0);
    else
        _body->setCurrentIndex(_items.isEmpty() ? 1 : 2);
    _moreSpinner->setVisible(_loadingMore);
}

void QuizAnswersReviewScreen::clearCards() {
    for (QWidget *card : _cards) {
        _list->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    _cards.clear();
}

void QuizAnswersReviewScreen::appendCards(const QList<QuizAnswerItem> &items) {
    for (const QuizAnswerItem &item : items) {
        QWidget *card = buildCard(item);
        // Before the spinner row and the closing stretch.
        _list->insertWidget(int(_cards.size()), card);
        // At once, so that the list's size counts it when the scroll range changes.
        card->show();
        _cards.append(card);
    }
}

QWidget *QuizAnswersReviewScreen::buildCard(const QuizAnswerItem &item) {
    const S &s = S::of(this);
    const QString language = LocaleProvider::effectiveLanguageCode(this);
    const Question &question = item.question;
    const QStringList options = question.getOptions(language);

    auto *card = new QFrame(_list->parentWidget());
    card->setObjectName(QStringLiteral("answer_card"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(OrvantaTheme::css(QStringLiteral("QFrame#answer_card { background: transparent; border: none;"
                                                         " border-bottom: 1px solid @deskBorder; }")));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(4, 18, 4, 18);
    column->setSpacing(10);

    auto *tag = plainLabel(_getCategoryTitle(s, item.category),
                           QStringLiteral("color: @primary; background: @primary/0.10; border: 1px solid @primary/0.3;"
                                          " border-radius: 8px; padding: 2px 8px; font-size: 11px; font-weight: 600;"),
                           card);
    tag->setObjectName(QStringLiteral("category_tag"));
    column->addWidget(tag, 0, Qt::AlignLeft);
    auto *text = plainLabel(question.getQuestion(language),
                            QStringLiteral("color: @deskTextBright; font-size: 16px; font-weight: 600;"), card);
    text->setObjectName(QStringLiteral("card_question"));
    text->setWordWrap(true);
    column->addWidget(text);

    // Both indices count places in the stored order, which the options of either language keep.
    const bool correctShown = question.correctIndex >= 0 && question.correctIndex < options.size();
    if (item.correct) {
        if (correctShown)
            column->addWidget(answerRow(options.at(question.correctIndex), true, card));
    } else {
        if (item.selectedIndex >= 0 && item.selectedIndex < options.size())
            column->addWidget(answerRow(options.at(item.selectedIndex), false, card));
        if (item.selectedIndex != question.correctIndex && correctShown)
            column->addWidget(answerRow(options.at(question.correctIndex), true, card));
    }

    const auto explanation = question.getExplanation(language);
    if (explanation && !explanation->isEmpty()) {
        auto *box = quiz_parts::explanationBox(s.questionQuizExplanation(), *explanation, card);
        column->addWidget(box);
    }
    return card;
}
