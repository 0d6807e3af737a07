/*
 * Turns the body of a .x file into a stream of tokens, one for each call, from either the text or
 * the binary form. Next clears the token and hands over to the scanner that fits the form; both
 * scanners read on from the shared `position` and move it past what they accept. Running out of
 * input is a success that leaves the kind at End, while false means malformed data. Text and lists
 * are views into the body, so its storage must outlive the tokens.
 */
#include "platform/d3dx/xfile/XTokenizer.h"

#include <array>
#include <cstring>

namespace
{

// Binary token ids.
enum : std::uint16_t
{
    kName = 1,
    kString = 2,
    kInteger = 3,
    kGuid = 5,
    kIntegerList = 6,
    kFloatList = 7,
    kOpenBrace = 10,
    kCloseBrace = 11,
    kOpenParen = 12,
    kCloseParen = 13,
    kOpenBracket = 14,
    kCloseBracket = 15,
    kOpenAngle = 16,
    kCloseAngle = 17,
    kDot = 18,
    kComma = 19,
    kSemicolon = 20,
    kTemplate = 31,
    kFirstKeyword = 40, // WORD ... ARRAY
    kLastKeyword = 52,
};

// Copies the bytes because the value may sit at an unaligned address in the stream. The caller has
// to make sure that four bytes are there.
std::uint32_t ReadU32(const char* bytes)
{
    std::uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value; // the build targets little-endian machines only
}

// Character classes of the text form, looked up rather than compared in the loops that scan
// most of a text file.
enum : std::uint8_t
{
    kSpace = 1,
    kEndsWord = 2, // `#` is not among these, so that `-1.#IND00` stays one word
};

// Built at compile time and indexed through uint8_t, since a plain char may be negative. Bytes
// left at 0, including those from 0x80 up, are word characters; a NUL counts as white space.
constexpr auto kClasses = []
{
    std::array<std::uint8_t, 256> classes{};
    for (const char c : {' ', '\t', '\r', '\n', '\f', '\v', '\0'})
        classes[std::uint8_t(c)] = kSpace | kEndsWord;
    for (const char c : {'{', '}', '[', ']', '(', ')', '<', '>', ',', ';', '"'})
        classes[std::uint8_t(c)] = kEndsWord;
    return classes;
}();

bool IsSpace(char c)
{
    return kClasses[std::uint8_t(c)] & kSpace;
}

bool EndsWord(char c)
{
    return kClasses[std::uint8_t(c)] & kEndsWord;
}

} // namespace

// Folds A to Z by hand, so the result does not depend on the locale; other bytes must match
// exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

XTokenizer::XTokenizer(std::string_view body, bool binary, bool doubles)
    : body(body), binary(binary), doubles(doubles)
{
}

bool XTokenizer::Next(XToken& token)
{
    // Wipes what the last call left and sets the kind to End, which the scanners rely on when they
    // return true at the end of input.
    token = XToken{};
    return binary ? NextBinary(token) : NextText(token);
}

bool XTokenizer::NextText(XToken& token)
{
    const std::size_t size = body.size();
    for (;;)
    {
        while (position < size && IsSpace(body[position]))
            ++position;
        if (position >= size)
            return true; // End
        const char c = body[position];
        const bool lineComment = c == '#' || (c == '/' && position + 1 < size && body[position + 1] == '/');
        if (!lineComment)
            break;
        const void* newline = std::memchr(body.data() + position, '\n', size - position);
        // Stops on the newline itself, which the next round skips as white space. A comment on the
        // last line without a newline uses up the input.
        position = newline ? std::size_t(static_cast<const char*>(newline) - body.data()) : size;
    }

    const char c = body[position];
    switch (c)
    {
    case '{':
        token.kind = XTokenKind::OpenBrace;
        break;
    case '}':
        token.kind = XTokenKind::CloseBrace;
        break;
    case '<':
        token.kind = XTokenKind::OpenAngle;
        break;
    case '>':
        token.kind = XTokenKind::CloseAngle;
        break;
    case ',':
    case ';':
        token.kind = XTokenKind::Separator;
        break;
    case '[':
    case ']':
    case '(':
    case ')':
        token.kind = XTokenKind::Other;
        break;
    case '"':
    {
        // No escape sequences are known, and a string may run across lines. With the quote as the
        // very last byte the search length is 0, so the call fails like any unclosed string, with
        // `position` still on the quote.
        const void* close = std::memchr(body.data() + position + 1, '"', size - position - 1);
        if (!close)
            return false;
        const std::size_t end = std::size_t(static_cast<const char*>(close) - body.data());
        token.kind = XTokenKind::String;
        token.text = body.substr(position + 1, end - position - 1);
        position = end + 1;
        return true;
    }
    default:
    {
        // The first character is taken unchecked because the cases above have dealt with those
        // that end a word. `Mesh{` gives the word `Mesh` and leaves `{` for the next call.
        std::size_t end = position + 1;
        while (end < size && !EndsWord(body[end]))
            ++end;
        token.text = body.substr(position, end - position);
        token.kind = EqualsIgnoringCase(token.text, "template") ? XTokenKind::Template : XTokenKind::Word;
        position = end;
        return true;
    }
    }
    // Reached by the one-character tokens; strings and words have already moved `position` and
    // returned.
    ++position;
    return true;
}

bool XTokenizer::NextBinary(XToken& token)
{
    const std::size_t left = body.size() - position;
    if (left == 0)
        return true; // End
    if (left < 2)
        return false;
    const char* at = body.data() + position;
    // Low byte first, each widened as unsigned so that a high byte cannot smear its sign: 0x1F
    // 0x00 reads as 31, a template.
    const std::uint16_t id = std::uint16_t(std::uint8_t(at[0]) | std::uint8_t(at[1]) << 8);
    std::size_t length = 2;
    // The u32 that follows the id, when the bytes for it are there.
    auto header32 = [&](std::uint32_t& value)
    {
        if (left < 6)
            return false;
        value = ReadU32(at + 2);
        // Final for an INTEGER; names, strings and lists replace it with a length that includes
        // their payload.
        length = 6;
        return true;
    };

    switch (id)
    {
    case kName:
    case kString:
    {
        std::uint32_t n;
        // The subtraction cannot wrap, because header32 has already made sure of six bytes. With
        // 11 bytes left, n = 5 fits and n = 6 is refused.
        if (!header32(n) || n > left - 6)
            return false;
        token.kind = id == kName ? XTokenKind::Word : XTokenKind::String;
        token.text = std::string_view(at + 6, n);
        length = 6 + std::size_t(n);
        break;
    }
    case kInteger:
        if (!header32(token.integer))
            return false;
        token.kind = XTokenKind::Integer;
        break;
    case kGuid:
        // Two bytes of id and sixteen of GUID; the value is skipped, not handed out.
        if (left < 18)
            return false;
        token.kind = XTokenKind::Guid;
        length = 18;
        break;
    case kIntegerList:
    case kFloatList:
    {
        std::uint32_t n;
        if (!header32(n))
            return false;
        const std::size_t itemSize = id == kIntegerList ? 4 : FloatSize();
        // Divides rather than multiplies, so a huge count cannot overflow past the check. With 30
        // bytes left and 8-byte items, 24 / 8 allows a count of 3 and refuses 4.
        if (n > (left - 6) / itemSize)
            return false;
        token.kind = id == kIntegerList ? XTokenKind::IntegerList : XTokenKind::FloatList;
        token.list = at + 6;
        token.count = n;
        length = 6 + std::size_t(n) * itemSize;
        break;
    }
    case kOpenBrace:
        token.kind = XTokenKind::OpenBrace;
        break;
    case kCloseBrace:
        token.kind = XTokenKind::CloseBrace;
        break;
    case kOpenAngle:
        token.kind = XTokenKind::OpenAngle;
        break;
    case kCloseAngle:
        token.kind = XTokenKind::CloseAngle;
        break;
    case kComma:
    case kSemicolon:
        token.kind = XTokenKind::Separator;
        break;
    case kTemplate:
        token.kind = XTokenKind::Template;
        break;
    case kOpenParen:
    case kCloseParen:
    case kOpenBracket:
    case kCloseBracket:
    case kDot:
        token.kind = XTokenKind::Other;
        break;
    default:
        if (id < kFirstKeyword || id > kLastKeyword)
            return false;
        token.kind = XTokenKind::Other;
        break;
    }
    // Every failure returns before this, so `position` stays at the start of a token that was
    // refused.
    position += length;
    return true;
}
