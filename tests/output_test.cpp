// What a good run prints, and what its addresses show about the array.

#include "child_process.h"
#include "lesson_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(GoodRun, PrintsTheLessonLineForLine)
{
    const RunResult run = runProgram();
    EXPECT_TRUE(matchesLesson(run.out));
}

TEST(GoodRun, ExitsZeroWithNothingOnStandardError)
{
    const RunResult run = runProgram();
    // A run whose exited flag is false fails whatever exitCode holds.
    EXPECT_TRUE(run.exited && run.exitCode == 0) << describeStatus(run);
    EXPECT_EQ(run.err, "");
}

TEST(GoodRun, Prints409CharactersBesideTheAddresses)
{
    Transcript transcript;
    // Stops here on a mismatch, since the transcript may then hold only part of the output.
    ASSERT_TRUE(matchesLesson(runProgram().out, &transcript));
    std::size_t characters = 0;
    for (const std::string& line : transcript.lines) {
        characters += line.size() + 1;  // a line end counts as one character
    }
    // The stored lines still contain their address fields, whose length can vary, so those
    // characters come off the total.
    for (const std::string& address : transcript.addresses) {
        characters -= address.size();
    }
    EXPECT_EQ(characters, 409U);
}

// Reads an address as the platform's library prints it: hexadecimal digits
// in either case, with or without a leading 0x.
bool parseAddress(const std::string& text, std::uint64_t& value)
{
    std::size_t i = text.compare(0, 2, "0x") == 0 || text.compare(0, 2, "0X") == 0 ? 2 : 0;
    // Turns down empty text, a bare prefix and more than 16 digits; at four bits a digit, 16 fill
    // the 64-bit value.
    if (i == text.size() || text.size() - i > 16) {
        return false;
    }
    value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return false;
        }
        // Moves the earlier digits up one hexadecimal place: "1f" gives 1, then 1 * 16 + 15 = 31.
        value = value * 16 + digit;
    }
    return true;
}

// The two address listings of one run, as numbers.
class Addresses : public testing::Test {
protected:
    // Runs the program afresh for each test. A failed ASSERT here keeps the test body from
    // running, so the tests can index both lists from 0 to 4 unchecked.
    void SetUp() override
    {
        Transcript transcript;
        ASSERT_TRUE(matchesLesson(runProgram().out, &transcript));
        ASSERT_EQ(transcript.addresses.size(), 10U);
        // Rows 0 to 4 go to elements, rows 5 to 9 to pointers.
        for (std::size_t row = 0; row < transcript.addresses.size(); ++row) {
            std::uint64_t value = 0;
            ASSERT_TRUE(parseAddress(transcript.addresses[row], value))
                << "not a hexadecimal address: \"" << transcript.addresses[row] << "\"";
            (row < 5 ? elements : pointers).push_back(value);
        }
    }

    std::vector<std::uint64_t> elements;  // &myArray[0] to &myArray[4]
    std::vector<std::uint64_t> pointers;  // ptr + 0 to ptr + 4
};

TEST_F(Addresses, AreNeverZero)
{
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_NE(elements[k], 0U) << "&myArray[" << k << "]";
        EXPECT_NE(pointers[k], 0U) << "ptr + " << k;
    }
}

TEST_F(Addresses, PointerArithmeticReachesEveryElement)
{
    // Both lists come from one run, so they are comparable though addresses change between runs.
    EXPECT_EQ(pointers, elements);
}

TEST_F(Addresses, RiseByFourBytesFromElementToElement)
{
    for (std::size_t k = 1; k < 5; ++k) {
        // The subtraction is unsigned, so a falling address wraps to a huge difference and fails
        // too.
        EXPECT_EQ(elements[k] - elements[k - 1], 4U) << "from &myArray[" << k - 1 << "] to &myArray[" << k << "]";
        EXPECT_EQ(pointers[k] - pointers[k - 1], 4U) << "from ptr + " << k - 1 << " to ptr + " << k;
    }
}

}  // namespace
