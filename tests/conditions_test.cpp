// How the program is started must not change what it does; losing its
// output must not pass for success.

#include "child_process.h"
#include "lesson_text.h"
#include "program_under_test.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Condition {
    const char* name;
    RunOptions options;
};

void PrintTo(const Condition& condition, std::ostream* os)
{
    *os << condition.name;
}

std::string conditionName(const testing::TestParamInfo<Condition>& info)
{
    return info.param.name;
}

// Not every system can set up every condition; the runner says which not,
// and the case is skipped there before it starts the program.
class ConditionTest : public testing::TestWithParam<Condition> {
protected:
    void SetUp() override
    {
        const std::string why = whyUnavailable(GetParam().options);
        if (!why.empty()) {
            GTEST_SKIP() << GetParam().name << " cannot be set up here: " << why;
        }
    }
};

RunOptions withArguments(std::vector<std::string> arguments)
{
    RunOptions options;
    options.arguments = std::move(arguments);
    return options;
}

RunOptions withInput(Input input)
{
    RunOptions options;
    options.input = input;
    return options;
}

RunOptions withOutput(Output output)
{
    RunOptions options;
    options.output = output;
    return options;
}

RunOptions withEmptyEnvironment()
{
    RunOptions options;
    options.emptyEnvironment = true;
    return options;
}

std::vector<std::string> manyArguments()
{
    std::vector<std::string> arguments;
    arguments.reserve(1000);
    for (int i = 0; i < 1000; ++i) {
        arguments.push_back("argument" + std::to_string(i));
    }
    return arguments;
}

// Conditions under which the program prints the lesson, exits 0 and says
// nothing on standard error.
const Condition kHarmless[] = {
    {"NoArguments", RunOptions()},
    {"HelpOption", withArguments({"--help"})},
    {"EmptyArgument", withArguments({""})},
    {"OddArguments", withArguments({"-", "--", "-5", "%s%n", "myArray[9]", "a b", "\t\n", "\xc3\xa9"})},
    {"ThousandArguments", withArguments(manyArguments())},
    {"EmptyEnvironment", withEmptyEnvironment()},
    {"StandardInputDevNull", withInput(Input::DevNull)},
    {"StandardInputClosed", withInput(Input::Closed)},
};

class Harmless : public ConditionTest {};

TEST_P(Harmless, ChangesNothing)
{
    const RunResult run = runProgram(GetParam().options);
    EXPECT_TRUE(run.exited && run.exitCode == 0) << describeStatus(run);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(matchesLesson(run.out));
}

INSTANTIATE_TEST_SUITE_P(StartedWith, Harmless, testing::ValuesIn(kHarmless), conditionName);

// Conditions under which the text cannot be written: the program must exit 1
// and say so in one line on standard error.
const Condition kOutputLost[] = {
    {"StandardOutputDevFull", withOutput(Output::DevFull)},
    {"StandardOutputClosed", withOutput(Output::Closed)},
    {"StandardOutputBrokenPipe", withOutput(Output::BrokenPipe)},
};

class OutputLost : public ConditionTest {};

TEST_P(OutputLost, FailsWithAMessage)
{
    const RunResult run = runProgram(GetParam().options);
    EXPECT_TRUE(run.exited && run.exitCode == 1) << describeStatus(run);
    EXPECT_EQ(run.err, std::string("array_demo: error: could not write to standard output") + kLineEnd);
}

INSTANTIATE_TEST_SUITE_P(StartedWith, OutputLost, testing::ValuesIn(kOutputLost), conditionName);

}  // namespace
