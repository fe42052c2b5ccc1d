// Tests that fill only the information record: JPEG, MP3, ASF and raw elementary video.
#include <cstring>

#include "ProbeTests.h"

namespace mediaprobe {

int TestJpegFile(FILE* file, unsigned char* work, int workSize, MEDIA_PROBE_INFO* info) {
    if (!info || workSize < MEDIA_PROBE_WORK_MIN) return -2;
    // Reading starts at the current position and fills the buffer once, so a frame header further
    // into the file is not found.
    const long n = static_cast<long>(fread(work, 1, static_cast<size_t>(workSize), file));
    if (n < 4 || work[0] != 0xFF || work[1] != 0xD8) return -2;
    long at = 2;
    while (at < n) {
        while (at < n && work[at] != 0xFF) ++at;
        while (at < n && work[at] == 0xFF) ++at;
        if (at >= n) return -2;
        const uint8_t marker = work[at];
        // Only the baseline frame header matches; other markers are skipped by their length.
        // Counted from the marker, the length is at 1, the precision at 3, the height at 4 and the
        // width at 6, hence the 8 bytes.
        if (marker == 0xC0) {
            if (n - at < 8) return -2;
            info->systemFormat = 8;
            info->videoCount = 1;
            info->video[0].codec = 0;
            info->video[0].height = Be16(work + at + 4);
            info->video[0].width = Be16(work + at + 6);
            return 0;
        }
        if (n - at < 3) return -2;
        const long segment = Be16(work + at + 1);
        if (segment > n - at - 1) return -2;
        // The segment length counts its own two bytes but not the marker: a marker at 3 with
        // length 16 leads to 3 + 1 + 16 = 20.
        at += 1 + segment;
    }
    return -2;
}

int TestMp3File(FILE* file, MEDIA_PROBE_INFO* info) {
    if (!info) return -2;
    if (SeekTo(file, 0, SEEK_END) != 0) return -2;
    const int64_t fileSize = CurrentPosition(file);
    // The record is filled while the frames are walked, so its audio fields count only when the
    // test returns 0.
    info->audioCount = 1;
    // The frame offset from the end of the tag lives in this call, so probes on several
    // threads do not share it.
    int64_t frameOffset = 0;
    uint8_t head[10];
    if (SeekTo(file, 0, SEEK_SET) != 0 || ReadExact(file, head, 10) != 0 || memcmp(head, "ID3", 3) != 0) return -2;
    // Seven bits of each byte count, and the 10 header bytes are added to give the place in the
    // file where the audio starts. A file without this tag is not matched.
    const int64_t tagSize = ((head[6] & 0x7F) << 21 | (head[7] & 0x7F) << 14 | (head[8] & 0x7F) << 7 | (head[9] & 0x7F)) + 10;
    // Fifteen entries are enough because the header test refuses index 15.
    static const uint32_t kKbps[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const uint32_t kRate[3] = {44100, 48000, 32000};
    uint64_t frames = 0;
    uint32_t firstSamples = 0, firstRate = 0;
    // The walk stops 128 bytes before the end, the room an ID3v1 tag takes.
    while (tagSize + frameOffset + 128 < fileSize) {
        if (SeekTo(file, tagSize + frameOffset, SEEK_SET) != 0) break;
        uint8_t h[4];
        bool found = false;
        while (tagSize + frameOffset + 4 <= fileSize) {
            if (ReadExact(file, h, 4) != 0) break;
            // Asks for the 11 sync bits, MPEG version 1, a layer that is not reserved and a valid
            // bit rate index.
            const bool header = h[0] == 0xFF && (h[1] & 0xE0) == 0xE0 && (h[1] & 0x18) == 0x18 && (h[1] & 0x06) != 0 &&
                                (h[2] >> 4) != 15;
            if (header) {
                found = true;
                break;
            }
            ++frameOffset;
            // The read moved the file by 4 bytes, so trying the next single byte needs a seek
            // back.
            if (SeekTo(file, tagSize + frameOffset, SEEK_SET) != 0) break;
        }
        if (!found) break;
        const uint32_t layer = (h[1] >> 1) & 3;  // 3 layer I, 2 layer II, 1 layer III
        const uint32_t bitIndex = h[2] >> 4, rateIndex = (h[2] >> 2) & 3, padding = (h[2] >> 1) & 1;
        // Rate index 3 lies outside kRate, and bit rate index 0 names no rate, so the frame length
        // could be 0 and the walk would stand still.
        if (rateIndex == 3 || bitIndex == 0) break;
        const uint32_t samples = layer == 3 ? 384 : 1152;
        const uint32_t rate = kRate[rateIndex], kbps = kKbps[bitIndex];
        // At 128 kbit/s and 44100 Hz a layer III frame has 128 * 144 * 1000 / 44100 = 417 bytes,
        // or 418 with padding.
        const uint64_t frameLength = uint64_t(kbps) * (samples / 8) * 1000 / rate + padding;
        // The duration rests on the first frame's values, while the reported rates are those of
        // the last frame walked.
        if (frames == 0) {
            firstSamples = samples;
            firstRate = rate;
        }
        info->audio[0].codec = 0x2000;
        info->audio[0].channels = (h[3] >> 6) == 3 ? 1 : 2;
        info->audio[0].bitsPerSample = 16;
        info->audio[0].sampleRate = rate;
        info->audio[0].bitRate = kbps;
        frameOffset += static_cast<int64_t>(frameLength);
        ++frames;
    }
    // Whole seconds only: 39 frames of 1152 samples at 44100 Hz give 1, but 38 give 0, which
    // counts as no match.
    const uint64_t seconds = firstRate ? frames * firstSamples / firstRate : 0;
    info->audio[0].duration = static_cast<uint32_t>(seconds);
    if (seconds == 0) return -2;
    info->systemFormat = 9;
    return 0;
}

namespace {

const uint8_t kAsfHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const uint8_t kAsfFileProperties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                        0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const uint8_t kAsfStreamProperties[16] = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                          0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};

// Refuses a negative count, so a size field smaller than the bytes already read fails instead of
// moving the file back.
int Skip(FILE* file, int64_t count) { return count < 0 || SeekTo(file, count, SEEK_CUR) != 0 ? -2 : 0; }

int ReadStreamProperties(FILE* file, MEDIA_PROBE_INFO* info) {
    uint8_t type[16], lengths[8 + 2 + 4];
    // Expects the file just behind the 24-byte object header. The 24 bytes skipped are the error
    // correction type and the time offset; the two lengths, the flags and a reserved word follow.
    if (ReadExact(file, type, 16) != 0 || Skip(file, 24) != 0 || ReadExact(file, lengths, 14) != 0) return -2;
    const uint32_t specific = Le32(lengths), correction = Le32(lengths + 4);
    // Only the first four bytes of the stream type are compared, and a stream that is not audio by
    // this test is read as video.
    if (Le32(type) == 0xF8699E40) {
        uint8_t wf[18];
        if (specific < 18 || ReadExact(file, wf, 18) != 0) return -2;
        info->audioCount = 1;
        uint16_t codec = 0;
        // A format tag not listed leaves the codec 0, and the stream is still reported.
        switch (Le16(wf)) {
        case 6: codec = 0x7111; break;
        case 7: codec = 0x7110; break;
        case 0x11: codec = 0x1000; break;
        case 0x55: codec = 0x2000; break;
        case 0x65: codec = 0x7221; break;
        default: break;
        }
        info->audio[0].codec = codec;
        info->audio[0].channels = static_cast<uint8_t>(Le16(wf + 2));
        info->audio[0].sampleRate = Le32(wf + 4);
        // The wave format holds bytes per second: 16000 becomes 128000 bits per second.
        info->audio[0].bitRate = Le32(wf + 8) * 8;
        info->audio[0].bitsPerSample = static_cast<uint8_t>(Le16(wf + 14));
        if (Skip(file, Le16(wf + 16)) != 0) return -2;
    } else {
        uint8_t v[8 + 19 + 4];
        if (ReadExact(file, v, sizeof v) != 0) return -2;
        info->videoCount = 1;
        info->video[0].width = Le32(v);
        info->video[0].height = Le32(v + 4);
        info->video[0].frameRate = 25;
        // Eleven bytes of sizes and flags and 16 of the bitmap header precede the compression
        // code, so it starts at 27.
        const uint8_t* fourcc = v + 27;
        uint32_t codec = 0;
        if (!memcmp(fourcc, "WMV1", 4) || !memcmp(fourcc, "WMV3", 4)) codec = 0x200;
        else if (!memcmp(fourcc, "M4S2", 4) || !memcmp(fourcc, "MP4S", 4)) codec = 3;
        else if (!memcmp(fourcc, "H264", 4)) codec = 0x100;
        info->video[0].codec = codec;
        if (codec) {
            // The 31 bytes read and these 20 complete the 40-byte bitmap header, so 51 bytes are
            // used; a smaller announced size fails in Skip.
            if (Skip(file, 20) != 0 || Skip(file, int64_t(specific) - 51) != 0) return -2;
        } else if (Skip(file, int64_t(specific) - 31) != 0) {
            return -2;
        }
    }
    return Skip(file, correction);
}

}  // namespace

int TestAsfFile(FILE* file, MEDIA_PROBE_INFO* info) {
    if (!info) return -2;
    memset(info, 0, sizeof *info);
    uint8_t head[24];
    if (ReadExact(file, head, 24) != 0 || memcmp(head, kAsfHeader, 16) != 0) return -2;
    const uint64_t headerSize = Le64(head + 16);
    // The 30 bytes are the object header, the object count and two reserved bytes. The minimum
    // also keeps headerSize - 30 below from wrapping.
    if (headerSize < 30 || Skip(file, 6) != 0) return -2;
    uint64_t used = 0;
    while (used < headerSize - 30) {
        uint8_t obj[24];
        if (ReadExact(file, obj, 24) != 0) return -2;
        uint64_t size = Le64(obj + 16);
        // A size of 0 is taken as everything left in the header.
        if (size == 0) size = headerSize - 30 - used;
        // At least 24 bytes per object keeps the loop moving, and the upper bound keeps used from
        // passing the header's end, so the subtraction cannot wrap.
        if (size < 24 || size > headerSize - 30 - used) return -2;
        const int64_t start = CurrentPosition(file) - 24;
        if (!memcmp(obj, kAsfStreamProperties, 16)) {
            if (ReadStreamProperties(file, info) != 0) return -2;
        } else if (!memcmp(obj, kAsfFileProperties, 16)) {
            // Read and not kept: nothing here is reported.
        }
        // Every object ends where its size says, whatever its body held.
        if (SeekTo(file, start + static_cast<int64_t>(size), SEEK_SET) != 0) return -2;
        used += size;
    }
    info->systemFormat = 11;
    return 0;
}

int TestRawVideoFile(FILE* file, unsigned char* work, int workSize, MEDIA_PROBE_INFO* info) {
    if (!info) return -2;
    memset(info, 0, sizeof *info);
    const long n = FillWorkBuffer(file, work, workSize);
    // Also catches the -1 for a work buffer that is too small.
    if (n < 2048) return -2;
    auto contains = [&](const char* mark) {
        for (long i = 0; i + 4 <= n; ++i)
            if (!memcmp(work + i, mark, 4)) return true;
        return false;
    };
    bool h264 = false, code6 = false, mpeg4 = false;
    for (long i = 0; i + 3 < n; ++i) {
        // A four-byte start code is found as well, one byte later.
        if (work[i] || work[i + 1] || work[i + 2] != 1) continue;
        const uint8_t b = work[i + 3];
        // The byte is tested as an H.264 NAL type and, below, as other codes, and one byte can
        // count twice: 0x48 has the low bits 8 and so sets both h264 and code6, while 0x5C sets
        // only code6 and needs another unit for h264.
        switch (b & 0x1F) {
        case 1: case 5: case 6: case 7: case 8: case 9: h264 = true; break;
        default: break;
        }
        if (b == 0x48 || b == 0x5C) code6 = true;
        if (b == 0x20 || b == 0xB6) mpeg4 = true;
    }
    uint32_t codec = 0, origin = 0;
    // H.264 is asked first, so the MPEG-4 codes decide only when no such unit was seen.
    if (h264) {
        if (code6) {
            codec = 6;
            origin = 7;
        } else {
            codec = 0x100;
            // The marks are tried in turn and a later one replaces an earlier one.
            if (contains("DHAV")) origin = 2;
            if (contains("TDST")) origin = 8;
            if (contains("HBGK")) origin = 9;
        }
    } else if (mpeg4) {
        codec = 3;
        if (contains("DHAV")) origin = 2;
    } else {
        return -2;
    }
    info->systemFormat = 0;
    info->origin = origin;
    info->videoCount = 1;
    info->video[0].codec = codec;
    return 0;
}

}  // namespace mediaprobe
