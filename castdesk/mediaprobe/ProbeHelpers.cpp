// Small file and byte helpers of the probe.
#include <cstring>

#include "ProbeTests.h"
#include "source/MediaHeader.h"

namespace mediaprobe {

// A 64-bit offset is taken so that files over 2 GB can be reached even where long has 32 bits; the
// cast needs an off_t just as wide.
int SeekTo(FILE* file, int64_t offset, int whence) { return fseeko(file, static_cast<off_t>(offset), whence); }

int ReadExact(FILE* file, void* out, size_t count) {
    return fread(out, 1, count, file) == count ? 0 : MEDIA_PROBE_E_SHORT;
}

int WriteExact(FILE* file, const void* data, size_t count) {
    return fwrite(data, 1, count, file) == count ? 0 : MEDIA_PROBE_E_SHORT;
}

int64_t CurrentPosition(FILE* file) { return static_cast<int64_t>(ftello(file)); }

long FillWorkBuffer(FILE* file, unsigned char* work, int workSize) {
    if (workSize < MEDIA_PROBE_WORK_MIN) return -1;
    // At most MEDIA_PROBE_WORK_MIN bytes are read, even into a larger buffer, and a shorter file
    // gives a smaller count, not an error.
    return static_cast<long>(fread(work, 1, MEDIA_PROBE_WORK_MIN, file));
}

int ReadId3v1Area(FILE* file, uint8_t out[128]) {
    // In a file of fewer than 128 bytes this seek would land before the start, so it fails and is
    // reported as a short read.
    if (SeekTo(file, -128, SEEK_END) != 0) return MEDIA_PROBE_E_SHORT;
    return ReadExact(file, out, 128);
}

// Frames of an ID3v2.3/2.4 tag: a 4-character id, a 32-bit size and 2 flag bytes.
int NextId3v2Frame(const uint8_t* tag, long tagLength, Id3v2FrameWalk* walk, uint8_t id[4], long* frameSize) {
    // The tag header takes 10 bytes, so the walk's offset 0 is tag index 10.
    const long at = 10 + walk->offset;
    // A zero where an id should begin is the padding after the last frame and ends the walk with
    // -1, as does a rest too short for a frame header.
    if (at < 10 || tagLength - at < 10 || tag[at] == 0) return -1;
    const uint32_t size = Be32(tag + at + 4);
    // The check above leaves at least 10 bytes, so the difference cannot be negative and the
    // unsigned comparison holds. An oversized frame rewinds the walk, so a caller that goes on
    // after -2 starts again at the first frame.
    if (size > static_cast<uint32_t>(tagLength - at - 10)) {
        walk->offset = 0;
        return -2;
    }
    memcpy(id, tag + at, 4);
    *frameSize = static_cast<long>(size);
    // A first frame of size 20 moves the offset from 0 to 30, so the next call reads at tag index
    // 40.
    walk->offset += 10 + static_cast<long>(size);
    return 0;
}

int ReadAfterId3v2(FILE* file, uint8_t out[4]) {
    uint8_t head[10];
    if (SeekTo(file, 0, SEEK_SET) != 0 || ReadExact(file, head, 10) != 0) return MEDIA_PROBE_E_SHORT;
    if (memcmp(head, "ID3", 3) != 0) return -2;
    // Each size byte carries seven bits: 00 00 02 01 is 2 * 128 + 1 = 257, and the four bytes are
    // then read at 257 + 10 = 267.
    const long size = (head[6] & 0x7F) << 21 | (head[7] & 0x7F) << 14 | (head[8] & 0x7F) << 7 | (head[9] & 0x7F);
    if (SeekTo(file, size + 10, SEEK_SET) != 0) return MEDIA_PROBE_E_SHORT;
    return ReadExact(file, out, 4);
}

long FindJpegStart(const uint8_t* data, long length) {
    for (long i = 0; i + 1 < length; ++i)
        if (data[i] == 0xFF && data[i + 1] == 0xD8) return i;
    return -1;
}

bool IsCompleteJpeg(const uint8_t* data, long length) {
    if (length < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    // The search starts behind the start mark and takes the first end mark found, so bytes after
    // the picture do not matter.
    for (long i = 2; i + 1 < length; ++i)
        if (data[i] == 0xFF && data[i + 1] == 0xD9) return true;
    return false;
}

void ReadMediaHeaderFields(const uint8_t* h, MEDIA_PROBE_RESULT* result) {
    result->systemFormat = Le16(h + offsetof(MEDIA_HEADER, wSystemFormat));
    result->videoCodec = Le16(h + offsetof(MEDIA_HEADER, wVideoCodec));
    result->audioCodec = Le16(h + offsetof(MEDIA_HEADER, wAudioCodec));
    result->channels = h[offsetof(MEDIA_HEADER, byChannels)];
    result->bitsPerSample = h[offsetof(MEDIA_HEADER, byBitsPerSample)];
    result->sampleRate = Le32(h + offsetof(MEDIA_HEADER, dwSampleRate));
    result->bitRate = Le32(h + offsetof(MEDIA_HEADER, dwBitRate));
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace mediaprobe
