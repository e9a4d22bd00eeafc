#pragma once

#include "features/analyses/trader_analysis.h"
#include "features/analyses/trader_analysis_section.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// The reading page of one analysis: a top bar back to the list, a reading-progress line, the hero,
// the close banner of a closed analysis, the introduction and the sections (each with its picture
// and Markdown), and a table of contents that scrolls the page to a section. It loads the article
// itself by id (also for a record handed to its route) and shows no follow-up notes.
class TraderAnalysisDetailScreen final : public QWidget {
    Q_OBJECT
public:
    enum class Body { Skeleton, Error, NotFound, Article };
    struct CloseBanner {
        QString label;
        QColor colour;
        QString icon;
    };

    explicit TraderAnalysisDetailScreen(const QString &analysisId, QWidget *parent = nullptr);
    ~TraderAnalysisDetailScreen() override;

    QString analysisId() const { return _analysisId; }
    Body body() const;
    const std::optional<TraderAnalysis> &analysis() const { return _analysis; }
    const QList<TraderAnalysisSection> &sections() const { return _sections; }
    std::optional<QString> error() const { return _error; }
    double readingProgress() const { return _readingProgress; }
    QString topBarTitle() const;
    QStringList tocLabels() const;
    // The block a table-of-contents item scrolls to (null for an item without one).
    QWidget *tocTarget(int index) const;
    QWidget *sectionBlock(int index) const;
    QWidget *introductionBlock() const { return _introduction; }
    QScrollArea *scrollArea() const { return _scroll; }
    void activateTocItem(int index);

    // The look of the banner of a closed analysis; none unless both a close status and a close time are there.
    static std::optional<CloseBanner> closeBanner(const TraderAnalysis &analysis, bool polish);
    // The icon (by name) of a section heading.
    static QString getSectionIcon(const QString &title);
    static bool isValidHttpUrl(const std::optional<QString> &text);

    QCoro::Task<> reload() { return _loadAnalysisDetails(); }

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildLayout();
    QCoro::Task<> _loadAnalysisDetails();
    QCoro::Task<> _loadSectionsAndUpdates();
    void _updateReadingProgress();
    void _scrollToKey(QWidget *block);
    void rebuild();
    void buildArticle();
    QWidget *buildHero(const TraderAnalysis &a);
    QWidget *buildSection(const QString &icon, const QString &title, QWidget *content);
    QWidget *buildSectionFromData(const TraderAnalysisSection &section);
    QWidget *buildMarkdown(const QString &text);
    void buildToc();
    void buildStateCards();

    QString _analysisId;
    std::optional<TraderAnalysis> _analysis;
    QList<TraderAnalysisSection> _sections;
    bool _loading = true;
    std::optional<QString> _error;
    double _readingProgress = 0;
    QString _languageCode = QStringLiteral("pl");
    bool _faded = false;

    QLabel *_barSlash = nullptr;
    QLabel *_barTitle = nullptr;
    QLabel *_backText = nullptr;
    QWidget *_progressBar = nullptr;
    QStackedWidget *_body = nullptr;
    QWidget *_skeleton = nullptr;
    QWidget *_errorCard = nullptr;
    QLabel *_errorTitle = nullptr;
    QLabel *_errorText = nullptr;
    QWidget *_retryButton = nullptr;
    QWidget *_notFoundCard = nullptr;
    QLabel *_notFoundTitle = nullptr;
    QLabel *_notFoundText = nullptr;
    QWidget *_articleView = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_articleColumn = nullptr;
    QGraphicsOpacityEffect *_fadeEffect = nullptr;
    QPropertyAnimation *_fadeController = nullptr;
    QPropertyAnimation *_scrollAnimation = nullptr;
    QWidget *_toc = nullptr;
    QVBoxLayout *_tocLayout = nullptr;
    QWidget *_introduction = nullptr;
    QList<QPointer<QWidget>> _sectionAnchors;
    struct TocItem {
        QString label;
        QPointer<QWidget> target;
    };
    QList<TocItem> _tocItems;
};
