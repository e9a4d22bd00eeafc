#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace supabase {
class SupabaseClient;
}

// Picks an image and stores it in the public bucket "chat-images", answering its address for the
// message. Never throws: failures are logged and answer none, and the caller tells the user.
class ImageUploadService final {
public:
    static inline const QString bucket = QStringLiteral("chat-images");
    static constexpr int maxSide = 1920;
    static constexpr int jpegQuality = 85;
    static constexpr int maxBaseNameLength = 100;

    // How a picked image is re-encoded: JPEG of this quality within these bounds (0: unbounded).
    struct Encoding {
        int maxWidth = maxSide;
        int maxHeight = maxSide;
        int quality = jpegQuality;
    };

    // A picked image, re-encoded as JPEG (by default within 1920 × 1920).
    struct PickedImage {
        QString fileName; // the base name of the picked file
        QByteArray bytes;
    };

    // A file dialog with image filters; none when cancelled. Throws std::runtime_error when the
    // chosen file cannot be read as an image.
    static std::optional<PickedImage> pickImage(QWidget *parent);
    static std::optional<PickedImage> pickImage(QWidget *parent, Encoding encoding);
    // The image of a file, as pickImage makes it; none when it cannot be read as an image.
    static std::optional<PickedImage> prepareImage(const QString &path);
    static std::optional<PickedImage> prepareImage(const QString &path, Encoding encoding);

    // Uploads into the signed-in user's own first folder; never overwrites.
    static QCoro::Task<std::optional<QString>> uploadImage(PickedImage file, QString folder);
    static QCoro::Task<std::optional<QString>> uploadImage(supabase::SupabaseClient &client, PickedImage file,
                                                           QString folder);

    // The object's key: user id, folder, the time in ms and the base name, in which every character
    // but letters, digits, ".", "-" and "_" becomes "_", cut to 100 characters.
    static QString objectPath(const QString &userId, const QString &folder, qint64 ms, const QString &fileName);

    // Replaces the file dialog (tests): answers the chosen path, empty for a cancel.
    static void setPickerForTesting(std::function<QString(QWidget *)> picker);
};
