#pragma once
// Undo and redo of tree edits. Each step keeps the whole records before and after the edit, so
// undoing gives back the exact records (the same bytes, the same tree and leaves bit for bit)
// whatever the edit was: one field, a preset, leaves turned on or off, or anything else. The
// history holds the last kSteps edits; an older one is forgotten as a new one comes, so it never
// grows past that.

#include "treelab/TreeFields.h"

#include <cstddef>
#include <deque>
#include <string>

struct TreeEdit
{
    std::size_t tree = 0; // which tree of the document
    std::string what;     // "maxDepth = 12", "preset oak": for a menu's "Undo ..." text
    LabTreeRecord before; // the tree's records, its leaves' included
    LabTreeRecord after;
};

class TreeEditHistory
{
public:
    static constexpr std::size_t kSteps = 128;

    // A new edit: it becomes the one Undo gives back, and whatever could be redone is forgotten.
    void Record(TreeEdit edit);
    // The edit to take back (set its tree to `before`), or null when there is none; it moves to
    // the redo side.
    const TreeEdit* Undo();
    // The edit to make again (set its tree to `after`), or null; it moves back to the undo side.
    const TreeEdit* Redo();
    // The edits Undo and Redo would give next, or null.
    const TreeEdit* NextUndo() const;
    const TreeEdit* NextRedo() const;
    std::size_t UndoCount() const { return done_; }
    std::size_t RedoCount() const { return edits_.size() - done_; }
    void Clear();

private:
    // Oldest first; the first done_ are done, the rest undone (redoable).
    std::deque<TreeEdit> edits_;
    std::size_t done_ = 0;
};
