#pragma once
// A FIFO on disk and a guard for code that must not block on it: a test that checks a reader
// refuses a FIFO fails, instead of hanging, when the reader blocks after all.

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class Fifo
{
public:
    explicit Fifo(std::string path) : path_(std::move(path)) { made_ = mkfifo(path_.c_str(), 0600) == 0; }
    ~Fifo() { unlink(path_.c_str()); }
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;

    bool Made() const { return made_; }
    const std::string& Path() const { return path_; }

    // Runs `work` on a thread of its own and fails the test when it has not returned within two
    // seconds. A reader and a writer then open and close the FIFO until it returns, which lets an
    // open blocked for either end go on (to an end of file), so the test ends either way.
    ::testing::AssertionResult ReturnsWithoutBlocking(const std::function<void()>& work) const
    {
        std::future<void> done = std::async(std::launch::async, work);
        if (done.wait_for(std::chrono::seconds(2)) == std::future_status::ready)
            return ::testing::AssertionSuccess();
        while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        {
            const int reader = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
            const int writer = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            for (int end : {writer, reader})
                if (end >= 0)
                    close(end);
        }
        return ::testing::AssertionFailure() << "blocked on the FIFO " << path_;
    }

private:
    std::string path_;
    bool made_ = false;
};
