#include "platform/d3dx/xfile/MsZip.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace
{

constexpr std::size_t kBlockLimit = 32768;
constexpr std::size_t kBlockHeader = 6; // inflated size, stored size, "CK"

std::uint32_t ReadU16(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8;
}

std::uint32_t ReadU32(const char* bytes)
{
    return ReadU16(bytes) | ReadU16(bytes + 2) << 16;
}

// One block as a whole raw deflate stream whose dictionary is the output before it.
bool InflateBlock(std::string_view input, std::size_t inflatedSize, std::string& out,
                  std::size_t dictionaryStart)
{
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK)
        return false;
    bool ok = true;
    const std::size_t dictionaryLength = out.size() - dictionaryStart;
    if (dictionaryLength > 0)
        ok = inflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(out.data() + dictionaryStart),
                                  static_cast<uInt>(dictionaryLength)) == Z_OK;
    const std::size_t start = out.size();
    if (ok)
    {
        out.resize(start + inflatedSize);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        stream.avail_in = static_cast<uInt>(input.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + start);
        stream.avail_out = static_cast<uInt>(inflatedSize);
        // Some writers end a block without the final-block mark: a full output is enough, as
        // long as the stream holds nothing beyond it.
        int result = inflate(&stream, Z_FINISH);
        ok = (result == Z_STREAM_END || result == Z_OK || result == Z_BUF_ERROR) && stream.avail_out == 0;
        if (ok && result != Z_STREAM_END)
        {
            unsigned char extra;
            stream.next_out = &extra;
            stream.avail_out = 1;
            result = inflate(&stream, Z_FINISH);
            ok = stream.avail_out == 1 && result != Z_DATA_ERROR && result != Z_NEED_DICT &&
                 result != Z_MEM_ERROR;
        }
    }
    inflateEnd(&stream);
    return ok;
}

} // namespace

HRESULT InflateMsZip(std::string_view header, std::string_view blocks, std::string& out)
{
    if (blocks.size() < 4)
        return D3DXERR_INVALIDDATA;
    const std::size_t total = ReadU32(blocks.data());
    if (total < header.size())
        return D3DXERR_INVALIDDATA;
    blocks.remove_prefix(4);
    try
    {
        out.assign(header);
        // A forged total must not allocate: room for a few times the compressed bytes is taken up
        // front, and the output grows beyond that only as blocks really inflate.
        out.reserve(std::min(total, header.size() + 4 * blocks.size()));
        while (!blocks.empty())
        {
            if (blocks.size() < kBlockHeader)
                return D3DXERR_INVALIDDATA;
            const std::size_t inflatedSize = ReadU16(blocks.data());
            const std::size_t storedSize = ReadU16(blocks.data() + 2);
            if (inflatedSize == 0 || inflatedSize > kBlockLimit || storedSize < 2 ||
                storedSize > blocks.size() - 4 || blocks[4] != 'C' || blocks[5] != 'K' ||
                inflatedSize > total - out.size())
                return D3DXERR_INVALIDDATA;
            const std::size_t dictionaryStart =
                out.size() - std::min(out.size() - header.size(), kBlockLimit);
            if (!InflateBlock(blocks.substr(kBlockHeader, storedSize - 2), inflatedSize, out,
                              dictionaryStart))
                return D3DXERR_INVALIDDATA;
            blocks.remove_prefix(4 + storedSize);
        }
        return out.size() == total ? S_OK : D3DXERR_INVALIDDATA;
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
}
