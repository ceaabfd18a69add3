// Starts the program under test as a child process, with its standard
// streams set up as a test asks, and collects what it did.
#pragma once

#include <string>
#include <vector>

enum class Input {
    IdlePipe,  // a pipe kept open and never written to, as an idle terminal
    DevNull,   // /dev/null: end of file at once
    Closed,    // descriptor 0 is not open at all
};

enum class Output {
    Captured,    // a pipe the test reads to the end
    DevFull,     // /dev/full: every write fails with "no space left"
    Closed,      // descriptor 1 is not open at all
    BrokenPipe,  // a pipe whose reader has gone, with SIGPIPE ignored
};

struct RunOptions {
    std::vector<std::string> arguments;  // after the program's own name
    bool emptyEnvironment = false;
    Input input = Input::IdlePipe;
    Output output = Output::Captured;
};

struct RunResult {
    bool exited = false;  // false: killed by a signal
    int exitCode = -1;
    int signal = 0;
    std::string out;  // empty unless Output::Captured
    std::string err;
};

// Starts the program under test (through its launcher, if it has one) and
// waits for it to exit.
RunResult runProgram(const RunOptions& options = RunOptions());

// For failure messages: "exit 0", "killed by signal 11".
std::string describeStatus(const RunResult& result);
