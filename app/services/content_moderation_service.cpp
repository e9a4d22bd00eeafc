#include "services/content_moderation_service.h"

#include "core/log.h"

#include <QFile>
#include <QRegularExpression>

#include <climits>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

// The module's resources live in a static library: registered by hand, from the global namespace.
static void initModerationResources() {
    Q_INIT_RESOURCE(moderation);
}

namespace {

bool isWordCodePoint(char32_t c) {
    return c == U'_' || QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

template <typename F> void forEachWord(QStringView text, F f) {
    const qsizetype n = text.size();
    qsizetype start = -1;
    for (qsizetype i = 0; i < n;) {
        char32_t c = text[i].unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        if (isWordCodePoint(c)) {
            if (start < 0)
                start = i;
        } else if (start >= 0) {
            f(text.mid(start, i - start));
            start = -1;
        }
        i += width;
    }
    if (start >= 0)
        f(text.mid(start));
}

std::u16string_view view(QStringView s) {
    return {reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size())};
}

// The list made ready for matching: whole words in a hash, phrases (and the odd word that is not made
// of word characters alone) checked in list order.
struct Matcher {
    QStringList entries;
    std::unordered_map<std::u16string_view, int> words; // entry -> its first position
    struct Other {
        int index;
        QString phrase;             // substring match when set
        QRegularExpression bounded; // else a word with boundaries
    };
    std::vector<Other> others;

    explicit Matcher(const QStringList &list) : entries(list) {
        for (int i = 0; i < entries.size(); ++i) {
            const QString &entry = entries.at(i);
            if (entry.contains(u' ')) {
                others.push_back({i, entry, {}});
                continue;
            }
            int pieces = 0;
            bool whole = true;
            forEachWord(entry, [&](QStringView w) {
                ++pieces;
                whole = whole && w.size() == entry.size();
            });
            if (pieces == 1 && whole) {
                words.emplace(view(entry), i);
            } else {
                const QString edge = QStringLiteral("[\\p{L}\\p{M}\\p{N}_]");
                others.push_back(
                    {i,
                     {},
                     QRegularExpression(QStringLiteral("(?<!") + edge + u')' + QRegularExpression::escape(entry) +
                                            QStringLiteral("(?!") + edge + u')',
                                        QRegularExpression::UseUnicodePropertiesOption)});
            }
        }
    }

    int firstIndex(const QString &prepared) const {
        int best = INT_MAX;
        forEachWord(prepared, [&](QStringView w) {
            const auto it = words.find(view(w));
            if (it != words.end() && it->second < best)
                best = it->second;
        });
        for (const Other &o : others) {
            if (o.index >= best)
                break;
            const bool hit = o.phrase.isEmpty() ? o.bounded.match(prepared).hasMatch() : prepared.contains(o.phrase);
            if (hit)
                return o.index;
        }
        return best == INT_MAX ? -1 : best;
    }
};

const Matcher &matcher() {
    static const Matcher instance(ContentModerationService::wordList().entries);
    return instance;
}

} // namespace

ContentModerationService::WordList ContentModerationService::parseWordList(const QString &text) {
    static const QRegularExpression header(QStringLiteral("^==\\s*\\d+\\s*==$"));
    WordList list;
    const QStringList lines = text.split(u'\n');
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines.at(n).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (header.match(line).hasMatch()) {
            list.blockSizes.append(0);
            continue;
        }
        if (list.blockSizes.isEmpty())
            throw std::invalid_argument(
                QStringLiteral("word list line %1: an entry before the first block").arg(n + 1).toStdString());
        list.entries.append(line.toLower().normalized(QString::NormalizationForm_C));
        ++list.blockSizes.last();
    }
    return list;
}

const ContentModerationService::WordList &ContentModerationService::wordList() {
    static const WordList list = [] {
        initModerationResources();
        QFile file(QStringLiteral(":/moderation/word_list.txt"));
        if (!file.open(QIODevice::ReadOnly))
            throw std::logic_error("the word list is missing from the module");
        return parseWordList(QString::fromUtf8(file.readAll()));
    }();
    return list;
}

std::optional<QString> ContentModerationService::firstMatch(const QString &text) {
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const QString prepared = text.toLower().trimmed().normalized(QString::NormalizationForm_C);
    const Matcher &m = matcher();
    const int index = m.firstIndex(prepared);
    if (index < 0)
        return std::nullopt;
    return m.entries.at(index);
}

bool ContentModerationService::isObjectionable(const QString &text) {
    const auto entry = firstMatch(text);
    if (!entry)
        return false;
    Log::print(QStringLiteral("[MODERATION] Blocked offensive content: \"") + *entry + QStringLiteral("\" in \"") +
               text + u'"');
    return true;
}
