// The viewer program itself, run as a person would start it where it cannot run: it must say why
// on standard error and end with exit code 1, not run unseen or end as if it had worked.

#include "support/TempFolder.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
// The viewer in `folder` with the environment changes given; standard error read with the output,
// and a run that does not end within a minute is cut off (and fails on its exit code).
ToolRun RunViewer(const std::string& folder, const std::string& environment)
{
    return RunTool("cd '" + folder + "' && env " + environment + " timeout -s KILL 60 " VIEWER_PATH " 2>&1");
}

TEST(ViewerProcessTest, WithoutADisplayWindowCreationFailsWithNoDisplayAndExitCodeOne)
{
    const std::string home = std::filesystem::current_path().string();
    const ToolRun run = RunViewer(home, "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    ASSERT_FALSE(run.lines.empty());
    // Other libraries SDL tries may add lines of their own before it.
    EXPECT_EQ(run.lines.back().rfind("verdaloom: no display: ", 0), 0u) << run.output;
}

TEST(ViewerProcessTest, StartedInAFolderWithoutDataItNamesThePathItTriedAndExitsWithOne)
{
    const TempFolder folder;
    const std::string where = std::filesystem::canonical(folder.Path()).string();
    const ToolRun run = RunViewer(where, "SDL_VIDEODRIVER=offscreen");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(run.output, "verdaloom: cannot load Data\\Trees.ksc relative to the folder " + where +
                              ": No such file or directory\n");
}
} // namespace
