// Records compared word for word: a zero of either sign in any one field makes a different
// material, light or matrix, a NaN matches the same NaN, and equal records match.

#include "platform/d3d9/D3D9SameBits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// The 32-bit words of a record, read and written one at a time so that each field is changed in turn.
template <typename Record> float Word(const Record& record, std::size_t word)
{
    float value;
    std::memcpy(&value, reinterpret_cast<const char*>(&record) + word * sizeof value, sizeof value);
    return value;
}

template <typename Record> void SetWord(Record& record, std::size_t word, float value)
{
    std::memcpy(reinterpret_cast<char*>(&record) + word * sizeof value, &value, sizeof value);
}

template <typename Record> void ExpectEachWordCounts(const char* what)
{
    static_assert(sizeof(Record) % sizeof(float) == 0);
    for (std::size_t word = 0; word < sizeof(Record) / sizeof(float); ++word)
    {
        Record a{};
        Record b{};
        EXPECT_TRUE(SameBits(a, b)) << what;
        SetWord(b, word, -0.0f);
        EXPECT_EQ(Word(a, word), Word(b, word)) << "0.0 and -0.0 are equal numbers";
        EXPECT_FALSE(SameBits(a, b)) << what << " word " << word;
        EXPECT_FALSE(SameBits(b, a)) << what << " word " << word;
        SetWord(a, word, std::numeric_limits<float>::quiet_NaN());
        SetWord(b, word, std::numeric_limits<float>::quiet_NaN());
        EXPECT_TRUE(SameBits(a, b)) << what << " word " << word << ": a NaN matches its own bits";
    }
}

TEST(SameBits, EveryWordOfAMaterialALightAndAMatrixCounts)
{
    ExpectEachWordCounts<D3DMATERIAL9>("material");
    ExpectEachWordCounts<D3DCOLORVALUE>("colour");
    ExpectEachWordCounts<D3DVECTOR>("vector");
    ExpectEachWordCounts<D3DMATRIX>("matrix");
    static_assert(sizeof(D3DMATERIAL9) == 17 * sizeof(float));
}

TEST(SameBits, ALightDiffersInItsTypeAndInEachNumber)
{
    D3DLIGHT9 a{};
    a.Type = D3DLIGHT_DIRECTIONAL;
    a.Diffuse = {1, 1, 1, 1};
    a.Direction = {0, -1, 0};
    D3DLIGHT9 b = a;
    EXPECT_TRUE(SameBits(a, b));
    b.Type = D3DLIGHT_POINT;
    EXPECT_FALSE(SameBits(a, b));
    // The floats after the type: 4 colour words three times, two vectors, seven numbers.
    for (std::size_t word = 1; word < sizeof(D3DLIGHT9) / sizeof(float); ++word)
    {
        b = a;
        const float value = Word(a, word);
        SetWord(b, word, value == 0 ? -0.0f : std::nextafter(value, 2.0f));
        EXPECT_FALSE(SameBits(a, b)) << "word " << word;
    }
}

TEST(SameBits, FloatArraysCompareOnlyTheCountAsked)
{
    const float a[3] = {1, 0.0f, 2};
    const float b[3] = {1, -0.0f, 3};
    EXPECT_TRUE(SameBits(a, b, 1));
    EXPECT_FALSE(SameBits(a, b, 2));
    EXPECT_TRUE(SameBits(a, b, 0));
}
} // namespace
