/*
 * Writes the hint as a UTF-8 text property on the X11 window; with a Qt built without xcb it
 * compiles to nothing.
 */
#include "host/dark_variant_hint.h"

#include <QGuiApplication>
#include <QWidget>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {
xcb_atom_t atom(xcb_connection_t *connection, const char *name) {
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    // xcb allocates the reply with malloc and leaves freeing to the caller; null means the request
    // failed.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}
} // namespace
#endif

void setDarkVariantHint(QWidget *window, bool dark) {
#if QT_CONFIG(xcb)
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // internalWinId, unlike winId, does not force a native window into being; it gives 0 until
    // there is one.
    const WId id = window->internalWinId();
    if (!x11 || !id)
        return;
    xcb_connection_t *connection = x11->connection();
    const xcb_atom_t property = atom(connection, "_GTK_THEME_VARIANT");
    const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
    if (property == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE)
        return;
    const char *value = dark ? "dark" : "light";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(id), property, utf8, 8,
                        uint32_t(std::strlen(value)), value);
    // Requests wait in xcb's buffer until flushed.
    xcb_flush(connection);
#else
    Q_UNUSED(window);
    Q_UNUSED(dark);
#endif
}
