/*
 * Moves edits through two queues on one worker thread: Submit appends to waiting, Run takes the
 * front job, checks it with the mutex released and appends the answer to ready, and Take hands
 * that out. The mutex guards the queues, the flags, the generation and chained, through which an
 * accepted result reaches the tree's next job. Forget cuts across this by raising the generation,
 * which makes the worker discard an answer begun earlier.
 */
#include "treelab/TreeEditCheck.h"

#include <algorithm>
#include <utility>

TreeEditCheck::~TreeEditCheck()
{
    {
        // stopping changes under the lock, so the worker cannot test it, miss the change and sleep
        // through the notify below.
        std::lock_guard lock(mutex);
        stopping = true;
        waiting.clear();
    }
    wake.notify_all();
    if (worker.joinable())
        worker.join();
}

void TreeEditCheck::Submit(const LabTreeRecord& record, const Edit& edit)
{
    {
        std::lock_guard lock(mutex);
        waiting.push_back({generation, record, edit});
        if (!worker.joinable())
            worker = std::thread([this] { Run(); });
    }
    wake.notify_one();
}

std::optional<TreeEditCheck::Checked> TreeEditCheck::Take()
{
    std::lock_guard lock(mutex);
    if (ready.empty())
        return std::nullopt;
    Checked checked = std::move(ready.front());
    ready.pop_front();
    // Once the document holds what the tree's last queued edit left, later edits start from it.
    const bool lastOfTree = runningTree != checked.tree &&
                            std::none_of(waiting.begin(), waiting.end(),
                                         [&](const Job& job) { return job.edit.tree == checked.tree; }) &&
                            std::none_of(ready.begin(), ready.end(),
                                         [&](const Checked& next) { return next.tree == checked.tree; });
    // With two edits of tree 3, taking the first while the second waits keeps the entry; taking
    // the second erases it.
    if (lastOfTree)
        chained.erase(checked.tree);
    return checked;
}

void TreeEditCheck::Forget()
{
    std::lock_guard lock(mutex);
    ++generation;
    waiting.clear();
    ready.clear();
    chained.clear();
    idle.notify_all();
}

bool TreeEditCheck::IsChecking() const
{
    std::lock_guard lock(mutex);
    return !waiting.empty() || running || !ready.empty();
}

void TreeEditCheck::WaitUntilIdle()
{
    std::unique_lock lock(mutex);
    idle.wait(lock, [this] { return waiting.empty() && !running; });
}

void TreeEditCheck::Run()
{
    std::unique_lock lock(mutex);
    for (;;)
    {
        wake.wait(lock, [this] { return stopping || !waiting.empty(); });
        if (stopping)
            return;
        Job job = std::move(waiting.front());
        waiting.pop_front();
        // Looked up now, not in Submit, because the earlier edit's outcome was not known then.
        if (const auto found = chained.find(job.edit.tree); found != chained.end())
            job.record = found->second;
        running = true;
        runningTree = job.edit.tree;
        lock.unlock();
        Checked checked = Check(job);
        lock.lock();
        running = false;
        runningTree.reset();
        if (job.generation == generation)
        {
            // after is copied before the move below empties it; a refusal leaves the entry of the
            // last accepted edit standing.
            if (checked.problem.empty())
                chained[checked.tree] = checked.after;
            ready.push_back(std::move(checked));
        }
        if (waiting.empty())
            idle.notify_all();
    }
}

TreeEditCheck::Checked TreeEditCheck::Check(const Job& job)
{
    Checked checked;
    checked.tree = job.edit.tree;
    checked.before = job.record;
    checked.after = job.record;
    if (job.edit.preset)
    {
        checked.what = std::string("preset ") + job.edit.preset->name;
        checked.problem = ApplyTreePreset(checked.after, *job.edit.preset, &checked.trial);
    }
    else if (job.edit.field)
    {
        checked.problem = SetTreeField(checked.after, *job.edit.field, job.edit.value, &checked.trial);
        checked.what = job.edit.field->name;
        // Formatted from the edited record, so the text shows the value as stored.
        if (checked.problem.empty())
            checked.what += " = " + FormatTreeField(*job.edit.field, checked.after);
    }
    else
        checked.problem = "the edit names no field and no preset";
    return checked;
}
