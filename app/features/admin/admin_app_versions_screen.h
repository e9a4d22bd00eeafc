#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class ProgressRing;

// The released version of each platform (app_versions): its version, build number, download link
// and force-update flag, saved one platform at a time with an upsert on "platform". The update
// check of each running copy reads its own platform's row at start-up.
class AdminAppVersionsScreen final : public QWidget {
    Q_OBJECT
public:
    explicit AdminAppVersionsScreen(QWidget *parent = nullptr);
    ~AdminAppVersionsScreen() override;

    struct Platform {
        QString value;
        QString title;
        bool hasLink;
    };
    static const QList<Platform> &platforms();

    // What is wrong with a version field, none when it passes: empty, or not whole numbers joined by
    // dots (one to four of them), which the back end refuses and the update check cannot compare.
    static std::optional<QString> versionProblem(const QString &text);
    // A build field's number: a whole number of at least 0 once trimmed; none otherwise.
    static std::optional<int> parseBuildNumber(const QString &text);
    // The download link's message, when it cannot be one members may download from: empty is
    // fine, else https with a host (which hosts the server allows, only it knows).
    static std::optional<QString> linkProblem(const QString &text);
    // The row a save writes; throws back_office::ScreenError with the field's message.
    static QJsonObject versionRow(const QString &platform, const QString &version, const QString &build,
                                  bool forceUpdate, const QString &link, const QDateTime &now);

    bool isLoading() const { return _loading; }
    bool isSaving() const { return _saving; }
    std::optional<QString> errorText() const { return _error; }

    QCoro::Task<> _loadVersions();
    QCoro::Task<> _saveVersion(QString platform);

private:
    struct Form {
        QLineEdit *version = nullptr;
        QLineEdit *build = nullptr;
        QLineEdit *link = nullptr;
        QLabel *versionError = nullptr;
        QLabel *buildError = nullptr;
        QLabel *linkError = nullptr;
        QLabel *saveError = nullptr; // a refused save that names no field, above the button
        QCheckBox *force = nullptr;
        QPushButton *save = nullptr;
        ProgressRing *ring = nullptr;
    };

    void build();
    QWidget *_buildVersionForm(const Platform &platform, QWidget *parent);
    void render();
    Form *formOf(const QString &platform);

    bool _polish;
    bool _loading = true;
    bool _saving = false;
    std::optional<QString> _error;
    QList<QPair<QString, Form>> _forms;

    QWidget *_refresh = nullptr;
    QStackedLayout *_body = nullptr;
    QLabel *_errorText = nullptr;
};
