/*
 * Converts three fixed-size records whose fields have the same offsets on the wire and in the API,
 * so one list of spans per record describes both directions. The public functions only choose the
 * list and the size, and Convert does the work. The size word in the source is not compared with
 * anything.
 */
#include "module/config/ConvertLockRecords.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"

namespace {

// What a record carries: words and half-words turned around, byte runs copied;
// every byte not named stays zero.
struct Span {
    // Offset and length are in bytes. A Word length must be a multiple of 4 and a Half length a
    // multiple of 2, or the last step would run past the span.
    uint32_t offset;
    uint32_t length;
    enum Kind { Word, Half, Copy } kind;
};

int Convert(uint8_t* wire, uint8_t* api, int direction, uint32_t size, const Span* spans, size_t count)
{
    if (wire == nullptr || api == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    const uint8_t* from = direction == 0 ? api : wire;
    uint8_t* to = direction == 0 ? wire : api;
    // The target is cleared before the source is read, so the two buffers must not overlap.
    std::memset(to, 0, size);
    if (direction == 0) {
        wire::PutBe32(to, size);
    } else {
        std::memcpy(to, &size, 4);
    }
    for (size_t i = 0; i < count; ++i) {
        const Span& s = spans[i];
        // Words and half-words advance one value at a time, so {4, 48, Word} turns twelve words; a
        // Copy span is done in one pass.
        for (uint32_t at = s.offset; at < s.offset + s.length;) {
            if (s.kind == Span::Word) {
                uint32_t v;
                if (direction == 0) {
                    std::memcpy(&v, from + at, 4);
                    wire::PutBe32(to + at, v);
                } else {
                    v = wire::GetBe32(from + at);
                    std::memcpy(to + at, &v, 4);
                }
                at += 4;
            } else if (s.kind == Span::Half) {
                uint16_t v;
                if (direction == 0) {
                    std::memcpy(&v, from + at, 2);
                    to[at] = static_cast<uint8_t>(v >> 8);
                    to[at + 1] = static_cast<uint8_t>(v);
                } else {
                    v = static_cast<uint16_t>(from[at] << 8 | from[at + 1]);
                    std::memcpy(to + at, &v, 2);
                }
                at += 2;
            } else {
                std::memcpy(to + at, from + at, s.length);
                at += s.length;
            }
        }
    }
    return 0;
}

// The spans end at 71, so bytes 71 to 75 go out as zero.
const Span kByTimeCond[] = {
    {4, 48, Span::Word}, {52, 12, Span::Word}, {64, 2, Span::Half}, {66, 5, Span::Copy}};
// Nothing is named from 92 to 123 or from 139 to 143, so those bytes are zero in the target
// whatever the source holds.
const Span kStreamByTimeCond[] = {{4, 48, Span::Word},  {52, 4, Span::Word},  {56, 32, Span::Copy},
                                  {88, 4, Span::Word},  {124, 8, Span::Word}, {132, 2, Span::Half},
                                  {134, 5, Span::Copy}};
const Span kTimeRange[] = {{4, 48, Span::Word}};

}  // namespace

int ConvertLockFileByTimeCond(uint8_t* wire, uint8_t* api, int direction)
{
    return Convert(wire, api, direction, kLockByTimeCondLength, kByTimeCond, sizeof kByTimeCond / sizeof kByTimeCond[0]);
}

int ConvertLockStreamFileByTimeCond(uint8_t* wire, uint8_t* api, int direction)
{
    return Convert(wire, api, direction, kLockStreamByTimeCondLength, kStreamByTimeCond,
                   sizeof kStreamByTimeCond / sizeof kStreamByTimeCond[0]);
}

int ConvertLockFileTimeRange(uint8_t* wire, uint8_t* api, int direction)
{
    return Convert(wire, api, direction, kLockTimeRangeLength, kTimeRange, sizeof kTimeRange / sizeof kTimeRange[0]);
}
