// The open-file chooser: filter pairs and case-insensitive patterns, the folder listing, typed
// paths and the existence checks; and GetOpenFileNameA run modally on the offscreen driver,
// answered by synthetic keys and clicks from a modal script, with every text fitting its control.

#include "platform/ui/FileChooser.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/ModalWindow.h"
#include "support/ModalScript.h"
#include "support/PlacedTexts.h"
#include "support/SyntheticInput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// The viewer's own filter: three pairs, the last pattern list alone.
constexpr char kFilter[] = "All Supported Formats\0*.KSC;*.KSB;*.X\0"
                           "Kestrel Format (*.ksc,*.ksb)\0*.KSC;*.KSB\0"
                           "DirectX Mesh Files (*.x)\0*.X\0";

// Marks folders with a trailing slash so that one comparison of the list checks order and kind
// together: the folder "Zeta" becomes "Zeta/", the file "oak.x" stays as it is.
std::vector<std::string> Names(const std::vector<ChooserEntry>& entries)
{
    std::vector<std::string> names;
    for (const ChooserEntry& entry : entries)
        names.push_back(entry.folder ? entry.name + "/" : entry.name);
    return names;
}

class FileChooserTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side out of each other's folder;
        // removing it first clears what an earlier process with the same id may have left.
        folder = fs::temp_directory_path() / ("chooser_test_" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "meshes");
        fs::create_directories(folder / "Zeta");
        // The names mix letter cases on purpose, "notes.txt" fits none of the filters, and
        // ".hidden.ksc" fits one by its pattern yet must stay out of the listing. The sub-folder
        // has to exist by now, since an ofstream creates no directories.
        for (const char* name :
             {"trees.ksc", "Forest.KSB", "oak.x", "notes.txt", ".hidden.ksc", "meshes/pine.X"})
            std::ofstream(folder / name) << "x";
        // Resolves symbolic links in the temporary path, so that the tests can compare the
        // chooser's folder as plain text. It needs the folder to exist, hence its place at the
        // end.
        folderText = fs::canonical(folder).string();
    }

    void TearDown() override
    {
        // Takes away the modal script, so that no steps are carried over into the next test.
        SetModalScript(nullptr);
        fs::remove_all(folder);
    }

    // The filter index counts from zero here, while nFilterIndex in the OPENFILENAMEA record
    // counts from one: index 2 here is the same pair as 3 there.
    FileChooser Chooser(int filterIndex, DWORD flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST)
    {
        return FileChooser(ParseFilterPairs(kFilter), filterIndex, folderText, flags);
    }

    fs::path folder;
    std::string folderText;
};

TEST_F(FileChooserTest, FilterPairsAndPatternsIgnoreLetterCase)
{
    // The pairs are separated by embedded NULs, so the parser has to run on to an empty string.
    // The last explicit \0 of the literal and the terminator the language adds form that end.
    const std::vector<FileFilter> filters = ParseFilterPairs(kFilter);
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(filters[1].description, "Kestrel Format (*.ksc,*.ksb)");
    EXPECT_EQ(filters[0].patterns, (std::vector<std::string>{"*.KSC", "*.KSB", "*.X"}));
    EXPECT_EQ(filters[2].patterns, std::vector<std::string>{"*.X"});
    EXPECT_TRUE(ParseFilterPairs(nullptr).empty());
    EXPECT_EQ(ParseFilterPairs("Only a description\0\0").size(), 0u)
        << "a pair without patterns ends the list";

    struct Case
    {
        const char* name;
        const char* pattern;
        bool matches;
    };
    // A pattern must cover the whole name, so "trees.ksc.bak" fails "*.KSC". A dot in it is
    // literal, so "ksc" fails too, while "?" takes exactly one character. "*.*" is the exception
    // by Windows custom: it also matches "README", which has no dot.
    const Case cases[] = {
        {"trees.ksc", "*.KSC", true}, {"TREES.KSC", "*.ksc", true}, {"trees.ksc.bak", "*.KSC", false},
        {"oak.x", "*.X", true},       {"oak.xx", "*.X", false},     {"a.x", "?.x", true},
        {"ab.x", "?.x", false},       {"README", "*.*", true},      {"ksc", "*.KSC", false},
        {"x.ksc", "*ksc", true},
    };
    for (const Case& test : cases)
        EXPECT_EQ(MatchesPattern(test.name, test.pattern), test.matches) << test.name << " " << test.pattern;
}

TEST_F(FileChooserTest, ListsFoldersThenTheFilesOfTheFilterAndNavigates)
{
    FileChooser chooser = Chooser(0);
    EXPECT_EQ(chooser.Folder(), folderText);
    // Sorting ignores letter case within the folders and within the files: in byte order "Zeta"
    // would come before "meshes", as capitals precede small letters.
    EXPECT_EQ(Names(chooser.Entries()),
              (std::vector<std::string>{"meshes/", "Zeta/", "Forest.KSB", "oak.x", "trees.ksc"}));
    chooser.SetFilterIndex(2);
    EXPECT_EQ(Names(chooser.Entries()), (std::vector<std::string>{"meshes/", "Zeta/", "oak.x"}));
    chooser.SetFilterIndex(7);
    EXPECT_EQ(chooser.FilterIndex(), 2) << "an index past the list is ignored";

    ASSERT_TRUE(chooser.SetFolder(folderText + "/meshes"));
    EXPECT_EQ(Names(chooser.Entries()), std::vector<std::string>{"pine.X"});
    // A path that exists but names a file is no folder to enter.
    EXPECT_FALSE(chooser.SetFolder(folderText + "/trees.ksc"));
    chooser.GoToParent();
    EXPECT_EQ(chooser.Folder(), folderText);

    const char* home = std::getenv("HOME");
    // Copied into a string before setenv, which may invalidate the pointer getenv returned.
    const std::string savedHome = home ? home : "";
    setenv("HOME", (folderText + "/Zeta").c_str(), 1);
    chooser.GoHome();
    EXPECT_EQ(chooser.Folder(), folderText + "/Zeta");
    // Puts the variable back for whatever runs later in this process. The check before it is an
    // EXPECT, not an ASSERT, so a failure there still reaches this line.
    setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(FileChooserTest, TypedNamesAndPathsAreCheckedAsTheFlagsAsk)
{
    struct Case
    {
        const char* typed;
        DWORD flags;
        bool accepted;
        std::string chosen; // relative to the folder
        const char* message;
    };
    const DWORD mustExist = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    // The folder is checked before the file, and OFN_FILEMUSTEXIST implies that check:
    // "nowhere/missing.ksc" gets the path message even without OFN_PATHMUSTEXIST. With
    // OFN_PATHMUSTEXIST alone a new name in an existing folder passes, and with no flags the
    // folder may be missing too. "./meshes/../oak.x" shows that the chosen path comes back
    // normalised.
    const Case cases[] = {
        {"trees.ksc", mustExist, true, "trees.ksc", ""},
        {"meshes/pine.X", mustExist, true, "meshes/pine.X", ""},
        {"./meshes/../oak.x", mustExist, true, "oak.x", ""},
        {"missing.ksc", mustExist, false, "", "File not found"},
        {"nowhere/missing.ksc", mustExist, false, "", "Path does not exist"},
        {"nowhere/missing.ksc", OFN_FILEMUSTEXIST, false, "", "Path does not exist"},
        {"missing.ksc", OFN_PATHMUSTEXIST, true, "missing.ksc", ""},
        {"nowhere/new.ksc", 0, true, "nowhere/new.ksc", ""},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.typed);
        // A new chooser for each row keeps the folder and message of one row from reaching the
        // next.
        FileChooser chooser = Chooser(0, test.flags);
        chooser.fileName = test.typed;
        EXPECT_EQ(chooser.Accept(), test.accepted);
        if (test.accepted)
        {
            EXPECT_EQ(chooser.Chosen(), folderText + "/" + test.chosen);
        }
        // The empty text of the accepted rows is found at position 0 of any string, so this puts a
        // demand on the refused rows only.
        EXPECT_NE(chooser.Message().find(test.message), std::string::npos) << chooser.Message();
    }

    FileChooser chooser = Chooser(0);
    // An absolute path replaces the current folder instead of being appended to it. Accept()
    // returns false both here and on a refusal; the empty message and the cleared name are what
    // tell entering a folder from an error.
    chooser.fileName = folderText + "/meshes";
    EXPECT_FALSE(chooser.Accept()) << "a typed folder is entered";
    EXPECT_EQ(chooser.Folder(), folderText + "/meshes");
    EXPECT_TRUE(chooser.fileName.empty());
    EXPECT_TRUE(chooser.Message().empty());
}

using Script = synthetic::ModalSteps;

// Clicks aim at the middle of the rectangle the chooser reports, so the tests hold no layout
// numbers of their own: edges 10 and 30 give 20.
POINT Centre(const RECT& rect)
{
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// Owns everything its record points to. The pointers lead into this very object, which is why
// copying is deleted: a copy's record would still refer to the buffer and folder text of the
// original.
struct OpenCall
{
    char file[260] = {};
    OPENFILENAMEA record{};

    OpenCall(const std::string& folder, DWORD filterIndex, const char* initial = "")
    {
        std::snprintf(file, sizeof file, "%s", initial);
        record.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
        record.lpstrFilter = kFilter;
        record.nFilterIndex = filterIndex;
        record.lpstrFile = file;
        // One less than the size of the buffer, which leaves its last byte outside the room the
        // call is told of.
        record.nMaxFile = 259;
        // The member is assigned before its c_str() is taken, and must not be changed afterwards,
        // or the record would hold a dangling pointer.
        initialDir = folder;
        record.lpstrInitialDir = initialDir.c_str();
        record.Flags =
            OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    }
    OpenCall(const OpenCall&) = delete;
    OpenCall& operator=(const OpenCall&) = delete;

    std::string initialDir;
};

struct OpenCase
{
    const char* name;
    // Each step receives the window id and only pushes input; the chooser's own modal loop handles
    // it, and a later step sees the effect.
    std::vector<Script::Step> steps;
    BOOL result;
    std::string file; // relative to the folder, when chosen
    // Both indices count from one, as in the record: the value passed in and the value expected
    // there after the call.
    DWORD startIndex;
    DWORD endIndex;
};

// Each case opens its own chooser, and each case is a process of its own under CTest.
const std::vector<OpenCase>& OpenCases()
{
    static const std::vector<OpenCase> cases = {
        {"a typed name and Return",
         {[](Uint32 w) { synthetic::PushText(w, "trees.ksc"); },
          [](Uint32 w) { synthetic::PushTap(w, SDLK_RETURN); }},
         TRUE,
         "trees.ksc",
         2,
         2},
        {"a typed path into a sub-folder and Return",
         {[](Uint32 w) { synthetic::PushText(w, "meshes/pine.X"); },
          [](Uint32 w) { synthetic::PushTap(w, SDLK_RETURN); }},
         TRUE,
         "meshes/pine.X",
         1,
         1},
        {"Escape", {[](Uint32 w) { synthetic::PushTap(w, SDLK_ESCAPE); }}, FALSE, "", 2, 2},
        {"the filter list clicked open and its third entry chosen, then a name",
         {[](Uint32 w)
          {
              // The rectangles are asked for when the step runs, since the active chooser exists
              // only during the call.
              const POINT box = Centre(ActiveFileChooser()->FilterBoxRect());
              synthetic::PushClick(w, box.x, box.y);
          },
          [](Uint32 w)
          {
              // The items can be clicked only once the click of the step before has opened the
              // list. A failing ASSERT leaves just this lambda, so the click is skipped but the
              // chooser goes on running.
              ASSERT_EQ(ActiveFileChooser()->FilterItemRects().size(), 3u);
              const POINT item = Centre(ActiveFileChooser()->FilterItemRects()[2]);
              synthetic::PushClick(w, item.x, item.y);
          },
          [](Uint32 w)
          {
              // Looks at the effect of the step before: the third pair has only "*.X", so
              // "Forest.KSB" and "trees.ksc" are gone from the listing.
              EXPECT_EQ(Names(ActiveFileChooser()->Entries()),
                        (std::vector<std::string>{"meshes/", "Zeta/", "oak.x"}));
              synthetic::PushText(w, "oak.x");
          },
          [](Uint32 w) { synthetic::PushTap(w, SDLK_RETURN); }},
         TRUE,
         "oak.x",
         1,
         3},
    };
    return cases;
}

class OpenChooserTest : public FileChooserTest, public testing::WithParamInterface<std::size_t>
{
};

TEST_P(OpenChooserTest, RunsModallyUntilTheUserAnswers)
{
    const OpenCase& test = OpenCases()[GetParam()];
    SCOPED_TRACE(test.name);
    // A cancelled chooser must leave the caller's text; a chosen one starts from an empty field.
    OpenCall call(folderText, test.startIndex, test.result ? "" : "kept");
    {
        // The script must be in place before the call, which blocks until the steps have answered
        // the chooser.
        Script script(test.steps);
        EXPECT_EQ(GetOpenFileNameA(&call.record), test.result);
        // An equal count shows that the chooser stayed open until the last step.
        EXPECT_EQ(script.StepsRun(), test.steps.size()) << "the chooser closed early";
    }
    EXPECT_EQ(ActiveFileChooser(), nullptr);
    if (test.result)
    {
        const std::string path = folderText + "/" + test.file;
        EXPECT_EQ(std::string(call.file), path);
        EXPECT_EQ(call.record.nFilterIndex, test.endIndex);
        // nFileOffset is the index of the bare name in the buffer: in "/tmp/c/oak.x" it is 7, the
        // "o", and nFileExtension is 11, the "x", with the dot right before it at 10.
        EXPECT_EQ(std::string(call.file + call.record.nFileOffset), fs::path(path).filename().string());
        // Asserted rather than expected, because the next line indexes one below this value.
        ASSERT_GT(call.record.nFileExtension, 0);
        EXPECT_EQ(call.file[call.record.nFileExtension - 1], '.');
    }
    else
    {
        EXPECT_STREQ(call.file, "kept");
        EXPECT_EQ(call.record.nFilterIndex, test.endIndex);
        // FALSE alone does not tell a cancelled dialog from a failed one; an extended error of
        // zero does.
        EXPECT_EQ(CommDlgExtendedError(), 0u) << "the user cancelled";
    }
}

// The bound 4 is the number of rows in OpenCases(); a row added there runs only when the bound
// grows with it.
INSTANTIATE_TEST_SUITE_P(Answers, OpenChooserTest, testing::Range<std::size_t>(0, 4));

TEST_F(FileChooserTest, AMissingFileIsRefusedWithAMessageAndTheChooserStaysOpen)
{
    OpenCall call(folderText, 1);
    std::string message;
    Script script({
        [](Uint32 w) { synthetic::PushText(w, "missing.ksc"); },
        [](Uint32 w) { synthetic::PushTap(w, SDLK_RETURN); },
        [&message](Uint32 w)
        {
            // Copied while the chooser is still active, because it is gone once the call returns.
            // That this step runs at all shows that Return did not close the chooser.
            message = ActiveFileChooser()->Message();
            synthetic::PushTap(w, SDLK_ESCAPE);
        },
    });
    EXPECT_EQ(GetOpenFileNameA(&call.record), FALSE);
    EXPECT_EQ(script.StepsRun(), 3u);
    EXPECT_NE(message.find("missing.ksc"), std::string::npos) << message;
    EXPECT_NE(message.find("File not found"), std::string::npos) << message;
    EXPECT_STREQ(call.file, "");
}

// Labels, buttons, the folder, the entries and the filter list, closed and open, all fit the
// room their controls give them; a folder path longer than its field keeps its end, the folder's
// own name, in sight after an ellipsis.
TEST_F(FileChooserTest, EveryTextFitsItsControlAndALongFolderKeepsItsEnd)
{
    const fs::path deep = folder / "a_rather_long_folder_name_for_the_trees" /
                          "another_level_of_folders_below_that_one" / "and_the_folder_of_the_world_files";
    fs::create_directories(deep / "meshes");
    std::ofstream(deep / "trees.ksc") << "x";
    OpenCall call(deep.string(), 2);
    std::vector<std::string> outgrowing;
    std::string folderShown;
    std::vector<std::string> missing;
    // Gathers the texts that outgrow their room instead of asserting, so that one comparison at
    // the end covers the frames of all three steps.
    auto check = [&outgrowing]()
    {
        for (const std::string& text : placed::Outgrowing(LastFramePlacedTexts()))
            outgrowing.push_back(text);
    };
    Script script({
        [&](Uint32 w)
        {
            check();
            for (const PlacedText& text : LastFramePlacedTexts())
            {
                // Searched for by its last component, since the beginning of the path is expected
                // to be cut off.
                if (text.text.find("and_the_folder_of_the_world_files") != std::string::npos)
                    folderShown = text.text;
            }
            // The folder entry is drawn in brackets, and only the description of the chosen
            // filter, the second, shows while the list is closed.
            for (const char* text : {"Look in:", "File name:", "Files of type:", "Up", "Home", "Open",
                                     "Cancel", "[meshes]", "trees.ksc", "Kestrel Format (*.ksc,*.ksb)"})
            {
                if (!placed::Find(LastFramePlacedTexts(), text))
                    missing.push_back(text);
            }
            const POINT box = Centre(ActiveFileChooser()->FilterBoxRect());
            synthetic::PushClick(w, box.x, box.y);
        },
        [&](Uint32 w)
        {
            check();
            // These two descriptions are not the chosen one, so they are in sight only while the
            // list is open.
            for (const char* text : {"All Supported Formats", "DirectX Mesh Files (*.x)"})
            {
                if (!placed::Find(LastFramePlacedTexts(), text))
                    missing.push_back(text);
            }
            // The first Escape closes just the open list; the step after it, which the count of
            // three requires, sends the one that cancels the chooser.
            synthetic::PushTap(w, SDLK_ESCAPE);
        },
        [&](Uint32 w)
        {
            check();
            synthetic::PushTap(w, SDLK_ESCAPE);
        },
    });
    EXPECT_EQ(GetOpenFileNameA(&call.record), FALSE);
    EXPECT_EQ(script.StepsRun(), 3u);
    EXPECT_EQ(outgrowing, std::vector<std::string>{});
    EXPECT_EQ(missing, std::vector<std::string>{});
    // The UTF-8 bytes of the single ellipsis character, not three dots.
    const std::string ellipsis = "\xE2\x80\xA6";
    // rfind with position 0 can match only at the start, so this tests that the text begins with
    // the ellipsis.
    EXPECT_EQ(folderShown.rfind(ellipsis, 0), 0u) << folderShown;
    const std::string end = "/another_level_of_folders_below_that_one/and_the_folder_of_the_world_files";
    // Guards the subtraction below, which would wrap around on a text shorter than the expected
    // end.
    ASSERT_GT(folderShown.size(), end.size());
    EXPECT_EQ(folderShown.substr(folderShown.size() - end.size()), end);
}

TEST_F(FileChooserTest, RecordsItCannotUseAreRefusedWithoutAWindow)
{
    OpenCall call(folderText, 1);
    // No valid size for the record, so the call has to refuse it before relying on the other
    // fields.
    call.record.lStructSize = 12;
    EXPECT_EQ(GetOpenFileNameA(&call.record), FALSE);
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
    EXPECT_EQ(GetOpenFileNameA(nullptr), FALSE);
    // A valid size again, so that the missing file buffer is the only reason left to refuse.
    call.record.lStructSize = sizeof(OPENFILENAMEA);
    call.record.lpstrFile = nullptr;
    EXPECT_EQ(GetOpenFileNameA(&call.record), FALSE);

    // A chosen path longer than the buffer is refused, the buffer untouched.
    OpenCall small(folderText, 1);
    // "oak.x" alone would fit in 8 characters, but the full path with its folder counts. Only the
    // stated size shrinks; the array behind it keeps its 260 bytes.
    small.record.nMaxFile = 8;
    Script script({[](Uint32 w) { synthetic::PushText(w, "oak.x"); },
                   [](Uint32 w) { synthetic::PushTap(w, SDLK_RETURN); }});
    // Unlike the records above, this one does open the chooser: the length is known only after the
    // user has answered, hence the script.
    EXPECT_EQ(GetOpenFileNameA(&small.record), FALSE);
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    EXPECT_STREQ(small.file, "");
}
} // namespace
