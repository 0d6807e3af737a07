#pragma once
// A write that fails part way, on any file system: while a FileSizeLimit lives, this process may
// not make a file grow past `bytes`, and a write beyond that fails with EFBIG (the signal the
// kernel would send instead is ignored), as a full disk or an I/O error would fail it. The shell
// form, for a tool run through RunTool, is kFileSizeLimitCommand.

#include <csignal>
#include <sys/resource.h>

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

// Put before a tool's command: its files may not grow past 512 bytes (one block of the shell's
// ulimit), and writes beyond fail with EFBIG.
inline constexpr const char* kFileSizeLimitCommand = "trap '' XFSZ; ulimit -f 1; ";
