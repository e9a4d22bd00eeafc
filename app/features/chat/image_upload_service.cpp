#include "features/chat/image_upload_service.h"

#include "core/clock.h"
#include "core/log.h"
#include "l10n/s.h"
#include "supabase/storage_bucket.h"
#include "supabase/supabase_client.h"

#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLocale>

#include <stdexcept>

namespace {

std::function<QString(QWidget *)> &picker() {
    static std::function<QString(QWidget *)> fn;
    return fn;
}

QString safeBaseName(const QString &fileName) {
    // Either separator ends the folders, whichever system the name came from.
    QString name = fileName.section(u'/', -1).section(u'\\', -1);
    for (QChar &c : name)
        if (!c.isLetterOrNumber() && c != u'.' && c != u'-' && c != u'_')
            c = u'_';
    name = name.left(ImageUploadService::maxBaseNameLength);
    return name.isEmpty() ? QStringLiteral("image.jpg") : name;
}

} // namespace

std::optional<ImageUploadService::PickedImage> ImageUploadService::prepareImage(const QString &path,
                                                                                Encoding encoding) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        Log::print(QStringLiteral("❌ [ImageUploadService] Error picking image: ") + reader.errorString());
        return std::nullopt;
    }
    const int maxWidth = encoding.maxWidth > 0 ? encoding.maxWidth : image.width();
    const int maxHeight = encoding.maxHeight > 0 ? encoding.maxHeight : image.height();
    if (image.width() > maxWidth || image.height() > maxHeight)
        image = image.scaled(maxWidth, maxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    PickedImage picked;
    QBuffer buffer(&picked.bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", encoding.quality)) {
        Log::print(QStringLiteral("❌ [ImageUploadService] Error picking image: cannot encode JPEG"));
        return std::nullopt;
    }
    // The bytes are JPEG now, whatever the file was.
    picked.fileName = QFileInfo(path).completeBaseName() + QStringLiteral(".jpg");
    return picked;
}

std::optional<ImageUploadService::PickedImage> ImageUploadService::prepareImage(const QString &path) {
    return prepareImage(path, Encoding());
}

std::optional<ImageUploadService::PickedImage> ImageUploadService::pickImage(QWidget *parent) {
    return pickImage(parent, Encoding());
}

std::optional<ImageUploadService::PickedImage> ImageUploadService::pickImage(QWidget *parent, Encoding encoding) {
    const bool polish = parent ? S::of(parent).isPolish() : QLocale().language() == QLocale::Polish;
    const QString filter = (polish ? QStringLiteral("Obrazy") : QStringLiteral("Images")) +
                           QStringLiteral(" (*.png *.jpg *.jpeg *.webp *.gif *.bmp)");
    const QString path =
        picker() ? picker()(parent) : QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
    if (path.isEmpty())
        return std::nullopt;
    auto picked = prepareImage(path, encoding);
    // A file that was chosen but cannot be read is a failure to tell, not a cancel.
    if (!picked)
        throw std::runtime_error("the chosen file cannot be read as an image: " +
                                 QFileInfo(path).fileName().toStdString());
    return picked;
}

QString ImageUploadService::objectPath(const QString &userId, const QString &folder, qint64 ms,
                                       const QString &fileName) {
    return userId + u'/' + folder + u'/' + QString::number(ms) + u'_' + safeBaseName(fileName);
}

QCoro::Task<std::optional<QString>> ImageUploadService::uploadImage(PickedImage file, QString folder) {
    co_return co_await uploadImage(supabase::SupabaseClient::instance(), std::move(file), std::move(folder));
}

QCoro::Task<std::optional<QString>> ImageUploadService::uploadImage(supabase::SupabaseClient &client, PickedImage file,
                                                                    QString folder) {
    const QPointer<supabase::SupabaseClient> guard(&client);
    try {
        Log::print(QStringLiteral("🔄 [ImageUploadService] Starting image upload..."));
        const auto user = client.auth().currentUser();
        if (!user)
            throw std::runtime_error("no signed-in user");
        const QString path = objectPath(user->id, folder, Clock::nowMs(), file.fileName);
        Log::print(QStringLiteral("🔄 [ImageUploadService] File path: ") + path.section(u'/', 1));
        Log::print(QStringLiteral("🔄 [ImageUploadService] File size: ") + QString::number(file.bytes.size()) +
                   QStringLiteral(" bytes"));
        Log::print(QStringLiteral("🔄 [ImageUploadService] Uploading to Supabase Storage..."));
        const supabase::StorageBucket storage = client.storage().from(bucket);
        const QString key = co_await storage.upload(path, file.bytes, QStringLiteral("image/jpeg"), false);
        Log::print(QStringLiteral("🔄 [ImageUploadService] Upload response: ") + key);
        if (key.isEmpty()) {
            Log::print(QStringLiteral("❌ [ImageUploadService] Upload failed - empty response"));
            co_return std::nullopt;
        }
        if (!guard)
            co_return std::nullopt;
        const QString url = storage.publicUrl(path).toString();
        Log::print(QStringLiteral("✅ [ImageUploadService] Upload successful, public URL: ") + url);
        co_return url;
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [ImageUploadService] Error uploading image: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

void ImageUploadService::setPickerForTesting(std::function<QString(QWidget *)> fn) {
    picker() = std::move(fn);
}
