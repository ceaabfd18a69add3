#include "lesson_text.h"

#include "program_under_test.h"

#include <algorithm>
#include <cctype>

namespace {

// The 23 lines, without their line ends. An address, which differs from run
// to run, ends ten of them; kAddress stands in its place.
const std::string kAddress = "<address>";

const std::vector<std::string> kLessonLines = {
    "Working With Arrays Part 2",
    "",
    "Here we display address of each element by using reference to elements in myArray: ",
    "",
    "&myArray[0] = <address>",
    "&myArray[1] = <address>",
    "&myArray[2] = <address>",
    "&myArray[3] = <address>",
    "&myArray[4] = <address>",
    "",
    "Here we display address using pointers: ",
    "ptr + 0 = <address>",
    "ptr + 1 = <address>",
    "ptr + 2 = <address>",
    "ptr + 3 = <address>",
    "ptr + 4 = <address>",
    "",
    "Now let's view the data in each element: ",
    "myArray[0] = 4",
    "myArray[1] = 67",
    "myArray[2] = 24",
    "myArray[3] = 265",
    "myArray[4] = 231",
};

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
