#pragma once
// The world file container: a 24-byte file header, then a tree of typed chunks, each framed by
// a "HEAD" header and a "FOOT" trailer. KscFile walks that tree and hands every chunk to the
// handler bound to its type; all moves are absolute seeks computed from the chunk headers.

#include "worldfile/BufferedStream.h"
#include "worldfile/KscError.h"

#include <cstdint>
#include <string>
#include <vector>

enum class KscOpenMode : uint32_t
{
    Closed = 0,
    Read = 1,
    Write = 2
};

enum class KscSeekOrigin
{
    Begin,
    Current
};

constexpr uint32_t KscVersionFirst = 0x02000000;
constexpr uint32_t KscVersionLast = 0x0200FFFF;
constexpr int64_t KscFileHeaderSize = 24;
// The trailer's endMarker on the last chunk of a level.
constexpr uint16_t KscEndOfLevel = 0xF001;
// Entity chunks reach their handler whatever author id they carry.
constexpr uint16_t KscEntityChunkType = 0x80;
// Deeper nesting than this is refused, so a forged file cannot exhaust the stack.
constexpr int KscMaxChunkDepth = 256;

struct KscFileHeader
{
    char magic[4];
    uint32_t version;
    uint32_t reserved[2];
};

struct KscChunkHeader
{
    char marker[4];
    uint16_t type;
    uint32_t totalLength;
    uint32_t dataLength;
    uint8_t authorIdLength;
    char authorId[255];
};

struct KscChunkTrailer
{
    char marker[4];
    uint16_t endMarker;
};

// One open chunk on the stack; position is the file offset of its "HEAD".
struct KscChunkEntry
{
    KscChunkHeader header;
    int64_t position;
    KscChunkEntry* below;
    KscChunkEntry* above;

    int64_t DataStart() const { return position + 15 + header.authorIdLength; }
    int64_t DataEnd() const { return DataStart() + header.dataLength; }
    int64_t ChildrenEnd() const { return DataStart() + header.totalLength; }
};

// What a handler hands to the handlers of its chunk's children.
struct KscChunkContext
{
    uint16_t type;
    void* object;
};

// Reads the chunk's data; reports failure by throwing a KscErrorCode.
using KscChunkHandler = void (*)(void* userData, KscChunkEntry& entry, const KscChunkContext* context);

// A kind byte, a 16-bit size and that many owned bytes (empty for size 0).
struct KscDataBlock
{
    uint8_t kind = 0;
    std::vector<uint8_t> data;
};

bool IsKscHeaderValid(const KscFileHeader& header);
// True when the file opens and starts with the magic "IKSC" and a version this reader accepts.
bool IsKscFile(const char* fileName);

class KscFile
{
public:
    KscFile();
    virtual ~KscFile();
    KscFile(const KscFile&) = delete;
    KscFile& operator=(const KscFile&) = delete;

    // Read mode checks the header (KscErrorInvalidFile); write mode writes one. Throws on failure.
    virtual void Open(const char* fileName, KscOpenMode mode, KscFileHeader* header = nullptr);
    // Opens bytes in memory for reading as Open does a file; the bytes must outlive the walk.
    void OpenMemory(const void* data, size_t size, KscFileHeader* header = nullptr);
    // Called for a chunk whose type has no handler; skips it with its children.
    virtual void OnUnhandledChunk(KscChunkEntry& entry, const KscChunkContext* context);
    virtual void Close();

    bool RegisterHandler(uint16_t type, KscChunkHandler handler, void* userData);
    void ClearHandlers();

    void ProcessFile(const KscChunkContext* context);
    void ProcessChildren(const KscChunkContext* context);
    bool AdvanceChunk(KscChunkHeader* headerOut, bool enterChildren);
    KscChunkEntry* CurrentChunk() const { return top_; }
    void ReadChunkHeader(KscChunkHeader& header);
    void ReadChunkTrailer(KscChunkTrailer* trailer);

    size_t Read(void* buffer, size_t size);
    size_t Write(const void* buffer, size_t size);
    bool Seek(int64_t offset, KscSeekOrigin origin);
    int64_t Tell() const { return stream_.Tell(); }
    bool IsOpen() const { return stream_.IsOpen(); }
    KscOpenMode Mode() const { return mode_; }

    // Reads a length of lengthBytes (1 or 2) bytes and that many bytes of text into out; a
    // length of 0 leaves out untouched. Returns the length.
    size_t ReadString(int lengthBytes, std::string& out);
    void ReadBlock(KscDataBlock* block);

    void SetAuthorFilter(const char* bytes, uint8_t length);
    bool AuthorMatches(const char* bytes, uint8_t length) const;

    // Reads of a chunk's own data for handlers. They never go past the end of the current
    // chunk's data (or of the file at the top level): running out throws KscErrorInvalidFile.
    void ReadExact(void* destination, size_t size)
    {
        if (stream_.Read(destination, size) != size)
            throw KscErrorInvalidFile;
    }
    template <typename T> T ReadValue()
    {
        T value;
        ReadExact(&value, sizeof value);
        return value;
    }
    // Points at the next size bytes of the chunk's data and moves past them, for decoding many
    // fields at once; null (nothing consumed) when they are not all there or not at hand at once.
    const uint8_t* TakeBytes(size_t size) { return stream_.Take(size); }
    void Skip(int64_t size);
    // Bytes of the current chunk's own data after the position.
    int64_t BytesLeft() const;
    // Throws KscErrorInvalidFile unless count items of at least bytesEach bytes fit in BytesLeft,
    // so that a forged count is refused before anything is allocated for it.
    void RequireRoom(uint64_t count, uint64_t bytesEach) const;

private:
    struct HandlerBinding
    {
        uint16_t type;
        KscChunkHandler handler;
        void* userData;
    };

    void RequireReadMode() const;
    void SeekOrFail(int64_t position);
    void PushChunk(const KscChunkHeader& header, int64_t position);
    void PopChunk();
    void LimitReadsToCurrentChunk();
    void Dispatch(KscChunkEntry& entry, const KscChunkContext* context);

    KscOpenMode mode_ = KscOpenMode::Closed;
    BufferedStream stream_;
    KscChunkEntry* top_ = nullptr;
    char authorFilter_[255] = {};
    uint8_t authorFilterLength_ = 0;
    std::vector<HandlerBinding> handlers_;
    // Entries left by popped chunks, reused so that a walk allocates only for its deepest nesting.
    KscChunkEntry* spareEntries_ = nullptr;
    int depth_ = 0;
};
