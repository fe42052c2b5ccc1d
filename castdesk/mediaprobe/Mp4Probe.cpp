// The MP4 test: a walk over the boxes by seeks, down to the sample descriptions.
#include <cstring>

#include "ProbeTests.h"

namespace mediaprobe {
namespace {

// Finds the moov box of an MP4 file by hopping over the top-level boxes, then descends through
// trak, mdia, minf and stbl to the few leaf boxes that describe a track. The walk context carries
// the file and both output records, and the leaf readers write straight into them. Because the
// readers use the counts in the info record to tell which tracks were already described, those
// counts must be zero when the test starts. The file position is shared by all steps, so each box
// is reached by an absolute seek. A separate memory test only looks for two box names.
struct Mp4Walk {
    FILE* file;
    MEDIA_PROBE_RESULT* result;
    MEDIA_PROBE_INFO* info;
};

// Reads a box header at the current position: its whole size and type, and the bytes
// of the header itself.
int ReadBoxHeader(FILE* file, uint64_t* size, char type[4], uint64_t* headerBytes) {
    // Sizes are big-endian and count the header itself, so the body is size minus headerBytes
    // long.
    uint8_t head[8];
    if (ReadExact(file, head, 8) != 0) return MEDIA_PROBE_E_SHORT;
    memcpy(type, head + 4, 4);
    *size = Be32(head);
    *headerBytes = 8;
    // A 32-bit size of 1 says that the real size follows the type as 64 bits, which makes the
    // header 16 bytes long instead of 8.
    if (*size == 1) {
        uint8_t big[8];
        if (ReadExact(file, big, 8) != 0) return MEDIA_PROBE_E_SHORT;
        *size = uint64_t(Be32(big)) << 32 | Be32(big + 4);
        *headerBytes = 16;
    }
    // In MP4 a size of 0 means the box runs to the end of the file; it is refused here, which ends
    // the walk.
    if (*size == 0) return -2;
    return 0;
}

int ReadStsd(Mp4Walk& w) {
    // Four bytes of version and flags, the entry count, then the size and type of the first entry,
    // which is why the type sits at offset 12.
    uint8_t head[16];
    if (ReadExact(w.file, head, 16) != 0) return MEDIA_PROBE_E_SHORT;
    // Just one sample description is accepted; another count fails the whole MP4 test through
    // WalkChildren.
    if (Be32(head + 4) != 1) return MEDIA_PROBE_E_ENTRIES;
    const char* type = reinterpret_cast<const char*>(head + 12);
    if (w.info) {
        w.info->systemFormat = 5;
        w.info->origin = 0;
    }
    uint32_t video = 0;
    if (!memcmp(type, "avc1", 4)) video = 0x100;
    else if (!memcmp(type, "mp4v", 4)) video = 3;
    else if (!memcmp(type, "jpeg", 4)) video = 4;
    uint16_t audio = 0;
    if (!memcmp(type, "mp4a", 4)) audio = 0x2001;
    else if (!memcmp(type, "samr", 4)) audio = 0x3000;
    else if (!memcmp(type, "alaw", 4)) audio = 0x7111;
    else if (!memcmp(type, "ulaw", 4)) audio = 0x7110;
    if (video) {
        // The body starts after the entry's type: 8 bytes of common fields and 16 of predefined
        // ones put width at 24 and height at 26.
        uint8_t body[28];
        if (ReadExact(w.file, body, 28) != 0) return MEDIA_PROBE_E_SHORT;
        w.result->videoCodec = static_cast<uint16_t>(video);
        if (w.info) {
            w.info->video[0].codec = video;
            w.info->video[0].width = Be16(body + 24);
            w.info->video[0].height = Be16(body + 26);
            // Zero marks the count as still wanted, so that the stsz box read after this one can
            // fill it.
            w.info->video[0].frameCount = 0;
            w.info->videoCount = 1;
        }
    } else if (audio) {
        uint8_t body[28];
        if (ReadExact(w.file, body, 28) != 0) return MEDIA_PROBE_E_SHORT;
        w.result->audioCodec = audio;
        w.result->channels = static_cast<uint8_t>(Be16(body + 16));
        w.result->bitsPerSample = static_cast<uint8_t>(Be16(body + 18));
        // The rate is 16.16 fixed point and only its integer half is read: bytes AC 44 00 00 give
        // 44100.
        w.result->sampleRate = Be16(body + 24);
        if (w.info) {
            w.info->audio[0].codec = audio;
            w.info->audio[0].channels = w.result->channels;
            w.info->audio[0].bitsPerSample = w.result->bitsPerSample;
            w.info->audio[0].sampleRate = w.result->sampleRate;
            w.info->audioCount = 1;
        }
    }
    return 0;
}

int ReadMdhd(Mp4Walk& w) {
    uint8_t body[20];
    if (ReadExact(w.file, body, 20) != 0) return MEDIA_PROBE_E_SHORT;
    if (!w.info) return 0;
    // Offsets 12 and 16 are those of the version 0 layout, with 32-bit times.
    const uint32_t scale = Be32(body + 12);
    const uint32_t duration = Be32(body + 16);
    // Dividing first keeps the product small but drops the part of a second: 250000 at scale
    // 100000 gives 2000, not 2500. A zero scale gives 0.
    const uint32_t ms = scale ? (duration / scale) * 1000 : 0;
    // When mdhd precedes the sample description, the kind of the track is not yet known. The
    // duration goes to the video entry until a video description has been counted, and after that
    // to the audio entry until an audio one has.
    if (w.info->videoCount == 0)
        w.info->video[0].duration = ms;
    else if (w.info->audioCount == 0)
        w.info->audio[0].duration = ms;
    return 0;
}

int ReadStsz(Mp4Walk& w) {
    uint8_t body[12];
    if (ReadExact(w.file, body, 12) != 0) return MEDIA_PROBE_E_SHORT;
    // Relies on stsd having been read first, since that sets videoCount. The zero test keeps the
    // stsz of a later audio track from replacing the number of frames.
    if (w.info && w.info->videoCount && w.info->video[0].frameCount == 0) w.info->video[0].frameCount = Be32(body + 8);
    return 0;
}

// Walks the children of a box whose body starts at `start` and is `bodySize` long.
int WalkChildren(Mp4Walk& w, int64_t start, uint64_t bodySize, int level) {
    uint64_t used = 0;
    // The first test keeps bodySize - 8 from wrapping below zero; an empty body simply ends with
    // success.
    while (bodySize >= 8 && used < bodySize - 8) {
        // The readers and nested walks leave the position somewhere inside the last child, so each
        // child is sought from the start of the parent.
        if (SeekTo(w.file, start + static_cast<int64_t>(used), SEEK_SET) != 0) return MEDIA_PROBE_E_SHORT;
        uint64_t size = 0, headerBytes = 0;
        char type[4];
        const int rc = ReadBoxHeader(w.file, &size, type, &headerBytes);
        if (rc != 0) return rc;
        // A child must hold its own header and fit in what is left of the parent. This keeps the
        // subtraction for inner from wrapping and makes every round advance.
        if (size < 8 || size < headerBytes || size > bodySize - used) return -2;
        const int64_t body = start + static_cast<int64_t>(used + headerBytes);
        const uint64_t inner = size - headerBytes;
        int childRc = 0;
        // Level 0 is inside moov, 1 inside trak, 2 inside mdia, 3 inside minf and 4 inside stbl. A
        // name counts only at its own level, which also limits the recursion to four steps.
        const bool descend = (level == 0 && !memcmp(type, "trak", 4)) || (level == 1 && !memcmp(type, "mdia", 4)) ||
                             (level == 2 && !memcmp(type, "minf", 4)) || (level == 3 && !memcmp(type, "stbl", 4));
        if (descend)
            childRc = WalkChildren(w, body, inner, level + 1);
        else if (level == 2 && !memcmp(type, "mdhd", 4))
            childRc = ReadMdhd(w);
        else if (level == 4 && !memcmp(type, "stsd", 4))
            childRc = ReadStsd(w);
        else if (level == 4 && !memcmp(type, "stsz", 4))
            childRc = ReadStsz(w);
        if (childRc != 0) return childRc;
        used += size;
    }
    return 0;
}

}  // namespace

int TestMp4File(FILE* file, MEDIA_PROBE_RESULT* result, const unsigned char* work, MEDIA_PROBE_INFO* info) {
    const int64_t start = CurrentPosition(file);
    int64_t fileSize = -1;
    if (SeekTo(file, 0, SEEK_END) == 0) fileSize = CurrentPosition(file);
    if (fileSize == -1) {
        if (memcmp(work, "IIII", 4) != 0) return -2;
        fileSize = static_cast<int64_t>(Le64(work + 4));
    }
    // Goes back to where the caller stood, because finding the size moved the position to the end.
    if (fileSize < 8 || start < 0 || SeekTo(file, start, SEEK_SET) != 0) return -2;
    Mp4Walk w{file, result, info};
    int64_t offset = start;
    while (offset < fileSize - 8) {
        if (SeekTo(file, offset, SEEK_SET) != 0) return MEDIA_PROBE_E_SHORT;
        uint64_t size = 0, headerBytes = 0;
        char type[4];
        const int rc = ReadBoxHeader(file, &size, type, &headerBytes);
        if (rc != 0) return rc;
        // With at least the header's length in every size, the offset below always grows and the
        // loop ends.
        if (size < headerBytes) return -2;
        if (!memcmp(type, "moov", 4)) {
            if (size > static_cast<uint64_t>(fileSize - offset)) return -2;
            // Every failure inside the walk becomes -2, but fields the readers had already written
            // stay in result and info.
            if (WalkChildren(w, offset + static_cast<int64_t>(headerBytes), size - headerBytes, 0) != 0) return -2;
            result->systemFormat = 5;
            if (info) {
                info->systemFormat = 5;
                if (info->videoCount) {
                    MEDIA_PROBE_VIDEO& v = info->video[0];
                    // Milliseconds per frame in whole numbers: 10000 ms over 250 frames is 40, so
                    // the rate is 1000 / 40 = 25. More than one frame per millisecond gives 0 here
                    // and falls back to 25.
                    const uint32_t perFrame = v.frameCount ? v.duration / v.frameCount : 0;
                    v.frameRate = (v.duration && v.frameCount && perFrame) ? 1000 / perFrame : 25;
                }
            }
            return 0;
        }
        // The whole 64-bit size: a box of 4 GiB or more is skipped by all of it.
        if (size > static_cast<uint64_t>(INT64_MAX - offset)) return -2;
        offset += static_cast<int64_t>(size);
    }
    return -2;
}

// Works on memory alone and tells only the container: both names must occur somewhere, in either
// order and at any byte, and no codec is filled in.
int TestMp4Marks(const uint8_t* data, long length, MEDIA_PROBE_RESULT* result) {
    bool ftyp = false, mdat = false;
    for (long i = 0; i + 4 <= length && !(ftyp && mdat); ++i) {
        if (!memcmp(data + i, "ftyp", 4)) ftyp = true;
        if (!memcmp(data + i, "mdat", 4)) mdat = true;
    }
    if (!(ftyp && mdat)) return -2;
    result->systemFormat = 5;
    return 0;
}

}  // namespace mediaprobe
