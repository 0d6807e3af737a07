#pragma once
// A file in this test program's temporary folder, named for this process: CTest runs the cases of
// one program side by side, each as a process of its own.

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

// Writes the bytes and returns the file's path; the folder goes when the program ends.
inline std::string WriteTemporary(const std::string& name, const std::string& bytes)
{
    const std::string path = testing::TempDir() + std::to_string(getpid()) + "-" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}
