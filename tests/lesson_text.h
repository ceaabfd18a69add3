// The text the program must print (tests/lesson.txt), and a check of its
// output against it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The output split at its line ends, with the address fields picked out.
struct Transcript {
    std::vector<std::string> lines;
    std::vector<std::string> addresses;  // the element rows, then the pointer rows
};

// Passes when `out` is the lesson line for line: every line ended by the
// platform's line end, the last one included, and each address field a run
// of visible characters. Fills `transcript` either way, as far as it got.
testing::AssertionResult matchesLesson(const std::string& out, Transcript* transcript = nullptr);
