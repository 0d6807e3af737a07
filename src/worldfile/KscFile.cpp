/*
 * Reads a world file as a tree of framed chunks and passes them to handlers bound by type. Open or
 * OpenMemory checks the header and sets the mode; ProcessFile then starts the walk, in which
 * AdvanceChunk moves the stream and the stack of open chunks and Dispatch calls the handler for
 * the chunk on top. A handler reads its data and calls ProcessChildren to descend, so nested
 * levels share one stream, stack and read limit. Close resets the walk and the author filter but
 * keeps the handlers.
 */
#include "worldfile/KscFile.h"

#include "platform/core/FilePath.h"

#include <algorithm>
#include <bit>
#include <new>

// Fields are copied straight from the file into host integers.
static_assert(std::endian::native == std::endian::little, "the world file is little-endian");

namespace
{
constexpr char kMagic[4] = {'I', 'K', 'S', 'C'};
constexpr char kHeadMarker[4] = {'H', 'E', 'A', 'D'};
constexpr char kFootMarker[4] = {'F', 'O', 'O', 'T'};
constexpr int64_t kTrailerSize = 6;
} // namespace

bool IsKscHeaderValid(const KscFileHeader& header)
{
    // Versions may differ only in their low 16 bits: 0x02000005 passes, 0x02010000 does not.
    return std::equal(kMagic, kMagic + 4, header.magic) && header.version >= KscVersionFirst &&
           header.version <= KscVersionLast;
}

bool IsKscFile(const char* fileName)
{
    FILE* file = OpenFile(fileName, "rb");
    if (!file)
        return false;
    KscFileHeader header;
    // The chain stops at the first short read, and a header left partly unset is then not
    // examined.
    const bool complete =
        std::fread(&header.magic, 1, 4, file) == 4 && std::fread(&header.version, 1, 4, file) == 4 &&
        std::fread(&header.reserved[0], 1, 4, file) == 4 && std::fread(&header.reserved[1], 1, 4, file) == 4;
    std::fclose(file);
    return complete && IsKscHeaderValid(header);
}

KscFile::KscFile() = default;

KscFile::~KscFile()
{
    ClearHandlers();
    // Close moves the open entries to the spare list, so it must run before the loop that frees
    // that list.
    KscFile::Close();
    while (spareEntries_)
    {
        KscChunkEntry* next = spareEntries_->below;
        delete spareEntries_;
        spareEntries_ = next;
    }
}

void KscFile::Open(const char* fileName, KscOpenMode mode, KscFileHeader* header)
{
    // Checked before Close, so a wrong mode leaves an already open file as it was.
    if (mode != KscOpenMode::Read && mode != KscOpenMode::Write)
        throw KscErrorWrongMode;
    Close();
    if (mode == KscOpenMode::Read)
    {
        // A file that cannot be opened fails here too, as KscErrorInvalidFile; KscErrorOpenFailed
        // means the second open failed.
        if (!IsKscFile(fileName))
            throw KscErrorInvalidFile;
        if (!stream_.OpenRead(fileName))
            throw KscErrorOpenFailed;
        if (header)
        {
            header->version = 0;
            ReadExact(header->magic, 4);
            header->version = ReadValue<uint32_t>();
            header->reserved[0] = ReadValue<uint32_t>();
            header->reserved[1] = ReadValue<uint32_t>();
        }
    }
    else
    {
        if (!stream_.OpenWrite(fileName))
            throw KscErrorOpenFailed;
        // With the 4-byte magic these 20 bytes fill the 24 of KscFileHeaderSize.
        const uint32_t words[5] = {KscVersionFirst, 0, 0, 0, 0};
        if (stream_.Write(kMagic, 4) != 4 || stream_.Write(words, sizeof words) != sizeof words)
        {
            stream_.Close();
            throw KscErrorOpenFailed;
        }
    }
    // Set last: after a throw above, the mode is still the Closed that Close left.
    mode_ = mode;
}

void KscFile::OpenMemory(const void* data, size_t size, KscFileHeader* header)
{
    Close();
    KscFileHeader found;
    // Only the 16 bytes copied below are required here; for 16 to 23 bytes the first AdvanceChunk
    // throws.
    if (!data || size < 16)
        throw KscErrorInvalidFile;
    std::memcpy(&found, data, 16);
    if (!IsKscHeaderValid(found))
        throw KscErrorInvalidFile;
    stream_.OpenMemory(data, size);
    stream_.Seek(16, BufferedStream::Origin::Begin);
    if (header)
        *header = found;
    mode_ = KscOpenMode::Read;
}

void KscFile::OnUnhandledChunk(KscChunkEntry&, const KscChunkContext*)
{
    // Nothing needs to be skipped by hand: the next AdvanceChunk seeks to the chunk's ChildrenEnd,
    // past its data and children.
    RequireReadMode();
}

void KscFile::Close()
{
    stream_.Close();
    while (top_)
        PopChunk();
    depth_ = 0;
    // Open calls Close first, so a filter has to be set after opening; handlers may be registered
    // before.
    SetAuthorFilter(nullptr, 0);
    mode_ = KscOpenMode::Closed;
}

bool KscFile::RegisterHandler(uint16_t type, KscChunkHandler handler, void* userData)
{
    // Rebinding a type replaces its entry, which keeps one binding per type and makes the list
    // order irrelevant to Dispatch.
    for (HandlerBinding& binding : handlers_)
    {
        if (binding.type == type)
        {
            binding.handler = handler;
            binding.userData = userData;
            return true;
        }
    }
    try
    {
        handlers_.insert(handlers_.begin(), HandlerBinding{type, handler, userData});
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

void KscFile::ClearHandlers()
{
    handlers_.clear();
}

void KscFile::ProcessFile(const KscChunkContext* context)
{
    RequireReadMode();
    if (!stream_.IsOpen())
        throw KscErrorNoFile;
    ProcessChildren(context);
}

// On normal return the chunk that was on top is on top again. A handler should read its own data
// before calling this, because afterwards the position is at or past the data's end and BytesLeft
// gives 0.
void KscFile::ProcessChildren(const KscChunkContext* context)
{
    RequireReadMode();
    if (!stream_.IsOpen())
        throw KscErrorNoFile;
    if (!AdvanceChunk(nullptr, true))
        return;
    do
    {
        // Taken afresh each round, since AdvanceChunk pops the finished entry and may reuse its
        // storage for the sibling.
        KscChunkEntry& entry = *top_;
        if (entry.header.type == KscEntityChunkType ||
            AuthorMatches(entry.header.authorId, entry.header.authorIdLength))
            Dispatch(entry, context);
    } while (AdvanceChunk(nullptr, false));
}

// Moves to the first child of the top chunk, or closes that chunk and moves to its sibling; with
// an empty stack it starts at the first top-level chunk. False means the level has no further
// chunk, and the parent, if there is one, is then on top.
bool KscFile::AdvanceChunk(KscChunkHeader* headerOut, bool enterChildren)
{
    RequireReadMode();
    // The limit still stands at the end of the current chunk's data; the trailer lies beyond it
    // and could not be read otherwise.
    stream_.SetReadLimit(stream_.Size());
    if (!top_)
    {
        // A file that ends inside its header is cut, not empty.
        if (stream_.Size() < KscFileHeaderSize)
            throw KscErrorInvalidFile;
        SeekOrFail(KscFileHeaderSize);
    }
    else if (enterChildren)
    {
        SeekOrFail(top_->DataEnd());
    }
    else
    {
        // An absolute seek, so it does not matter how much of the chunk its handler read.
        SeekOrFail(top_->ChildrenEnd());
        KscChunkTrailer trailer;
        ReadChunkTrailer(&trailer);
        PopChunk();
        if (trailer.endMarker == KscEndOfLevel)
        {
            LimitReadsToCurrentChunk();
            return false;
        }
    }

    // A child must end, trailer included, inside its parent's children; a top-level chunk
    // inside the file.
    const int64_t regionEnd = top_ ? top_->ChildrenEnd() : stream_.Size();
    stream_.SetReadLimit(regionEnd);
    const int64_t position = Tell();
    KscChunkHeader header;
    try
    {
        ReadChunkHeader(header);
    }
    catch (KscErrorCode code)
    {
        // Bytes in a chunk's child region that do not begin with "HEAD" are no child: the chunk
        // has none and the walk goes on with its sibling, so what follows in the world is kept.
        // A marker whose header fields are cut still fails. At the top level only the end of the
        // file means no chunks: a file cut where its first chunk starts is not an empty world.
        const bool topLevel = !top_;
        if (!enterChildren || code != KscErrorBadMarker || (topLevel && position < regionEnd))
            throw;
        // The failed marker read may have consumed bytes, so the position goes back to the end of
        // the parent's data.
        SeekOrFail(position);
        LimitReadsToCurrentChunk();
        return false;
    }
    // The 15 bytes are marker 4, type 2, two lengths of 4 and the author length 1. At position 24
    // with a 5-byte author id and totalLength 100, children end at 144 and the trailer at 150,
    // which must not exceed regionEnd. The sum is 64-bit, so large lengths cannot wrap.
    const int64_t childrenEnd = position + 15 + header.authorIdLength + header.totalLength;
    if (header.dataLength > header.totalLength || childrenEnd + kTrailerSize > regionEnd)
        throw KscErrorBadMarker;
    PushChunk(header, position);
    if (headerOut)
        *headerOut = header;
    return true;
}

void KscFile::ReadChunkHeader(KscChunkHeader& header)
{
    RequireReadMode();
    char marker[4];
    // Only a missing marker gives KscErrorBadMarker; fields cut short give KscErrorInvalidFile.
    // AdvanceChunk relies on this difference to tell a childless chunk from a damaged one.
    if (stream_.Read(marker, 4) != 4 || !std::equal(marker, marker + 4, kHeadMarker))
        throw KscErrorBadMarker;
    std::memcpy(header.marker, marker, 4);
    header.type = ReadValue<uint16_t>();
    header.totalLength = ReadValue<uint32_t>();
    header.dataLength = ReadValue<uint32_t>();
    header.authorIdLength = ReadValue<uint8_t>();
    if (header.authorIdLength > 0)
        ReadExact(header.authorId, header.authorIdLength);
}

void KscFile::ReadChunkTrailer(KscChunkTrailer* trailer)
{
    RequireReadMode();
    KscChunkTrailer temporary;
    // Passing null still reads and checks the trailer but drops its contents.
    KscChunkTrailer& destination = trailer ? *trailer : temporary;
    if (stream_.Read(destination.marker, 4) != 4 ||
        !std::equal(kFootMarker, kFootMarker + 4, destination.marker))
        throw KscErrorBadMarker;
    if (stream_.Read(&destination.endMarker, 2) != 2)
        throw KscErrorBadMarker;
}

size_t KscFile::Read(void* buffer, size_t size)
{
    RequireReadMode();
    return stream_.Read(buffer, size);
}

size_t KscFile::Write(const void* buffer, size_t size)
{
    // Unlike Read, which throws in the wrong mode, this reports 0 bytes written.
    if (mode_ != KscOpenMode::Write)
        return 0;
    return stream_.Write(buffer, size);
}

bool KscFile::Seek(int64_t offset, KscSeekOrigin origin)
{
    return stream_.Seek(offset, origin == KscSeekOrigin::Begin ? BufferedStream::Origin::Begin
                                                               : BufferedStream::Origin::Current);
}

size_t KscFile::ReadString(int lengthBytes, std::string& out)
{
    const size_t length = lengthBytes == 1 ? ReadValue<uint8_t>() : ReadValue<uint16_t>();
    if (length == 0)
        return 0;
    // Checked before resizing, so a length larger than the remaining data costs no allocation.
    RequireRoom(length, 1);
    try
    {
        out.resize(length);
    }
    catch (const std::bad_alloc&)
    {
        throw KscErrorOutOfMemory;
    }
    ReadExact(out.data(), length);
    return length;
}

void KscFile::ReadBlock(KscDataBlock* block)
{
    if (!block)
        throw KscErrorNullBlock;
    block->kind = ReadValue<uint8_t>();
    const uint16_t size = ReadValue<uint16_t>();
    // Cleared before the size test, so a reused block does not keep old bytes when the size is 0.
    block->data.clear();
    if (size == 0)
        return;
    RequireRoom(size, 1);
    try
    {
        block->data.resize(size);
    }
    catch (const std::bad_alloc&)
    {
        throw KscErrorOutOfMemory;
    }
    ReadExact(block->data.data(), size);
}

void KscFile::SetAuthorFilter(const char* bytes, uint8_t length)
{
    if (!bytes)
        length = 0;
    std::copy(bytes, bytes + length, authorFilter_);
    authorFilterLength_ = length;
}

bool KscFile::AuthorMatches(const char* bytes, uint8_t length) const
{
    // A chunk without an author id passes whatever the filter. With the filter empty, as after
    // Close, only such chunks pass.
    if (length == 0)
        return true;
    if (length != authorFilterLength_ || !bytes)
        return false;
    return std::equal(bytes, bytes + length, authorFilter_);
}

void KscFile::Skip(int64_t size)
{
    if (size > BytesLeft())
        throw KscErrorInvalidFile;
    SeekOrFail(Tell() + size);
}

int64_t KscFile::BytesLeft() const
{
    // The position can lie past the limit, as after a walk over children, hence the floor of 0.
    return std::max<int64_t>(0, stream_.ReadLimit() - Tell());
}

void KscFile::RequireRoom(uint64_t count, uint64_t bytesEach) const
{
    // Dividing avoids the overflow that count * bytesEach could have. With 10 bytes left and 4
    // each, 10 / 4 is 2, so a count of 3 is refused.
    if (bytesEach > 0 && count > static_cast<uint64_t>(BytesLeft()) / bytesEach)
        throw KscErrorInvalidFile;
}

void KscFile::RequireReadMode() const
{
    if (mode_ != KscOpenMode::Read)
        throw KscErrorWrongMode;
}

void KscFile::SeekOrFail(int64_t position)
{
    if (!stream_.Seek(position, BufferedStream::Origin::Begin))
        throw KscErrorInvalidFile;
}

void KscFile::PushChunk(const KscChunkHeader& header, int64_t position)
{
    // Tested before an entry is taken, so a refused chunk leaves the stack and spare list
    // unchanged.
    if (depth_ >= KscMaxChunkDepth)
        throw KscErrorInvalidFile;
    KscChunkEntry* entry = spareEntries_;
    if (entry)
        spareEntries_ = entry->below;
    else
        entry = new (std::nothrow) KscChunkEntry;
    if (!entry)
        throw KscErrorOutOfMemory;
    entry->header = header;
    entry->position = position;
    entry->below = top_;
    entry->above = nullptr;
    if (top_)
        top_->above = entry;
    top_ = entry;
    ++depth_;
    LimitReadsToCurrentChunk();
}

// Needs a non-empty stack. The read limit is not restored here; AdvanceChunk sets it again after
// popping.
void KscFile::PopChunk()
{
    KscChunkEntry* entry = top_;
    top_ = entry->below;
    if (top_)
        top_->above = nullptr;
    entry->below = spareEntries_;
    spareEntries_ = entry;
    --depth_;
}

void KscFile::LimitReadsToCurrentChunk()
{
    // Stops handlers at the end of their own data, so they cannot run into the children.
    stream_.SetReadLimit(top_ ? top_->DataEnd() : stream_.Size());
}

void KscFile::Dispatch(KscChunkEntry& entry, const KscChunkContext* context)
{
    const auto binding = std::find_if(handlers_.begin(), handlers_.end(),
                                      [&](const HandlerBinding& b) { return b.type == entry.header.type; });
    try
    {
        if (binding != handlers_.end())
            binding->handler(binding->userData, entry, context);
        else
            OnUnhandledChunk(entry, context);
    }
    catch (const std::bad_alloc&)
    {
        // Handlers may allocate freely: running out of memory becomes a KscErrorCode here, while
        // codes they throw themselves pass through unchanged.
        throw KscErrorOutOfMemory;
    }
}
