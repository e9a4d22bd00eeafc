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
    // A web address a member wrote (a chat link): http or https with a host, opened as written, since a
    // site that serves plain http may have no secure form. Other schemes are refused as by launch().
    static bool launchWeb(const QUrl &url);
    // An e-mail address a member wrote, as a mailto address.
    static bool launchMail(const QUrl &url);

    // Replaces what launch() does (tests).
    static void setOpenerForTesting(std::function<bool(const QUrl &)> opener);

private:
    static bool openChecked(const QUrl &url);
};
