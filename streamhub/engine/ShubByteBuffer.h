#pragma once
// The owner of one byte buffer (a libevent evbuffer, made on first use).
// Not locked: one thread owns a buffer at a time.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

struct evbuffer;

class SHUB_ByteBuffer {
public:
    SHUB_ByteBuffer() = default;
    ~SHUB_ByteBuffer();
    SHUB_ByteBuffer(const SHUB_ByteBuffer&) = delete;
    SHUB_ByteBuffer& operator=(const SHUB_ByteBuffer&) = delete;

    // A length of 0 or less means the text up to its NUL. 0 or -1.
    int Append(const void* data, int32_t length);
    // A format with '%' is formatted; one without is appended as it stands.
    int AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int AppendFormatV(const char* format, va_list ap);
    // Appends every byte of from to to; from keeps its bytes.
    static int CopyAll(SHUB_ByteBuffer* from, SHUB_ByteBuffer* to);
    // Contiguous data followed by a NUL that the length does not count.
    const char* Text();
    // One read of what the socket holds: bytes read, 0 when the peer closed,
    // -1 on error (errno left as the read set it).
    int SocketRead(int fd);
    // Copies up to n bytes out and drops them from the front.
    int Remove(void* out, size_t n);
    void Drain(size_t n);
    void Clear();
    int Expand(size_t n);
    size_t Length() const;
    // The evbuffer itself, made on first use.
    evbuffer* Raw();

private:
    evbuffer* buf_ = nullptr;
};
