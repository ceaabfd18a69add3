#include "child_process.h"

#include "program_under_test.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; glibc also makes it.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace {

[[noreturn]] void fail(const std::string& what, int error = errno)
{
    throw std::runtime_error(what + ": " + std::strerror(error));
}

void check(int rc, const char* what)
{
    if (rc != 0) {
        fail(what, rc);
    }
}

// A descriptor that closes itself.
class Fd {
public:
    Fd() = default;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// Both ends close on exec; the child gets its end through a dup2 action,
// which clears that flag on the copy. The flag is set just after the pipe is
// made, not atomically with it (pipe2 is not POSIX): a child started from
// another thread in between would inherit the pipe, but this suite starts
// one child at a time, from one thread.
struct Pipe {
    Pipe()
    {
        int fds[2];
        if (::pipe(fds) != 0) {
            fail("pipe");
        }
        read.reset(fds[0]);
        write.reset(fds[1]);
        closeOnExec(read.get());
        closeOnExec(write.get());
    }
    Fd read;
    Fd write;

private:
    static void closeOnExec(int fd)
    {
        if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
            fail("fcntl(FD_CLOEXEC)");
        }
    }
};

class FileActions {
public:
    FileActions() { check(posix_spawn_file_actions_init(&actions_), "posix_spawn_file_actions_init"); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }

    void open(int fd, const char* path, int flags)
    {
        check(posix_spawn_file_actions_addopen(&actions_, fd, path, flags, 0), "addopen");
    }
    void close(int fd) { check(posix_spawn_file_actions_addclose(&actions_, fd), "addclose"); }
    void dup2(int from, int to) { check(posix_spawn_file_actions_adddup2(&actions_, from, to), "adddup2"); }
    [[nodiscard]] const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

class SpawnAttributes {
public:
    // The child starts with no signal blocked and SIGPIPE at its default
    // action, unless told to inherit this process's "ignored".
    explicit SpawnAttributes(bool ignoreSigpipe)
    {
        check(posix_spawnattr_init(&attr_), "posix_spawnattr_init");
        sigset_t none;
        sigemptyset(&none);
        check(posix_spawnattr_setsigmask(&attr_, &none), "setsigmask");
        sigset_t toDefault;
        sigemptyset(&toDefault);
        if (!ignoreSigpipe) {
            sigaddset(&toDefault, SIGPIPE);
        }
        check(posix_spawnattr_setsigdefault(&attr_, &toDefault), "setsigdefault");
        check(posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF), "setflags");
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }

    [[nodiscard]] const posix_spawnattr_t* get() const { return &attr_; }

private:
    posix_spawnattr_t attr_{};
};

// Reads what is there now; false once the writer has gone.
bool readAvailable(int fd, std::string& into)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) {
            return false;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN) {
            return true;
        }
        fail("read");
    }
}

// One of the child's output streams, read as it comes.
struct Stream {
    Fd& fd;
    std::string& text;
};

using Streams = Stream[2];

// Waits until an open stream has something to read, or 100 ms have passed;
// false when no stream is open any more.
bool waitForOutput(const Streams& streams)
{
    pollfd fds[2];
    nfds_t count = 0;
    for (const Stream& s : streams) {
        if (s.fd.isOpen()) {
            fds[count++] = pollfd{s.fd.get(), POLLIN, 0};
        }
    }
    if (count == 0) {
        return false;
    }
    if (::poll(fds, count, 100) < 0 && errno != EINTR) {
        fail("poll");
    }
    return true;
}

// Reads what each open stream holds now, and closes a stream at its end.
void readWhatIsThere(const Streams& streams)
{
    for (const Stream& s : streams) {
        if (s.fd.isOpen() && !readAvailable(s.fd.get(), s.text)) {
            s.fd.reset();
        }
    }
}

// True once the child has exited, with its wait status in `status`.
bool hasExited(pid_t pid, int& status, int options)
{
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, options);
        if (done == pid) {
            return true;
        }
        if (done == 0) {
            return false;
        }
        if (errno != EINTR) {
            fail("waitpid");
        }
    }
}

// Collects both streams until the child closes them or exits. A launcher may
// leave a helper behind that still holds the pipes (Wine's server does), so
// the child's exit, not end of file, ends the wait; what the child wrote
// before it exited is still in the pipes and is read out.
int collect(pid_t pid, Fd& out, Fd& err, RunResult& result)
{
    const Streams streams = {{out, result.out}, {err, result.err}};
    for (const Stream& s : streams) {
        if (s.fd.isOpen() && ::fcntl(s.fd.get(), F_SETFL, O_NONBLOCK) != 0) {
            fail("fcntl");
        }
    }

    int status = 0;
    while (waitForOutput(streams)) {
        readWhatIsThere(streams);
        if (hasExited(pid, status, WNOHANG)) {
            readWhatIsThere(streams);
            return status;
        }
    }
    hasExited(pid, status, 0);
    return status;
}

}  // namespace

RunResult runProgram(const RunOptions& options)
{
    // Writing to a pipe whose reader has gone must give an error, never a
    // signal: here, and in a child that is meant to inherit it.
    std::signal(SIGPIPE, SIG_IGN);

    FileActions actions;
    Pipe inPipe;  // its write end stays open until the child is done
    switch (options.input) {
    case Input::IdlePipe:
        actions.dup2(inPipe.read.get(), STDIN_FILENO);
        break;
    case Input::DevNull:
        actions.open(STDIN_FILENO, "/dev/null", O_RDONLY);
        break;
    case Input::Closed:
        actions.close(STDIN_FILENO);
        break;
    }

    Pipe outPipe;
    switch (options.output) {
    case Output::Captured:
        actions.dup2(outPipe.write.get(), STDOUT_FILENO);
        break;
    case Output::DevFull:
        actions.open(STDOUT_FILENO, "/dev/full", O_WRONLY);
        outPipe.read.reset();
        break;
    case Output::Closed:
        actions.close(STDOUT_FILENO);
        outPipe.read.reset();
        break;
    case Output::BrokenPipe:
        actions.dup2(outPipe.write.get(), STDOUT_FILENO);
        outPipe.read.reset();  // the reader is gone before the child starts
        break;
    }

    Pipe errPipe;
    actions.dup2(errPipe.write.get(), STDERR_FILENO);

    const SpawnAttributes attributes(options.output == Output::BrokenPipe);

    std::vector<std::string> words(std::begin(kProgramCommand), std::end(kProgramCommand));
    words.insert(words.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    char* noEnvironment[] = {nullptr};
    char** envp = options.emptyEnvironment ? noEnvironment : environ;

    pid_t pid = 0;
    check(posix_spawnp(&pid, argv[0], actions.get(), attributes.get(), argv.data(), envp),
          ("posix_spawnp " + words[0]).c_str());

    // Only the child may hold the write ends, or end of file never comes.
    inPipe.read.reset();
    outPipe.write.reset();
    errPipe.write.reset();

    RunResult result;
    const int status = collect(pid, outPipe.read, errPipe.read, result);
    result.exited = WIFEXITED(status);
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

std::string whyUnavailable(const RunOptions& options)
{
    // A Windows program under a launcher (Wine) meets closed descriptors and
    // broken pipes through the launcher's own handling of them, not as a
    // Windows program would; the suite built for Windows tests those itself.
    if (kProgramIsWindowsBuild && (options.input == Input::Closed || options.output != Output::Captured)) {
        return "the program under test is a Windows build started through a launcher";
    }
    // Node opens the null device on a standard descriptor that is closed when
    // it starts, so a module started through it writes there without error.
    if (kProgramIsWasiModule && options.output == Output::Closed) {
        return "Node's WASI puts the null device in place of a closed standard output";
    }
    // Linux, FreeBSD and NetBSD have /dev/full; macOS and others do not.
    if (options.output == Output::DevFull && ::access("/dev/full", W_OK) != 0) {
        return "this system has no /dev/full";
    }
    return "";
}
