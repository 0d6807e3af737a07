#include "platform/core/FilePath.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace
{
bool PathExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The entry of folder whose name equals name ignoring ASCII case, or name itself.
std::string MatchEntry(const std::string& folder, const std::string& name)
{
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
    if (PathExists(path))
        return path;
    return ResolveComponents(path);
}

FILE* OpenFile(const char* windowsPath, const char* mode)
{
    const std::string path = ResolvePath(windowsPath);
    if (path.empty())
        return nullptr;
    return std::fopen(path.c_str(), mode);
}
