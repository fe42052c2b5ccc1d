/*
 * Wraps a libevent evbuffer that Raw creates on first need, so an unused object holds no buffer.
 * Writers go through Raw and fail with -1 if it cannot be made, while Length, Remove, Drain and
 * Clear treat a missing buffer as empty. Text may replace the evbuffer, so a pointer from Raw must
 * not be kept across it.
 */
#include "ShubByteBuffer.h"

#include <event2/buffer.h>

#include <cstring>

SHUB_ByteBuffer::~SHUB_ByteBuffer()
{
    if (buf_)
        evbuffer_free(buf_);
}

evbuffer* SHUB_ByteBuffer::Raw()
{
    if (!buf_)
        buf_ = evbuffer_new();
    return buf_;
}

int SHUB_ByteBuffer::Append(const void* data, int32_t length)
{
    if (!data)
        return -1;
    // A length of 0 or less means a NUL-terminated string: "abc" with 0 adds 3 bytes.
    size_t n = length > 0 ? static_cast<size_t>(length) : strlen(static_cast<const char*>(data));
    evbuffer* b = Raw();
    return b ? evbuffer_add(b, data, n) : -1;
}

int SHUB_ByteBuffer::AppendFormatV(const char* format, va_list ap)
{
    if (!format)
        return -1;
    evbuffer* b = Raw();
    if (!b)
        return -1;
    if (!strchr(format, '%'))
        return evbuffer_add(b, format, strlen(format));
    return evbuffer_add_vprintf(b, format, ap) < 0 ? -1 : 0;
}

int SHUB_ByteBuffer::AppendFormat(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    int r = AppendFormatV(format, ap);
    va_end(ap);
    return r;
}

int SHUB_ByteBuffer::CopyAll(SHUB_ByteBuffer* from, SHUB_ByteBuffer* to)
{
    if (!from || !to)
        return -1;
    size_t n = from->Length();
    if (n == 0)
        return 0;
    // The source stays intact; it is only made contiguous. Its buffer exists here, because a
    // nonzero length was just seen.
    const unsigned char* p = evbuffer_pullup(from->buf_, -1);
    evbuffer* b = to->Raw();
    return b && p ? evbuffer_add(b, p, n) : -1;
}

const char* SHUB_ByteBuffer::Text()
{
    evbuffer* b = Raw();
    if (!b)
        return "";
    size_t len = evbuffer_get_length(b);
    char* p = reinterpret_cast<char*>(evbuffer_pullup(b, -1));
    evbuffer_iovec v;
    // The reserved space may lie in another chain. The NUL ends the text only if that space starts
    // right after the last byte, at p + len.
    if (evbuffer_reserve_space(b, 1, &v, 1) == 1 && (len == 0 || static_cast<char*>(v.iov_base) == p + len)) {
        // The NUL lives in reserved space and is not committed.
        static_cast<char*>(v.iov_base)[0] = 0;
        // An empty buffer has no data to point at, so the reserved byte holding the NUL serves as
        // the empty string.
        return len == 0 ? static_cast<char*>(v.iov_base) : p;
    }
    // The last chain had no room after the data: copy into one that has.
    evbuffer* nb = evbuffer_new();
    if (!nb)
        return "";
    // One byte more than the data leaves room for the NUL behind it.
    evbuffer_expand(nb, len + 1);
    evbuffer_add(nb, p, len);
    evbuffer_free(b);
    buf_ = nb;
    p = reinterpret_cast<char*>(evbuffer_pullup(nb, -1));
    if (evbuffer_reserve_space(nb, 1, &v, 1) != 1)
        return "";
    static_cast<char*>(v.iov_base)[0] = 0;
    return len == 0 ? static_cast<char*>(v.iov_base) : p;
}

int SHUB_ByteBuffer::SocketRead(int fd)
{
    evbuffer* b = Raw();
    if (!b)
        return -1;
    // With -1 libevent chooses how much to read; the result is the byte count, 0 at end of stream
    // or -1 on error.
    return evbuffer_read(b, fd, -1);
}

int SHUB_ByteBuffer::Remove(void* out, size_t n)
{
    if (!buf_)
        return 0;
    return evbuffer_remove(buf_, out, n);
}

void SHUB_ByteBuffer::Drain(size_t n)
{
    if (buf_)
        evbuffer_drain(buf_, n);
}

void SHUB_ByteBuffer::Clear()
{
    if (buf_)
        evbuffer_drain(buf_, evbuffer_get_length(buf_));
}

int SHUB_ByteBuffer::Expand(size_t n)
{
    evbuffer* b = Raw();
    return b ? evbuffer_expand(b, n) : -1;
}

size_t SHUB_ByteBuffer::Length() const { return buf_ ? evbuffer_get_length(buf_) : 0; }
