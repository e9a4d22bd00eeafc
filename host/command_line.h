#pragma once

#include <string>
#include <vector>

// The program's arguments after its own path, as the shell split and unquoted them, each as
// UTF-8. Read before QApplication takes out the options it understands. An argument that is not
// valid UTF-8 becomes an empty string in its place, so the others keep their positions.
std::vector<std::string> readCommandLineArguments(int argc, const char *const *argv);

// The text when it is valid UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF);
// else, or for null, an empty string.
std::string validUtf8OrEmpty(const char *text);
