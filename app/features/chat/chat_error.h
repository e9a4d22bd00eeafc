#pragma once

#include "supabase/backend_error.h"

#include <QString>

#include <optional>
#include <stdexcept>

// A chat write that a screen must report: the Polish sentence followed by the cause's text, and the
// back end's error when that was the cause (its code tells a refused row from a broken link).
class ChatError final : public std::runtime_error {
public:
    ChatError(const QString &message, std::optional<supabase::BackendError> cause)
        : std::runtime_error(message.toStdString()), _message(message), _cause(std::move(cause)) {}

    const QString &message() const { return _message; }
    const std::optional<supabase::BackendError> &cause() const { return _cause; }

private:
    QString _message;
    std::optional<supabase::BackendError> _cause;
};
