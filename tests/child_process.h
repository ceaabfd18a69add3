// Starts the program under test as a child process, with its standard
// streams set up as a test asks, and collects what it did. One interface,
// one implementation per platform: POSIX (child_process_posix.cpp) and
// Win32 (child_process_win32.cpp).
#pragma once

#include <string>
#include <vector>

enum class Input {
    IdlePipe,  // a pipe kept open and never written to, as an idle terminal
    DevNull,   // the null device (/dev/null, NUL): end of file at once
    Closed,    // no standard input at all: descriptor 0 not open, or no handle
};

enum class Output {
    Captured,    // a pipe the test reads to the end
    DevFull,     // /dev/full: every write fails with "no space left"
    Closed,      // no standard output at all: descriptor 1 not open, or no handle
    BrokenPipe,  // a pipe whose reader has gone (on POSIX, with SIGPIPE ignored)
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
// waits for it to exit. Throws std::runtime_error when it cannot be started,
// or (on Windows) when it has not exited in time and was killed.
RunResult runProgram(const RunOptions& options = RunOptions());

// Why `options` cannot be set up for the program under test on this system;
// empty when they can.
std::string whyUnavailable(const RunOptions& options);

// For failure messages: "exit 0", "killed by signal 11".
inline std::string describeStatus(const RunResult& result)
{
    if (result.exited) {
        return "exit " + std::to_string(result.exitCode);
    }
    return "killed by signal " + std::to_string(result.signal);
}
