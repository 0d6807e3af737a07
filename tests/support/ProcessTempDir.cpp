// Every test program gets a temporary folder of its own. CTest runs each discovered case as its own
// process, many at once, and cases that write "sample.x" or "world.ksc" under the shared /tmp/ would
// otherwise overwrite and delete each other's files. testing::TempDir() reads TEST_TMPDIR on every
// call, so setting it before main runs is enough; the folder goes when the program ends.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace
{

class ProcessTempDir
{
public:
    ProcessTempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/verdaloom-test-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            return; // keep gtest's default folder rather than fail every test
        folder = pattern;
        setenv("TEST_TMPDIR", (folder + "/").c_str(), 1);
    }
    ~ProcessTempDir()
    {
        if (folder.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    ProcessTempDir(const ProcessTempDir&) = delete;
    ProcessTempDir& operator=(const ProcessTempDir&) = delete;

private:
    std::string folder;
};

const ProcessTempDir processTempDir;

} // namespace
