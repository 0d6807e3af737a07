#pragma once
// The data tree of a .x file: its data objects with their names, values and nested objects,
// references resolved to the objects they name. Templates declared in the file are skipped: the
// objects the loader reads have fixed layouts, and every other object is passed over whole.

#include "platform/core/Result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::uint32_t kNoXObject = 0xFFFFFFFFu;

// The deepest nesting of objects a file may use.
inline constexpr std::uint32_t kMaxXNesting = 256;

struct XObject
{
    std::string_view type; // the template name as written; empty for references and the file itself
    std::string_view name; // empty when unnamed; for a reference, the name it refers to
    std::uint32_t firstValue = 0;
    std::uint32_t valueCount = 0;
    std::uint32_t firstString = 0;
    std::uint32_t stringCount = 0;
    std::uint32_t firstChild = kNoXObject;
    std::uint32_t nextSibling = kNoXObject;
    std::uint32_t target = kNoXObject; // a reference's object, when some object bears that name
    bool reference = false;
};

// A string member and its place among the numbers of its object.
struct XString
{
    std::uint32_t position; // the number of the object's values before it
    std::string_view text;
};

enum class XFileForm : std::uint8_t
{
    Text,
    Binary,
    CompressedText,
    CompressedBinary,
};

// Filled in place by ParseXFile, because names and strings are views into `bytes`.
struct XFileTree
{
    XFileTree() = default;
    XFileTree(const XFileTree&) = delete;
    XFileTree& operator=(const XFileTree&) = delete;

    XFileForm form = XFileForm::Text;
    bool doubles = false;    // binary floats of 64 bits
    std::vector<char> bytes; // the whole file, inflated when it was compressed
    // objects[0] stands for the file: its children are the top-level objects in file order. Every
    // object comes after its parent, in the order the file opens them.
    std::vector<XObject> objects;
    std::vector<double> values; // numbers of all objects, each object's in one run
    std::vector<XString> strings;
};

// Parses a whole .x file: the 16-byte header (the data starts right after it, even on the same
// line), inflation of the compressed forms, tokens, the object tree and its references. Refuses with
// D3DXERR_INVALIDDATA a bad header, a cut file, a token out of place, a number too large for a float or
// nesting deeper than kMaxXNesting; E_OUTOFMEMORY when the tree cannot be held. Everything stored is bounded
// by a small multiple of the bytes given. On failure `tree` is left empty and `*problem`, when
// given, says why in words, with the line (text) or byte (binary) where parsing stopped
// ("\"junk\" out of place at line 1").
HRESULT ParseXFile(std::string_view file, XFileTree& tree, std::string* problem = nullptr);

// The same for bytes the tree may keep as they are, which spares a copy of an uncompressed file.
HRESULT ParseXFileBytes(std::vector<char> file, XFileTree& tree, std::string* problem = nullptr);

// Reads the file at a Windows path (see OpenFile) and parses it; D3DXERR_INVALIDDATA when it
// cannot be opened or read.
HRESULT ReadXFile(const char* windowsPath, XFileTree& tree, std::string* problem = nullptr);

// Walks the values and strings of one object in order. Reads fail once the object has no more
// of the kind asked for, so callers can check counts against Remaining() before allocating.
class XObjectReader
{
public:
    XObjectReader(const XFileTree& tree, const XObject& object);

    std::size_t Remaining() const { return valueEnd - value; }
    bool AtEnd() const { return value == valueEnd && string == stringEnd; }

    bool Number(double& out);
    // A whole number from 0 to 2^32 - 1.
    bool Dword(std::uint32_t& out);
    bool Float(float& out);
    // The next string member, which must come before any number not yet read.
    bool String(std::string_view& out);

private:
    const XFileTree& tree;
    std::uint32_t valueStart;
    std::uint32_t value;
    std::uint32_t valueEnd;
    std::uint32_t string;
    std::uint32_t stringEnd;
};

// The template name of `object` equals `type`, ignoring letter case as the text form does.
bool IsXType(const XObject& object, std::string_view type);
