#pragma once
// The command line of a tool, read the way people expect of command-line tools: -h and --help
// print a usage text listing every option to standard output and exit 0; an unknown option, a
// missing or refused value and a wrong number of operands are refused with a message on standard
// error and exit 2; "--name=value" works as "--name value"; "--" ends the options, and nothing
// that starts with "-" is ever taken as an operand before it. A tool declares its options once,
// with their one-line explanations, and adding one is one call.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

class CommandLine
{
public:
    // `program` names the tool in messages; `operands` is how the usage line shows them
    // ("FILE", "[PATH]", "" for none); `summary` says in a line or two what the tool does.
    CommandLine(const char* program, const char* operands, const char* summary);

    // A switch without a value that sets *target.
    void Flag(const char* name, const char* help, bool* target);
    // An option with a value. `apply` answers "" when it takes the value, otherwise the reason it
    // refuses it, which completes "PROGRAM: NAME: VALUE " ("is not a number from 0 to 9").
    void Option(const char* name, const char* valueName, const char* help,
                std::function<std::string(const std::string& value)> apply);
    // An option with `count` values in the arguments after it (`valueNames` shows them, "X Y Z");
    // `apply` gets them all.
    void Option(const char* name, const char* valueNames, int count, const char* help,
                std::function<std::string(const std::vector<std::string>& values)> apply);
    // The number of operands the tool takes; more or fewer is a usage error.
    void Operands(std::size_t fewest, std::size_t most);
    // Text --help prints after the options (a file format, a list of names).
    void Epilogue(std::string text);
    // Where messages go; standard output and standard error unless a test says otherwise.
    void Streams(FILE* out, FILE* err);

    // True when the tool should run; otherwise it should exit with ExitCode(): 0 after the help
    // text, 2 after a usage error (which names itself and points at --help).
    bool Parse(int argc, char** argv);
    int ExitCode() const { return exitCode; }
    const std::vector<std::string>& OperandValues() const { return operands; }

    // Prints "PROGRAM: message" on the error stream.
    void Error(const std::string& message) const;
    void PrintHelp() const;

private:
    struct Entry
    {
        std::string name;
        std::string valueName; // empty for a flag
        std::string help;
        int count = 0; // values taken
        std::function<std::string(const std::vector<std::string>&)> apply;
    };

    const Entry* Find(const std::string& name) const;
    bool UsageError(const std::string& message);

    std::string program;
    std::string operandText;
    std::string summary;
    std::string epilogue;
    std::vector<Entry> entries;
    std::vector<std::string> operands;
    std::size_t fewestOperands = 0;
    std::size_t mostOperands = 0;
    int exitCode = 0;
    FILE* out = stdout;
    FILE* err = stderr;
};

// Why `path` cannot be read as a file, in words: the system's text for a missing or unreadable
// file ("No such file or directory"), "is a folder", "is not a regular file"; "" when it can.
std::string FileProblem(const std::string& path);

// Why `path`'s folder cannot take a new file: "no folder FOLDER", "FOLDER is not a folder"; ""
// when it can (the folder exists; whether it may be written is found on writing).
std::string OutputFolderProblem(const std::string& path);

// Why `path` cannot take the tool's output file: OutputFolderProblem's reasons, then the target's
// own ("is not a regular file" for a device or FIFO, "is a folder"); "" when it can.
std::string OutputFileProblem(const std::string& path);

// A tool's exit code once its standard output has been flushed: `exitCode` when everything printed
// reached it, otherwise 1 after "PROGRAM: standard output: REASON" on standard error, so that
// output lost to a full disk or a closed pipe is not reported as success.
int FinishStandardOutput(const char* program, int exitCode);

// Bytes from a file as text for a terminal: printable ASCII as it is, anything else (control bytes
// a forged name could use to drive the terminal, zero bytes inside an author id) as \xNN.
std::string Printable(const char* bytes, std::size_t length);
std::string Printable(const std::string& text);
