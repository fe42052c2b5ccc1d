/*
 * Cuts H.264 NAL units out of a byte stream and reads their fields bit by bit. The usual order is
 * to find a unit, remove its emulation-prevention bytes in place, then start a reader on the
 * shortened length. The reader is a bit position counted from the start code, and the loads are
 * bounded by its end pointer, so running off the data yields zero bits rather than an error. The
 * full Exp-Golomb readers share ReadCodeNum and differ only in how they map and limit its result.
 */
#include "h264/H264Bitstream.h"

#include <climits>
#include <cstddef>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the window load swaps bytes");

namespace {

// Eight bytes from byte index `at` as a big-endian word; bytes at or past
// `end` read as zero, so a read never touches memory outside the buffer.
inline uint64_t LoadWindow(const uint8_t* data, const uint8_t* end, uint32_t at)
{
    size_t size = size_t(end - data);
    uint64_t w = 0;
    if (at < size && size - at >= 8) {
        std::memcpy(&w, data + at, 8);
        return __builtin_bswap64(w);
    }
    return H264DEC_LoadWindowTail(data, size, at);
}

// Next 32 bits at the reader's position, most significant first.
inline uint32_t Window32(const H264DEC_BITSTREAM* bs)
{
    // Shifting out up to 7 consumed bits leaves at least 57 of the 64, so the upper 32 are
    // complete at any bit position.
    uint64_t w = LoadWindow(bs->data, bs->end, bs->pos >> 3) << (bs->pos & 7);
    return uint32_t(w >> 32);
}

// Code number of one Exp-Golomb code word, unbounded (up to 64 leading zeros).
uint64_t ReadCodeNum(H264DEC_BITSTREAM* bs)
{
    uint32_t w = Window32(bs);
    if (w >= 0x00010000u) {  // at most 15 leading zeros: one window holds the code word
        // A code word is z zeros, a one and z more bits. For 00101, z is 2, len is 5, and the top
        // five bits give 5 - 1 = 4.
        int len = 2 * __builtin_clz(w) + 1;
        bs->pos += uint32_t(len);
        return (w >> (32 - len)) - 1;
    }
    int zeros = 0;
    // Counts zeros a window at a time. The bound of 64 also ends the loop past the end of the
    // data, where every window is zero.
    while (zeros < 64) {
        uint32_t v = Window32(bs);
        if (v) {
            int z = __builtin_clz(v);
            zeros += z;
            bs->pos += uint32_t(z);
            break;
        }
        zeros += 32;
        bs->pos += 32;
    }
    if (zeros >= 64)
        return UINT64_MAX;
    bs->pos += 1;  // the one bit
    uint64_t suffix = 0;
    int left = zeros;
    while (left > 0) {
        int n = left > 32 ? 32 : left;
        suffix = (suffix << n) | H264DEC_ReadBits(bs, n);
        left -= n;
    }
    // With 63 zeros the largest result is 2^64 - 2, so UINT64_MAX stays free as the mark for an
    // overlong code.
    return ((uint64_t(1) << zeros) - 1) + suffix;
}

// H.264 Table 9-4, chroma_format_idc 1 or 2: code number to coded_block_pattern.
const uint8_t kMeIntra[48] = {
    47, 31, 15, 0,  23, 27, 29, 30, 7,  11, 13, 14, 39, 43, 45, 46,
    16, 3,  5,  10, 12, 19, 21, 26, 28, 35, 37, 42, 44, 1,  2,  4,
    8,  17, 18, 20, 24, 6,  9,  22, 25, 32, 33, 34, 36, 40, 38, 41};
const uint8_t kMeInter[48] = {
    0,  16, 1,  2,  4,  8,  32, 3,  5,  10, 12, 15, 47, 7,  11, 13,
    14, 6,  9,  31, 35, 37, 42, 44, 33, 34, 36, 40, 39, 43, 45, 46,
    17, 18, 20, 24, 19, 21, 26, 28, 23, 27, 29, 30, 22, 25, 38, 41};

}  // namespace

uint32_t H264DEC_FindNalUnit(const uint8_t* buf, uint32_t length, uint32_t* start, int* type)
{
    uint32_t off = 0;
    uint32_t header = 0;
    for (;; ++off) {
        // Checking length first keeps length - 5 from wrapping; a four-byte start code plus its
        // header byte then always fits.
        if (length < 5 || off > length - 5)
            return 0;
        if (buf[off] == 0 && buf[off + 1] == 0) {
            if (buf[off + 2] == 1) {
                header = off + 3;
                break;
            }
            if (buf[off + 2] == 0 && buf[off + 3] == 1) {
                header = off + 4;
                break;
            }
        }
    }
    *start = off;
    *type = buf[header] & 0x1F;
    uint32_t end = length;
    // The next start code behind this one, at p + 1 with p + 5 <= length:
    // memchr jumps from one zero byte to the next.
    for (uint32_t p = off + 1; p + 5 <= length; ++p) {
        const void* zero = std::memchr(buf + p + 1, 0, length - 4 - p);
        if (!zero)
            break;
        p = uint32_t(static_cast<const uint8_t*>(zero) - buf) - 1;
        if (buf[p + 2] == 0 && buf[p + 3] == 1) {
            // A zero before 00 00 01 belongs to the next start code. In 00 00 01 65 AA 00 00 00 01
            // 41 00 the match has p = 5, buf[5] is zero, and the unit is 5 bytes long.
            end = buf[p] != 0 ? p + 1 : p;
            break;
        }
    }
    return end - off;
}

// The new length is length minus the result. 00 00 03 01 becomes 00 00 01 and returns 1.
uint32_t H264DEC_RemoveEmulationPrevention(uint8_t* nal, uint32_t length)
{
    uint32_t out = 0, removed = 0;
    int zeros = 0;
    for (uint32_t in = 0; in < length; ++in) {
        if (zeros == 0) {
            // No zero pending: everything up to the next zero byte stays.
            const void* zero = std::memchr(nal + in, 0, length - in);
            const uint32_t next = zero ? uint32_t(static_cast<const uint8_t*>(zero) - nal) : length;
            if (out != in)
                std::memmove(nal + out, nal + in, next - in);
            out += next - in;
            in = next;
            if (in == length)
                break;
        }
        uint8_t b = nal[in];
        if (zeros >= 2 && b == 3) {
            ++removed;
            // Restarting the count makes the next 03 need two fresh zeros: 00 00 03 00 00 03 loses
            // both.
            zeros = 0;
            continue;
        }
        nal[out++] = b;
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return removed;
}

uint32_t H264DEC_CountTrailingBits(const uint8_t* lastByte, uint32_t length)
{
    uint32_t bits = 0;
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t b = *(lastByte - i);
        // Counts the stop bit as well as the zeros below it: 68 00 gives 8 + 3 + 1 = 12. Data that
        // is all zero gives 0.
        if (b)
            return bits + uint32_t(__builtin_ctz(b)) + 1;
        bits += 8;
    }
    return 0;
}

int H264DEC_InitBitReader(H264DEC_BITSTREAM* bs, const uint8_t* nal, uint32_t length)
{
    uint32_t trailing = length ? H264DEC_CountTrailingBits(nal + length - 1, length) : 0;
    bs->payloadBits = int32_t(length * 8 - trailing);
    bs->data = nal;
    bs->end = nal + length;
    bool four = length >= 4 && nal[2] == 0 && nal[3] == 1;
    // Skips the start code and the one-byte NAL header, 4 + 1 or 3 + 1 bytes.
    bs->pos = four ? 40 : 32;
    uint32_t header = four ? 4 : 3;
    return header < length ? (nal[header] >> 5) & 3 : 0;
}

void H264DEC_InitBitReaderAt(H264DEC_BITSTREAM* bs, const uint8_t* address, uint32_t length)
{
    bs->data = address;
    bs->end = address + length;
    bs->pos = 0;
}

uint64_t H264DEC_LoadWindowTail(const uint8_t* data, size_t size, uint32_t at)
{
    uint64_t w = 0;
    for (size_t i = 0; i < 8; ++i) {
        w <<= 8;
        if (at + i < size)
            w |= data[at + i];
    }
    return w;
}

void H264DEC_AlignToByte(H264DEC_BITSTREAM* bs)
{
    // Position 13 moves to 16, while 16 stays.
    bs->pos = (bs->pos + 7) & ~7u;
}

int32_t H264DEC_ReadUeFull(H264DEC_BITSTREAM* bs)
{
    uint64_t k = ReadCodeNum(bs);
    return k > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(k);
}

int32_t H264DEC_ReadSeFull(H264DEC_BITSTREAM* bs)
{
    uint64_t k = ReadCodeNum(bs);
    // k + 1 would wrap to 0 here and turn an overlong code into the value 0.
    if (k == UINT64_MAX)
        return INT32_MAX;
    uint64_t half = (k + 1) >> 1;
    if (k & 1)  // odd code numbers are the positive values
        return half > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(half);
    // Code number 3 gives 2 and 4 gives -2. The negative side reaches one further, so a half of
    // 2^31 is still exact.
    return half > uint64_t(INT32_MAX) + 1 ? INT32_MIN : int32_t(-int64_t(half));
}

int32_t H264DEC_ReadMe(H264DEC_BITSTREAM* bs, int inter)
{
    uint64_t k = ReadCodeNum(bs);
    // Guards the 48-entry tables; the reader has already moved past the code word.
    if (k > 47)
        return -1;
    return inter ? kMeInter[k] : kMeIntra[k];
}
