/*
 * Builds the content of an .x file in memory, either as text or as a stream of 16-bit tokens, and
 * can pack the result into compressed blocks. Each writing call appends at once to one shared
 * body, taking the text or token branch by the form fixed at construction. Calls therefore have to
 * come in file order, and nothing checks that opened objects are closed. Finishing puts a 16-byte
 * header before the body and, for compressed forms, hands both to the block compressor.
 */
#include "support/XFileWriter.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace
{
// Ids that introduce each item in the binary forms, stored as 16-bit values; a reader depends on
// these exact numbers.
enum : std::uint16_t
{
    kName = 1,
    kString = 2,
    kIntegerList = 6,
    kFloatList = 7,
    kOpenBrace = 10,
    kCloseBrace = 11,
    kSemicolon = 20,
};

// Low byte first whatever the host's order; bits above the sixteenth are dropped, so 0x12345 gives
// 45 23.
void AppendU16(std::string& out, std::uint32_t value)
{
    out.push_back(char(value & 0xFF));
    out.push_back(char(value >> 8 & 0xFF));
}

void AppendU32(std::string& out, std::uint32_t value)
{
    AppendU16(out, value & 0xFFFF);
    AppendU16(out, value >> 16);
}
} // namespace

const char* XWriteFormName(XWriteForm form)
{
    switch (form)
    {
    case XWriteForm::Text:
        return "Text";
    case XWriteForm::Binary:
        return "Binary";
    case XWriteForm::Binary64:
        return "Binary64";
    case XWriteForm::CompressedText:
        return "CompressedText";
    case XWriteForm::CompressedBinary:
        return "CompressedBinary";
    }
    return "?";
}

XFileWriter::XFileWriter(XWriteForm form) : form(form) {}

bool XFileWriter::Text() const
{
    return form == XWriteForm::Text || form == XWriteForm::CompressedText;
}

void XFileWriter::Token(std::uint16_t id)
{
    AppendU16(body, id);
}

void XFileWriter::U32(std::uint32_t value)
{
    AppendU32(body, value);
}

XFileWriter& XFileWriter::Begin(std::string_view type, std::string_view name)
{
    if (Text())
    {
        body.append(type);
        if (!name.empty())
            body.append(" ").append(name);
        body.append(" {\n");
        return *this;
    }
    // A name token carries its length, then the characters with no terminator. An object without a
    // name gets no second token at all, not one of length zero.
    Token(kName);
    U32(std::uint32_t(type.size()));
    body.append(type);
    if (!name.empty())
    {
        Token(kName);
        U32(std::uint32_t(name.size()));
        body.append(name);
    }
    Token(kOpenBrace);
    return *this;
}

XFileWriter& XFileWriter::End()
{
    if (Text())
        body.append("}\n");
    else
        Token(kCloseBrace);
    return *this;
}

XFileWriter& XFileWriter::Dwords(const std::vector<std::uint32_t>& values)
{
    if (Text())
    {
        // Commas separate and a semicolon ends the list: 3, 0, 1 becomes "3,0,1;". An empty list
        // leaves only the newline.
        for (std::size_t i = 0; i < values.size(); ++i)
            body.append(std::to_string(values[i])).append(i + 1 < values.size() ? "," : ";");
        body.append("\n");
        return *this;
    }
    Token(kIntegerList);
    U32(std::uint32_t(values.size()));
    for (const std::uint32_t v : values)
        U32(v);
    return *this;
}

XFileWriter& XFileWriter::Floats(const std::vector<float>& values)
{
    if (Text())
    {
        char number[32];
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            std::snprintf(number, sizeof number, "%.9g", double(values[i]));
            body.append(number).append(i + 1 < values.size() ? "," : ";");
        }
        body.append("\n");
        return *this;
    }
    Token(kFloatList);
    // The count is of values, not bytes. The token is the same for both float widths; only "0064"
    // or "0032" in the header tells a reader which to expect.
    U32(std::uint32_t(values.size()));
    for (const float v : values)
    {
        if (form == XWriteForm::Binary64)
        {
            const double d = v;
            char bytes[8];
            std::memcpy(bytes, &d, 8);
            body.append(bytes, 8);
        }
        else
        {
            char bytes[4];
            std::memcpy(bytes, &v, 4);
            body.append(bytes, 4);
        }
    }
    return *this;
}

XFileWriter& XFileWriter::String(std::string_view text)
{
    if (Text())
    {
        // Quotes inside the text are not escaped, so callers must pass text without them.
        body.append("\"").append(text).append("\";\n");
        return *this;
    }
    Token(kString);
    U32(std::uint32_t(text.size()));
    body.append(text);
    Token(kSemicolon);
    return *this;
}

XFileWriter& XFileWriter::Reference(std::string_view name)
{
    if (Text())
    {
        body.append("{ ").append(name).append(" }\n");
        return *this;
    }
    Token(kOpenBrace);
    Token(kName);
    U32(std::uint32_t(name.size()));
    body.append(name);
    Token(kCloseBrace);
    return *this;
}

XFileWriter& XFileWriter::Raw(std::string_view text)
{
    if (!Text())
        throw std::logic_error("raw text in a binary file");
    body.append(text);
    return *this;
}

// Leaves the body untouched, so one writer can be finished repeatedly, for instance with different
// block sizes.
std::string XFileWriter::Finish(std::size_t blockSize) const
{
    const bool binary = !Text();
    std::string file = "xof 0303";
    file += binary ? "bin " : "txt ";
    file += form == XWriteForm::Binary64 ? "0064" : "0032";
    // This newline falls after the 16 header bytes, so in a compressed file it belongs to the
    // packed data.
    if (!binary)
        file += "\n";
    file += body;
    if (form == XWriteForm::CompressedText || form == XWriteForm::CompressedBinary)
        return CompressXFile(file, blockSize);
    return file;
}

// Needs at least the 16 header bytes, since substr throws on less, and a block size above zero,
// since the loop advances by it.
std::string CompressXFile(std::string_view file, std::size_t blockSize)
{
    const std::string_view header = file.substr(0, 16);
    const std::string_view data = file.substr(16);
    std::string out(header);
    out.replace(8, 4, header.substr(8, 4) == "txt " ? "tzip" : "bzip");
    // The total counts the uncompressed file including its 16-byte header, not just the data.
    AppendU32(out, std::uint32_t(file.size()));
    for (std::size_t start = 0; start < data.size(); start += blockSize)
    {
        const std::size_t size = std::min(blockSize, data.size() - start);
        z_stream stream{};
        // Negative window bits select raw deflate, without zlib's header and checksum.
        deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        if (start > 0)
        {
            // Deflate looks back at most 32768 bytes. With blocks of 20000, the second block gets
            // 20000 bytes of dictionary and the third 32768 of the 40000 before it.
            const std::size_t dictionary = std::min<std::size_t>(start, 32768);
            deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(data.data() + start - dictionary),
                                 uInt(dictionary));
        }
        // Room for the worst case lets a single Z_FINISH call complete the block; the unused tail
        // is cut off afterwards.
        std::string packed(deflateBound(&stream, uLong(size)), '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + start));
        stream.avail_in = uInt(size);
        stream.next_out = reinterpret_cast<Bytef*>(packed.data());
        stream.avail_out = uInt(packed.size());
        deflate(&stream, Z_FINISH);
        packed.resize(packed.size() - stream.avail_out);
        deflateEnd(&stream);
        AppendU16(out, std::uint32_t(size));
        // The packed length includes the two "CK" bytes. Both lengths are 16-bit fields, which
        // limits how large a block may be.
        AppendU16(out, std::uint32_t(packed.size() + 2));
        out += "CK";
        out += packed;
    }
    return out;
}
