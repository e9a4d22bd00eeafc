#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

// The video host's embeddable player page in a web view. The base address is the deployment
// setting VIDEO_PLAYER_BASE_URL (https, or plain http on loopback where the build allows a loopback
// back end). The view stays on the player's host: other navigation and new windows are refused; it
// has no local-file access and no bridge to the application.
namespace course_video_player {

// Letters, digits, "_" and "-", 1 to 64 of them.
bool isValidVideoId(const QString &videoId);
// "<base>/video/<id>", the id as one encoded path segment; none for an invalid id or base.
std::optional<QUrl> pageUrl(const QString &videoId);

// Builds the player for a page, or answers null where no web view can be made. `failed` is called
// when the page cannot be shown after all (it did not load, or the web view's renderer stopped).
using Failed = std::function<void()>;
using Factory = std::function<QWidget *(const QUrl &page, QWidget *parent)>;
QWidget *create(const QUrl &page, QWidget *parent, Failed failed = {});
// Whether this build has a web view at all.
bool webViewBuiltIn();
// Replaces the factory (an empty one restores the web view).
void setFactoryForTesting(Factory factory);

} // namespace course_video_player
