#pragma once
// Splits the body of a .x file (everything after the 16-byte header) into tokens, for the text
// form and for the binary token stream alike, so one parser serves both.

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class XTokenKind : std::uint8_t
{
    End,         // the input is used up
    Word,        // text: a run of name characters (names and numbers); binary: a NAME
    String,      // the characters between the quotes; binary: a STRING
    Integer,     // binary INTEGER
    IntegerList, // binary INTEGER_LIST: `count` little-endian u32 at `list`
    FloatList,   // binary FLOAT_LIST: `count` little-endian floats of the file's size at `list`
    Guid,        // binary GUID; the text form spells it as `<` words `>`
    OpenBrace,
    CloseBrace,
    OpenAngle,
    CloseAngle,
    Separator, // `,` or `;`, which files mix freely
    Template,  // the keyword `template`
    Other,     // brackets, parentheses, dots and type keywords: only found inside templates
};

struct XToken
{
    XTokenKind kind = XTokenKind::End;
    std::string_view text;      // Word and String
    std::uint32_t integer = 0;  // Integer
    const char* list = nullptr; // IntegerList and FloatList
    std::uint32_t count = 0;
};

// ASCII letters compared without regard to case, as the text form matches keywords and
// template names.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

class XTokenizer
{
public:
    // `doubles` says that binary float lists hold 8-byte values; the text form ignores it.
    XTokenizer(std::string_view body, bool binary, bool doubles);

    // The next token. False for input that is not a token: an unknown binary token id, data that
    // runs past the end (a list longer than the bytes left), an unclosed string.
    bool Next(XToken& token);

    std::size_t FloatSize() const { return doubles ? 8 : 4; }
    std::size_t RemainingBytes() const { return body.size() - position; }
    // Bytes of the body read so far, which is where a token that cannot be read starts.
    std::size_t Position() const { return position; }

private:
    bool NextText(XToken& token);
    bool NextBinary(XToken& token);

    std::string_view body;
    std::size_t position = 0;
    bool binary;
    bool doubles;
};
