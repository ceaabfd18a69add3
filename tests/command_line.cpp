#include "command_line.h"

namespace {

// The C runtime splits at blanks and tabs outside quotes; a word that is
// empty or holds one of these, or a quote, is written inside quotes.
bool needsQuotes(const std::string& word)
{
    return word.empty() || word.find_first_of(" \t\n\v\"") != std::string::npos;
}

// Inside quotes, backslashes are literal unless a quote follows them: then
// each pair stands for one backslash, and an odd one out makes the quote a
// literal one. So a run of backslashes is doubled before a quote, and before
// the closing quote, and left alone everywhere else.
void appendQuoted(std::string& line, const std::string& word)
{
    line += '"';
    std::size_t backslashes = 0;
    for (const char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            line.append(2 * backslashes + 1, '\\');
        } else {
            line.append(backslashes, '\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, '\\');
    line += '"';
}

}  // namespace

std::string windowsCommandLine(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty()) {
            line += ' ';
        }
        if (needsQuotes(word)) {
            appendQuoted(line, word);
        } else {
            line += word;
        }
    }
    return line;
}
