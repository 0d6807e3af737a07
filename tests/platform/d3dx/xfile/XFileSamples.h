#pragma once
// Small .x files shared by the reader, loader, tool and fuzz-seed tests.

#include "support/XFileWriter.h"

#include <string>

// A hierarchy with everything the loader reads, the same in every form:
// - material "Shared" (red, power 10, texture "bark.png") at the top, used by reference;
// - frame "Root" (translation 1, 2, 3) with child frame "Arm" (translation 0, 5, 0) holding
//   mesh "Body": 6 positions; a pentagon (0 1 2 3 4), a triangle (0 4 5) and a quad
//   (1 5 4 2); normals with their own indices that give positions 0 and 4 a second normal;
//   texture coordinates (i / 10, i / 5); material ids 1, 0, 1 over "Shared" and an inline green
//   material; a skin header; bones "Root" (vertices 0 1 2, weights 1 0.5 0) and "Arm" (vertices
//   1 5, weights 0.5 1), offsets translations by (-1, -2, -3) and (-1, -7, -3);
// - mesh "Loose" (one triangle) outside any frame;
// - animation set "Walk", without AnimTicksPerSecond: "Arm" with rotation keys at 0 and 100
//   (identity, then a quarter turn (w, x, y, z) = (0.7071068, 0, 0.7071068, 0)), position keys
//   at 0 and 100 ((0, 5, 0), (0, 6, 0)) and open options; "Root" with matrix keys at 0 and 50
//   (translation (1, 2, 3), then scale 2 with translation (1, 2, 4)).
std::string SampleXFile(XWriteForm form);

// One frame "Only" holding one triangle mesh "Tri" with normals, in the given form.
std::string SmallXFile(XWriteForm form);
