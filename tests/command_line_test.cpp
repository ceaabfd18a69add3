// The Windows runner hands the program one command line; these pairs show
// that it is quoted so that the Microsoft C runtime gives back the very words
// the test passed. Each expected line is written out by hand from the
// runtime's documented rules: blanks and tabs separate words outside quotes;
// 2n backslashes before a quote stand for n backslashes, 2n + 1 for n and a
// literal quote; other backslashes are literal.

#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Quoting {
    std::vector<std::string> words;
    std::string line;
};

const Quoting kQuotings[] = {
    {{"array_demo.exe"}, "array_demo.exe"},
    {{R"(C:\Program Files\demo\array_demo.exe)"}, R"("C:\Program Files\demo\array_demo.exe")"},
    {{"p", ""}, R"(p "")"},
    {{"p", "", ""}, R"(p "" "")"},
    {{"p", "a b"}, R"(p "a b")"},
    {{"p", "\t\n"}, "p \"\t\n\""},
    {{"p", "%s%n", "myArray[9]", "-5"}, "p %s%n myArray[9] -5"},
    {{"p", "\xc3\xa9"}, "p \xc3\xa9"},
    {{"p", R"(a\b)", R"(end\)"}, R"(p a\b end\)"},
    {{"p", R"(say "hi")"}, R"(p "say \"hi\"")"},
    {{"p", R"(a\"b)"}, R"(p "a\\\"b")"},
    {{"p", R"(dir name\)"}, R"(p "dir name\\")"},
    {{"p", R"(two\\ "q")"}, R"(p "two\\ \"q\"")"},
    // The odd-arguments row of the conditions table, whole.
    {{"p", "-", "--", "-5", "%s%n", "myArray[9]", "a b", "\t\n", "\xc3\xa9"},
     "p - -- -5 %s%n myArray[9] \"a b\" \"\t\n\" \xc3\xa9"},
};

TEST(WindowsCommandLine, QuotesEachWordSoTheRuntimeSplitsItBack)
{
    for (const Quoting& quoting : kQuotings) {
        EXPECT_EQ(windowsCommandLine(quoting.words), quoting.line);
    }
}

}  // namespace
