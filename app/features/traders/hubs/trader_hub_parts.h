#pragma once

#include "features/social/user_profile.h"

#include <QCoroTask>
#include <QFrame>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class NetworkImage;
class QScrollArea;
class QLabel;
class QTabBar;
class QVariantAnimation;
class QVBoxLayout;

// The pieces the trader hubs share: the header bar, the tab bar, the centred body, the avatar, the
// profile header card and the contact cards.
namespace trader_hubs {

// The first trader's hub's initials of a name: the first user-perceived character of the first and
// of the last white-space separated word, upper-cased; one word gives one letter, a blank name "U".
QString hubInitials(const QString &name);
// "Price Action + Opcje/Futures" reads "Price Action + Options/Futures" in English; anything else as
// it is; none gives the empty text.
QString localizedStrategy(bool polish, const std::optional<QString> &strategy);
// "Tajne przez Poufne" reads "Top Secret" in English; otherwise as localizedStrategy's other cases.
QString brastowLocalizedStrategy(bool polish, const std::optional<QString> &strategy);

// A row with a small square back button (pops the screen), an icon and the title, over a thin divider.
QWidget *hubHeader(const QString &title, const QString &icon, QWidget *parent);
QFrame *hubDivider(QWidget *parent);
// Equal-width tabs; the selected label and its underline in `selected`, the others in `other`.
QTabBar *hubTabBar(const QStringList &labels, const QColor &selected, const QColor &other, bool boldSelected,
                   QWidget *parent);
// The body centred horizontally, at most 800 px wide.
QWidget *centred(QWidget *body, QWidget *parent);
// A dark full-width card with a thin accent border and 20 px padding; children go into its column.
QFrame *hubCard(const QString &name, QWidget *parent, QVBoxLayout **column);
// Texts as wrapping chips in the accent colour.
QWidget *chipWrap(const QStringList &labels, QWidget *parent);
QLabel *sectionHeading(const QString &text, QWidget *parent);

// A scrolling page (16 px margins) whose content is built for the language and built again when the
// language changes; `kept` (may be null) stands on top and is never rebuilt.
class LanguagePage final : public QWidget {
    Q_OBJECT
public:
    using Fill = std::function<void(QVBoxLayout *column, bool polish)>;

    LanguagePage(const QString &name, QWidget *kept, Fill fill, QWidget *parent = nullptr);

    QScrollArea *scrollArea() const { return _scroll; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();

    Fill _fill;
    QScrollArea *_scroll;
    QWidget *_built = nullptr;
    QVBoxLayout *_column;
};

// A 60 × 60 rounded square: the picture from the network (through the disk cache) once it has
// loaded, faded in over 150 ms; until then, and when it fails, the fallback text in the accent colour.
class TraderAvatar final : public QWidget {
    Q_OBJECT
public:
    TraderAvatar(const QUrl &url, const QString &fallback, QWidget *parent = nullptr);

    void setFallback(const QString &fallback);
    QString fallback() const { return _fallback; }
    bool showsPicture() const;
    NetworkImage *loader() const { return _loader; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _fallback;
    NetworkImage *_loader;
    QVariantAnimation *_fade;
    qreal _opacity = 0;
};

// One tappable card: a square icon tile in the service's colours, the service's name, the value in
// the accent colour and a forward arrow. A tap hands the address to UrlLauncher (https only); a
// refusal is not shown.
class ContactCard final : public QFrame {
    Q_OBJECT
public:
    ContactCard(const QString &name, const QString &icon, const QList<QColor> &tile, const QString &value,
                const QUrl &address, QWidget *parent = nullptr);

    QUrl address() const { return _address; }

Q_SIGNALS:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QUrl _address;
};
// The photo-sharing service's tile colours.
QList<QColor> instagramColours();
QList<QColor> telegramColours();
QList<QColor> whatsappColours();

// What the profile header card shows for one answer of the profile read.
struct ProfileCardContent {
    QString name;
    std::optional<QString> handle; // with the at sign
    QString initials;
    std::optional<QString> bio;
    QStringList instruments; // as labelled
    QStringList sessions;
    std::optional<QString> strategy;
};

// The card of the first trader's hub, of the second trader's and of the generic one: they differ in
// their fallbacks, the bio's language and the labels (the generic one shows stored values, in Polish).
enum class ProfileCardKind { Velko, Brastow, Generic };
ProfileCardContent profileCardContent(ProfileCardKind kind, const std::optional<social::UserProfile> &profile,
                                      bool polish, const QString &genericName = {});

// The profile header card over an asynchronous profile read. request() starts a new read; the card
// keeps what it shows until the newest read answers, and answers of older reads are dropped.
class TraderProfileCard final : public QFrame {
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<std::optional<social::UserProfile>>()>;

    TraderProfileCard(ProfileCardKind kind, const QUrl &avatar, Loader loader, QWidget *parent = nullptr,
                      const QString &genericName = {});

    void request();
    // Shows a profile read elsewhere; a read still running is dropped.
    void setProfile(std::optional<social::UserProfile> profile);
    int requests() const { return _generation; }
    // The profile of the newest answer applied (none before any, or when it brought none).
    const std::optional<social::UserProfile> &profile() const { return _profile; }
    ProfileCardContent content() const;
    TraderAvatar *avatar() const { return _avatar; }

Q_SIGNALS:
    void answered();

protected:
    void changeEvent(QEvent *event) override;

private:
    static QCoro::Task<> load(QPointer<TraderProfileCard> self, Loader loader, int generation);
    void render();

    ProfileCardKind _kind;
    QString _genericName;
    Loader _loader;
    int _generation = 0;
    std::optional<social::UserProfile> _profile;
    TraderAvatar *_avatar;
    QLabel *_name;
    QLabel *_handle;
    QWidget *_details;
};

// The profile reads of the two in-house traders: their failures are logged and give none.
QCoro::Task<std::optional<social::UserProfile>> getVelkoData();
QCoro::Task<std::optional<social::UserProfile>> getBrastowSocialProfile();

} // namespace trader_hubs
