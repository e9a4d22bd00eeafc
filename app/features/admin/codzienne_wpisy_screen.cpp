#include "features/admin/codzienne_wpisy_screen.h"

#include "core/clock.h"
#include "core/detached.h"
#include "core/log.h"
#include "features/admin/back_office.h"
#include "supabase/supabase_client.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/desk_field.h"
#include "widgets/premium_screen_header.h"
#include "widgets/progress_ring.h"

#include <QCheckBox>
#include <QDate>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

using Theme = OrvantaTheme;

namespace {

const QString kOverviewTable = QStringLiteral("daily_market_overview");
const QString kDayPattern = QStringLiteral("yyyy-MM-dd");

struct ContentField {
    const char *name;
    const char *caption;
    const char *hint;
};

// In the order of contentColumns().
const ContentField kContentFields[] = {
    {"dailyMacroData", "Dane makroekonomiczne (każdy punkt w nowej linii)",
     "O 14:30 dane NFP z USA – oczekiwana zmienność na USD.\n16:00 ISM Services PMI – może wpłynąć na Nasdaq i "
     "S&P500."},
    {"dailyMarketAnalysis", "Analiza rynkowa (każdy punkt w nowej linii)",
     "Dolar konsoliduje przed danymi – możliwe wybicie w górę.\nZłoto trzyma się przy wsparciu – sygnały wzrostowe "
     "na H1."},
    {"dailyGeneralContext", "Ogólny kontekst (każdy punkt w nowej linii)",
     "Fed nie zmienia tonu – rynki czekają na potwierdzenie w danych.\nInwestorzy ostrożni – niskie wolumeny przed "
     "publikacją."},
    {"dailyMacroDataEn", "🇬🇧 Macro data (EN) - each point on new line",
     "14:30 NFP data from US – expected USD volatility.\n16:00 ISM Services PMI – may impact Nasdaq and S&P500."},
    {"dailyMarketAnalysisEn", "🇬🇧 Market analysis (EN) - each point on new line",
     "Dollar consolidates before data – possible breakout upward.\nGold holds at support – bullish signals on H1."},
    {"dailyGeneralContextEn", "🇬🇧 General context (EN) - each point on new line",
     "Fed maintains tone – markets await confirmation in data.\nInvestors cautious – low volumes before publication."},
};

// The device's own date, not the zone the user chose for times in the app.
QString localToday() {
    return Clock::now().toLocalTime().date().toString(kDayPattern);
}

QString saveButtonCss() {
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px;"
                          " padding: 14px; font-size: 15px; font-weight: 700; }"
                          "QPushButton:disabled { background: %3; color: %4; }")
        .arg(Theme::hex(Theme::purple), Theme::hex(Theme::textPrimary), Theme::rgba(Theme::purple, 0.35),
             Theme::rgba(Theme::textPrimary, 0.6));
}

} // namespace

CodzienneWpisyScreen::CodzienneWpisyScreen(QWidget *parent) : QWidget(parent) {
    back_office::shellScreen(this, QStringLiteral("codzienne_wpisy_screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _headerRing = new ProgressRing(20);
    _headerRing->setObjectName(QStringLiteral("dailySavingRing"));
    _headerRing->setColour(Theme::purple);
    layout->addWidget(new PremiumScreenHeader(QStringLiteral("📝 Codzienne wpisy"), this, {}, nullptr, {_headerRing}));

    auto *bodyHost = new QWidget(this);
    _body = new QStackedLayout(bodyHost);
    auto *loading = new QWidget(bodyHost);
    auto *loadingColumn = new QVBoxLayout(loading);
    auto *ring = new ProgressRing(36, loading);
    ring->setObjectName(QStringLiteral("dailyLoading"));
    loadingColumn->addWidget(ring, 0, Qt::AlignCenter);
    _body->addWidget(loading);
    _body->addWidget(buildForm());
    layout->addWidget(bodyHost, 1);

    // The day is taken once: a save keeps writing it even after midnight.
    _day = localToday();
    _date->setText(_day);
    refresh();
    runDetached(_loadTodayData());
}

CodzienneWpisyScreen::~CodzienneWpisyScreen() = default;

// --- Rules ---------------------------------------------------------------------------------------

const QStringList &CodzienneWpisyScreen::contentColumns() {
    static const QStringList columns{QStringLiteral("macro_data"),         QStringLiteral("market_analysis"),
                                     QStringLiteral("general_context"),    QStringLiteral("macro_data_en"),
                                     QStringLiteral("market_analysis_en"), QStringLiteral("general_context_en")};
    return columns;
}

QStringList CodzienneWpisyScreen::linesOf(const QString &text) {
    QStringList lines;
    for (const QString &line : text.split(u'\n'))
        if (!line.trimmed().isEmpty())
            lines.append(line);
    return lines;
}

QString CodzienneWpisyScreen::fieldText(const QJsonValue &column) {
    if (!column.isArray())
        return QString();
    QStringList lines;
    for (const QJsonValue &item : column.toArray()) {
        if (item.isNull() || item.isUndefined())
            continue;
        const QString text = item.isString() ? item.toString() : item.toVariant().toString();
        if (!text.isEmpty())
            lines.append(text);
    }
    return lines.join(u'\n');
}

QJsonObject CodzienneWpisyScreen::overviewRow(const QString &day, const QStringList &fieldTexts) {
    QJsonObject row{{QStringLiteral("date"), day}};
    const QStringList &columns = contentColumns();
    for (qsizetype i = 0; i < columns.size(); ++i)
        row.insert(columns.at(i), QJsonArray::fromStringList(linesOf(fieldTexts.value(i))));
    return row;
}

// --- Form ----------------------------------------------------------------------------------------

QWidget *CodzienneWpisyScreen::buildForm() {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("dailyForm"));
    back_office::clearScroll(scroll);
    QWidget *holder = back_office::clearHolder(QStringLiteral("dailyFormHolder"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 24);
    column->setSpacing(16);

    _date = DeskField::text(QStringLiteral("dailyDate"), QStringLiteral("Data (yyyy-MM-dd)"),
                            QStringLiteral("2025-08-06"), 1, content);
    _date->lineEdit()->setReadOnly(true);
    column->addWidget(_date);
    for (int i = 0; i < 3; ++i) {
        const ContentField &f = kContentFields[i];
        column->addWidget(
            addField(QString::fromLatin1(f.name), QString::fromUtf8(f.caption), QString::fromUtf8(f.hint), content));
    }

    auto *englishRow = new QHBoxLayout;
    englishRow->setSpacing(10);
    englishRow->addWidget(Icons::label(QStringLiteral("language"), 22, Theme::deskAccent, content));
    englishRow->addWidget(
        plainLabel(QStringLiteral("🇬🇧 English Translation"), labelCss(Theme::deskTextBright, 15, 700), content), 1);
    _englishSwitch = new QCheckBox(content);
    _englishSwitch->setObjectName(QStringLiteral("dailyEnglishSwitch"));
    _englishSwitch->setCursor(Qt::PointingHandCursor);
    _englishSwitch->setStyleSheet(
        QStringLiteral("QCheckBox::indicator { width: 40px; height: 20px; border-radius: 10px; background: %1; }"
                       "QCheckBox::indicator:checked { background: %2; }")
            .arg(Theme::hex(Theme::disabledFill), Theme::hex(Theme::purple)));
    connect(_englishSwitch, &QCheckBox::toggled, this, [this](bool on) {
        _englishVisible = on;
        refresh();
    });
    englishRow->addWidget(_englishSwitch);
    column->addLayout(englishRow);
    for (int i = 3; i < 6; ++i) {
        const ContentField &f = kContentFields[i];
        DeskField *field =
            addField(QString::fromLatin1(f.name), QString::fromUtf8(f.caption), QString::fromUtf8(f.hint), content);
        _englishFields.append(field);
        column->addWidget(field);
    }

    _errorBox = plainLabel({}, {}, content, QStringLiteral("dailyError"));
    _errorBox->setWordWrap(true);
    _errorBox->setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: %2; border: 1px solid %3;"
                       " border-radius: 10px; padding: 12px; font-size: 13px; }")
            .arg(Theme::rgba(Theme::error, 0.12), Theme::hex(Theme::errorText), Theme::rgba(Theme::error, 0.5)));
    column->addWidget(_errorBox);

    _save = new QPushButton(QStringLiteral("Zapisz dane"), content);
    _save->setObjectName(QStringLiteral("dailySave"));
    _save->setCursor(Qt::PointingHandCursor);
    _save->setStyleSheet(saveButtonCss());
    auto *ringRow = new QHBoxLayout(_save);
    ringRow->setContentsMargins(0, 0, 0, 0);
    _saveRing = new ProgressRing(20, _save);
    _saveRing->setColour(Theme::textPrimary);
    ringRow->addWidget(_saveRing, 0, Qt::AlignCenter);
    connect(_save, &QPushButton::clicked, this, [this] { runDetached(_saveData()); });
    column->addWidget(_save);
    column->addStretch();

    back_office::fillScroll(scroll, holder, content, 900);
    return scroll;
}

DeskField *CodzienneWpisyScreen::addField(const QString &name, const QString &caption, const QString &hint,
                                          QWidget *parent) {
    DeskField *field = DeskField::text(name, caption, hint, 5, parent);
    _fields.append(field);
    return field;
}

void CodzienneWpisyScreen::refresh() {
    _body->setCurrentIndex(_isLoading ? 0 : 1);
    _headerRing->setVisible(_isSaving);
    for (QWidget *field : std::as_const(_englishFields))
        field->setVisible(_englishVisible);
    _errorBox->setText(_error.value_or(QString()));
    _errorBox->setVisible(_error.has_value());
    _save->setEnabled(_loaded && !_isSaving);
    _save->setText(_isSaving ? QString() : QStringLiteral("Zapisz dane"));
    _saveRing->setVisible(_isSaving);
}

// --- Load and save -------------------------------------------------------------------------------

QCoro::Task<> CodzienneWpisyScreen::_loadTodayData() {
    QPointer<CodzienneWpisyScreen> self(this);
    _isLoading = true;
    _error.reset();
    refresh();
    const QString day = _day;
    std::optional<QJsonObject> row;
    std::optional<QString> failure;
    try {
        const auto result = co_await supabase::SupabaseClient::instance()
                                .from(kOverviewTable)
                                .select()
                                .eq(QStringLiteral("date"), day)
                                .maybeSingle()
                                .execute();
        row = result.row();
    } catch (const std::exception &e) {
        failure = back_office::failureText(e);
    }
    if (!self)
        co_return;
    if (failure) {
        Log::print(QStringLiteral("❌ [DAILY_OVERVIEW] Błąd ładowania danych: ") + *failure);
        _error = QStringLiteral("Błąd ładowania danych: ") + *failure;
    } else {
        _loaded = true;
        if (row) {
            const QStringList &columns = contentColumns();
            for (qsizetype i = 0; i < columns.size(); ++i)
                _fields.at(i)->setText(fieldText(row->value(columns.at(i))));
        }
    }
    _isLoading = false;
    refresh();
}

QCoro::Task<> CodzienneWpisyScreen::_saveData() {
    if (!_loaded || _isSaving)
        co_return;
    QPointer<CodzienneWpisyScreen> self(this);
    _isSaving = true;
    _error.reset();
    refresh();
    std::optional<QString> failure;
    try {
        const QDate date = QDate::fromString(_date->text(), kDayPattern);
        if (!date.isValid())
            throw back_office::ScreenError(QStringLiteral("Nieprawidłowa data: ") + _date->text());
        QStringList texts;
        for (DeskField *field : std::as_const(_fields))
            texts.append(field->text());
        const QJsonObject row = overviewRow(date.toString(kDayPattern), texts);
        Log::print(QStringLiteral("🔍 [DAILY_OVERVIEW] Dane do wysłania: ") +
                   QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact)));
        co_await supabase::SupabaseClient::instance()
            .from(kOverviewTable)
            .upsert(row, QStringLiteral("date"))
            .execute();
    } catch (const std::exception &e) {
        failure = back_office::failureText(e);
    }
    if (!self)
        co_return;
    _isSaving = false;
    if (failure) {
        _error = QStringLiteral("Błąd zapisywania: ") + *failure;
        refresh();
        co_return;
    }
    refresh();
    back_office::showSuccess(this, QStringLiteral("Dane zostały zapisane pomyślnie!"));
}
