/*
 * Checks how an entity's class and author are compared with wanted ones. A table runs MatchesClass
 * over class ids, explicit author lengths and the length -1, which takes the wanted author as a
 * terminated string. Two further tests cover ids that hold a zero byte, and MatchesAuthor, which
 * demands equal lengths.
 */
#include "worldfile/KscRecords.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Stores the author without a terminator, so only authorIdLength marks its end. The author has to
// fit in authorId.
KscEntity MakeEntity(uint16_t classId, const char* author)
{
    KscEntity entity;
    entity.classId = classId;
    entity.authorIdLength = static_cast<uint8_t>(std::strlen(author));
    std::memcpy(entity.authorId, author, entity.authorIdLength);
    return entity;
}

struct ClassRow
{
    const char* entityAuthor;
    uint16_t entityClass;
    uint16_t classId;
    int16_t authorIdLength;
    const char* authorId;
    bool matches;
};

// With -1 the entity's own length decides how many bytes are compared: TAVIKS matches TAVIK on
// five bytes, TAV fails at its terminator, and an entity without an author matches whatever is
// wanted. With a length from 0 up, the lengths must agree first.
const ClassRow kClassRows[] = {
    {"TAVIK", 517, 517, -1, nullptr, true},  {"TAVIK", 517, 516, -1, nullptr, false},
    {"TAVIK", 517, 517, 5, "TAVIK", true},   {"TAVIK", 517, 517, 5, "TAVIX", false},
    {"TAVIK", 517, 517, 4, "TAVI", false},   {"TAVIK", 517, 517, 0, nullptr, false},
    {"TAVIK", 517, 517, -1, "TAVIKS", true}, {"TAVIK", 517, 517, -1, "TAV", false},
    {"", 16, 16, -1, "TAVIK", true},         {"", 16, 16, 0, nullptr, true},
    {"", 16, 16, 5, "TAVIK", false},
};

TEST(KscEntity, MatchesClassByClassLengthAndAuthorPrefix)
{
    for (const ClassRow& row : kClassRows)
    {
        SCOPED_TRACE(testing::Message()
                     << "'" << row.entityAuthor << "' against " << row.classId << " " << row.authorIdLength
                     << " " << (row.authorId ? row.authorId : "null"));
        // The wanted author lives in a buffer of exactly its own bytes, so a read past them shows.
        std::unique_ptr<char[]> wanted;
        if (row.authorId)
        {
            const size_t length = std::strlen(row.authorId) + 1;
            wanted = std::make_unique<char[]>(length);
            std::memcpy(wanted.get(), row.authorId, length);
        }
        const KscEntity entity = MakeEntity(row.entityClass, row.entityAuthor);
        EXPECT_EQ(entity.MatchesClass(row.classId, row.authorIdLength, wanted.get()), row.matches);
    }
}

TEST(KscEntity, AnAuthorWithoutLengthEndsAtItsTerminator)
{
    // An id that holds a zero byte as its last byte matches the caller's string whose
    // terminator stands there; one whose zero byte comes earlier is a shorter id.
    KscEntity entity = MakeEntity(9, "");
    entity.authorIdLength = 3;
    std::memcpy(entity.authorId, "AB\0", 3);
    const char exact[] = "AB";
    const char shorter[] = "A";
    EXPECT_TRUE(entity.MatchesClass(9, -1, exact));
    EXPECT_FALSE(entity.MatchesClass(9, -1, shorter));
    // The length 3 ends the comparison before the X.
    EXPECT_TRUE(entity.MatchesClass(9, 3, "AB\0X"));
}

TEST(KscEntity, MatchesAuthorOnlyWithEqualLengthAndBytes)
{
    const KscEntity tavik = MakeEntity(517, "TAVIK");
    const KscEntity none = MakeEntity(16, "");
    EXPECT_TRUE(tavik.MatchesAuthor(5, "TAVIK"));
    EXPECT_FALSE(tavik.MatchesAuthor(5, "TAVIX"));
    EXPECT_FALSE(tavik.MatchesAuthor(4, "TAVI"));
    EXPECT_FALSE(tavik.MatchesAuthor(5, nullptr));
    // An empty id has no bytes to compare, so length 0 with a null pointer is a match.
    EXPECT_TRUE(none.MatchesAuthor(0, nullptr));
    EXPECT_FALSE(none.MatchesAuthor(5, "TAVIK"));
}
} // namespace
