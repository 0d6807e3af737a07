#pragma once
// Writes .x files for tests, fuzz seeds and benchmarks: the same calls give the same content in
// every form, so a test can check that the forms load alike.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class XWriteForm
{
    Text,
    Binary,
    Binary64, // binary with 64-bit floats
    CompressedText,
    CompressedBinary,
};

inline constexpr XWriteForm kAllXWriteForms[] = {XWriteForm::Text, XWriteForm::Binary, XWriteForm::Binary64,
                                                 XWriteForm::CompressedText, XWriteForm::CompressedBinary};

const char* XWriteFormName(XWriteForm form);

class XFileWriter
{
public:
    explicit XFileWriter(XWriteForm form);

    // `type` [name] `{`, and the matching `}`.
    XFileWriter& Begin(std::string_view type, std::string_view name = {});
    XFileWriter& End();
    XFileWriter& Dwords(const std::vector<std::uint32_t>& values);
    // Text writes each float with 9 significant digits, which reads back as the same float.
    XFileWriter& Floats(const std::vector<float>& values);
    XFileWriter& String(std::string_view text);
    XFileWriter& Reference(std::string_view name);
    // Text forms only: `text` as it stands, for the spellings real files use.
    XFileWriter& Raw(std::string_view text);

    // Header and body, compressed in blocks of `blockSize` bytes for the compressed forms.
    std::string Finish(std::size_t blockSize = 32768) const;

private:
    bool Text() const;
    void Token(std::uint16_t id);
    void U32(std::uint32_t value);

    XWriteForm form;
    std::string body;
};

// The compressed file for an uncompressed one: the same header with `tzip` or `bzip`, the total
// size, then blocks of raw deflate, each with the previous output as its dictionary.
std::string CompressXFile(std::string_view file, std::size_t blockSize = 32768);
