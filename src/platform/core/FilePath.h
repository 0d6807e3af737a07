#pragma once
// File names as the program's data writes them (Windows style: backslashes, any letter case)
// turned into names this file system opens.

#include <cstdio>
#include <string>

// The path with every backslash turned into a slash and, when that path does not exist as
// written, each component that is missing replaced by the first entry of its folder whose name
// differs only in ASCII letter case. Components with no such entry are kept as written, so the
// result may name a file that does not exist yet. Never fails; an empty or null path gives "".
std::string ResolvePath(const char* windowsPath);

// Stands in for fopen on a Windows file name: opens ResolvePath(windowsPath) with the fopen
// mode given. Returns null when the file cannot be opened (errno as open leaves it), and, without
// blocking, when the name is not a regular file: a folder (errno EISDIR) or a FIFO, socket or
// device (errno ENOENT, as a file Windows would not open as a file).
FILE* OpenFile(const char* windowsPath, const char* mode);
