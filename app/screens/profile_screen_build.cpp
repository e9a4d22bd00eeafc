// The profile screen's widgets, section by section as the member sees them; what they show is
// filled in by the screen's refresh functions.
#include "screens/profile_screen.h"

#include "core/detached.h"
#include "features/admin/admin_panel_screen.h"
#include "features/admin/affiliate_dashboard_screen.h"
#include "features/admin/manager_panel_screen.h"
#include "features/auth/account_form.h"
#include "features/social/social_profile_summary_card.h"
#include "navigation/auth_navigator.h"
#include "screens/account_settings_screen.h"
#include "screens/profile_kit.h"
#include "screens/profile_parts.h"
#include "screens/trading_sandbox/trading_sandbox_main_screen.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "ui/toggle_chips.h"
#include "widgets/desk_field.h"
#include "widgets/progress_ring.h"
#include "widgets/server_unreachable_notice.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using Theme = OrvantaTheme;
using profile_parts::ActionTile;
using profile_parts::AvatarView;
using profile_parts::card;
using profile_parts::divider;
using profile_parts::headingCss;
using profile_parts::ShimmerShape;
using profile_parts::WrappingRow;
using profile_rules::ProfileForm;

namespace {

const QColor &cyan = Theme::primary;

QCoro::Task<> discardResult(QCoro::Task<bool> task) {
    co_await std::move(task);
}

} // namespace

QWidget *ProfileScreen::buildHeader() {
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(24, 16, 24, 16);
    row->setSpacing(10);
    auto *back = new QPushButton(header);
    back->setObjectName(QStringLiteral("profile_back"));
    back->setIcon(Icons::icon(QStringLiteral("arrow_back"), Theme::deskText));
    back->setIconSize(QSize(22, 22));
    back->setFlat(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 2px; }"));
    connect(back, &QPushButton::clicked, this, [this] { runDetached(requestClose()); });
    back->hide();
    _back = back;
    row->addWidget(back);
    auto *icon = new QLabel(header);
    icon->setPixmap(Icons::pixmap(QStringLiteral("person"), 22, cyan));
    row->addWidget(icon);
    _title = plainLabel({}, Theme::textCss(Theme::Text::Title) + QStringLiteral("font-size: 20px;"), header,
                        QStringLiteral("profile_title"));
    row->addWidget(_title);
    row->addStretch();
    auto headerButton = [header](const QString &name) {
        auto *button = new QPushButton(header);
        button->setObjectName(name);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(34);
        button->hide();
        return button;
    };
    _cancel = headerButton(QStringLiteral("profile_cancel"));
    _cancel->setText(QStringLiteral("Cancel"));
    _cancel->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2; border-radius: 10px; "
                       "padding: 0 16px; font-size: 14px; }")
            .arg(Theme::hex(Theme::deskText), Theme::hex(Theme::deskBorder)));
    connect(_cancel, &QPushButton::clicked, this, [this] { runDetached(cancelEditing()); });
    row->addWidget(_cancel);
    _save = headerButton(QStringLiteral("profile_save"));
    _save->setText(QStringLiteral("Save"));
    _save->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 10px; padding: 0 18px; "
                       "font-size: 14px; font-weight: 700; }"
                       "QPushButton:disabled { color: %3; background: %4; }")
            .arg(Theme::hex(Theme::onPrimary), Theme::hex(cyan), Theme::hex(Theme::textDisabled),
                 Theme::hex(Theme::disabledFill)));
    connect(_save, &QPushButton::clicked, this, [this] { runDetached(discardResult(saveSocialProfile())); });
    row->addWidget(_save);
    return header;
}

QWidget *ProfileScreen::buildProgress() {
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->addStretch();
    auto *ring = new ProgressRing(36, page);
    ring->setObjectName(QStringLiteral("profile_progress"));
    layout->addWidget(ring, 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

QWidget *ProfileScreen::buildContent() {
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("profile_scroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *inner = new QWidget(_scroll);
    inner->setObjectName(QStringLiteral("profile_content"));
    inner->setStyleSheet(QStringLiteral("QWidget#profile_content { background: transparent; }"));
    auto *outer = new QHBoxLayout(inner);
    outer->setContentsMargins(24, 24, 24, 32);
    auto *column = new QWidget(inner);
    column->setMaximumWidth(860);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    _unreachable = new ServerUnreachableNotice(column);
    _unreachable->setObjectName(QStringLiteral("profile_unreachable"));
    connect(_unreachable, &ServerUnreachableNotice::retryRequested, this, [this] { runDetached(loadUserStats()); });
    layout->addWidget(_unreachable);
    layout->addWidget(buildAccountCard(column));
    auto *social = new QWidget(column);
    auto *left = new QVBoxLayout(social);
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(buildSocialProfileSection(social));
    left->addStretch();
    auto *actions = new QWidget(column);
    auto *right = new QVBoxLayout(actions);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(16);
    right->addWidget(buildQuickActionsSection(actions));
    right->addWidget(buildDesktopAdminCard(actions));
    right->addStretch();
    layout->addWidget(new WrappingRow(social, actions, 20, column, 3, 2));
    layout->addStretch(1);
    outer->addStretch();
    outer->addWidget(column, 1);
    outer->addStretch();
    _scroll->setWidget(inner);
    return _scroll;
}

QWidget *ProfileScreen::buildAccountCard(QWidget *parent) {
    QFrame *frame = card(QStringLiteral("profile_account_card"), parent);
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *outer = new QHBoxLayout(frame);
    outer->setContentsMargins(24, 20, 24, 20);
    auto *person = new QWidget(frame);
    auto *row = new QHBoxLayout(person);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    _avatar = new AvatarView(frame);
    connect(_avatar, &QAbstractButton::clicked, this, [this] {
        if (!_isUploadingAvatar)
            runDetached(pickImage());
    });
    row->addWidget(_avatar, 0, Qt::AlignVCenter);
    auto *identity = new QVBoxLayout;
    identity->setSpacing(8);
    identity->addStretch();
    _name = plainLabel({},
                       QStringLiteral("color: %1; font-size: 22px; font-weight: 700; background: transparent;")
                           .arg(Theme::hex(Theme::deskTextBright)),
                       frame, QStringLiteral("profile_name"));
    identity->addWidget(_name);
    _emailPill = new QPushButton(frame);
    _emailPill->setObjectName(QStringLiteral("profile_email"));
    _emailPill->setCursor(Qt::PointingHandCursor);
    _emailPill->setIcon(Icons::icon(QStringLiteral("visibility"), Theme::deskTextGrey));
    _emailPill->setIconSize(QSize(16, 16));
    _emailPill->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 14px; "
                       "padding: 5px 14px; font-size: 13px; text-align: left; }")
            .arg(Theme::hex(Theme::deskText), Theme::hex(Theme::deskSurface), Theme::hex(Theme::deskBorder)));
    connect(_emailPill, &QPushButton::clicked, this, [this] {
        _showEmail = !_showEmail;
        refreshAccount();
    });
    identity->addWidget(_emailPill, 0, Qt::AlignLeft);
    identity->addStretch();
    row->addLayout(identity, 1);
    auto *statsBox = new QWidget(frame);
    auto *stats = new QHBoxLayout(statsBox);
    stats->setContentsMargins(0, 0, 0, 0);
    stats->setSpacing(12);
    stats->addWidget(buildStatBox(QStringLiteral("profile_stat_streak"), QStringLiteral("local_fire_department"),
                                  QStringLiteral("Streak"), Theme::orange, &_streakValue, frame));
    stats->addWidget(buildStatBox(QStringLiteral("profile_stat_journal"), QStringLiteral("menu_book"),
                                  QStringLiteral("Journal"), Theme::deskAccent, &_journalValue, frame));
    stats->addWidget(buildStatBox(QStringLiteral("profile_stat_quiz"), QStringLiteral("quiz"), QStringLiteral("Quiz"),
                                  Theme::quizViolet, &_quizValue, frame));
    stats->addStretch();
    outer->addWidget(new WrappingRow(person, statsBox, 20, frame));
    return frame;
}

QWidget *ProfileScreen::buildStatBox(const QString &key, const QString &icon, const QString &label,
                                     const QColor &colour, QLabel **value, QWidget *parent) {
    auto *box = new QFrame(parent);
    box->setObjectName(key);
    box->setFixedWidth(96);
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                           .arg(key, Theme::hex(Theme::deskSurface), Theme::rgba(colour, 0.35)));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(8, 12, 8, 12);
    layout->setSpacing(4);
    layout->addWidget(Icons::label(icon, 22, colour, box), 0, Qt::AlignHCenter);
    *value = plainLabel({},
                        QStringLiteral("color: %1; font-size: 20px; font-weight: 700; background: transparent; "
                                       "border: none;")
                            .arg(Theme::hex(Theme::deskTextBright)),
                        box, key + QStringLiteral("_value"));
    (*value)->setAlignment(Qt::AlignCenter);
    layout->addWidget(*value);
    auto *caption = plainLabel({},
                               QStringLiteral("color: %1; font-size: 12px; background: transparent; border: none;")
                                   .arg(Theme::hex(Theme::deskTextGrey)),
                               box, key + QStringLiteral("_label"));
    caption->setText(label);
    caption->setAlignment(Qt::AlignCenter);
    layout->addWidget(caption);
    return box;
}

QWidget *ProfileScreen::buildSocialProfileSection(QWidget *parent) {
    _section = new QWidget(parent);
    // One page shows at a time; a hidden page takes no room, so the column is as tall as the page.
    auto *pages = new QVBoxLayout(_section);
    pages->setContentsMargins(0, 0, 0, 0);
    _section->setObjectName(QStringLiteral("profile_social_section"));
    _skeleton = buildProfileSkeleton(_section);
    pages->addWidget(_skeleton);
    _skeleton->hide();
    _errorBox =
        plainLabel({},
                   QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 12px; "
                                  "padding: 16px; font-size: 14px;")
                       .arg(Theme::hex(Theme::error), Theme::rgba(Theme::error, 0.12), Theme::rgba(Theme::error, 0.4)),
                   _section, QStringLiteral("profile_error"));
    _errorBox->setWordWrap(true);
    _errorBox->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    pages->addWidget(_errorBox);
    _errorBox->hide();
    _formPage = buildProfileEditForm(_section);
    pages->addWidget(_formPage);
    _formPage->hide();
    _summary = new SocialProfileSummaryCard(
        std::nullopt,
        [this] {
            prefillFormFromProfile();
            startEditing();
        },
        _section);
    pages->addWidget(_summary);
    _summary->hide();
    return _section;
}

QWidget *ProfileScreen::buildProfileSkeleton(QWidget *parent) {
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("profile_skeleton"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(14);
    auto chips = [page](int count) {
        auto *row = new QWidget(page);
        auto *flow = new FlowLayout(row, 8, 8);
        for (int i = 0; i < count; ++i)
            flow->addWidget(new ShimmerShape(ShimmerShape::Kind::Chip, 72, row));
        return row;
    };
    layout->addWidget(new ShimmerShape(ShimmerShape::Kind::Line, 160, page));
    layout->addWidget(new ShimmerShape(ShimmerShape::Kind::Block, 0, page));
    layout->addWidget(new ShimmerShape(ShimmerShape::Kind::Line, 140, page));
    layout->addWidget(chips(4));
    layout->addWidget(new ShimmerShape(ShimmerShape::Kind::Line, 120, page));
    layout->addWidget(chips(3));
    layout->addStretch();
    return page;
}

QWidget *ProfileScreen::buildProfileEditForm(QWidget *parent) {
    QFrame *form = card(QStringLiteral("profile_form"), parent);
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(20, 18, 20, 20);
    layout->setSpacing(14);
    _formTitle = plainLabel({},
                            QStringLiteral("color: %1; font-size: 17px; font-weight: 700; background: transparent;")
                                .arg(Theme::hex(Theme::deskTextBright)),
                            form, QStringLiteral("profile_form_title"));
    layout->addWidget(_formTitle);
    // A text field whose typed value `typed` keeps.
    auto textField = [&](const QString &name, const QString &caption, int lines, QString ProfileForm::*typed) {
        DeskField *field = DeskField::text(name, caption, {}, lines, form);
        connect(field, &DeskField::edited, this, [this, field, typed] {
            _form.*typed = field->text();
            checkForUnsavedChanges();
        });
        layout->addWidget(field);
        return field;
    };
    _nicknameField =
        textField(QStringLiteral("profile_nickname"), QStringLiteral("Nickname"), 1, &ProfileForm::nickname);
    _bioField = textField(QStringLiteral("profile_bio"), QStringLiteral("Bio"), 3, &ProfileForm::bio);

    // A heading over a set of chips whose choices `chosen` keeps in the order of choosing.
    auto chipSet = [&](const QString &name, QLabel **heading, ToggleChips **chips, QStringList ProfileForm::*chosen) {
        *heading = plainLabel({}, headingCss(), form, name + QStringLiteral("s_heading"));
        layout->addWidget(*heading);
        *chips = new ToggleChips(name, form);
        (*chips)->setAccent(cyan);
        connect(*chips, &ToggleChips::toggled, this,
                [this, chosen](const QString &option, bool on) { toggleChip(_form.*chosen, option, on); });
        layout->addWidget(*chips);
    };
    chipSet(QStringLiteral("profile_instrument"), &_instrumentsHeading, &_instrumentChips, &ProfileForm::instruments);
    chipSet(QStringLiteral("profile_session"), &_sessionsHeading, &_sessionChips, &ProfileForm::sessions);

    _countryHeading = plainLabel({}, headingCss(), form, QStringLiteral("profile_country_heading"));
    layout->addWidget(_countryHeading);
    _countryRow = new QPushButton(form);
    _countryRow->setObjectName(QStringLiteral("profile_country"));
    _countryRow->setCursor(Qt::PointingHandCursor);
    _countryRow->setMinimumHeight(46);
    _countryRow->setStyleSheet(
        QStringLiteral("QPushButton#profile_country { background: %1; border: 1px solid %2; border-radius: 12px; }"
                       "QPushButton#profile_country:hover { border-color: %3; }")
            .arg(Theme::hex(Theme::deskSurface), Theme::hex(Theme::deskBorder), Theme::rgba(cyan, 0.6)));
    auto *countryLine = new QHBoxLayout(_countryRow);
    countryLine->setContentsMargins(14, 0, 12, 0);
    countryLine->setSpacing(10);
    _countryFlag = plainLabel({}, QStringLiteral("font-size: 20px; background: transparent;"), _countryRow,
                              QStringLiteral("profile_country_flag"));
    _countryFlag->setAttribute(Qt::WA_TransparentForMouseEvents);
    countryLine->addWidget(_countryFlag);
    _countryName = plainLabel({}, QString(), _countryRow, QStringLiteral("profile_country_name"));
    _countryName->setAttribute(Qt::WA_TransparentForMouseEvents);
    countryLine->addWidget(_countryName, 1);
    auto *arrow = Icons::label(QStringLiteral("arrow_forward_ios"), 14, Theme::deskTextGrey, _countryRow);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    countryLine->addWidget(arrow);
    connect(_countryRow, &QPushButton::clicked, this, [this] { runDetached(openCountryPicker()); });
    layout->addWidget(_countryRow);

    _strategyField = textField(QStringLiteral("profile_strategy"), QString(), 2, &ProfileForm::strategy);

    _visibleSwitch = new QCheckBox(form);
    _visibleSwitch->setObjectName(QStringLiteral("profile_visible"));
    _visibleSwitch->setCursor(Qt::PointingHandCursor);
    _visibleSwitch->setLayoutDirection(Qt::RightToLeft);
    _visibleSwitch->setStyleSheet(
        QStringLiteral("QCheckBox { color: %1; font-size: 15px; spacing: 12px; background: transparent; }"
                       "QCheckBox::indicator { width: 40px; height: 22px; border-radius: 11px; background: %2; }"
                       "QCheckBox::indicator:checked { background: %3; }")
            .arg(Theme::hex(Theme::deskTextBright), Theme::hex(Theme::disabledFill), Theme::hex(cyan)));
    connect(_visibleSwitch, &QCheckBox::toggled, this, [this](bool on) {
        _form.visible = on;
        checkForUnsavedChanges();
    });
    layout->addWidget(_visibleSwitch);
    _visibleSubtitle = plainLabel(
        {}, QStringLiteral("color: %1; font-size: 12px; background: transparent;").arg(Theme::hex(Theme::deskTextGrey)),
        form, QStringLiteral("profile_visible_subtitle"));
    layout->addWidget(_visibleSubtitle);
    return form;
}

QWidget *ProfileScreen::buildQuickActionsSection(QWidget *parent) {
    QFrame *frame = card(QStringLiteral("profile_quick_actions"), parent);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(0);
    auto tile = [&](const QString &name, const QString &icon, const QColor &colour, auto action) {
        auto *t = new ActionTile(name, icon, colour, frame);
        connect(t, &QAbstractButton::clicked, this, action);
        return t;
    };
    _settingsTile = tile(QStringLiteral("profile_tile_settings"), QStringLiteral("settings"), cyan,
                         [this] { pushScreen(new AccountSettingsScreen); });
    layout->addWidget(_settingsTile);
    _affiliateDivider = divider(frame);
    layout->addWidget(_affiliateDivider);
    _affiliateTile = tile(QStringLiteral("profile_tile_affiliate"), QStringLiteral("group"), cyan,
                          [this] { pushScreen(new AffiliateDashboardScreen); });
    layout->addWidget(_affiliateTile);
    _managerDivider = divider(frame);
    layout->addWidget(_managerDivider);
    _managerTile = tile(QStringLiteral("profile_tile_manager"), QStringLiteral("manage_accounts"), cyan,
                        [this] { pushScreen(new ManagerPanelScreen); });
    layout->addWidget(_managerTile);
    _sandboxDivider = divider(frame);
    layout->addWidget(_sandboxDivider);
    _sandboxTile = tile(QStringLiteral("profile_tile_sandbox"), QStringLiteral("science"), cyan,
                        [this] { pushScreen(new trading_sandbox::TradingSandboxMainScreen); });
    layout->addWidget(_sandboxTile);
    layout->addWidget(divider(frame));
    _tutorialTile = tile(QStringLiteral("profile_tile_tutorial"), QStringLiteral("replay"), cyan,
                         [this] { runDetached(repeatTutorial()); });
    layout->addWidget(_tutorialTile);
    layout->addWidget(divider(frame));
    _logoutTile = tile(QStringLiteral("profile_tile_logout"), QStringLiteral("logout"), Theme::error,
                       [this] { runDetached(logout()); });
    layout->addWidget(_logoutTile);
    return frame;
}

QWidget *ProfileScreen::buildDesktopAdminCard(QWidget *parent) {
    _adminCard =
        new ActionTile(QStringLiteral("profile_admin_card"), QStringLiteral("shield"), Theme::tertiary, parent);
    _adminCard->setAttribute(Qt::WA_StyledBackground);
    _adminCard->setStyleSheet(QStringLiteral("QAbstractButton#profile_admin_card { background: %1; border: 1px solid "
                                             "%2; border-radius: 16px; }")
                                  .arg(Theme::hex(Theme::deskRaised), Theme::rgba(Theme::tertiary, 0.45)));
    _adminCard->setMinimumHeight(72);
    connect(_adminCard, &QAbstractButton::clicked, this, [this] { pushScreen(new AdminPanelScreen); });
    _adminCard->hide();
    return _adminCard;
}

QWidget *ProfileScreen::buildLoggedOutEmbeddedPrompt() {
    auto *page = new QWidget(this);
    auto *outer = new QHBoxLayout(page);
    auto *column = new QWidget(page);
    column->setMaximumWidth(420);
    auto *layout = new QVBoxLayout(column);
    layout->setSpacing(20);
    layout->addStretch();
    layout->addWidget(account_form::iconBadge(QStringLiteral("lock"), cyan, column, 72), 0, Qt::AlignHCenter);
    _promptText = plainLabel({}, Theme::css(QStringLiteral("color: @textLabel; font-size: 16px;")), column,
                             QStringLiteral("profile_login_prompt"));
    _promptText->setWordWrap(true);
    _promptText->setAlignment(Qt::AlignCenter);
    layout->addWidget(_promptText);
    _loginButton = new QPushButton(column);
    _loginButton->setObjectName(QStringLiteral("profile_login_button"));
    _loginButton->setCursor(Qt::PointingHandCursor);
    _loginButton->setMinimumHeight(50);
    _loginButton->setStyleSheet(QStringLiteral("QPushButton { font-size: 16px; font-weight: 700; }"));
    connect(_loginButton, &QPushButton::clicked, this,
            [this] { runDetached(AuthNavigator::openLogin(this, QStringLiteral("profile_tab_anon"))); });
    layout->addWidget(_loginButton);
    layout->addStretch();
    outer->addStretch();
    outer->addWidget(column, 1);
    outer->addStretch();
    return page;
}
