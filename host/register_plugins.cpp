/*
 * Connects the engine with its plug-ins through one template, called once for each plug-in class.
 * The classes share no base class; the template needs only their static name and static
 * registerWithRegistrar.
 */
#include "host/register_plugins.h"

#include "plugins/app_links/app_links_plugin.h"
#include "plugins/connectivity/connectivity_plugin.h"
#include "plugins/emoji_picker/emoji_picker_plugin.h"
#include "plugins/file_selector/file_selector_plugin.h"
#include "plugins/messaging_core/messaging_core_plugin.h"
#include "plugins/native_gallery/native_gallery_plugin.h"
#include "plugins/notifications/notifications_plugin.h"
#include "plugins/permissions/permissions_plugin.h"
#include "plugins/share/share_plugin.h"
#include "plugins/url_launcher/url_launcher_plugin.h"

namespace {
// The registrar is looked up by the class's own constant, "app_links" for AppLinksPlugin, so the
// two cannot drift apart.
template <typename Plugin> void registerPlugin(OrvantaEngine *engine) {
    Plugin::registerWithRegistrar(orvanta_engine_get_plugin_registrar(engine, Plugin::name));
}
} // namespace

// A new plug-in needs its include above and a call here.
void registerAllPlugins(OrvantaEngine *engine) {
    registerPlugin<AppLinksPlugin>(engine);
    registerPlugin<ConnectivityPlugin>(engine);
    registerPlugin<EmojiPickerPlugin>(engine);
    registerPlugin<FileSelectorPlugin>(engine);
    registerPlugin<MessagingCorePlugin>(engine);
    registerPlugin<NativeGalleryPlugin>(engine);
    registerPlugin<NotificationsPlugin>(engine);
    registerPlugin<PermissionsPlugin>(engine);
    registerPlugin<SharePlugin>(engine);
    registerPlugin<UrlLauncherPlugin>(engine);
}
