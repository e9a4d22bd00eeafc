#pragma once

#include <QUrl>

#include <functional>

// Opens addresses in the external browser. Only https addresses are opened: an address that
// comes from the back end must not start a local program or open a file.
class UrlLauncher final {
public:
    static bool canLaunch(const QUrl &url);
    // Answers whether the platform opened it.
    static bool launch(const QUrl &url);

    // Replaces what launch() does (tests).
    static void setOpenerForTesting(std::function<bool(const QUrl &)> opener);
};
