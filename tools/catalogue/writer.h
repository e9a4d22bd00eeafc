#pragma once

#include "catalogue.h"

#include <string>

namespace catalogue {

// The C++ of the string tables. The declarations (the abstract table and each language's class) depend only on
// the reference catalogue's keys and parameters, so that a changed text rewrites a language's definitions alone.
std::string abstractHeader(const std::string &templateText, const std::string &templateName, const Catalogue &reference,
                           std::string &error);
std::string tableHeader(const std::string &className, const std::string &baseHeader, const std::string &baseClass,
                        const Catalogue &reference);
std::string tableSource(const std::string &className, const std::string &header, const Catalogue &reference,
                        const Catalogue &language);

// Writes the file only when its content differs, so that the build sees an untouched file as up to date.
bool writeIfChanged(const std::string &path, const std::string &content, std::string &error);

} // namespace catalogue
