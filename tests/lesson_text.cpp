#include "lesson_text.h"

#include "lesson_expected.h"
#include "program_under_test.h"

#include <algorithm>
#include <cctype>

namespace {

// The lines of `text`, each ended by '\n', without their line ends.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The 23 lines of tests/lesson.txt, which the build compiles in as
// kLessonText. An address, which differs from run to run, ends ten of them;
// kAddress stands in its place.
const std::string kAddress = "<address>";
const std::vector<std::string> kLessonLines = linesOf(kLessonText);

// Shows blanks at the ends and control characters, which matter here.
std::string quoted(const std::string& text)
{
    std::string shown = "\"";
    for (const char c : text) {
        if (c == '\r') {
            shown += "\\r";
        } else if (c == '\n') {
            shown += "\\n";
        } else {
            shown += c;
        }
    }
    return shown + "\"";
}

bool isAddressField(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](char c) { return std::isgraph(static_cast<unsigned char>(c)) != 0; });
}

// Compares one line with its expectation; an address field that ends the
// line is taken out of it into `address`.
bool lineMatches(const std::string& expected, const std::string& actual, std::string& address)
{
    const std::size_t hole = expected.find(kAddress);
    if (hole == std::string::npos) {
        return actual == expected;
    }
    if (actual.size() < hole || actual.compare(0, hole, expected, 0, hole) != 0) {
        return false;
    }
    address = actual.substr(hole);
    return isAddressField(address);
}

}  // namespace

testing::AssertionResult matchesLesson(const std::string& out, Transcript* transcript)
{
    Transcript local;
    Transcript& t = transcript != nullptr ? *transcript : local;
    t = Transcript();

    const std::string lineEnd = kLineEnd;
    std::size_t start = 0;
    for (std::size_t end = out.find(lineEnd); end != std::string::npos; end = out.find(lineEnd, start)) {
        t.lines.push_back(out.substr(start, end - start));
        start = end + lineEnd.size();
    }
    if (start != out.size()) {
        return testing::AssertionFailure() << "the output does not end with a line end " << quoted(lineEnd)
                                           << "; after the last one comes " << quoted(out.substr(start));
    }

    for (std::size_t i = 0; i < kLessonLines.size() && i < t.lines.size(); ++i) {
        std::string address;
        if (!lineMatches(kLessonLines[i], t.lines[i], address)) {
            return testing::AssertionFailure()
                   << "line " << i + 1 << " is " << quoted(t.lines[i]) << ", expected " << quoted(kLessonLines[i]);
        }
        if (!address.empty()) {
            t.addresses.push_back(address);
        }
    }
    if (t.lines.size() != kLessonLines.size()) {
        return testing::AssertionFailure()
               << "the output has " << t.lines.size() << " lines, expected " << kLessonLines.size();
    }
    return testing::AssertionSuccess();
}
