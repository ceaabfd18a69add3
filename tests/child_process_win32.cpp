// The Win32 runner: CreateProcessW with anonymous pipes for the standard
// streams, one reader thread per output pipe, and a timeout.
//
// Handles: every handle this file makes is created not inheritable. Only the
// three meant for the child's standard streams are made inheritable, and
// they are also named in the child's PROC_THREAD_ATTRIBUTE_HANDLE_LIST, so
// the child inherits exactly those, whatever else this process holds. Right
// after the start, this process closes its copies of them: then the child
// holds the only write ends of the output pipes, and its exit brings end of
// file on both.

#include "child_process.h"

#include "command_line.h"
#include "program_under_test.h"

#include <windows.h>

#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Long enough for a slow start under Wine; shorter than CTest's timeout, so
// that a hanging program fails its own case with this runner's message.
constexpr DWORD kTimeoutMilliseconds = 30000;
// Once the child has exited, end of file on its pipes is due at once.
constexpr DWORD kGraceMilliseconds = 5000;

[[noreturn]] void fail(const std::string& what, DWORD error = GetLastError())
{
    throw std::runtime_error(what + " failed: Windows error " + std::to_string(error));
}

// A handle that closes itself.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }

    [[nodiscard]] HANDLE get() const { return handle_; }
    void reset(HANDLE handle = nullptr)
    {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
        handle_ = handle;
    }

private:
    HANDLE handle_ = nullptr;
};

struct Pipe {
    Pipe()
    {
        HANDLE readEnd = nullptr;
        HANDLE writeEnd = nullptr;
        if (CreatePipe(&readEnd, &writeEnd, nullptr, 0) == 0) {
            fail("CreatePipe");
        }
        read.reset(readEnd);
        write.reset(writeEnd);
    }
    Handle read;
    Handle write;
};

HANDLE openNullDevice()
{
    const HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (nul == INVALID_HANDLE_VALUE) {
        fail("CreateFileW(NUL)");
    }
    return nul;
}

std::wstring toWide(const std::string& utf8)
{
    if (utf8.empty()) {
        return std::wstring();
    }
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (length == 0) {
        fail("MultiByteToWideChar");
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, &wide[0], length);
    return wide;
}

// The child's standard handles, and the list that limits its inheritance to
// them.
class ChildHandles {
public:
    ChildHandles(HANDLE input, HANDLE output, HANDLE error)
    {
        startup_.StartupInfo.cb = sizeof startup_;
        startup_.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup_.StartupInfo.hStdInput = input;
        startup_.StartupInfo.hStdOutput = output;
        startup_.StartupInfo.hStdError = error;
        // A stream with no handle at all is left null, and is not listed.
        for (HANDLE handle : {input, output, error}) {
            if (handle != nullptr) {
                if (SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) == 0) {
                    fail("SetHandleInformation");
                }
                inherited_.push_back(handle);
            }
        }

        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (InitializeProcThreadAttributeList(list, 1, 0, &size) == 0) {
            fail("InitializeProcThreadAttributeList");
        }
        startup_.lpAttributeList = list;
        if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited_.data(),
                                      inherited_.size() * sizeof(HANDLE), nullptr, nullptr) == 0) {
            fail("UpdateProcThreadAttribute");
        }
    }
    ChildHandles(const ChildHandles&) = delete;
    ChildHandles& operator=(const ChildHandles&) = delete;
    ~ChildHandles()
    {
        if (startup_.lpAttributeList != nullptr) {
            DeleteProcThreadAttributeList(startup_.lpAttributeList);
        }
    }

    [[nodiscard]] STARTUPINFOW* startupInfo() { return &startup_.StartupInfo; }

private:
    STARTUPINFOEXW startup_{};
    std::vector<HANDLE> inherited_;
    std::vector<unsigned char> storage_;
};

// One of the child's output pipes, read to its end by a thread of its own,
// so that neither pipe can fill up while this process waits on the other.
// A pipe whose read end is already closed has nothing to read.
class Reader {
public:
    Reader(HANDLE pipe, std::string& text) : pipe_(pipe), text_(text)
    {
        if (pipe_ == nullptr) {
            return;
        }
        thread_.reset(CreateThread(nullptr, 0, &Reader::run, this, 0, nullptr));
        if (thread_.get() == nullptr) {
            fail("CreateThread");
        }
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() { finish(); }

    // Waits for end of file, which comes as soon as the child is gone, unless
    // some other process still holds a write end. After `milliseconds`, the
    // read is cancelled; false then.
    bool finish(DWORD milliseconds = 0)
    {
        if (thread_.get() == nullptr) {
            return true;
        }
        const bool ended = WaitForSingleObject(thread_.get(), milliseconds) == WAIT_OBJECT_0;
        if (!ended) {
            CancelSynchronousIo(thread_.get());
            WaitForSingleObject(thread_.get(), INFINITE);
        }
        thread_.reset();
        return ended;
    }

private:
    static DWORD WINAPI run(LPVOID self)
    {
        auto* reader = static_cast<Reader*>(self);
        char buffer[4096];
        DWORD count = 0;
        // ReadFile fails with ERROR_BROKEN_PIPE once every write end is closed.
        while (ReadFile(reader->pipe_, buffer, static_cast<DWORD>(sizeof buffer), &count, nullptr) != 0) {
            reader->text_.append(buffer, count);
        }
        return 0;
    }

    HANDLE pipe_;
    std::string& text_;
    Handle thread_;
};

}  // namespace

RunResult runProgram(const RunOptions& options)
{
    Pipe inPipe;  // its write end stays open until the child is done
    Handle nul;
    HANDLE input = nullptr;
    switch (options.input) {
    case Input::IdlePipe:
        input = inPipe.read.get();
        break;
    case Input::DevNull:
        nul.reset(openNullDevice());
        input = nul.get();
        break;
    case Input::Closed:
        break;
    }

    Pipe outPipe;
    HANDLE output = nullptr;
    switch (options.output) {
    case Output::Captured:
        output = outPipe.write.get();
        break;
    case Output::DevFull:
        throw std::runtime_error(whyUnavailable(options));
    case Output::Closed:
        outPipe.read.reset();
        break;
    case Output::BrokenPipe:
        output = outPipe.write.get();
        outPipe.read.reset();  // the reader is gone before the child starts
        break;
    }

    Pipe errPipe;
    ChildHandles handles(input, output, errPipe.write.get());

    std::vector<std::string> words(std::begin(kProgramCommand), std::end(kProgramCommand));
    words.insert(words.end(), options.arguments.begin(), options.arguments.end());
    std::wstring commandLine = toWide(windowsCommandLine(words));

    // An environment block is a run of "NAME=value" strings, each ended by a
    // null, and the whole ended by one more; an empty one is two nulls.
    wchar_t noEnvironment[] = {L'\0', L'\0'};
    void* environment = options.emptyEnvironment ? noEnvironment : nullptr;

    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE,
                       EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment,
                       nullptr, handles.startupInfo(), &process) == 0) {
        fail("CreateProcessW " + words[0]);
    }
    const Handle child(process.hProcess);
    const Handle thread(process.hThread);

    // Only the child may hold the write ends, or end of file never comes.
    inPipe.read.reset();
    nul.reset();
    outPipe.write.reset();
    errPipe.write.reset();

    RunResult result;
    Reader outReader(outPipe.read.get(), result.out);
    Reader errReader(errPipe.read.get(), result.err);
    if (WaitForSingleObject(child.get(), kTimeoutMilliseconds) == WAIT_TIMEOUT) {
        TerminateProcess(child.get(), 1);
        WaitForSingleObject(child.get(), INFINITE);
        throw std::runtime_error("the program did not exit within " + std::to_string(kTimeoutMilliseconds / 1000) +
                                 " s, and was killed");
    }
    const bool outEnded = outReader.finish(kGraceMilliseconds);
    const bool errEnded = errReader.finish(kGraceMilliseconds);
    if (!outEnded || !errEnded) {
        throw std::runtime_error("the program has exited, but a write end of its output pipes is still open "
                                 "elsewhere: a handle leaked");
    }

    DWORD exitCode = 0;
    if (GetExitCodeProcess(child.get(), &exitCode) == 0) {
        fail("GetExitCodeProcess");
    }
    result.exited = true;
    result.exitCode = static_cast<int>(exitCode);
    return result;
}

std::string whyUnavailable(const RunOptions& options)
{
    if (options.output == Output::DevFull) {
        return "Windows has no device on which every write fails, as /dev/full";
    }
    // Measured under Wine, and in line with Microsoft's documentation, which
    // calls such a stream "not associated with an output stream" rather than
    // an error: the C runtime drops the text and reports success.
    if (options.output == Output::Closed) {
        return "with no standard output handle, the C runtime discards the text without an error";
    }
    return "";
}
