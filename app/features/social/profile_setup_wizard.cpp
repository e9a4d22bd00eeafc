#include "features/social/profile_setup_wizard.h"

#include "features/social/profiles_repository.h"

#include "core/detached.h"
#include "core/log.h"
#include "l10n/s.h"
#include "supabase/backend_error.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/form_field.h"
#include "widgets/progress_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using supabase::BackendError;
using supabase::SupabaseClient;

namespace {

const QColor wizardBlue = OrvantaTheme::deskSelection;
constexpr int bodyWidth = 520;

QLabel *iconLabel(const QString &icon, int size, const QColor &colour, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setPixmap(Icons::pixmap(icon, size, colour));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A busy blue button shows a small white ring in place of its text.
void addBusyRing(QPushButton *button) {
    auto *ring = new ProgressRing(20, button);
    ring->setObjectName(QStringLiteral("busyRing"));
    ring->setColour(Qt::white);
    ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ring, 0, Qt::AlignCenter);
    ring->hide();
}

QPushButton *filledButton(const QString &text, QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    addBusyRing(button);
    button->setMinimumHeight(48);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 12px;"
                       " font-size: 15px; font-weight: 700; min-height: 48px; }"
                       "QPushButton:disabled { background: %2; }")
            .arg(OrvantaTheme::rgba(wizardBlue), OrvantaTheme::rgba(wizardBlue, 0.45)));
    return button;
}

QPushButton *outlinedButton(const QString &text, QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    button->setMinimumHeight(48);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %1;"
                                         " border-radius: 12px; font-size: 15px; font-weight: 600; min-height: 48px; }"
                                         "QPushButton:disabled { color: %2; border-color: %2; }")
                              .arg(OrvantaTheme::rgba(wizardBlue), OrvantaTheme::rgba(OrvantaTheme::textDisabled)));
    return button;
}

// "Exception: " and the message, as a plain error reads when printed.
QString textForm(const std::exception &e) {
    return QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
}

} // namespace

ProfileSetupWizard::ProfileSetupWizard(QWidget *parent) : ProfileSetupWizard(SupabaseClient::instance(), parent) {}

ProfileSetupWizard::ProfileSetupWizard(SupabaseClient &client, QWidget *parent) : QWidget(parent), _client(&client) {
    setObjectName(QStringLiteral("profileSetupWizard"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#profileSetupWizard { background: %1; }")
                      .arg(OrvantaTheme::rgba(OrvantaTheme::shellBackground)));
    build();
    refresh();
    runDetached(loadCurrentProfile());
}

std::optional<QString> ProfileSetupWizard::validateNickname(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Nickname jest wymagany");
    if (trimmed.size() < 2)
        return QStringLiteral("Nickname musi mieć co najmniej 2 znaki");
    return std::nullopt;
}

QString ProfileSetupWizard::stepTitle() const {
    return _step == 0 ? QStringLiteral("Step 1: Nickname") : QStringLiteral("Step 2: Avatar");
}

QString ProfileSetupWizard::stepCounter() const {
    return QString::number(_step + 1) + QStringLiteral("/2");
}

// --- construction --------------------------------------------------------------------------------

void ProfileSetupWizard::build() {
    const S &s = S::of(this);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 16, 24, 16);
    headerRow->setSpacing(12);
    headerRow->addWidget(iconLabel(QStringLiteral("person_add"), 24, OrvantaTheme::deskAccent, header));
    _title = plainLabel(QString(), labelCss(OrvantaTheme::deskTextBright, 18, 700), header);
    headerRow->addWidget(_title, 1);
    _counter = plainLabel(QString(), labelCss(OrvantaTheme::deskTextGrey, 14, 600), header);
    headerRow->addWidget(_counter);
    root->addWidget(header);
    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(OrvantaTheme::rgba(OrvantaTheme::deskBorder)));
    root->addWidget(divider);

    auto *centre = new QHBoxLayout;
    centre->addStretch();
    auto *body = new QWidget(this);
    body->setMaximumWidth(bodyWidth);
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);

    auto *progress = new QHBoxLayout;
    progress->setSpacing(8);
    auto *first = new QFrame(body);
    first->setFixedHeight(4);
    first->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(OrvantaTheme::rgba(wizardBlue)));
    _secondSegment = new QFrame(body);
    _secondSegment->setFixedHeight(4);
    progress->addWidget(first, 1);
    progress->addWidget(_secondSegment, 1);
    column->addLayout(progress);

    _steps = new QStackedWidget(body);
    _steps->addWidget(buildNicknameStep());
    _steps->addWidget(buildAvatarStep());
    column->addWidget(_steps);

    auto *infoBox = new QFrame(body);
    infoBox->setObjectName(QStringLiteral("wizardInfo"));
    infoBox->setStyleSheet(QStringLiteral("#wizardInfo { background: %1; border: 1px solid %2; border-radius: 12px; }")
                               .arg(OrvantaTheme::rgba(wizardBlue, 0.1), OrvantaTheme::rgba(wizardBlue, 0.6)));
    auto *infoRow = new QHBoxLayout(infoBox);
    infoRow->setContentsMargins(14, 12, 14, 12);
    infoRow->setSpacing(10);
    infoRow->addWidget(iconLabel(QStringLiteral("info"), 20, wizardBlue, infoBox), 0, Qt::AlignTop);
    _info = plainLabel(QString(), labelCss(OrvantaTheme::deskText, 13), infoBox);
    _info->setWordWrap(true);
    infoRow->addWidget(_info, 1);
    column->addWidget(infoBox);
    column->addStretch(1);

    _buttons = new QStackedWidget(body);
    _next = filledButton(s.wizardNext(), _buttons);
    connect(_next, &QPushButton::clicked, this, [this] { runDetached(saveNickname()); });
    _buttons->addWidget(_next);
    auto *pair = new QWidget(_buttons);
    auto *pairRow = new QHBoxLayout(pair);
    pairRow->setContentsMargins(0, 0, 0, 0);
    pairRow->setSpacing(12);
    _skip = outlinedButton(s.wizardSkip(), pair);
    _finish = filledButton(s.wizardFinish(), pair);
    connect(_skip, &QPushButton::clicked, this, [this] { runDetached(skipAvatar()); });
    connect(_finish, &QPushButton::clicked, this, [this] { runDetached(saveAvatar()); });
    pairRow->addWidget(_skip, 1);
    pairRow->addWidget(_finish, 1);
    _buttons->addWidget(pair);
    _buttons->setFixedHeight(48);
    column->addWidget(_buttons);

    centre->addWidget(body, 1);
    centre->addStretch();
    root->addLayout(centre, 1);
}

QWidget *ProfileSetupWizard::buildNicknameStep() {
    const S &s = S::of(this);
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(iconLabel(QStringLiteral("person"), 80, wizardBlue, page));
    QLabel *heading = plainLabel(s.wizardNicknameHeading(), labelCss(OrvantaTheme::deskTextBright, 24, 700), page);
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    column->addWidget(heading);
    _nickname = new FormField(QStringLiteral("wizardNickname"), FormField::Kind::Text, page);
    _nickname->setLabel(QStringLiteral("Nickname *"));
    _nickname->setHint(s.wizardNicknameHeading());
    _nickname->setLeadingIcon(QStringLiteral("person"));
    connect(_nickname->edit(), &QLineEdit::returnPressed, this, [this] {
        if (!_saving)
            runDetached(saveNickname());
    });
    column->addWidget(_nickname);
    return page;
}

QWidget *ProfileSetupWizard::buildAvatarStep() {
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *circle = iconLabel(QStringLiteral("person"), 64, OrvantaTheme::textDisabled, page);
    circle->setFixedSize(120, 120);
    circle->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 60px;").arg(OrvantaTheme::rgba(OrvantaTheme::deskRaised)));
    column->addWidget(circle, 0, Qt::AlignHCenter);
    QLabel *heading =
        plainLabel(QStringLiteral("Dodaj avatar (opcjonalnie)"), labelCss(OrvantaTheme::deskTextBright, 24, 700), page);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    _avatar =
        new QPushButton(Icons::icon(QStringLiteral("photo_camera"), wizardBlue), QStringLiteral("Dodaj avatar"), page);
    _avatar->setCursor(Qt::PointingHandCursor);
    _avatar->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: %1; border: none; font-size: 15px;"
                       " font-weight: 600; padding: 8px 16px; }")
            .arg(OrvantaTheme::rgba(wizardBlue)));
    connect(_avatar, &QPushButton::clicked, this, [this] {
        SnackBarOptions options;
        options.durationMs = 4000;
        SnackBar::show(this, QStringLiteral("Wybór avatara będzie dostępny wkrótce"), options);
    });
    column->addWidget(_avatar, 0, Qt::AlignHCenter);
    return page;
}

void ProfileSetupWizard::refresh() {
    _title->setText(stepTitle());
    _counter->setText(stepCounter());
    _secondSegment->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;")
                                      .arg(OrvantaTheme::rgba(_step == 0 ? OrvantaTheme::disabledFill : wizardBlue)));
    _steps->setCurrentIndex(_step);
    _buttons->setCurrentIndex(_step);
    _info->setText(_step == 0
                       ? QStringLiteral("Nickname jest wymagany do korzystania z czatów i funkcji społecznościowych.")
                       : QStringLiteral("Avatar jest opcjonalny, ale pomoże innym Cię rozpoznać."));
    const S &s = S::of(this);
    for (QPushButton *button : {_next, _skip, _finish})
        button->setEnabled(!_saving);
    const bool busyNext = _saving && _step == 0;
    const bool busyFinish = _saving && _step == 1;
    _next->setText(busyNext ? QString() : s.wizardNext());
    _finish->setText(busyFinish ? QString() : s.wizardFinish());
    _next->findChild<ProgressRing *>(QStringLiteral("busyRing"))->setVisible(busyNext);
    _finish->findChild<ProgressRing *>(QStringLiteral("busyRing"))->setVisible(busyFinish);
}

void ProfileSetupWizard::setStep(int step) {
    _step = step;
    refresh();
}

void ProfileSetupWizard::setSaving(bool saving) {
    _saving = saving;
    refresh();
}

void ProfileSetupWizard::close(bool done) {
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->maybePop(done);
}

void ProfileSetupWizard::showSnack(const QString &text, bool red) {
    if (red)
        SnackBar::showError(this, text);
    else
        SnackBar::show(this, text);
}

// --- data ----------------------------------------------------------------------------------------

QCoro::Task<> ProfileSetupWizard::loadCurrentProfile() {
    const QPointer<ProfileSetupWizard> self(this);
    if (!_client)
        co_return;
    std::optional<social::UserProfile> profile;
    try {
        ProfilesRepository profiles(*_client);
        profile = co_await profiles.getMyProfile();
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [PROFILE] Wizard profile read failed: ") + QString::fromUtf8(e.what()));
    }
    if (self && profile && _nickname->text().isEmpty())
        _nickname->edit()->setText(profile->nickname.value_or(QString()));
}

QCoro::Task<> ProfileSetupWizard::saveNickname() {
    const QPointer<ProfileSetupWizard> self(this);
    const auto invalid = validateNickname(_nickname->text());
    _nickname->setError(invalid);
    if (invalid)
        co_return;
    setSaving(true);
    const S &s = S::of(this);
    try {
        const auto user = _client ? _client->auth().currentUser() : std::nullopt;
        if (!user)
            throw std::runtime_error("Brak autoryzacji");
        // The nickname alone: the member's instruments, sessions and visibility stay as they are.
        ProfilesRepository profiles(*_client);
        const QString nickname = _nickname->text().trimmed();
        co_await profiles.upsertMyNickname(user->id, nickname);
        if (!self)
            co_return;
        _saving = false;
        setStep(1);
        co_return;
    } catch (const BackendError &e) {
        if (!self)
            co_return;
        if (e.code() == u"23505" && e.message().toLower().contains(QLatin1String("user_profiles_nickname_key")))
            showSnack(s.wizardNicknameTaken(), true);
        else
            showSnack(s.wizardSaveError(e.message()), true);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        showSnack(s.wizardSaveError(textForm(e)), false);
    }
    setSaving(false);
}

QCoro::Task<> ProfileSetupWizard::saveAvatar() {
    co_await finish(true);
}

QCoro::Task<> ProfileSetupWizard::skipAvatar() {
    co_await finish(false);
}

// Finish and Skip both end once ensure_profile has answered; only Finish shows it is busy.
QCoro::Task<> ProfileSetupWizard::finish(bool showsSaving) {
    const QPointer<ProfileSetupWizard> self(this);
    if (showsSaving)
        setSaving(true);
    const S &s = S::of(this);
    try {
        if (!_client)
            throw std::runtime_error("Brak autoryzacji");
        ProfilesRepository profiles(*_client);
        co_await profiles.refreshCompleteness();
        if (!self)
            co_return;
        if (showsSaving)
            setSaving(false);
        close(true);
        co_return;
    } catch (const std::exception &e) {
        if (self)
            showSnack(showsSaving ? s.wizardAvatarSaveError(textForm(e)) : s.wizardError(textForm(e)), false);
    }
    if (self && showsSaving)
        setSaving(false);
}
