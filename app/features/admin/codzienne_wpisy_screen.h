#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class DeskField;
class ProgressRing;
class QCheckBox;
class QLabel;
class QPushButton;
class QStackedLayout;
class QWidget;

// Where an administrator writes the day's market overview: three lists of short lines (macro
// data, market analysis, general context) in Polish and, optionally, in English, kept as one row
// of daily_market_overview per day. The day is the device's local date when the screen opens and
// stays that day for as long as it is open. Its texts are Polish, the English fields' labels
// English.
class CodzienneWpisyScreen final : public QWidget {
    Q_OBJECT
public:
    explicit CodzienneWpisyScreen(QWidget *parent = nullptr);
    ~CodzienneWpisyScreen() override;

    // The six content columns in the order of the form: the Polish three, then the English three.
    static const QStringList &contentColumns();
    // A field's stored list: every line that is not blank, exactly as typed.
    static QStringList linesOf(const QString &text);
    // A stored column as a field's text: the items of a list joined by line breaks (empty and null
    // items dropped); anything else an empty field.
    static QString fieldText(const QJsonValue &column);
    // The row a save upserts: the day and all six lists.
    static QJsonObject overviewRow(const QString &day, const QStringList &fieldTexts);

    QString day() const { return _day; }
    bool isLoading() const { return _isLoading; }
    bool isSaving() const { return _isSaving; }
    std::optional<QString> errorText() const { return _error; }

private:
    QWidget *buildForm();
    DeskField *addField(const QString &name, const QString &caption, const QString &hint, QWidget *parent);
    void refresh();

    QCoro::Task<> _loadTodayData();
    QCoro::Task<> _saveData();

    QString _day;
    bool _isLoading = false;
    bool _isSaving = false;
    // Whether the day's row (or its absence) was read: a save after a failed read would replace the
    // stored lists with the empty fields.
    bool _loaded = false;
    bool _englishVisible = false;
    std::optional<QString> _error;

    DeskField *_date = nullptr;
    QList<DeskField *> _fields; // in the order of contentColumns()
    QList<QWidget *> _englishFields;
    QCheckBox *_englishSwitch = nullptr;
    QLabel *_errorBox = nullptr;
    QPushButton *_save = nullptr;
    ProgressRing *_saveRing = nullptr;
    ProgressRing *_headerRing = nullptr;
    QStackedLayout *_body = nullptr;
};
