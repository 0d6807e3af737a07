#pragma once
// Runs one of our command-line tools through the shell and keeps what it printed, for the tests
// that check a tool's output and exit code.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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
// Cuts the output into its lines.
inline void SplitToolOutput(ToolRun& run)
{
    for (std::size_t start = 0; start < run.output.size();)
    {
        std::size_t end = run.output.find('\n', start);
        if (end == std::string::npos)
            end = run.output.size();
        run.lines.push_back(run.output.substr(start, end - start));
        start = end + 1;
    }
}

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
    SplitToolOutput(run);
    return run;
}

// A run with what it cost: the wall-clock time until it exited, and the processor time and the
// largest resident set of the shell and everything it waited for, the tool included.
struct MeasuredToolRun : ToolRun
{
    double seconds = 0;
    double cpuSeconds = 0;
    long peakKilobytes = 0;
};

// RunTool for the few checks that bound a tool's time and memory.
inline MeasuredToolRun RunToolMeasured(const std::string& command)
{
    MeasuredToolRun run;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0)
    {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    if (child < 0)
    {
        close(pipeEnds[0]);
        return run;
    }
    char buffer[4096];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) != 0;)
        if (got > 0)
            run.output.append(buffer, static_cast<std::size_t>(got));
        else if (errno != EINTR)
            break;
    close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR)
    {
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    run.peakKilobytes = usage.ru_maxrss;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    SplitToolOutput(run);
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
