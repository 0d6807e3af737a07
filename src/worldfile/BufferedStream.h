#pragma once
// A binary stream over a file or a block of memory, buffered so that reading a file field by
// field costs a bounds check and a copy, not a call into the C library.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

class BufferedStream
{
public:
    enum class Origin
    {
        Begin,
        Current
    };

    BufferedStream();
    ~BufferedStream();
    BufferedStream(const BufferedStream&) = delete;
    BufferedStream& operator=(const BufferedStream&) = delete;

    // Opens a Windows-style file name (see ResolvePath) for reading; false when it cannot.
    bool OpenRead(const char* fileName);
    // Creates or truncates the file for writing; false when it cannot.
    bool OpenWrite(const char* fileName);
    // Reads from memory the caller keeps alive until Close; never copies it.
    void OpenMemory(const void* data, size_t size);
    void Close();
    bool IsOpen() const { return open_; }
    // Bytes in the file or memory opened for reading.
    int64_t Size() const { return size_; }

    // Copies up to size bytes from the position, never beyond the read limit or the end, and
    // returns how many it copied.
    size_t Read(void* destination, size_t size)
    {
        if (size != 0 && readEnd_ - cursor_ >= static_cast<ptrdiff_t>(size))
        {
            std::memcpy(destination, cursor_, size);
            cursor_ += size;
            return size;
        }
        return ReadSlow(static_cast<uint8_t*>(destination), size);
    }
    // Points at the next size bytes, in the buffer or the memory, and moves past them; null, with
    // the position unchanged, when they lie beyond the read limit or the end or exceed the buffer.
    const uint8_t* Take(size_t size)
    {
        if (readEnd_ - cursor_ >= static_cast<ptrdiff_t>(size))
        {
            const uint8_t* taken = cursor_;
            cursor_ += size;
            return taken;
        }
        return TakeSlow(size);
    }
    size_t Write(const void* source, size_t size);
    // Moves the position; keeps the buffer when the target lies inside it. False for a
    // negative target or a failed seek of the file.
    bool Seek(int64_t offset, Origin origin);
    int64_t Tell() const { return bufferStart_ + (cursor_ - buffer_); }

    // Reads stop at this absolute offset until it is changed; Open sets it to the end.
    void SetReadLimit(int64_t limit);
    int64_t ReadLimit() const { return limit_; }

private:
    static constexpr size_t kBufferSize = 64 * 1024;

    size_t ReadSlow(uint8_t* destination, size_t size);
    const uint8_t* TakeSlow(size_t size);
    bool Refill();
    // The whole memory as the buffer, the position at `position` (at most its size).
    void ShowMemoryAt(int64_t position);
    void EmptyBufferAt(int64_t position);
    void UpdateReadEnd();

    FILE* file_ = nullptr;
    std::unique_ptr<uint8_t[]> storage_;
    const uint8_t* memory_ = nullptr;
    const uint8_t* buffer_ = nullptr;
    const uint8_t* cursor_ = nullptr;
    const uint8_t* bufferEnd_ = nullptr;
    const uint8_t* readEnd_ = nullptr;
    int64_t bufferStart_ = 0;
    int64_t filePosition_ = 0;
    int64_t size_ = 0;
    int64_t limit_ = 0;
    bool open_ = false;
};
