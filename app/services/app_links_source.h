#pragma once

#include "core/stream.h"

#include <QString>

#include <memory>
#include <optional>

// The platform's application links: the link the program was started with, and every link that
// reaches the running program later, in the order they arrive.
class AppLinksSource {
public:
    virtual ~AppLinksSource() = default;
    // Raises when the platform cannot answer.
    virtual std::optional<QString> initialLink() = 0;
    virtual Stream<QString> linkStream() = 0;

    // The deep-links plug-in of the running engine (channel "app_links"); outside an engine it
    // answers no initial link and an empty stream.
    static std::unique_ptr<AppLinksSource> fromEngine();
};
