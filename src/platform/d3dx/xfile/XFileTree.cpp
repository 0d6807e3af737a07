/*
 * Reads a .x file from disk into memory, hands the bytes to ParseXFileBytes, and gives typed
 * access to the tree that comes out. XObjectReader moves two cursors through the tree's shared
 * value and string arrays, bounded by one object's ranges. Dword and Float both read through
 * Number, so they advance the same cursor.
 */
#include "platform/d3dx/xfile/XFileTree.h"

#include "platform/core/FilePath.h"
#include "platform/d3dx/xfile/XTokenizer.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

HRESULT ReadXFile(const char* windowsPath, XFileTree& tree, std::string* problem)
{
    struct Closer
    {
        void operator()(FILE* file) const { std::fclose(file); }
    };
    const auto failure = [problem](HRESULT result, std::string why)
    {
        if (problem)
            *problem = std::move(why);
        return result;
    };
    std::unique_ptr<FILE, Closer> file(OpenFile(windowsPath, "rb"));
    if (!file)
        return failure(D3DXERR_INVALIDDATA, std::string("cannot be opened: ") + std::strerror(errno));
    std::vector<char> bytes;
    try
    {
        char chunk[65536];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
            bytes.insert(bytes.end(), chunk, chunk + got);
    }
    catch (const std::bad_alloc&)
    {
        return failure(E_OUTOFMEMORY, "out of memory");
    }
    // fread returns 0 both at the end of the file and on an error, so this test keeps a half-read
    // file from being parsed as a whole one.
    if (std::ferror(file.get()))
        return failure(D3DXERR_INVALIDDATA, std::string("cannot be read: ") + std::strerror(errno));
    return ParseXFileBytes(std::move(bytes), tree, problem);
}

XObjectReader::XObjectReader(const XFileTree& tree, const XObject& object)
    : tree(tree), valueStart(object.firstValue), value(object.firstValue),
      valueEnd(object.firstValue + object.valueCount), string(object.firstString),
      stringEnd(object.firstString + object.stringCount)
{
}

bool XObjectReader::Number(double& out)
{
    if (value == valueEnd)
        return false;
    out = tree.values[value++];
    return true;
}

bool XObjectReader::Dword(std::uint32_t& out)
{
    double number;
    // Number has already moved the cursor when a range test fails, so a refused value is consumed
    // and not left for another try.
    if (!Number(number) || number < 0.0 || number > 4294967295.0 || number != std::floor(number))
        return false;
    out = static_cast<std::uint32_t>(number);
    return true;
}

bool XObjectReader::Float(float& out)
{
    double number;
    if (!Number(number) || std::fabs(number) > 3.4028234663852886e38)
        return false;
    out = static_cast<float>(number);
    return true;
}

bool XObjectReader::String(std::string_view& out)
{
    // A string at position 2 is refused until two numbers have been read, which keeps both kinds
    // in file order.
    if (string == stringEnd || tree.strings[string].position > value - valueStart)
        return false;
    out = tree.strings[string++].text;
    return true;
}

bool IsXType(const XObject& object, std::string_view type)
{
    return EqualsIgnoringCase(object.type, type);
}
