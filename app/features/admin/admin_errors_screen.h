#pragma once

#include <QColor>
#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace supabase {
class QueryBuilder;
}

// The application's error log for an administrator: the newest 500 rows of app_errors, filtered by
// period, type and screen on the back end, with three counters and one card per error. Read only.
class AdminErrorsScreen final : public QWidget {
    Q_OBJECT
public:
    explicit AdminErrorsScreen(QWidget *parent = nullptr);
    ~AdminErrorsScreen() override;

    static constexpr int rowLimit = 500;
    // The drop-down entries of rows without a type or a screen; choosing one reads those rows.
    static inline const QString unknownType = QStringLiteral("unknown");
    static inline const QString unknownScreen = QStringLiteral("Unknown");

    // The start of a period ("today", "week", "month") at `now`, an instant; none for "all".
    static std::optional<QDateTime> periodStart(const QString &period, const QDateTime &now);
    // The read of the log with these filters, on `query` (a query of app_errors).
    static supabase::QueryBuilder errorsQuery(supabase::QueryBuilder query, const QString &period,
                                              const std::optional<QString> &type, const std::optional<QString> &screen,
                                              const QDateTime &now);

    static QStringList _getUniqueErrorTypes(const QList<QJsonObject> &rows);
    static QStringList _getUniqueScreens(const QList<QJsonObject> &rows);

    struct Counters {
        int all = 0;
        int today = 0;
        int crashes = 0;
    };
    // Today by the stamp's own date (its UTC date when it names a zone) against the device's date.
    static Counters counters(const QList<QJsonObject> &rows, const QDate &today);

    struct Look {
        QString icon;
        QColor colour;
    };
    static Look typeLook(const std::optional<QString> &type);
    // The card's time: in the user's zone when the stamp names one, "dd.MM.yyyy HH:mm:ss".
    static QString timeText(const QJsonValue &createdAt, bool polish);
    // The card's user line: the e-mail (or the placeholder) and the member id's first 12 characters.
    static QString userText(const QJsonObject &row, bool polish);

    bool isLoading() const { return _isLoading; }
    std::optional<QString> errorText() const { return _error; }
    const QList<QJsonObject> &errors() const { return _errors; }
    QString period() const { return _period; }
    std::optional<QString> typeFilter() const { return _typeFilter; }
    std::optional<QString> screenFilter() const { return _screenFilter; }

    void setPeriod(const QString &period);
    void setTypeFilter(const std::optional<QString> &type);
    void setScreenFilter(const std::optional<QString> &screen);
    void reload();
    QCoro::Task<> _refresh();

private:
    void build();
    QWidget *buildFilters();
    void render();
    void fillDropDown(QComboBox *box, const QString &allLabel, const QStringList &values,
                      const std::optional<QString> &chosen);
    QWidget *_buildStatCard(const QString &name, const QString &label, const QColor &colour, QLabel **number);
    QWidget *_buildErrorCard(const QJsonObject &row, QWidget *parent);
    QCoro::Task<> _loadErrors();
    QString t(const char *pl, const char *en) const;

    bool _polish;
    QList<QJsonObject> _errors;
    bool _isLoading = true;
    std::optional<QString> _error;
    QString _period = QStringLiteral("all");
    std::optional<QString> _typeFilter;
    std::optional<QString> _screenFilter;
    int _loadGeneration = 0;
    bool _filling = false;

    QList<QPushButton *> _periods;
    QComboBox *_types = nullptr;
    QComboBox *_screens = nullptr;
    QLabel *_countAll = nullptr;
    QLabel *_countToday = nullptr;
    QLabel *_countCrashes = nullptr;
    QStackedLayout *_body = nullptr;
    QLabel *_errorLabel = nullptr;
    QVBoxLayout *_listColumn = nullptr;
    QWidget *_listContent = nullptr;
};
