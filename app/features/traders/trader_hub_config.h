#pragma once

#include <QString>
#include <QUrl>

// What the hubs show and open for one in-house trader. The account id and the avatar's place in the
// bucket "user-avatars" have the local demo's values by default (the seed creates those rows); a
// deployment sets its own in the environment file, together with the handles, the phone number and
// the contact addresses.
struct TraderContacts {
    QString accountId;       // the trader's back-end user id
    QString avatarPath;      // the object's name in "user-avatars"
    QString instagramHandle; // without the at sign
    QString instagramUrl;
    QString telegramHandle;
    QString telegramUrl;
    QString phone; // spaced international form
    QString whatsappUrl;

    // The avatar's public address on the back end; empty while the back-end client does not exist.
    QUrl avatarUrl() const;
};

class TraderHubConfig final {
public:
    TraderHubConfig() = delete;

    // ORVANTA_TRADER_VELKO_* settings: USER_ID, AVATAR_PATH, INSTAGRAM_HANDLE, PROFILE_URL (the
    // photo-sharing profile), TELEGRAM_HANDLE, TELEGRAM_URL, PHONE, WHATSAPP_URL.
    static TraderContacts velko();
    // ORVANTA_TRADER_BRASTOW_*: USER_ID, AVATAR_PATH, PROFILE_URL.
    static TraderContacts brastow();
    // The one picture the generic hub shows for every trader (ORVANTA_TRADER_HUB_AVATAR_PATH, by
    // default the first trader's).
    static QUrl genericAvatarUrl();

    // The public address of an object of "user-avatars"; empty without a back-end client or path.
    static QUrl publicAvatarUrl(const QString &path);

    static inline const QString demoVelkoUserId = QStringLiteral("7e1c0000-0000-4000-8000-00000000d003");
    static inline const QString demoBrastowUserId = QStringLiteral("b7a50000-0000-4000-8000-00000000d004");
};
