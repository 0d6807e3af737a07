/*
 * Serves reads from a window of bytes, either a 64 KB storage block refilled from a file or the
 * caller's whole memory block. The inline Read and Take handle requests that fit before readEnd_;
 * the rest arrive at ReadSlow and TakeSlow, which refill the window where they can. The position
 * is not stored: Tell derives it from bufferStart_ and cursor_, so code that replaces the window
 * must set both. UpdateReadEnd has to follow a change of the window or of limit_, because readEnd_
 * is what the fast paths test. Writes bypass the window.
 */
#include "worldfile/BufferedStream.h"

#include "platform/core/FilePath.h"

#include <algorithm>
#include <sys/stat.h>

BufferedStream::BufferedStream() = default;

BufferedStream::~BufferedStream()
{
    Close();
}

bool BufferedStream::OpenRead(const char* fileName)
{
    Close();
    file_ = OpenFile(fileName, "rb");
    if (!file_)
        return false;
    // Our buffer is the only one; the C library's would copy every byte twice.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    struct stat info;
    if (fstat(fileno(file_), &info) != 0)
    {
        Close();
        return false;
    }
    // Kept across Close and reused by later opens; it must exist before EmptyBufferAt points the
    // window at it.
    if (!storage_)
        storage_ = std::make_unique<uint8_t[]>(kBufferSize);
    size_ = info.st_size;
    limit_ = size_;
    open_ = true;
    EmptyBufferAt(0);
    filePosition_ = 0;
    return true;
}

bool BufferedStream::OpenWrite(const char* fileName)
{
    Close();
    file_ = OpenFile(fileName, "wb");
    if (!file_)
        return false;
    open_ = true;
    EmptyBufferAt(0);
    return true;
}

void BufferedStream::OpenMemory(const void* data, size_t size)
{
    Close();
    memory_ = static_cast<const uint8_t*>(data);
    size_ = static_cast<int64_t>(size);
    limit_ = size_;
    open_ = true;
    ShowMemoryAt(0);
}

void BufferedStream::Close()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    memory_ = nullptr;
    open_ = false;
    size_ = 0;
    limit_ = 0;
    EmptyBufferAt(0);
}

size_t BufferedStream::Write(const void* source, size_t size)
{
    if (!file_ || !open_)
        return 0;
    const size_t written = std::fwrite(source, 1, size, file_);
    // The window is empty while writing, so advancing its start is what makes Tell report the
    // bytes written.
    bufferStart_ += static_cast<int64_t>(written);
    return written;
}

bool BufferedStream::Seek(int64_t offset, Origin origin)
{
    const int64_t target = origin == Origin::Begin ? offset : Tell() + offset;
    if (target < 0 || !open_)
        return false;
    // The end is inclusive: a target just past the last buffered byte leaves the window used up,
    // and the next read tries to refill from there.
    if (target >= bufferStart_ && target <= bufferStart_ + (bufferEnd_ - buffer_))
    {
        cursor_ = buffer_ + (target - bufferStart_);
        return true;
    }
    if (memory_)
    {
        if (target <= size_)
            ShowMemoryAt(target);
        else
            EmptyBufferAt(target); // past the end of memory reads yield nothing
        return true;
    }
    if (std::fseek(file_, static_cast<long>(target), SEEK_SET) != 0)
        return false;
    filePosition_ = target;
    EmptyBufferAt(target);
    return true;
}

void BufferedStream::SetReadLimit(int64_t limit)
{
    limit_ = limit;
    UpdateReadEnd();
}

size_t BufferedStream::ReadSlow(uint8_t* destination, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        const ptrdiff_t available = readEnd_ - cursor_;
        if (available > 0)
        {
            const size_t count = std::min(size - done, static_cast<size_t>(available));
            std::memcpy(destination + done, cursor_, count);
            cursor_ += count;
            done += count;
            continue;
        }
        // Checked before refilling, since bytes past the limit may already be buffered and Refill
        // itself ignores the limit.
        if (Tell() >= std::min(limit_, size_) || !Refill())
            break;
    }
    return done;
}

const uint8_t* BufferedStream::TakeSlow(size_t size)
{
    const int64_t position = Tell();
    // Memory is already shown whole, so a request that missed the fast path cannot be met there.
    if (memory_ || !file_ || size > kBufferSize ||
        position + static_cast<int64_t>(size) > std::min(limit_, size_))
        return nullptr;
    // Keep the unread buffered bytes, moved to the front, and fill the rest of the buffer after them.
    size_t kept = 0;
    if (cursor_ < bufferEnd_)
    {
        kept = static_cast<size_t>(bufferEnd_ - cursor_);
        std::memmove(storage_.get(), cursor_, kept);
    }
    // With 100 unread bytes at position 65436, kept is 100 and the fill starts at 65536, reading
    // up to 65436 bytes more.
    const int64_t fillFrom = position + static_cast<int64_t>(kept);
    if (filePosition_ != fillFrom && std::fseek(file_, static_cast<long>(fillFrom), SEEK_SET) != 0)
    {
        // The move above may have overwritten the window, so it is emptied while the position
        // stays.
        EmptyBufferAt(position);
        return nullptr;
    }
    const size_t count = std::fread(storage_.get() + kept, 1, kBufferSize - kept, file_);
    filePosition_ = fillFrom + static_cast<int64_t>(count);
    buffer_ = storage_.get();
    cursor_ = buffer_;
    bufferEnd_ = buffer_ + kept + count;
    bufferStart_ = position;
    UpdateReadEnd();
    if (readEnd_ - cursor_ < static_cast<ptrdiff_t>(size))
        return nullptr;
    cursor_ += size;
    return buffer_;
}

bool BufferedStream::Refill()
{
    const int64_t position = Tell();
    if (memory_)
    {
        if (position >= size_)
            return false;
        ShowMemoryAt(position);
        return true;
    }
    if (!file_)
        return false;
    // filePosition_ mirrors the C library's own offset, so sequential refills need no seek.
    if (filePosition_ != position && std::fseek(file_, static_cast<long>(position), SEEK_SET) != 0)
        return false;
    const size_t count = std::fread(storage_.get(), 1, kBufferSize, file_);
    filePosition_ = position + static_cast<int64_t>(count);
    buffer_ = storage_.get();
    cursor_ = buffer_;
    bufferEnd_ = buffer_ + count;
    bufferStart_ = position;
    UpdateReadEnd();
    return count > 0;
}

void BufferedStream::ShowMemoryAt(int64_t position)
{
    buffer_ = memory_;
    bufferStart_ = 0;
    bufferEnd_ = memory_ + size_;
    cursor_ = memory_ + position;
    UpdateReadEnd();
}

void BufferedStream::EmptyBufferAt(int64_t position)
{
    buffer_ = storage_.get();
    cursor_ = buffer_;
    bufferEnd_ = buffer_;
    bufferStart_ = position;
    UpdateReadEnd();
}

void BufferedStream::UpdateReadEnd()
{
    const int64_t inBuffer = bufferEnd_ - buffer_;
    // With bufferStart_ 65536, limit_ 65600 and 1000 bytes buffered, 64 are readable; a limit
    // before the window gives 0.
    const int64_t allowed = std::clamp<int64_t>(limit_ - bufferStart_, 0, inBuffer);
    readEnd_ = buffer_ + allowed;
}
