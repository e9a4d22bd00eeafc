#include "features/social/blocked_users_screen.h"

#include "features/social/blocked_users_provider.h"

#include "core/detached.h"
#include "core/log.h"
#include "l10n/s.h"
#include "supabase/supabase_client.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "ui/icons.h"
#include "ui/opaque_viewport.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/network_image.h"
#include "widgets/premium_screen_header.h"
#include "widgets/progress_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

using supabase::SupabaseClient;

namespace {

QString text(const std::exception &e) {
    return QString::fromUtf8(e.what());
}

template <typename V> std::optional<V> lookUp(const ProfilesRepository::ById<V> &entries, const QString &id) {
    const auto it =
        std::find_if(entries.cbegin(), entries.cend(), [&](const auto &entry) { return entry.first == id; });
    return it == entries.cend() ? std::nullopt : it->second;
}

std::optional<QString> nonBlank(const std::optional<QString> &value) {
    if (!value || value->trimmed().isEmpty())
        return std::nullopt;
    return value->trimmed();
}

// A 48-px circle with a red ring: the picture cropped to it once it has loaded, else a red person
// on a light red ground (crossed out when there is no picture to wait for).
class BlockedAvatar final : public QWidget {
public:
    static constexpr int size = 48;

    BlockedAvatar(const std::optional<QString> &url, QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("blockedUserAvatar"));
        setFixedSize(size, size);
        if (url) {
            _image = new NetworkImage(NetworkImage::Fit::Cover, this);
            _image->setShowsBoxes(false);
            _image->setGeometry(2, 2, size - 4, size - 4);
            _image->setMask(QRegion(0, 0, size - 4, size - 4, QRegion::Ellipse));
            _image->setAttribute(Qt::WA_TransparentForMouseEvents);
            connect(_image, &NetworkImage::stateChanged, this, [this] {
                setProperty("avatarState", stateName());
                update();
            });
            _image->setUrl(QUrl(*url));
        }
        setProperty("avatarState", stateName());
    }

    QString stateName() const {
        if (!_image)
            return QStringLiteral("none");
        switch (_image->state()) {
        case NetworkImage::State::Loaded:
            return QStringLiteral("picture");
        case NetworkImage::State::Failed:
            return QStringLiteral("failed");
        default:
            return QStringLiteral("loading");
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
        const QString state = stateName();
        if (state != u"picture") {
            p.setPen(Qt::NoPen);
            p.setBrush(OrvantaTheme::withAlpha(OrvantaTheme::error, 38));
            p.drawEllipse(circle);
            const QString icon = state == u"loading" ? QStringLiteral("person") : QStringLiteral("person_off");
            Icons::paint(p, icon, circle.adjusted(12, 12, -12, -12), OrvantaTheme::error);
        }
        p.setPen(QPen(OrvantaTheme::error, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle);
    }

private:
    NetworkImage *_image = nullptr;
};

// The confirmation before an unblock: true for "Odblokuj", false for "Anuluj".
class UnblockDialog final : public QWidget {
public:
    explicit UnblockDialog(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("unblockDialog"));
        setAttribute(Qt::WA_StyledBackground, true);
        setStyleSheet(OrvantaTheme::css(
            QStringLiteral("QWidget#unblockDialog { background: @surfaceContainerHighest; border-radius: 16px; }")));
        const S &s = S::of(this);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 22, 24, 16);
        column->setSpacing(14);
        auto *title = new QHBoxLayout;
        title->setSpacing(10);
        title->addWidget(Icons::label(QStringLiteral("person_add"), 24, OrvantaTheme::secondary, this));
        title->addWidget(plainLabel(s.blockedUsersUnblockTitle(), labelCss(OrvantaTheme::textPrimary, 18, 700), this,
                                    QStringLiteral("unblockTitle")),
                         1);
        column->addLayout(title);
        QLabel *question = plainLabel(s.blockedUsersUnblockQuestion(), labelCss(OrvantaTheme::textSecondary, 14), this,
                                      QStringLiteral("unblockQuestion"));
        question->setWordWrap(true);
        column->addWidget(question);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(button(QStringLiteral("unblockCancel"), s.cancel(), OrvantaTheme::textSecondary, false));
        buttons->addWidget(
            button(QStringLiteral("unblockConfirm"), s.blockedUsersUnblock(), OrvantaTheme::secondary, true));
        column->addLayout(buttons);
    }
    QSize sizeHint() const override { return {400, QWidget::sizeHint().height()}; }

private:
    QPushButton *button(const QString &name, const QString &label, const QColor &colour, bool answer) {
        auto *b = new QPushButton(label, this);
        b->setObjectName(name);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton#%1 { background: transparent; border: none; color: %2;"
                                        " font-size: 14px; font-weight: 600; padding: 8px 12px; }")
                             .arg(name, OrvantaTheme::rgba(colour)));
        connect(b, &QPushButton::clicked, this, [this, answer] { closeBarrierDialog(this, answer); });
        return b;
    }
};

void showColouredSnack(QWidget *context, const QString &message, const QColor &background) {
    SnackBarOptions options;
    options.background = background;
    SnackBar::show(context, message, options);
}

} // namespace

// --- construction ---------------------------------------------------------------------------------

BlockedUsersScreen::BlockedUsersScreen(QWidget *parent) : BlockedUsersScreen(SupabaseClient::instance(), parent) {}

BlockedUsersScreen::BlockedUsersScreen(SupabaseClient &client, QWidget *parent) : QWidget(parent), _client(&client) {
    setObjectName(QStringLiteral("blockedUsersScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(OrvantaTheme::css(QStringLiteral("QWidget#blockedUsersScreen { background: @screenBackground; }")));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PremiumScreenHeader(S::of(this).blockedUsersTitle(), this,
                                              Icons::icon(QStringLiteral("block"), OrvantaTheme::appBarAccent)));

    _stack = new QStackedWidget(this);
    _stack->addWidget(buildEmptyState());
    auto *spinnerPage = new QWidget;
    auto *spinnerColumn = new QVBoxLayout(spinnerPage);
    auto *spinner = new ProgressRing(36, spinnerPage);
    spinner->setObjectName(QStringLiteral("blockedUsersSpinner"));
    spinner->setColour(OrvantaTheme::primary);
    spinnerColumn->addWidget(spinner, 0, Qt::AlignCenter);
    _stack->addWidget(spinnerPage);
    auto *scroll = new QScrollArea(_stack);
    scroll->setObjectName(QStringLiteral("blockedUsersList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fillViewport(scroll, OrvantaTheme::screenBackground);
    _list = new QWidget;
    _listLayout = new QVBoxLayout(_list);
    _listLayout->setContentsMargins(16, 16, 16, 16);
    _listLayout->setSpacing(12);
    _listLayout->addStretch();
    scroll->setWidget(_list);
    _stack->addWidget(scroll);
    column->addWidget(_stack, 1);
    rebuild();
}

QWidget *BlockedUsersScreen::buildEmptyState() {
    const S &s = S::of(this);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("blockedUsersEmpty"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(0);
    column->addStretch();
    auto *badge = new QLabel(page);
    badge->setFixedSize(96, 96);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(Icons::pixmap(QStringLiteral("block"), 48, OrvantaTheme::textDisabled));
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 48px;")
                             .arg(OrvantaTheme::rgba(OrvantaTheme::textPrimary, 0.05)));
    column->addWidget(badge, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    QLabel *title = plainLabel(s.blockedUsersEmptyTitle(), labelCss(OrvantaTheme::textPrimary, 20, 700), page,
                               QStringLiteral("blockedUsersEmptyTitle"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(12);
    QLabel *body = plainLabel(s.blockedUsersEmptyText(), labelCss(OrvantaTheme::textSecondary, 14), page,
                              QStringLiteral("blockedUsersEmptyText"));
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    column->addWidget(body);
    column->addStretch();
    return page;
}

QWidget *BlockedUsersScreen::buildBlockedUserTile(const BlockedUserInfo &row, QWidget *parent) {
    const S &s = S::of(this);
    auto *tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("blockedUserTile"));
    tile->setProperty("userId", row.userId);
    tile->setStyleSheet(
        OrvantaTheme::css(QStringLiteral("QFrame#blockedUserTile { background: @card; border-radius: 12px; }")));
    auto *line = new QHBoxLayout(tile);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(14);
    line->addWidget(buildUserAvatar(row, tile));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *title = plainLabel(row.displayName.value_or(s.chatUser()), labelCss(OrvantaTheme::textPrimary, 16, 600),
                               tile, QStringLiteral("blockedUserName"));
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title);
    if (row.nickname)
        texts->addWidget(plainLabel(QStringLiteral("@") + *row.nickname, labelCss(OrvantaTheme::textSecondary, 13),
                                    tile, QStringLiteral("blockedUserNickname")));
    line->addLayout(texts, 1);
    auto *unblock = new QPushButton(s.blockedUsersUnblock(), tile);
    unblock->setObjectName(QStringLiteral("blockedUserUnblock"));
    unblock->setCursor(Qt::PointingHandCursor);
    unblock->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QPushButton#blockedUserUnblock { background: @secondary; color: @onPrimary; border: none;"
                       " border-radius: 8px; padding: 8px 16px; font-size: 14px; font-weight: 600; }")));
    const QString userId = row.userId;
    connect(unblock, &QPushButton::clicked, this,
            [this, userId] { runDetached(showUnblockDialog(QPointer<BlockedUsersScreen>(this), userId)); });
    line->addWidget(unblock);
    return tile;
}

QWidget *BlockedUsersScreen::buildUserAvatar(const BlockedUserInfo &row, QWidget *parent) {
    return new BlockedAvatar(nonBlank(row.avatarUrl), parent);
}

void BlockedUsersScreen::rebuild() {
    while (_listLayout->count() > 1) {
        QLayoutItem *item = _listLayout->takeAt(0);
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (qsizetype i = 0; i < _rows.size(); ++i)
        _listLayout->insertWidget(int(i), buildBlockedUserTile(_rows.at(i), _list));
    _stack->setCurrentIndex(_loading ? 1 : _rows.isEmpty() ? 0 : 2);
}

QWidget *BlockedUsersScreen::tileOf(const QString &userId) const {
    for (int i = 0; i < _listLayout->count(); ++i) {
        QWidget *w = _listLayout->itemAt(i)->widget();
        if (w && w->property("userId").toString() == userId)
            return w;
    }
    return nullptr;
}

void BlockedUsersScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_started)
        return;
    _started = true;
    QTimer::singleShot(0, this,
                       [this] { runDetached(loadBlockedUsersWithProfiles(QPointer<BlockedUsersScreen>(this))); });
}

// --- loading --------------------------------------------------------------------------------------

QList<BlockedUserInfo> BlockedUsersScreen::rowsFor(const QStringList &ids,
                                                   const ProfilesRepository::ById<social::UserProfile> &profiles,
                                                   const ProfilesRepository::ById<QString> &avatars) {
    QList<BlockedUserInfo> rows;
    for (const QString &id : ids) {
        BlockedUserInfo row;
        row.userId = id;
        if (const auto profile = lookUp(profiles, id))
            row.nickname = nonBlank(profile->nickname);
        row.displayName = row.nickname;
        row.avatarUrl = nonBlank(lookUp(avatars, id));
        rows.append(row);
    }
    return rows;
}

QCoro::Task<> BlockedUsersScreen::loadBlockedUsersWithProfiles(QPointer<BlockedUsersScreen> self) {
    if (!self)
        co_return;
    self->_loading = true;
    self->rebuild();
    QPointer<BlockedUsersProvider> provider = Provider::maybeOf<BlockedUsersProvider>(self);
    QPointer<SupabaseClient> client = self->_client;
    const QString user = S::of(self).chatUser();
    try {
        if (!provider || !client)
            throw std::runtime_error("no blocked-users provider or back-end client");
        co_await provider->loadBlockedUsers();
        if (!provider)
            throw std::runtime_error("the blocked-users provider went away");
        const QStringList ids = provider->blockedUserIds();
        QList<BlockedUserInfo> rows;
        if (!ids.isEmpty()) {
            try {
                ProfilesRepository profiles(*client);
                // Either read failing costs the rows only what it would have given.
                ProfilesRepository::ById<social::UserProfile> found;
                try {
                    found = co_await profiles.getProfilesByUserIds(ids);
                } catch (const supabase::BackendError &) {
                }
                ProfilesRepository::ById<QString> avatars;
                try {
                    avatars = co_await profiles.getAvatarUrlsByUserIds(ids);
                } catch (const supabase::BackendError &) {
                }
                rows = rowsFor(ids, found, avatars);
            } catch (const std::exception &e) {
                Log::print(QStringLiteral("❌ [BLOCKED_USERS] Error batch loading profiles: ") + text(e));
                rows.clear();
                for (const QString &id : ids)
                    rows.append(BlockedUserInfo{id, std::nullopt, std::nullopt, user});
            }
        }
        if (!self)
            co_return;
        self->_rows = rows;
        self->_loading = false;
        self->rebuild();
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [BLOCKED_USERS] Error loading blocked users: ") + text(e));
        if (!self)
            co_return;
        self->_loading = false;
        self->rebuild();
    }
    Q_EMIT self->loaded();
}

// --- unblocking -----------------------------------------------------------------------------------

QCoro::Task<> BlockedUsersScreen::showUnblockDialog(QPointer<BlockedUsersScreen> self, QString userId) {
    if (!self)
        co_return;
    BarrierDialogOptions options;
    options.maxWidth = 420;
    // Built under the screen so that it speaks the screen's language; the dialog takes it over.
    const QVariant answer = co_await showBarrierDialog(self, new UnblockDialog(self), options);
    if (self && answer.toBool())
        co_await unblockUser(self, userId);
}

QCoro::Task<> BlockedUsersScreen::unblockUser(QPointer<BlockedUsersScreen> self, QString userId) {
    QPointer<BlockedUsersProvider> provider = Provider::maybeOf<BlockedUsersProvider>(self);
    const S &s = S::of(self);
    try {
        if (!provider)
            throw std::runtime_error("no blocked-users provider");
        const bool unblocked = co_await provider->unblockUser(userId);
        if (!self)
            co_return;
        if (unblocked) {
            self->_rows.removeIf([&](const BlockedUserInfo &row) { return row.userId == userId; });
            self->rebuild();
            showColouredSnack(self, s.blockedUsersUnblocked(), OrvantaTheme::secondary);
        } else {
            showColouredSnack(self, s.blockedUsersUnblockFailed(), OrvantaTheme::error);
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        showColouredSnack(self, s.blockedUsersError(text(e)), OrvantaTheme::error);
    }
    Q_EMIT self->unblockFinished();
}
