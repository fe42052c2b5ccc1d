// The RTP test of a memory block: a media header or one packet.
#include <cstring>

#include "ProbeTests.h"

namespace mediaprobe {
namespace {

bool KnownPayloadType(uint32_t pt) {
    return pt == 0 || pt == 8 || pt == 14 || pt == 26 || pt == 35 || (pt >= 96 && pt <= 99) ||
           (pt >= 102 && pt <= 105) || pt == 112;
}

int TestPacket(const uint8_t* p, long length) {
    // The two top bits must hold RTP version 2, and 12 bytes is the fixed header.
    if (length < 12 || (p[0] & 0xC0) != 0x80) return -2;
    if (p[0] & 0x20) {
        // The last byte counts the padding including itself: a 20-byte packet ending in 4 goes on
        // as 16 bytes.
        const long padding = p[length - 1];
        if (padding > length - 12) return -2;
        length -= padding;
    }
    const uint32_t pt = p[1] & 0x7F;
    if (p[0] & 0x10) {
        if (pt != 112) {
            // The word count at offset 14 excludes the 4-byte extension header, so a count of 2
            // needs 16 + 8 = 24 bytes.
            if (length < 16 || length < 16 + 4L * Be16(p + 14)) return -2;
        }
    } else if (pt == 112) {
        return -2;
    }
    return KnownPayloadType(pt) ? 0 : -2;
}

}  // namespace

int TestRtpData(const uint8_t* d, long length, MEDIA_PROBE_RESULT* result) {
    if (length < 12) return -1;
    if (length >= 40 && !memcmp(d, "ZQWB", 4)) {
        ReadMediaHeaderFields(d, result);
        // A header that names its format settles the test; with format 0 the bytes behind it must
        // pass as a packet.
        if (result->systemFormat != 0) return 0;
        if (length == 40) return -2;
        d += 40;
        length -= 40;
    }
    if (TestPacket(d, length) != 0) return -2;
    result->systemFormat = 4;
    return 0;
}

}  // namespace mediaprobe
