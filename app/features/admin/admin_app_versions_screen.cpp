#include "features/admin/admin_app_versions_screen.h"

#include "core/clock.h"
#include "core/detached.h"
#include "core/log.h"
#include "features/admin/admin_list_parts.h"
#include "features/admin/back_office.h"
#include "supabase/backend_error.h"
#include "supabase/supabase_client.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/premium_screen_header.h"
#include "widgets/progress_ring.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using Theme = OrvantaTheme;
using supabase::SupabaseClient;

namespace {

const QColor versionsGreen{0x00, 0xD4, 0x6E};
const QColor versionsRed{0xFF, 0x3B, 0x30};

QLineEdit *versionsField(const QString &name, QWidget *parent) {
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setStyleSheet(Theme::css(
        QStringLiteral("QLineEdit { background: @deskRaised; color: @deskTextBright; border: 1px solid @deskBorder;"
                       " border-radius: 10px; padding: 9px 12px; font-size: 14px; }"
                       "QLineEdit:focus { border-color: @primary; }") +
        QStringLiteral("QLineEdit[invalid=\"true\"] { border-color: %1; }").arg(Theme::hex(versionsRed))));
    return field;
}

// `_fieldDecoration`: the label above a filled dark field; under it, hidden until a check fails, the
// field's message ("<field name>_error").
QWidget *versionsLabelled(const QString &label, QLineEdit *field, QWidget *parent, QLabel **error = nullptr) {
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(plainLabel(label, labelCss(Theme::deskTextGrey, 12, 600), box));
    field->setParent(box);
    column->addWidget(field);
    if (error) {
        *error = plainLabel({}, labelCss(versionsRed, 12), box, field->objectName() + QStringLiteral("_error"));
        (*error)->setWordWrap(true);
        (*error)->hide();
        column->addWidget(*error);
    }
    return box;
}

void versionsFieldError(QLineEdit *field, QLabel *error, const std::optional<QString> &message) {
    error->setText(message.value_or(QString()));
    error->setVisible(message.has_value());
    field->setProperty("invalid", message.has_value());
    field->style()->unpolish(field);
    field->style()->polish(field);
}

void versionsSay(QWidget *context, const QString &text, const QColor &colour, int durationMs) {
    SnackBarOptions options;
    options.background = colour;
    options.foreground = colour == versionsGreen ? QColor(Qt::black) : QColor(Qt::white);
    options.durationMs = durationMs;
    SnackBar::show(context, text, options);
}

} // namespace

// --- Rules ---------------------------------------------------------------------------------------

const QList<AdminAppVersionsScreen::Platform> &AdminAppVersionsScreen::platforms() {
    // The update check of this program reads the "linux" row, so it has a form of its own.
    static const QList<Platform> list{{QStringLiteral("ios"), QStringLiteral("🍎 iOS"), false},
                                      {QStringLiteral("android"), QStringLiteral("🤖 Android"), false},
                                      {QStringLiteral("windows"), QStringLiteral("🪟 Windows"), true},
                                      {QStringLiteral("macos"), QStringLiteral("💻 macOS"), true},
                                      {QStringLiteral("linux"), QStringLiteral("🐧 Linux"), true}};
    return list;
}

std::optional<QString> AdminAppVersionsScreen::versionProblem(const QString &text) {
    static const QRegularExpression form(QStringLiteral("^[0-9]+(\\.[0-9]+){0,3}$"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Wersja nie może być pusta");
    if (!form.match(trimmed).hasMatch())
        return QStringLiteral("Wersja to liczby rozdzielone kropkami, np. 1.3.5");
    return std::nullopt;
}

std::optional<QString> AdminAppVersionsScreen::linkProblem(const QString &text) {
    static const QRegularExpression https(
        QStringLiteral(R"(^https://[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(/\S*)?$)"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || https.match(trimmed).hasMatch())
        return std::nullopt;
    return QStringLiteral("Link musi zaczynać się od https:// i nazwy serwera, np. https://orvanta.pl/orvanta.zip");
}

std::optional<int> AdminAppVersionsScreen::parseBuildNumber(const QString &text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!digits.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int value = trimmed.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QJsonObject AdminAppVersionsScreen::versionRow(const QString &platform, const QString &version, const QString &build,
                                               bool forceUpdate, const QString &link, const QDateTime &now) {
    if (const std::optional<QString> problem = versionProblem(version))
        throw back_office::ScreenError(*problem);
    const std::optional<int> number = parseBuildNumber(build);
    if (!number)
        throw back_office::ScreenError(QStringLiteral("Numer build musi być liczbą dodatnią"));
    const QString url = link.trimmed();
    return {{QStringLiteral("platform"), platform},
            {QStringLiteral("latest_version"), version.trimmed()},
            {QStringLiteral("build_number"), *number},
            {QStringLiteral("force_update"), forceUpdate},
            {QStringLiteral("download_url"), url.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(url)},
            {QStringLiteral("updated_at"), now.toUTC().toString(Qt::ISODateWithMs)}};
}

// --- Construction --------------------------------------------------------------------------------

AdminAppVersionsScreen::AdminAppVersionsScreen(QWidget *parent)
    : QWidget(parent), _polish(back_office::isPolish(this)) {
    back_office::shellScreen(this, QStringLiteral("admin_app_versions_screen"));
    build();
    render();
    runDetached(_loadVersions());
}

AdminAppVersionsScreen::~AdminAppVersionsScreen() = default;

AdminAppVersionsScreen::Form *AdminAppVersionsScreen::formOf(const QString &platform) {
    for (auto &[value, form] : _forms)
        if (value == platform)
            return &form;
    return nullptr;
}

void AdminAppVersionsScreen::build() {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _refresh = admin_parts::refreshButton(QStringLiteral("versionsRefresh"), QStringLiteral("Odśwież"),
                                          [this] { runDetached(_loadVersions()); });
    layout->addWidget(new PremiumScreenHeader(QStringLiteral("📱 Wersje aplikacji"), this, {}, nullptr, {_refresh}));

    auto *host = new QWidget;
    _body = new QStackedLayout(host);
    auto *loading = new QWidget(host);
    auto *loadingColumn = new QVBoxLayout(loading);
    auto *ring = new ProgressRing(36, loading);
    ring->setObjectName(QStringLiteral("versionsLoading"));
    loadingColumn->addWidget(ring, 0, Qt::AlignCenter);
    _body->addWidget(loading);

    const auto error =
        admin_parts::errorView(QStringLiteral("versionsError"), {},
                               _polish ? QStringLiteral("Spróbuj ponownie") : QStringLiteral("Try again"), host);
    _errorText = error.text;
    connect(error.retry, &QPushButton::clicked, this, [this] { runDetached(_loadVersions()); });
    _body->addWidget(error.widget);

    auto *scroll = new QScrollArea(host);
    scroll->setObjectName(QStringLiteral("versionsForms"));
    back_office::clearScroll(scroll);
    QWidget *holder = back_office::clearHolder(QStringLiteral("versionsHolder"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(14);
    QLabel *note = plainLabel(QStringLiteral("Zarządzaj wersjami aplikacji. Gdy opublikujesz nową wersję, zaktualizuj "
                                             "tutaj numer wersji i build. Dla Windows/macOS możesz podać link do "
                                             "pobrania."),
                              labelCss(Theme::deskTextGrey, 13), content, QStringLiteral("versionsNote"));
    note->setWordWrap(true);
    column->addWidget(note);
    for (const Platform &platform : platforms())
        column->addWidget(_buildVersionForm(platform, content));
    column->addStretch();
    back_office::fillScroll(scroll, holder, content, 900);
    _body->addWidget(scroll);
    layout->addWidget(host, 1);
}

QWidget *AdminAppVersionsScreen::_buildVersionForm(const Platform &platform, QWidget *parent) {
    QWidget *card = admin_parts::cardFrame(QStringLiteral("versionForm_") + platform.value, Theme::deskBorder, parent);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(10);
    column->addWidget(plainLabel(platform.title, labelCss(Theme::deskTextBright, 17, 700), card));
    Form form;
    form.version = versionsField(QStringLiteral("versionVersion_") + platform.value, card);
    column->addWidget(versionsLabelled(QStringLiteral("Wersja (np. 1.3.5)"), form.version, card, &form.versionError));
    form.build = versionsField(QStringLiteral("versionBuild_") + platform.value, card);
    form.build->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(versionsLabelled(QStringLiteral("Numer build (np. 336)"), form.build, card, &form.buildError));
    if (platform.hasLink) {
        form.link = versionsField(QStringLiteral("versionLink_") + platform.value, card);
        form.link->setInputMethodHints(Qt::ImhUrlCharactersOnly);
        column->addWidget(
            versionsLabelled(QStringLiteral("Link do pobrania (URL do ZIP/MSIX)"), form.link, card, &form.linkError));
    } else {
        // Not shown: it keeps what the last load put there, and the save sends that.
        form.link = new QLineEdit(card);
        form.link->setObjectName(QStringLiteral("versionLink_") + platform.value);
        form.link->hide();
    }
    form.force = new QCheckBox(QStringLiteral("Wymuś aktualizację"), card);
    form.force->setObjectName(QStringLiteral("versionForce_") + platform.value);
    form.force->setStyleSheet(labelCss(Theme::deskText, 14));
    column->addWidget(form.force);
    form.saveError =
        plainLabel({}, labelCss(versionsRed, 13), card, QStringLiteral("versionSaveError_") + platform.value);
    form.saveError->setWordWrap(true);
    form.saveError->hide();
    column->addWidget(form.saveError);
    form.save = admin_parts::filledButton(QStringLiteral("Zapisz"), QStringLiteral("versionSave_") + platform.value,
                                          versionsGreen, Qt::black, card);
    form.save->setMinimumHeight(42);
    auto *ringRow = new QHBoxLayout(form.save);
    ringRow->setContentsMargins(0, 0, 0, 0);
    form.ring = new ProgressRing(18, form.save);
    form.ring->setColour(Qt::black);
    ringRow->addWidget(form.ring, 0, Qt::AlignCenter);
    const QString value = platform.value;
    connect(form.save, &QPushButton::clicked, this, [this, value] {
        if (!_saving)
            runDetached(_saveVersion(value));
    });
    column->addWidget(form.save);
    _forms.append({platform.value, form});
    return card;
}

void AdminAppVersionsScreen::render() {
    _refresh->setEnabled(!_loading);
    for (auto &[value, form] : _forms) {
        form.force->setEnabled(!_saving);
        form.save->setEnabled(!_saving);
        form.save->setText(_saving ? QString() : QStringLiteral("Zapisz"));
        form.ring->setVisible(_saving);
    }
    if (_loading) {
        _body->setCurrentIndex(0);
    } else if (_error) {
        _errorText->setText(*_error);
        _body->setCurrentIndex(1);
    } else {
        _body->setCurrentIndex(2);
    }
}

// --- Loading and saving --------------------------------------------------------------------------

QCoro::Task<> AdminAppVersionsScreen::_loadVersions() {
    QPointer<AdminAppVersionsScreen> self(this);
    _loading = true;
    _error.reset();
    render();
    std::optional<QList<QJsonObject>> rows;
    QString failure;
    try {
        const auto result = co_await SupabaseClient::instance()
                                .from(QStringLiteral("app_versions"))
                                .select()
                                .order(QStringLiteral("platform"), supabase::Order::Desc)
                                .execute();
        rows = result.rows();
    } catch (const std::exception &e) {
        failure = back_office::failureText(e);
    }
    if (!self)
        co_return;
    if (rows) {
        for (const QJsonObject &row : *rows) {
            Form *form = formOf(row.value(QStringLiteral("platform")).toString());
            if (!form)
                continue;
            const QJsonValue build = row.value(QStringLiteral("build_number"));
            form->version->setText(row.value(QStringLiteral("latest_version")).toString());
            form->build->setText(build.isDouble() ? QString::number(qint64(build.toDouble())) : QStringLiteral("0"));
            form->link->setText(row.value(QStringLiteral("download_url")).toString());
            form->force->setChecked(row.value(QStringLiteral("force_update")).toBool(false));
        }
    } else {
        Log::print(QStringLiteral("❌ [ADMIN_VERSIONS] Error loading versions: ") + failure);
        _error = QStringLiteral("Błąd ładowania wersji: ") + failure;
    }
    _loading = false;
    render();
}

QCoro::Task<> AdminAppVersionsScreen::_saveVersion(QString platform) {
    QPointer<AdminAppVersionsScreen> self(this);
    Form *form = formOf(platform);
    if (!form || _saving)
        co_return;
    // A refused field keeps the form and what was typed: its message stands under it.
    const std::optional<QString> versionProblem = AdminAppVersionsScreen::versionProblem(form->version->text());
    std::optional<QString> buildProblem;
    if (!parseBuildNumber(form->build->text()))
        buildProblem = QStringLiteral("Numer build musi być liczbą dodatnią");
    const std::optional<QString> linkProblem =
        form->linkError ? AdminAppVersionsScreen::linkProblem(form->link->text()) : std::nullopt;
    versionsFieldError(form->version, form->versionError, versionProblem);
    versionsFieldError(form->build, form->buildError, buildProblem);
    if (form->linkError)
        versionsFieldError(form->link, form->linkError, linkProblem);
    form->saveError->hide();
    if (versionProblem || buildProblem || linkProblem) {
        const QString failure = back_office::failureText(back_office::ScreenError(versionProblem ? *versionProblem
                                                                                  : buildProblem ? *buildProblem
                                                                                                 : *linkProblem));
        Log::print(QStringLiteral("❌ [ADMIN_VERSIONS] Error saving version: ") + failure);
        versionsSay(this, QStringLiteral("❌ Błąd: ") + failure, versionsRed, 3000);
        (versionProblem ? form->version : buildProblem ? form->build : form->link)->setFocus();
        co_return;
    }
    _saving = true;
    _error.reset();
    render();
    std::optional<QString> failure;
    bool linkRefused = false;
    try {
        const QJsonObject row = versionRow(platform, form->version->text(), form->build->text(),
                                           form->force->isChecked(), form->link->text(), Clock::now());
        co_await SupabaseClient::instance()
            .from(QStringLiteral("app_versions"))
            .upsert(row, QStringLiteral("platform"))
            .execute();
        if (!self)
            co_return;
        QCoro::Task<> load = _loadVersions();
        co_await std::move(load);
    } catch (const supabase::BackendError &e) {
        // The server's rule on download hosts: the link's own refusal.
        linkRefused = e.code() == u"23514" && e.message().contains(QStringLiteral("download address"));
        failure = back_office::failureText(e);
    } catch (const std::exception &e) {
        failure = back_office::failureText(e);
    }
    if (!self)
        co_return;
    if (failure) {
        Log::print(QStringLiteral("❌ [ADMIN_VERSIONS] Error saving version: ") + *failure);
        // The form stays as typed: the refusal stands under the link, or above the button.
        if (linkRefused && form->linkError) {
            const QString refusal = QStringLiteral("Serwer przyjmuje tylko linki https do dozwolonych serwerów "
                                                   "pobierania (np. orvanta.pl)");
            versionsFieldError(form->link, form->linkError, refusal);
            form->link->setFocus();
            failure = refusal;
        } else {
            form->saveError->setText(QStringLiteral("Błąd zapisywania: ") + *failure);
            form->saveError->show();
        }
        versionsSay(this, QStringLiteral("❌ Błąd: ") + *failure, versionsRed, 3000);
    } else {
        versionsSay(this, QStringLiteral("✅ Wersja ") + platform + QStringLiteral(" została zapisana"), versionsGreen,
                    2000);
    }
    _saving = false;
    render();
}
