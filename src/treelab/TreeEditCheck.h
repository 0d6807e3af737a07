#pragma once
// Checks the tree lab's edits of large trees off the frame thread. Checking an edit grows the
// edited tree's skeleton (CheckTreeRecord), which for a tree of hundreds of thousands of vertices
// takes longer than a frame; a worker does it here, edit after edit in the order they were made, and
// the frame thread takes each answer when it is ready and hands an accepted edit to the document
// (TreeWorldDocument::TakeCheckedEdit). An edit made while an earlier one of the same tree waits
// for its answer is made to the record that edit leaves, so no edit is lost; a refused edit leaves
// the record as it was, with the reason.

#include "defaultworld/TreePresets.h"
#include "treelab/TreeFields.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

class TreeEditCheck
{
public:
    // One edit of the document's tree `tree`: a field set to a value, or a preset applied.
    struct Edit
    {
        std::size_t tree = 0;
        const TreeField* field = nullptr;
        TreeFieldValue value;
        const TreePreset* preset = nullptr;
    };
    // The answer for one edit: `problem` is "" when it was accepted, and `after` is then the edited
    // record (`trial` its growth); `before` is the record the edit was made to.
    struct Checked
    {
        std::size_t tree = 0;
        // The edit in words as the undo history names it ("maxDepth = 9"); the field's name or
        // "preset NAME" when refused.
        std::string what;
        LabTreeRecord before, after;
        TreeGrowthTrial trial;
        std::string problem;
    };

    TreeEditCheck() = default;
    // Waits for the edit being checked and drops the others.
    ~TreeEditCheck();
    TreeEditCheck(const TreeEditCheck&) = delete;
    TreeEditCheck& operator=(const TreeEditCheck&) = delete;

    // Queues `edit`, made to `record` (the tree's record as the document holds it); while an
    // earlier edit of the same tree has not been taken, the edit is made to the record that one
    // leaves instead.
    void Submit(const LabTreeRecord& record, const Edit& edit);
    // The answer for the oldest edit, once it is ready; nothing before that.
    std::optional<Checked> Take();
    // Drops every edit not yet taken, as when the document changes under them (undo, a new world).
    void Forget();
    // An edit is waiting, being checked or ready and not yet taken.
    bool IsChecking() const;
    // Blocks until every submitted edit has its answer; for tests and benchmarks.
    void WaitUntilIdle();

private:
    struct Job
    {
        std::uint64_t generation = 0;
        LabTreeRecord record;
        Edit edit;
    };
    void Run();
    Checked Check(const Job& job);

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Job> waiting;
    std::deque<Checked> ready;
    bool running = false;
    std::optional<std::size_t> runningTree;
    bool stopping = false;
    // Forget starts a new generation; an answer of an older one is dropped.
    std::uint64_t generation = 0;
    // The record each tree's last accepted edit not yet taken leaves, which later edits are made to.
    std::unordered_map<std::size_t, LabTreeRecord> chained;
    std::thread worker;
};
