/*
 * Keeps one list with a cursor, done_, that Undo and Redo only move, while Record cuts the list at
 * it.
 */
#include "treelab/TreeEditHistory.h"

void TreeEditHistory::Record(TreeEdit edit)
{
    edits_.resize(done_);
    if (edits_.size() == kSteps)
        edits_.pop_front();
    edits_.push_back(std::move(edit));
    done_ = edits_.size();
}

const TreeEdit* TreeEditHistory::Undo()
{
    if (done_ == 0)
        return nullptr;
    // The pointer stays good until Record or Clear changes the list.
    return &edits_[--done_];
}

const TreeEdit* TreeEditHistory::Redo()
{
    if (done_ == edits_.size())
        return nullptr;
    return &edits_[done_++];
}

const TreeEdit* TreeEditHistory::NextUndo() const
{
    return done_ == 0 ? nullptr : &edits_[done_ - 1];
}

const TreeEdit* TreeEditHistory::NextRedo() const
{
    return done_ == edits_.size() ? nullptr : &edits_[done_];
}

void TreeEditHistory::Clear()
{
    edits_.clear();
    done_ = 0;
}
