#pragma once

#include "services/course_progress_service.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <optional>

class ClampedLabel;
class GlassCard;
class ProgressHeaderCard;
class QBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QStackedWidget;
class QVBoxLayout;
class SegmentedPillButton;

// One video course: its episodes from the course-content service, the episode last opened, the
// player, a note per episode and the description, and Back / Next that record the progress. It
// closes with true when the member moved to another episode at least once.
class CourseDetailScreen final : public QWidget {
    Q_OBJECT
public:
    struct Arguments {
        QString title;
        QString courseId; // the collection id
        std::optional<int> startEpisode;
        std::optional<int> endEpisode;
        std::optional<EpisodeRange> range;
        QString rangeKey;
    };
    enum class View { Loading, Error, ContentWithError, Empty, Main };

    // The wait between the last keystroke and the note's save; tests shorten it.
    static inline int noteSaveDelayMs = 1000;

    explicit CourseDetailScreen(Arguments arguments, QWidget *parent = nullptr);
    ~CourseDetailScreen() override;

    const Arguments &arguments() const { return _arguments; }
    View view() const;
    QString userId() const { return _userId; }
    const QList<QJsonObject> &episodes() const { return _episodes; }
    int currentIndex() const { return _currentIndex; }
    bool isLoading() const { return _loading; }
    bool hasError() const { return _error; }
    QString errorMessage() const { return _errorMessage; }
    bool hasVideoError() const { return _videoError; }
    bool progressChanged() const { return _progressChanged; }
    bool isDescriptionExpanded() const { return _descriptionExpanded; }
    // The text the screen would close with (true after a move); none from the error views.
    std::optional<bool> closingResult() const;
    // "note_" + course id + "_" + the current item's id; empty without episodes.
    QString _getNoteKey() const;

    QPlainTextEdit *noteField() const { return _noteField; }
    SegmentedPillButton *backButton() const { return _backButton; }
    SegmentedPillButton *nextButton() const { return _nextButton; }
    ProgressHeaderCard *progressHeader() const { return _progressHeader; }
    QLabel *counterLabel() const { return _counter; }
    ClampedLabel *episodeTitleLabel() const { return _episodeTitle; }
    ClampedLabel *descriptionLabel() const { return _description; }
    QLabel *descriptionToggle() const { return _descriptionToggle; }
    QWidget *videoFrame() const { return _videoFrame; }
    QWidget *player() const { return _player; }
    QPushButton *retryButton() const;

    // The item's title: "naglowek-podgladu", else "name", else none.
    static std::optional<QString> episodeTitle(const QJsonObject &item);
    // "opis-odcinka" without its tags, trimmed, as plain text.
    static QString plainDescription(const QJsonObject &item);
    // The widest 16:9 box within `width`, at most 58 % of the window height tall.
    static QSize videoFrameSize(int width, int windowHeight);

    QCoro::Task<> _retryFetch();
    // Next marks the current episode completed, then moves; Back only moves.
    void _onNext();
    void _onPrev();
    void _openEpisode(int index);
    // Closes with the result of the view shown.
    void leave();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildLayout();
    QWidget *buildBar();
    QWidget *buildBanner();
    QWidget *buildPlayerCard();
    QWidget *buildNotesCard();
    QWidget *buildDescriptionCard();
    QWidget *buildBottomBar();
    QWidget *buildErrorPage();
    QWidget *sectionHeader(QLabel **label);

    QCoro::Task<> _initData();
    QCoro::Task<> _loadEpisodes();
    void _setIndex(int index);
    void _restoreLastEpisode();
    void _loadNote();
    void _onNoteChanged();
    void _saveNote();
    void flushNote();
    void initWebView();
    void toggleDescription();

    void refresh();
    void retranslate();
    void applyBodyLayout();
    void updateVideoFrame();
    void updateNoteHeight();

    Arguments _arguments;
    QString _userId;
    QList<QJsonObject> _episodes;
    int _currentIndex = 0;
    bool _loading = true;
    bool _error = false;
    QString _errorMessage;
    bool _videoError = false;
    bool _descriptionExpanded = false;
    QList<int> _completed;
    bool _progressChanged = false;

    QTimer _noteSaveTimer;
    QString _pendingNoteKey; // the episode the pending save belongs to
    bool _loadingNote = false;

    // Widgets
    QStackedWidget *_pages = nullptr;
    QWidget *_loadingPage = nullptr;
    QWidget *_errorPage = nullptr;
    QWidget *_contentPage = nullptr;
    QWidget *_bar = nullptr;
    QLabel *_playIcon = nullptr;
    QLabel *_barTitle = nullptr;
    QLabel *_counter = nullptr;
    QWidget *_banner = nullptr;
    QLabel *_bannerText = nullptr;
    QPushButton *_bannerRetry = nullptr;
    QLabel *_errorHeading = nullptr;
    QLabel *_errorText = nullptr;
    QPushButton *_errorRetry = nullptr;
    class ProgressLine;
    ProgressLine *_progressLine = nullptr;
    QStackedWidget *_body = nullptr;
    QWidget *_wideBody = nullptr;
    QScrollArea *_leftScroll = nullptr;
    QScrollArea *_rightScroll = nullptr;
    QScrollArea *_singleScroll = nullptr;
    QVBoxLayout *_singleLayout = nullptr;
    QWidget *_leftColumn = nullptr;
    QWidget *_rightColumn = nullptr;
    QBoxLayout *_wideRow = nullptr;
    ProgressHeaderCard *_progressHeader = nullptr;
    GlassCard *_playerCard = nullptr;
    ClampedLabel *_episodeTitle = nullptr;
    QWidget *_videoFrame = nullptr;
    QStackedLayout *_videoStack = nullptr;
    QWidget *_videoErrorState = nullptr;
    QWidget *_videoSpinner = nullptr;
    QPointer<QWidget> _player;
    QUrl _playerPage; // the page the player was last made for
    QLabel *_notesHeader = nullptr;
    QPlainTextEdit *_noteField = nullptr;
    QLabel *_descriptionHeader = nullptr;
    ClampedLabel *_description = nullptr;
    QLabel *_descriptionFull = nullptr;
    QLabel *_descriptionToggle = nullptr;
    QWidget *_emptyState = nullptr;
    QLabel *_emptyText = nullptr;
    QLabel *_videoErrorHeading = nullptr;
    QLabel *_videoErrorText = nullptr;
    QWidget *_bottomBar = nullptr;
    SegmentedPillButton *_backButton = nullptr;
    SegmentedPillButton *_nextButton = nullptr;
    bool _wide = false;
    bool _compact = false;
};
