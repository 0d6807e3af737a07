#pragma once
// Writing a file so that a failed write never costs what was there: the bytes go to a new file
// in the target's folder, which is renamed over the target only once every byte of it was
// written; on failure only that new file is removed. Targets that are not regular files (a
// device, a FIFO, a socket, a folder, also behind a symbolic link) are refused before anything
// is opened, so nothing blocks on them and nothing replaces or removes them.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

// Why `path` cannot be replaced by a new file, in words; "" when it can (nothing is there yet,
// or a regular file, or a symbolic link to one, which keeps the link and replaces its file).
// "is a folder", "is not a regular file", "is a symbolic link to nothing", or the system's text
// when the path cannot be looked at ("Permission denied").
std::string ReplacementProblem(const std::string& path);

// One replacement of a file written through a stream. Destroying it before Commit, or a failed
// Commit, removes the new file and leaves the target as it was.
class FileReplacement
{
public:
    FileReplacement() = default;
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Refuses what ReplacementProblem refuses, then makes the new file beside the target (with
    // the target's permissions when it exists). False with Error() set when either fails.
    bool Open(const std::string& path);
    // The new file's stream, null unless open; written as the caller likes until Commit.
    FILE* Stream() const { return stream_; }
    // Flushes and closes the stream and renames the new file over the target, but only when no
    // write, flush or close failed; otherwise removes it. False with Error() set on failure.
    bool Commit();
    // Removes the new file, if one is open; the target stays as it was.
    void Abandon();
    // The reason of the last failure, in words ("No space left on device", "is a folder").
    const std::string& Error() const { return error_; }

private:
    bool Fail(const std::string& reason);

    FILE* stream_ = nullptr;
    std::string target_;    // the file renamed over: the target, or the file its link names
    std::string temporary_; // the new file, while it exists
    std::string error_;
};

// Replaces the file at `path` with `bytes` through a FileReplacement; false with `*error` (when
// given) set to the reason when it cannot.
bool ReplaceFileContents(const std::string& path, std::span<const std::uint8_t> bytes,
                         std::string* error = nullptr);

// Flushes `stream` and says why what was written to it did not all arrive: "" when it did,
// otherwise the system's text ("No space left on device") or "a write failed". `earlier` is errno
// as the caller found it: a stream that dropped the buffer of a failed write flushes without
// error later, and errno then still tells why, unless it has been set since by something that is
// not a write error.
std::string FlushProblem(FILE* stream, int earlier);
