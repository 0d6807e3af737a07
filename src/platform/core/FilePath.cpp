/*
 * Finds the file on a case-sensitive file system that a Windows-style name refers to and opens it
 * as a stdio stream. OpenFile passes its name through ResolvePath, which tries the slashed path as
 * written and walks it component by component only when that fails. The walk runs left to right,
 * so a folder has its corrected name before its entries are searched for the next one. Nothing is
 * cached, so each call looks at the disk again.
 */
#include "platform/core/FilePath.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Any stat failure counts as absent, including a dangling link or a folder that may not be
// searched.
bool PathExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The entry of folder whose name equals name ignoring ASCII case, or name itself.
std::string MatchEntry(const std::string& folder, const std::string& name)
{
    // The walk of a relative path starts with an empty folder, which opendir would refuse; "."
    // lists the current directory instead.
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return name;
    std::string match = name;
    while (const dirent* entry = readdir(dir))
    {
        if (strcasecmp(entry->d_name, name.c_str()) == 0)
        {
            match = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return match;
}

// An empty folder adds no slash, so a relative path stays relative: "" and "a" give "a", while "/"
// and "a" give "/a".
std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + '/' + name;
}

std::string ResolveComponents(const std::string& path)
{
    std::string resolved = path[0] == '/' ? "/" : "";
    size_t start = 0;
    while (start < path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string name = path.substr(start, end - start);
        start = end + 1;
        // Doubled and trailing slashes yield empty names, which are dropped: "a//b/" becomes
        // "a/b".
        if (name.empty())
            continue;
        std::string candidate = JoinPath(resolved, name);
        if (name != "." && name != ".." && !PathExists(candidate))
            candidate = JoinPath(resolved, MatchEntry(resolved, name));
        resolved = candidate;
    }
    return resolved;
}
} // namespace

std::string ResolvePath(const char* windowsPath)
{
    if (!windowsPath || !*windowsPath)
        return {};
    std::string path = windowsPath;
    for (char& c : path)
    {
        if (c == '\\')
            c = '/';
    }
    // An exact match wins here, before any entry differing in case is considered.
    if (PathExists(path))
        return path;
    return ResolveComponents(path);
}

FILE* OpenFile(const char* windowsPath, const char* mode)
{
    const std::string path = ResolvePath(windowsPath);
    if (path.empty() || !mode)
        return nullptr;
    // fdopen neither creates nor truncates, so these flags must carry that part of the mode.
    int flags = 0;
    const bool update = std::strchr(mode, '+') != nullptr;
    switch (mode[0])
    {
    case 'r':
        flags = update ? O_RDWR : O_RDONLY;
        break;
    case 'w':
        flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    default:
        errno = EINVAL;
        return nullptr;
    }
    // With O_CREAT this makes open fail if the file already exists.
    if (std::strchr(mode, 'x'))
        flags |= O_EXCL;
    // Non-blocking, so that a FIFO without a writer (or a device) cannot hold the open forever;
    // only regular files are handed on, and they read and write as fopen's would.
    const int descriptor = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return nullptr;
    struct stat info
    {
    };
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))
    {
        // info starts zeroed, so a failed fstat reads as not a folder and gives ENOENT. The reason
        // is put in errno after close, which may overwrite errno itself.
        const int reason = S_ISDIR(info.st_mode) ? EISDIR : ENOENT;
        close(descriptor);
        errno = reason;
        return nullptr;
    }
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    // On success the stream owns the descriptor and fclose closes it; only a failed fdopen leaves
    // it to be closed here.
    FILE* file = fdopen(descriptor, mode);
    if (!file)
        close(descriptor);
    return file;
}
