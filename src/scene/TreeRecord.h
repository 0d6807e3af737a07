#pragma once
// A tree entity's record and the growth parameters a tree is grown from, mapped field by field,
// so that the in-memory parameters may change without changing the file.

#include "tree/TreeGrowthParams.h"
#include "worldfile/KscEntityRecords.h"

// The growth parameters the record holds.
TreeGrowthParams GrowthParamsOf(const KscTreeRecord& record);
// Writes the growth parameters into the record; its other fields stay as they are.
void SetGrowthParams(KscTreeRecord& record, const TreeGrowthParams& params);
// A vector of the record (wind and grow direction, base size) and back.
D3DXVECTOR3 VectorOf(const float (&xyz)[3]);
void SetVector(float (&xyz)[3], const D3DXVECTOR3& vector);
