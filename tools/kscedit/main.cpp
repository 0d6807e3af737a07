// kscedit: lists and edits the trees of a world file, for scripts and batch work.
//
//   kscedit WORLD [--list] [--tree N --set FIELD=VALUE ...] [--tree N --preset NAME] [--out FILE]
//
// Edits go through the tree lab's document (src/treelab), the code the viewer's panel uses: each
// value is checked as the scene checks a tree it loads, and a tree past the growth budget is
// refused; leaves=on gives a tree without leaves a foliage entity right after its own, leaves=off
// takes it out. The edits apply in the order given, each to the tree the last --tree named; the first
// refused one stops the run with nothing written. The world is then written to --out, or over
// WORLD when it was edited, replacing the file only once every byte is written; only the edited
// fields' bytes differ from the file read, and without an edit --out gets a copy of it. --list
// prints each tree and its fields after the edits; with no edit and no --out it is what runs.

#include "CommandLine.h"
#include "treelab/TreeWorldDocument.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace
{
struct Edit
{
    std::size_t tree;
    bool preset; // else a FIELD=VALUE setting
    std::string text;
};

void ListTrees(TreeWorldDocument& document)
{
    for (std::size_t i = 0; i < document.Trees().size(); ++i)
    {
        const std::string problem = document.CountVertices(i);
        const LabTree& tree = document.Tree(i);
        std::printf("tree %zu: %s\n", i, Printable(tree.name).c_str());
        if (problem.empty())
            std::printf("  vertices %zu\n", *tree.vertexCount);
        else
            std::printf("  not grown: %s\n", problem.c_str());
        for (const TreeField& field : TreeFields())
        {
            // A tree without leaves shows that, and not the defaults its leaves would start from.
            if (IsLeafField(field) && std::string_view(field.name) != "leaves" && !tree.record.foliage)
                continue;
            std::printf("  %s %s\n", field.name, Printable(FormatTreeField(field, tree.record)).c_str());
        }
    }
}

std::string PresetNames()
{
    std::string names;
    for (const TreePreset& preset : TreePresets())
        names += std::string(names.empty() ? "" : ", ") + preset.name;
    return names;
}

std::string FieldHelp()
{
    std::string text = "Fields (--set NAME=VALUE; vectors as X,Y,Z, sway and leaves as on or off;\n"
                       "the leaves.* fields once leaves are on):\n";
    for (const TreeField& field : TreeFields())
    {
        // In the column the options' explanations start in.
        const std::string name = "  " + std::string(field.name);
        text += name + std::string(name.size() < 26 ? 26 - name.size() : 1, ' ');
        text += field.tooltip;
        if (*field.unit)
            text += std::string(" (") + field.unit + ")";
        text += "\n";
    }
    return text + "Presets (--preset NAME): " + PresetNames() + ".\n";
}

int Run(int argc, char** argv)
{
    CommandLine commandLine("kscedit", "WORLD",
                            "Lists the trees of the world file WORLD with their fields, and edits them:\n"
                            "--set and --preset apply to the tree the last --tree named. An edited world\n"
                            "is written over WORLD, or to --out; only the edited fields' bytes change.");
    bool list = false;
    std::optional<std::size_t> tree;
    std::vector<Edit> edits;
    std::string out;
    commandLine.Flag("--list", "print each tree and its fields (after the edits)", &list);
    commandLine.Option("--tree", "N", "edit tree N (the numbers --list shows, from 0)",
                       [&tree](const std::string& value)
                       {
                           std::size_t used = 0;
                           unsigned long number = 0;
                           try
                           {
                               number = std::stoul(value, &used);
                           }
                           catch (...)
                           {
                               used = 0;
                           }
                           if (used == 0 || used != value.size() || value[0] == '-' || value[0] == '+')
                               return std::string("is not a tree number");
                           tree = number;
                           return std::string();
                       });
    auto needsTree = [&tree, &edits](bool preset)
    {
        return [&tree, &edits, preset](const std::string& value)
        {
            if (!tree)
                return std::string("needs --tree N before it");
            if (!preset && value.find('=') == std::string::npos)
                return std::string("is not FIELD=VALUE");
            edits.push_back({*tree, preset, value});
            return std::string();
        };
    };
    commandLine.Option("--set", "FIELD=VALUE", "set a field of the tree (see the fields below)",
                       needsTree(false));
    commandLine.Option("--preset", "NAME", "set every field a named preset holds", needsTree(true));
    commandLine.Option("--out", "FILE", "write the world to FILE instead of over WORLD",
                       [&out](const std::string& value)
                       {
                           out = value;
                           return std::string();
                       });
    commandLine.Operands(1, 1);
    commandLine.Epilogue(FieldHelp());
    if (!commandLine.Parse(argc, argv))
        return commandLine.ExitCode();

    const std::string world = commandLine.OperandValues()[0];
    if (const std::string problem = FileProblem(world); !problem.empty())
    {
        commandLine.Error(world + ": " + problem);
        return 1;
    }
    if (!out.empty())
        if (const std::string problem = OutputFileProblem(out); !problem.empty())
        {
            commandLine.Error(out + ": " + problem);
            return 1;
        }
    TreeWorldDocument document;
    if (!document.Load(world))
    {
        commandLine.Error(document.Problem());
        return 1;
    }
    for (const Edit& edit : edits)
    {
        std::string reason;
        if (edit.preset)
            reason = document.ApplyPreset(edit.tree, edit.text);
        else
        {
            const std::size_t equals = edit.text.find('=');
            reason =
                document.SetFieldText(edit.tree, edit.text.substr(0, equals), edit.text.substr(equals + 1));
        }
        if (!reason.empty())
        {
            commandLine.Error(world + ": tree " + std::to_string(edit.tree) + ": " +
                              (edit.preset ? "--preset " : "--set ") + edit.text + ": " + reason);
            return 1;
        }
    }
    if (list || (edits.empty() && out.empty()))
        ListTrees(document);
    if (edits.empty() && out.empty())
        return 0;
    std::string why;
    if (!document.SaveAs(out.empty() ? world : out, &why))
    {
        commandLine.Error(why);
        return 1;
    }
    std::printf("%s\n", document.Path().c_str());
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    return FinishStandardOutput("kscedit", Run(argc, argv));
}
