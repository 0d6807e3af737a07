/*
 * Turns a tool's argument list into calls on option handlers plus a list of operands, and checks
 * paths and prints text for such tools. Options are declared first, each becoming an entry that
 * pairs a value count with a handler, and Parse then walks argv, looks each name up and runs its
 * handler at once. An empty string means "no objection" throughout, both from handlers and from
 * the path checks, while other text is the reason to show. Parse returning false leaves the exit
 * code to use in exitCode.
 */
#include "CommandLine.h"

#include "platform/core/FileReplacement.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace
{
// Column where the help texts start, counted in characters from the left edge.
constexpr int kHelpColumn = 26;
} // namespace

CommandLine::CommandLine(const char* program, const char* operands, const char* summary)
    : program(program), operandText(operands), summary(summary)
{
    // Listed only so that the help text shows it. Its handler is empty and must not be called, so
    // Parse deals with --help before it reaches apply.
    entries.push_back({"--help", "", "print this help and exit", 0, nullptr});
}

void CommandLine::Flag(const char* name, const char* help, bool* target)
{
    // A count of 0 makes Parse hand over an empty list and refuse "--name=value".
    entries.push_back({name, "", help, 0,
                       [target](const std::vector<std::string>&)
                       {
                           *target = true;
                           return std::string();
                       }});
}

void CommandLine::Option(const char* name, const char* valueName, const char* help,
                         std::function<std::string(const std::string& value)> apply)
{
    // Wraps the one-value handler in the list form that entries store. Reading values[0] is sound
    // because Parse calls apply only once it has collected `count` values.
    entries.push_back({name, valueName, help, 1,
                       [apply = std::move(apply)](const std::vector<std::string>& values)
                       { return apply(values[0]); }});
}

void CommandLine::Option(const char* name, const char* valueNames, int count, const char* help,
                         std::function<std::string(const std::vector<std::string>& values)> apply)
{
    entries.push_back({name, valueNames, help, count, std::move(apply)});
}

void CommandLine::Operands(std::size_t fewest, std::size_t most)
{
    // Both bounds are inclusive. They start at 0, so a tool that never calls this refuses every
    // operand.
    fewestOperands = fewest;
    mostOperands = most;
}

void CommandLine::Epilogue(std::string text)
{
    epilogue = std::move(text);
}

void CommandLine::Streams(FILE* output, FILE* errors)
{
    out = output;
    err = errors;
}

const CommandLine::Entry* CommandLine::Find(const std::string& name) const
{
    // The first entry wins when a name is declared twice. The pointer refers into the vector, so
    // declaring another option may invalidate it.
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) { return entry.name == name; });
    return found == entries.end() ? nullptr : &*found;
}

// Always returns false, so Parse can report and stop in one statement.
bool CommandLine::UsageError(const std::string& message)
{
    Error(message);
    std::fprintf(err, "Try '%s --help' for more information.\n", program.c_str());
    exitCode = 2;
    return false;
}

bool CommandLine::Parse(int argc, char** argv)
{
    // Operands and exit code start afresh on each call, but what handlers set in an earlier call
    // stays set.
    operands.clear();
    exitCode = 0;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        // A lone "-" counts as an operand, as does an empty argument, and after "--" so does
        // everything else.
        if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-')
        {
            operands.push_back(argument);
            continue;
        }
        if (argument == "--")
        {
            optionsEnded = true;
            continue;
        }
        if (argument == "-h" || argument == "--help")
        {
            PrintHelp();
            return false;
        }
        const std::size_t equals = argument.find('=');
        // Without a "=", `equals` is npos and substr yields the whole argument.
        const std::string name = argument.substr(0, equals);
        const Entry* entry = Find(name);
        // "--help=x" slips past the exact comparison above and is stopped here, before its empty
        // handler could be called.
        if (!entry || name == "--help")
            return UsageError("unknown option " + name);
        std::vector<std::string> values;
        if (entry->count == 0 && equals != std::string::npos)
            return UsageError(name + " takes no value");
        // "--size=3" gives the value "3" and the loop below takes nothing more; "--size=" gives an
        // empty value, which still counts as one.
        if (entry->count == 1 && equals != std::string::npos)
            values.push_back(argument.substr(equals + 1));
        else if (equals != std::string::npos)
            return UsageError(name + " takes " + std::to_string(entry->count) +
                              " values: " + entry->valueName);
        // Takes following arguments whatever they look like, so "-5" or even "--" can be a value.
        // Advancing i keeps them from being read again as options.
        while (int(values.size()) < entry->count && i + 1 < argc)
            values.emplace_back(argv[++i]);
        if (int(values.size()) < entry->count)
            return UsageError(name + " needs " + (entry->count == 1 ? "a value " : "the values ") +
                              entry->valueName);
        // Handlers run in command-line order, before later arguments are checked, so their effects
        // remain even if Parse then fails.
        const std::string refusal = entry->apply(values);
        if (!refusal.empty())
        {
            std::string shown;
            for (const std::string& value : values)
                shown += (shown.empty() ? "" : " ") + value;
            return UsageError(name + ": " + shown + " " + refusal);
        }
    }
    if (operands.size() < fewestOperands)
        return UsageError(operandText.empty() ? std::string("missing operand") : "missing " + operandText);
    // With at most one operand allowed, "a b" reports index 1, "b", the first one too many.
    if (operands.size() > mostOperands)
        return UsageError("unexpected operand " + operands[mostOperands]);
    return true;
}

void CommandLine::Error(const std::string& message) const
{
    std::fprintf(err, "%s: %s\n", program.c_str(), message.c_str());
}

void CommandLine::PrintHelp() const
{
    std::fprintf(out, "usage: %s [OPTION]...%s%s\n%s\n\nOptions:\n", program.c_str(),
                 operandText.empty() ? "" : " ", operandText.c_str(), summary.c_str());
    for (const Entry& entry : entries)
    {
        std::string left = "  " + std::string(entry.name == "--help" ? "-h, " : "") + entry.name;
        if (!entry.valueName.empty())
            left += " " + entry.valueName;
        // At least two spaces separate the columns: a left part of 24 characters still fits before
        // column 26, while one of 25 gets its own line, with the help below it.
        if (left.size() + 2 > std::size_t(kHelpColumn))
            std::fprintf(out, "%s\n%*s%s\n", left.c_str(), kHelpColumn, "", entry.help.c_str());
        else
            std::fprintf(out, "%-*s%s\n", kHelpColumn, left.c_str(), entry.help.c_str());
    }
    if (!epilogue.empty())
        std::fprintf(out, "\n%s", epilogue.c_str());
}

std::string FileProblem(const std::string& path)
{
    struct stat info
    {
    };
    // stat follows symbolic links, so a link is judged by its target.
    if (stat(path.c_str(), &info) != 0)
        return std::strerror(errno);
    if (S_ISDIR(info.st_mode))
        return "is a folder";
    if (!S_ISREG(info.st_mode))
        return "is not a regular file";
    // Opening is the test for read permission, which stat does not give. It comes after the type
    // checks because opening a FIFO could block.
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::strerror(errno);
    std::fclose(file);
    return "";
}

std::string OutputFolderProblem(const std::string& path)
{
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare name such as "out.txt" has no parent part and lands in the current folder.
    if (folder.empty())
        return "";
    // Passing an error_code keeps a failed lookup from throwing; the outcome is read from the
    // status instead.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(folder, error);
    if (!std::filesystem::exists(status))
        return "no folder " + folder.string();
    if (!std::filesystem::is_directory(status))
        return folder.string() + " is not a folder";
    return "";
}

std::string OutputFileProblem(const std::string& path)
{
    // The folder is checked first, so a missing one is named in the message.
    if (std::string problem = OutputFolderProblem(path); !problem.empty())
        return problem;
    return ReplacementProblem(path);
}

int FinishStandardOutput(const char* program, int exitCode)
{
    const std::string problem = FlushProblem(stdout, errno);
    if (problem.empty())
        return exitCode;
    std::fprintf(stderr, "%s: standard output: %s\n", program, problem.c_str());
    // A failure the tool already reported keeps its own code; only a success turns into 1.
    return exitCode == 0 ? 1 : exitCode;
}

std::string Printable(const char* bytes, std::size_t length)
{
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
    {
        // Where char is signed, a byte such as 0xE9 would be negative, failing the range test as
        // intended but printing as FFFFFFE9 instead of E9.
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x20 && byte < 0x7F)
        {
            text += static_cast<char>(byte);
            continue;
        }
        // Room for the backslash, the x, two hex digits and the terminating zero.
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        text += escaped;
    }
    return text;
}

std::string Printable(const std::string& text)
{
    return Printable(text.data(), text.size());
}
