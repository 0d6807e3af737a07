/*
 * Replaces a file's contents so that the old file stays in place until the new one is complete.
 * Open checks the target and creates a temporary file beside it, the caller writes to the stream,
 * and Commit flushes, closes and renames it over the target. A failure at any step, or destruction
 * without a Commit, removes the temporary file. Problems travel as text, with an empty string
 * meaning none. ReplaceFileContents runs the whole sequence for a block of bytes.
 */
#include "platform/core/FileReplacement.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Short enough that the new file's name fits NAME_MAX whatever the target's name.
constexpr std::size_t kMostNameKept = 200;
// Bounds the search for an unused name; only a name that already exists leads to another attempt.
constexpr int kNameAttempts = 64;

std::string ProblemOfMode(mode_t mode)
{
    if (S_ISDIR(mode))
        return "is a folder";
    if (!S_ISREG(mode))
        return "is not a regular file";
    return "";
}

// A name no other writer is likely to pick at the same moment; O_EXCL settles any tie.
std::string TemporaryName(const std::string& target, int attempt)
{
    // The counter separates names made by this process even when the clock reading is the same.
    static unsigned counter = 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const unsigned long mixed = (static_cast<unsigned long>(getpid()) * 2654435761UL) ^
                                static_cast<unsigned long>(now.tv_nsec) ^ (++counter * 40503UL) ^
                                static_cast<unsigned long>(attempt);
    // The temporary file goes in the target's own folder because rename cannot move a file between
    // file systems.
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name =
        target.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, kMostNameKept);
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%08lx.tmp", mixed & 0xFFFFFFFFUL);
    return folder + "." + name + suffix;
}
} // namespace

std::string ReplacementProblem(const std::string& path)
{
    if (path.empty())
        return "is not a file name";
    struct stat link
    {
    };
    // A missing path is no problem, since the replacement will then create the file.
    if (lstat(path.c_str(), &link) != 0)
        return errno == ENOENT ? "" : std::strerror(errno);
    if (!S_ISLNK(link.st_mode))
        return ProblemOfMode(link.st_mode);
    struct stat named
    {
    };
    if (stat(path.c_str(), &named) != 0)
        return errno == ENOENT ? "is a symbolic link to nothing" : std::strerror(errno);
    return ProblemOfMode(named.st_mode);
}

FileReplacement::~FileReplacement()
{
    Abandon();
}

bool FileReplacement::Fail(const std::string& reason)
{
    Abandon();
    error_ = reason;
    return false;
}

bool FileReplacement::Open(const std::string& path)
{
    Abandon();
    error_.clear();
    if (const std::string problem = ReplacementProblem(path); !problem.empty())
        return Fail(problem);
    target_ = path;
    struct stat existing
    {
    };
    const bool exists = lstat(path.c_str(), &existing) == 0;
    if (exists && S_ISLNK(existing.st_mode))
    {
        // The link stays a link: its file is what gets replaced, in that file's folder.
        char* resolved = realpath(path.c_str(), nullptr);
        if (!resolved)
            return Fail(std::strerror(errno));
        target_ = resolved;
        std::free(resolved);
        if (stat(target_.c_str(), &existing) != 0)
            return Fail(std::strerror(errno));
    }
    int descriptor = -1;
    for (int attempt = 0; attempt < kNameAttempts && descriptor < 0; ++attempt)
    {
        temporary_ = TemporaryName(target_, attempt);
        // 0666 less the umask, as a file the target's writer would make anew.
        descriptor = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST)
            break;
    }
    if (descriptor < 0)
    {
        const int reason = errno;
        // No file was created here, and the last name tried may belong to another writer; clearing
        // it keeps Fail from deleting that file.
        temporary_.clear();
        return Fail(std::strerror(reason));
    }
    // The rename puts a new file in the old one's place, so the old permission bits are copied
    // over. For a link, `existing` now describes the file it leads to.
    if (exists)
        (void)fchmod(descriptor, existing.st_mode & 07777);
    stream_ = fdopen(descriptor, "wb");
    if (!stream_)
    {
        // Saved because close may change errno. `temporary_` stays set, so Fail removes the file
        // just created.
        const int reason = errno;
        close(descriptor);
        return Fail(std::strerror(reason));
    }
    return true;
}

bool FileReplacement::Commit()
{
    if (!stream_)
        return Fail(error_.empty() ? "is not open" : error_);
    // errno is handed over as it stands on entry, since it may still hold the reason for a write
    // that failed earlier.
    std::string problem = FlushProblem(stream_, errno);
    if (std::fclose(stream_) != 0 && problem.empty())
        problem = std::strerror(errno);
    // The stream is gone even if fclose failed, so it must be cleared before Fail, whose Abandon
    // would close it again.
    stream_ = nullptr;
    if (!problem.empty())
        return Fail(problem);
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0)
        return Fail(std::strerror(errno));
    // The temporary name has become the target, so nothing is left for Abandon to delete.
    temporary_.clear();
    return true;
}

void FileReplacement::Abandon()
{
    if (stream_)
        std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.empty())
        unlink(temporary_.c_str());
    temporary_.clear();
}

bool ReplaceFileContents(const std::string& path, std::span<const std::uint8_t> bytes, std::string* error)
{
    FileReplacement file;
    std::string reason;
    errno = 0;
    if (!file.Open(path))
        reason = file.Error();
    else if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.Stream()) != bytes.size())
    {
        reason = errno ? std::strerror(errno) : "a write failed";
        file.Abandon();
    }
    else if (!file.Commit())
        reason = file.Error();
    if (!reason.empty() && error)
        *error = reason;
    return reason.empty();
}

// The stream's error flag outlasts the failed write, so a flush can succeed although data was
// lost. `earlier` is believed only if it is an error a write can produce: ENOSPC is reported by
// name, while a leftover ENOENT gives the general message.
std::string FlushProblem(FILE* stream, int earlier)
{
    errno = 0;
    const bool flushed = std::fflush(stream) == 0;
    const int flushError = errno;
    if (flushed && !std::ferror(stream))
        return "";
    if (!flushed && flushError)
        return std::strerror(flushError);
    for (const int writeError : {ENOSPC, EIO, EPIPE, EFBIG, EDQUOT, EBADF})
        if (earlier == writeError)
            return std::strerror(earlier);
    return "a write failed";
}
