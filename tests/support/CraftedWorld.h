#pragma once
// A world file that carries around its trees what the scene passes over, for the tests of saving
// worlds byte for byte. Tests using it link vl_defaultworld.

#include "defaultworld/DefaultWorld.h"
#include "worldfile/KscEntityRecords.h"
#include "worldfile/KscWriter.h"

#include <cstdint>
#include <vector>

// The first tree of the default world with what the scene does not read made non-zero: flag bits
// beside the sway bit, both name lists, the 30 uninterpreted bytes and bytes after the layout.
inline KscTreeRecord CraftedTree(const char* bark)
{
    KscTreeRecord tree =
        KscTreeRecord::Decode(EncodeTreeEntityData(DefaultWorldTrees().front(), bark)).value();
    tree.flags = 0x80000100u | KscTreeSways;
    tree.firstNames = {"alpha", "beta"};
    tree.secondNames = {"gamma"};
    for (size_t i = 0; i < tree.reserved.size(); ++i)
        tree.reserved[i] = uint8_t(0xA0 + i);
    tree.trailing = {1, 2, 3};
    return tree;
}

// A world with what the scene passes over around its trees: a chunk of a type nothing reads, with a
// child; a chunk of another editor holding a tree entity of its own; a tree inside a group, with a
// light after the group; and a tree at the top level after it all. The trees carry name lists,
// uninterpreted bytes and flag bits the scene does not read, and bytes after their layout.
inline std::vector<uint8_t> CraftedWorld()
{
    KscWriter writer;
    float matrix[16];
    KscSetIdentity(matrix);
    writer.BeginChunk(0x7777);
    writer.U32(0x12345678);
    writer.BeginChunk(0x7778, "SOMEONE");
    writer.Bytes("child", 5);
    writer.EndChunk();
    writer.EndChunk();
    writer.BeginChunk(KscChunkType::Group, "OTHER");
    writer.Name("theirs");
    writer.WriteEntity(KscTreeClass, "NotOurs", matrix, CraftedTree("Theirs.png").Encode().value(),
                       KscEditorAuthor);
    writer.EndChunk();
    writer.BeginGroup("Grove");
    matrix[12] = 3.0f;
    writer.WriteEntity(KscTreeClass, "Grouped", matrix, CraftedTree("Bark.png").Encode().value(),
                       KscEditorAuthor);
    writer.EndGroup();
    const std::vector<uint8_t> light(80, 0);
    writer.WriteEntity(KscLightClass, "Lamp", matrix, light);
    matrix[12] = -3.0f;
    writer.WriteEntity(KscTreeClass, "Alone", matrix, CraftedTree("Bark.png").Encode().value(),
                       KscEditorAuthor);
    return writer.Finish();
}
