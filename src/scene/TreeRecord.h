#pragma once
// A tree entity's record and the growth parameters a tree is grown from, mapped field by field,
// so that the in-memory parameters may change without changing the file.

#include "tree/TreeFoliage.h"
#include "tree/TreeGrowthParams.h"
#include "worldfile/KscEntityRecords.h"

#include <string>

// The growth parameters the record holds.
TreeGrowthParams GrowthParamsOf(const KscTreeRecord& record);
// Writes the growth parameters into the record; its other fields stay as they are.
void SetGrowthParams(KscTreeRecord& record, const TreeGrowthParams& params);
// Why a tree cannot be grown from the record, for a message: the growth parameters'
// TreeGrowthParams::Problem, then a base size or grow direction that is not finite, and for a tree
// that sways a wind direction or sway angle that is not finite; empty when it can be grown. The
// scene skips such a tree, and an editor refuses an edit that would make one.
std::string TreeRecordProblem(const KscTreeRecord& record);
// A vector of the record (wind and grow direction, base size) and back.
D3DXVECTOR3 VectorOf(const float (&xyz)[3]);
void SetVector(float (&xyz)[3], const D3DXVECTOR3& vector);
// Why the scene grows no leaves from a foliage record, for a message: the foliage parameters'
// TreeFoliageParams::Problem, then a texture name too long for the scene's name buffer; empty
// when the leaves can be grown. An editor refuses an edit that would make such a record.
std::string FoliageRecordProblem(const KscFoliageRecord& record);
// The foliage parameters a foliage record holds (its texture name is the record's own), and back.
TreeFoliageParams FoliageParamsOf(const KscFoliageRecord& record);
void SetFoliageParams(KscFoliageRecord& record, const TreeFoliageParams& params);
