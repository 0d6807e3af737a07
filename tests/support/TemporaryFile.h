#pragma once
// A file in this test program's temporary folder. Every test process has a folder of its own
// (ProcessTempDir.cpp), so cases that CTest runs side by side never share a file.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

// Writes the bytes and returns the file's path; the folder goes when the program ends.
inline std::string WriteTemporary(const std::string& name, const std::string& bytes)
{
    const std::string path = testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}
