#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// Tolerant decoding of a JSON object stored as text: blank text, text that is not JSON and JSON
// that is not an object all give nothing.
std::optional<QJsonObject> decodeJsonMap(const std::optional<QString> &text);
