#pragma once

#include "features/quiz/data/models/quiz_answer_item.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class ProgressRing;
class S;

// The member's stored quiz answers, newest first, with the chosen option, the correct one and the
// explanation; narrowed by category and by result. Pages of 50 load as the list nears its end.
//
// Paging goes by the stored rows a page covered, not by the answers kept (answers to deleted
// questions are left out), so such answers never end the list early. Every load from the start
// bears a new generation; a page that comes back for an older one is dropped.
class QuizAnswersReviewScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int loadMoreWithinPx = 200;
    static constexpr int columnWidth = 760;
    static inline const QString all = QStringLiteral("wszystkie");
    static inline const QString correctOnly = QStringLiteral("poprawne");
    static inline const QString incorrectOnly = QStringLiteral("bledne");
    enum class Content { Spinner, Empty, List };

    explicit QuizAnswersReviewScreen(QWidget *parent = nullptr);
    ~QuizAnswersReviewScreen() override;

    // The four quiz titles; any other key as it is.
    static QString _getCategoryTitle(const S &texts, const QString &category);

    const QList<QuizAnswerItem> &items() const { return _items; }
    bool isLoading() const { return _loading; }
    bool isLoadingMore() const { return _loadingMore; }
    bool hasMore() const { return _hasMore; }
    int offset() const { return _offset; }
    QString categoryFilter() const { return _categoryFilter; }
    QString resultFilter() const { return _resultFilter; }
    Content content() const;
    QList<QWidget *> cards() const { return _cards; }
    QPushButton *categoryChip(const QString &value) const;
    QPushButton *resultChip(const QString &value) const;
    QScrollArea *scrollArea() const { return _scroll; }

    // What a tap on a chip does.
    void selectCategory(const QString &value);
    void toggleResult(const QString &value);

    QCoro::Task<> _loadAnsweredQuestions(bool reset = true);
    QCoro::Task<> _loadMore();
    void _onScroll();

Q_SIGNALS:
    // A page (first or further) has been taken in or dropped.
    void pageSettled();

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildTopBar(QVBoxLayout *column);
    void buildFilters(QVBoxLayout *column);
    void buildBody(QVBoxLayout *column);
    void showContent();
    void appendCards(const QList<QuizAnswerItem> &items);
    void clearCards();
    void retranslate();
    QWidget *buildCard(const QuizAnswerItem &item);

    QList<QuizAnswerItem> _items;
    bool _loading = true;
    bool _loadingMore = false;
    bool _hasMore = true;
    int _offset = 0;
    QString _categoryFilter = all;
    QString _resultFilter = all;
    quint64 _generation = 0;

    QLabel *_title = nullptr;
    QList<QPushButton *> _categoryChips;
    QList<QPushButton *> _resultChips;
    QStackedWidget *_body = nullptr;
    QLabel *_emptyTitle = nullptr;
    QLabel *_emptyHint = nullptr;
    QScrollArea *_scroll = nullptr;
    QVBoxLayout *_list = nullptr;
    QList<QWidget *> _cards;
    ProgressRing *_moreSpinner = nullptr;
};
