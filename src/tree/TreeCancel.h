#pragma once
// A request, from any thread, that a tree build stop early. The build polls it as it grows each
// node and between the steps that stage branches and prepare their meshes; once it has seen it, the
// build stops with TREE_E_CANCELLED. A build that never sees it is the build it would be without.

#include <atomic>

class TreeCancel
{
public:
    void Cancel() { cancelled.store(true, std::memory_order_relaxed); }
    bool IsCancelled() const { return cancelled.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> cancelled{false};
};
