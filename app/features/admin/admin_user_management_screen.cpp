#include "features/admin/admin_user_management_screen.h"

#include "core/detached.h"
#include "core/log.h"
#include "features/admin/admin_list_parts.h"
#include "features/admin/back_office.h"
#include "supabase/supabase_client.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/premium_screen_header.h"
#include "widgets/progress_ring.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

using Theme = OrvantaTheme;
using supabase::SupabaseClient;

namespace {

const QColor userMgmtGreen{0x00, 0xD4, 0x6E};
const QColor userMgmtGrey{0xAA, 0xAA, 0xAA};
const QColor userMgmtRed{0xFF, 0x3B, 0x30};

QString userMgmtText(const QJsonObject &row, const char *key) {
    const QJsonValue value = row.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

void userMgmtLog(const QString &line) {
    Log::print(QStringLiteral("[ADMIN_USER_MGMT] ") + line);
}

} // namespace

// The shown accounts for the list view: one row each, painted by the delegate below, so that a
// keystroke over thousands of accounts only resets the model.
class AdminUserListModel final : public QAbstractListModel {
public:
    enum Role { EmailRole = Qt::UserRole + 1, NameRole, AdminRole, BadgeRole, ColourRole };

    using QAbstractListModel::QAbstractListModel;

    void setRows(const QList<QJsonObject> *rows) {
        beginResetModel();
        _rows = rows;
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override {
        return parent.isValid() || !_rows ? 0 : int(_rows->size());
    }
    QVariant data(const QModelIndex &index, int role) const override {
        if (!_rows || !index.isValid() || index.row() >= _rows->size())
            return {};
        const QJsonObject &row = _rows->at(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case EmailRole:
            return userMgmtText(row, "email");
        case NameRole:
            return AdminUserManagementScreen::nameLine(row);
        case AdminRole:
            return row.value(QStringLiteral("is_admin")) == QJsonValue(true);
        case BadgeRole:
            return AdminUserManagementScreen::_getStatusBadge(AdminUserManagementScreen::statusOf(row));
        case ColourRole:
            return AdminUserManagementScreen::_getStatusColor(AdminUserManagementScreen::statusOf(row));
        default:
            return {};
        }
    }

private:
    const QList<QJsonObject> *_rows = nullptr;
};

namespace {

class AdminUserRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int rowHeight = 96;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override {
        return {option.rect.width(), rowHeight};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(option.rect).adjusted(0.5, 4.5, -0.5, -4.5);
        QPainterPath frame;
        frame.addRoundedRect(card, 12, 12);
        p->fillPath(frame, Theme::deskSurface);
        p->setPen(QPen(Theme::deskBorder, 1));
        p->drawPath(frame);

        const QString email = index.data(AdminUserListModel::EmailRole).toString();
        const QString name = index.data(AdminUserListModel::NameRole).toString();
        const bool admin = index.data(AdminUserListModel::AdminRole).toBool();
        const QString badgeText = index.data(AdminUserListModel::BadgeRole).toString();
        const QColor colour = index.data(AdminUserListModel::ColourRole).value<QColor>();

        QFont bold = option.font;
        bold.setPixelSize(15);
        bold.setBold(true);
        QFont small = option.font;
        small.setPixelSize(13);
        QFont badgeFont = option.font;
        badgeFont.setPixelSize(12);
        badgeFont.setBold(true);

        const int left = int(card.left()) + 16;
        const int right = int(card.right()) - 16;
        const int blockHeight = 20 + (name.isEmpty() ? 0 : 20) + 8 + 22;
        int y = int(card.top() + (card.height() - blockHeight) / 2);

        const QFontMetrics boldMetrics(bold);
        const QFontMetrics badgeMetrics(badgeFont);
        const int adminWidth = admin ? badgeMetrics.horizontalAdvance(QStringLiteral("ADMIN")) + 16 : 0;
        const QString shownEmail =
            boldMetrics.elidedText(email, Qt::ElideRight, std::max(0, right - left - (admin ? adminWidth + 8 : 0)));
        p->setFont(bold);
        p->setPen(Theme::deskTextBright);
        p->drawText(QRect(left, y, right - left, 20), Qt::AlignLeft | Qt::AlignVCenter, shownEmail);
        if (admin) {
            const QRectF pill(left + boldMetrics.horizontalAdvance(shownEmail) + 8, y, adminWidth, 20);
            QPainterPath path;
            path.addRoundedRect(pill, 5, 5);
            p->fillPath(path, userMgmtRed);
            p->setFont(badgeFont);
            p->setPen(Qt::white);
            p->drawText(pill, Qt::AlignCenter, QStringLiteral("ADMIN"));
        }
        y += 20;
        if (!name.isEmpty()) {
            p->setFont(small);
            p->setPen(Theme::deskTextGrey);
            p->drawText(QRect(left, y + 2, right - left, 18), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(small).elidedText(name, Qt::ElideRight, right - left));
            y += 20;
        }
        y += 8;
        const QRectF pill(left, y, badgeMetrics.horizontalAdvance(badgeText) + 18, 22);
        QPainterPath badgePath;
        badgePath.addRoundedRect(pill, 6, 6);
        QColor fill = colour;
        fill.setAlphaF(0.2);
        p->fillPath(badgePath, fill);
        p->setFont(badgeFont);
        p->setPen(colour);
        p->drawText(pill, Qt::AlignCenter, badgeText);
        p->restore();
    }
};

} // namespace

// --- Rules ---------------------------------------------------------------------------------------

QString AdminUserManagementScreen::statusOf(const QJsonObject &user) {
    const QJsonValue value = user.value(QStringLiteral("membership_status"));
    return value.isString() ? value.toString().toUpper() : QStringLiteral("FREE");
}

QString AdminUserManagementScreen::_getStatusBadge(const QString &status) {
    if (status == u"PREMIUM" || status == u"ACTIVE")
        return QStringLiteral("⭐ PREMIUM");
    if (status == u"FREE")
        return QStringLiteral("🔓 FREE");
    if (status == u"CANCELED")
        return QStringLiteral("❌ CANCELED");
    return QStringLiteral("❓ ") + status.toUpper();
}

QColor AdminUserManagementScreen::_getStatusColor(const QString &status) {
    if (status == u"PREMIUM" || status == u"ACTIVE")
        return userMgmtGreen;
    if (status == u"CANCELED")
        return userMgmtRed;
    return userMgmtGrey;
}

QString AdminUserManagementScreen::nameLine(const QJsonObject &user) {
    const QString first = userMgmtText(user, "first_name");
    const QString last = userMgmtText(user, "last_name");
    if (first.isEmpty() && last.isEmpty())
        return {};
    return QString(first + u' ' + last).trimmed();
}

bool AdminUserManagementScreen::_isOk(const QJsonValue &data) {
    return data.isObject() && data.toObject().value(QStringLiteral("ok")) == QJsonValue(true);
}

QString AdminUserManagementScreen::_errorMsg(const QJsonValue &data, bool polish) {
    const QJsonObject map = data.toObject();
    for (const char *key : {"error", "message"}) {
        const QJsonValue value = map.value(QLatin1String(key));
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
    }
    return polish ? QStringLiteral("Nie udało się załadować użytkowników") : QStringLiteral("Failed to load users");
}

QList<QJsonObject> AdminUserManagementScreen::usersFromAnswer(const QJsonValue &data, bool polish) {
    if (data.isNull() || data.isUndefined())
        throw back_office::ScreenError(QStringLiteral("Brak odpowiedzi z serwera"));
    if (!_isOk(data))
        throw back_office::ScreenError(_errorMsg(data, polish));
    const QJsonValue users = data.toObject().value(QStringLiteral("users"));
    if (!users.isArray())
        throw back_office::ScreenError(polish ? QStringLiteral("Nieprawidłowa struktura odpowiedzi")
                                              : QStringLiteral("Invalid response structure"));
    QList<QJsonObject> rows;
    rows.reserve(users.toArray().size());
    for (const QJsonValue &user : users.toArray()) {
        if (!user.isObject())
            throw back_office::ScreenError(polish ? QStringLiteral("Nieprawidłowa struktura odpowiedzi")
                                                  : QStringLiteral("Invalid response structure"));
        rows.append(user.toObject());
    }
    return rows;
}

QCoro::Task<QList<QJsonObject>> AdminUserManagementScreen::fetchAllPages(SupabaseClient &client) {
    QList<QJsonObject> rows;
    int offset = 0;
    for (;;) {
        const auto page = co_await client.from(QStringLiteral("users_auth"))
                              .select(QStringLiteral("id, email, first_name, last_name, membership_status, is_admin, "
                                                     "created_at"))
                              .order(QStringLiteral("created_at"), supabase::Order::Desc)
                              .range(offset, offset + pageSize - 1)
                              .execute();
        const QList<QJsonObject> pageRows = page.rows();
        rows.append(pageRows);
        if (pageRows.size() < pageSize)
            break;
        offset += pageSize;
    }
    co_return rows;
}

AdminUserManagementScreen::SearchKey AdminUserManagementScreen::searchKey(const QJsonObject &user) {
    return {userMgmtText(user, "email").toLower(), userMgmtText(user, "first_name").toLower(),
            userMgmtText(user, "last_name").toLower(), statusOf(user)};
}

bool AdminUserManagementScreen::matches(const SearchKey &key, const QString &loweredSearch,
                                        const QString &upperFilter) {
    if (upperFilter != u"ALL" && key.status != upperFilter)
        return false;
    return loweredSearch.isEmpty() || key.email.contains(loweredSearch) || key.firstName.contains(loweredSearch) ||
           key.lastName.contains(loweredSearch);
}

bool AdminUserManagementScreen::matches(const QJsonObject &user, const QString &loweredSearch, const QString &filter) {
    return matches(searchKey(user), loweredSearch, filter == u"all" ? QStringLiteral("ALL") : filter.toUpper());
}

QList<QJsonObject> AdminUserManagementScreen::filtered(const QList<QJsonObject> &all, const QString &search,
                                                       const QString &filter) {
    const QString lowered = search.toLower();
    QList<QJsonObject> shown;
    for (const QJsonObject &user : all)
        if (matches(user, lowered, filter))
            shown.append(user);
    return shown;
}

// --- Construction --------------------------------------------------------------------------------

AdminUserManagementScreen::AdminUserManagementScreen(QWidget *parent)
    : QWidget(parent), _polish(back_office::isPolish(this)) {
    back_office::shellScreen(this, QStringLiteral("admin_user_management_screen"));
    build();
    render();
    reload();
}

AdminUserManagementScreen::~AdminUserManagementScreen() {
    // The view goes before the rows it shows.
    if (_model)
        _model->setRows(nullptr);
}

QString AdminUserManagementScreen::t(const char *pl, const char *en) const {
    return QString::fromUtf8(_polish ? pl : en);
}

void AdminUserManagementScreen::build() {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _refresh =
        admin_parts::refreshButton(QStringLiteral("usersRefresh"), t("Odśwież", "Refresh"), [this] { reload(); });
    layout->addWidget(new PremiumScreenHeader(QStringLiteral("👥 ") + t("Zarządzanie użytkownikami", "User management"),
                                              this, {}, nullptr, {_refresh}));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(12);
    column->addWidget(buildTopPanel());

    auto *bodyHost = new QWidget(content);
    _body = new QStackedLayout(bodyHost);
    auto *loading = new QWidget(bodyHost);
    auto *loadingColumn = new QVBoxLayout(loading);
    auto *ring = new ProgressRing(36, loading);
    ring->setObjectName(QStringLiteral("usersLoading"));
    loadingColumn->addWidget(ring, 0, Qt::AlignCenter);
    _body->addWidget(loading);

    const auto error = admin_parts::errorView(QStringLiteral("usersError"), t("Błąd ładowania", "Error loading"),
                                              t("Spróbuj ponownie", "Try again"), bodyHost);
    _errorText = error.text;
    connect(error.retry, &QPushButton::clicked, this, [this] { reload(); });
    _body->addWidget(error.widget);

    _body->addWidget(admin_parts::emptyView(QStringLiteral("usersEmpty"), QStringLiteral("people_outline"),
                                            Theme::textDisabled, {}, {}, bodyHost, &_emptyTitle, &_emptyLine));

    _list = new QListView(bodyHost);
    _list->setObjectName(QStringLiteral("usersList"));
    _list->setUniformItemSizes(true);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setFocusPolicy(Qt::NoFocus);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    _list->viewport()->setAutoFillBackground(false);
    _model = new AdminUserListModel(_list);
    _model->setRows(&_shownUsers);
    _list->setModel(_model);
    _list->setItemDelegate(new AdminUserRowDelegate(_list));
    _body->addWidget(_list);
    column->addWidget(bodyHost, 1);
    layout->addWidget(back_office::centredPage(content, 900, this), 1);
}

QWidget *AdminUserManagementScreen::buildTopPanel() {
    auto *panel = admin_parts::cardFrame(QStringLiteral("usersTopPanel"), Theme::deskBorder, nullptr);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 14, 14, 12);
    column->setSpacing(10);
    _search = new QLineEdit(panel);
    _search->setObjectName(QStringLiteral("usersSearch"));
    _search->setPlaceholderText(
        t("Szukaj po email, imieniu, nazwisku...", "Search by email, first name, last name..."));
    _search->addAction(Icons::icon(QStringLiteral("search"), Theme::deskTextGrey), QLineEdit::LeadingPosition);
    _search->setStyleSheet(Theme::css(
        QStringLiteral("QLineEdit { background: @deskRaised; color: @deskTextBright; border: 1px solid @deskBorder;"
                       " border-radius: 10px; padding: 9px 10px; font-size: 14px; }"
                       "QLineEdit:focus { border-color: @primary; }")));
    connect(_search, &QLineEdit::textChanged, this, [this](const QString &text) { setSearchText(text); });
    column->addWidget(_search);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(plainLabel(t("Filtruj status:", "Filter status:"), labelCss(Theme::deskTextGrey, 13, 600), panel));
    for (const QString &value : statusFilters) {
        auto *chip = new QPushButton(value.toUpper(), panel);
        chip->setObjectName(QStringLiteral("usersChip_") + value);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setCheckable(true);
        chip->setIconSize({16, 16});
        chip->setStyleSheet(Theme::css(QStringLiteral(
            "QPushButton { background: transparent; color: @deskText; border: 1px solid @deskBorder;"
            " border-radius: 14px; padding: 5px 12px; font-size: 13px; font-weight: 700; }"
            "QPushButton:checked { background: @primary/0.18; color: @primary; border-color: @primary; }")));
        connect(chip, &QPushButton::clicked, this, [this, value] { setStatusFilter(value); });
        _chips.append(chip);
        row->addWidget(chip);
    }
    row->addStretch();
    column->addLayout(row);
    return panel;
}

void AdminUserManagementScreen::render() {
    _refresh->setEnabled(!_loading);
    for (QPushButton *chip : _chips) {
        const bool chosen = chip->objectName().endsWith(u'_' + _statusFilter);
        chip->setChecked(chosen);
        chip->setIcon(chosen ? Icons::icon(QStringLiteral("check"), Theme::primary) : QIcon());
    }
    if (_loading) {
        _body->setCurrentIndex(0);
    } else if (_error) {
        _errorText->setText(*_error);
        _body->setCurrentIndex(1);
    } else if (_shownUsers.isEmpty()) {
        const bool narrowed = !_searchText.isEmpty() || _statusFilter != u"all";
        _emptyTitle->setText(narrowed ? t("Brak wyników", "No results") : t("Brak użytkowników", "No users"));
        _emptyLine->setText(narrowed ? t("Spróbuj zmienić filtry wyszukiwania", "Try changing search filters")
                                     : t("Zarejestruj pierwszego użytkownika", "Register the first user"));
        _body->setCurrentIndex(2);
    } else {
        _body->setCurrentIndex(3);
    }
}

// --- Search and filter ---------------------------------------------------------------------------

void AdminUserManagementScreen::setSearchText(const QString &text) {
    if (_search->text() != text)
        _search->setText(text); // comes back here through textChanged
    if (_searchText == text)
        return;
    _searchText = text;
    _applyFilters();
}

void AdminUserManagementScreen::setStatusFilter(const QString &filter) {
    if (filter == _statusFilter || !statusFilters.contains(filter)) {
        render(); // a tap on the chosen chip leaves it chosen
        return;
    }
    _statusFilter = filter;
    _applyFilters();
}

void AdminUserManagementScreen::_applyFilters() {
    const QString lowered = _searchText.toLower();
    const QString upperFilter = _statusFilter == u"all" ? QStringLiteral("ALL") : _statusFilter.toUpper();
    _shownUsers.clear();
    for (qsizetype i = 0; i < _allUsers.size(); ++i)
        if (matches(_searchKeys.at(i), lowered, upperFilter))
            _shownUsers.append(_allUsers.at(i));
    _model->setRows(&_shownUsers);
    render();
}

// --- Loading -------------------------------------------------------------------------------------

void AdminUserManagementScreen::reload() {
    runDetached(_loadUsers());
}

QCoro::Task<> AdminUserManagementScreen::_loadUsers() {
    QPointer<AdminUserManagementScreen> self(this);
    const int generation = ++_loadGeneration;
    const bool polish = _polish;
    _loading = true;
    _error.reset();
    render();

    std::optional<QList<QJsonObject>> users;
    std::optional<QString> failure;
    SupabaseClient &client = SupabaseClient::instance();
    const auto session = client.auth().currentSession();
    if (!session || session->accessToken.isEmpty()) {
        failure = back_office::failureText(
            back_office::ScreenError(polish ? QStringLiteral("Brak sesji. Zaloguj się ponownie.")
                                            : QStringLiteral("No session. Please log in again.")));
    } else {
        QString functionFailure;
        try {
            // The caller's own token, in place of the client's default authorization.
            const supabase::HttpHeaders headers{{"Authorization", "Bearer " + session->accessToken.toUtf8()}};
            const QJsonObject body;
            const auto answer = co_await client.functions().invoke(QStringLiteral("admin-list-users"), body, headers);
            users = usersFromAnswer(answer.data, polish);
            userMgmtLog(QStringLiteral("Loaded ") + QString::number(users->size()) +
                        QStringLiteral(" users via Edge Function"));
        } catch (const std::exception &e) {
            functionFailure = back_office::failureText(e);
        }
        if (!users) {
            if (!self)
                co_return;
            userMgmtLog(QStringLiteral("Edge Function failed: ") + functionFailure);
            try {
                QCoro::Task<QList<QJsonObject>> pages = fetchAllPages(client);
                users = co_await std::move(pages);
                userMgmtLog(QStringLiteral("Loaded ") + QString::number(users->size()) +
                            QStringLiteral(" users via direct query (fallback)"));
            } catch (const std::exception &e) {
                const QString message =
                    (polish
                         ? QStringLiteral("Nie udało się załadować użytkowników. Sprawdź uprawnienia administratora.")
                         : QStringLiteral("Failed to load users. Check admin permissions.")) +
                    QStringLiteral("\n\nEdge Function error: ") + functionFailure +
                    QStringLiteral("\nDirect query error: ") + back_office::failureText(e);
                failure = back_office::failureText(back_office::ScreenError(message));
            }
        }
    }
    if (!self || generation != _loadGeneration)
        co_return;
    if (users) {
        _allUsers = std::move(*users);
        _searchKeys.clear();
        _searchKeys.reserve(_allUsers.size());
        for (const QJsonObject &user : _allUsers)
            _searchKeys.append(searchKey(user));
        _applyFilters();
    } else {
        _error = failure;
    }
    _loading = false;
    render();
}
