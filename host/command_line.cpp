/*
 * Checks each argument by decoding it to UTF-16 and looking at the decoder's error flag; the
 * decoded text is thrown away and the original bytes are returned.
 */
#include "host/command_line.h"

#include <QStringDecoder>

std::string validUtf8OrEmpty(const char *text) {
    if (!text)
        return {};
    const std::string bytes(text);
    // Stateless makes a sequence cut off at the end count as an error instead of being kept for
    // more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding is lazy: it runs when the result becomes a QString.
    [[maybe_unused]] const QString decoded = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (decoder.hasError())
        return {};
    return bytes;
}

std::vector<std::string> readCommandLineArguments(int argc, const char *const *argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(validUtf8OrEmpty(argv[i]));
    return arguments;
}
