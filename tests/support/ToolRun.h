#pragma once
// Runs one of our command-line tools through the shell and keeps what it printed, for the tests
// that check a tool's output and exit code.

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct ToolRun
{
    int exitCode = -1;              // -1 when the shell could not start or the tool did not exit
    std::string output;             // standard output as printed
    std::vector<std::string> lines; // the same output cut at newlines, without them
    std::string errors;             // standard error, when RunToolKeepingErrors kept it apart
};

// `command` goes to the shell as it stands, so callers add the redirection of standard error they
// want ("2>&1" to read errors with the output). Reads until the command closes its output.
inline ToolRun RunTool(const std::string& command)
{
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, got);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    for (std::size_t start = 0; start < run.output.size();)
    {
        std::size_t end = run.output.find('\n', start);
        if (end == std::string::npos)
            end = run.output.size();
        run.lines.push_back(run.output.substr(start, end - start));
        start = end + 1;
    }
    return run;
}

// The same with standard error sent to `errorsPath` (outside the folder the tool writes in, so
// that folder shows only what the tool made) and read back into `errors`.
inline ToolRun RunToolKeepingErrors(const std::string& command, const std::string& errorsPath)
{
    ToolRun run = RunTool(command + " 2>'" + errorsPath + "'");
    std::ifstream in(errorsPath);
    std::stringstream text;
    text << in.rdbuf();
    run.errors = text.str();
    return run;
}
