// The maker's stream test: the current and the older media headers, and the block groups.
#include <cstring>

#include "ProbeTests.h"

namespace mediaprobe {
namespace {

// Recognises the maker's stream, which is an optional 40-byte media header followed by groups of
// blocks. The first four bytes choose between the current header, an older header and bare groups.
// The group walk validates one group at a time, searches for the next start after an invalid one,
// and stops once both video and audio are known. Findings are gathered over several groups and
// written out at the end, so one group with video and a later one with audio complete each other.
// The older header's reader calls the same group walk for the data behind it.
constexpr long kGroupHeader = 48;
constexpr long kBlockHeader = 20;

// One kind or block type outside these lists makes the whole group invalid, so they are the main
// guard against random data being taken for a group.
bool ValidFrameKind(uint32_t k) {
    return (k >= 0x1001 && k <= 0x1007) || k == 0x2001 || k == 0x3001 || k == 0x4001 || k == 0x5001 || k == 0x6001;
}

bool ValidBlockType(uint32_t t) {
    return (t >= 0x1001 && t <= 0x1005) || (t >= 0x2001 && t <= 0x2002) || (t >= 0x3001 && t <= 0x3005) ||
           t == 0x4001 || (t >= 0x5001 && t <= 0x5003) || (t >= 0x6001 && t <= 0x6003);
}

// Judges by the first four bytes, which the caller has checked to be present. 00 00 00 01 is an
// H.264 start code and FF D8 FF FE a JPEG with a comment segment.
uint16_t VideoFromData(const uint8_t* d) {
    if (d[0] == 0 && d[1] == 0 && d[2] == 1 && (d[3] == 0x00 || d[3] == 0xB8)) return 2;
    if (d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 1) return 0x100;
    if (d[0] == 0 && d[1] == 0 && d[2] == 1 && (d[3] == 0xB0 || d[3] == 0xB6)) return 3;
    if (d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF && d[3] == 0xFE) return 4;
    // The fallback is a real code, not 0, so the first video block always settles the video codec.
    return 1;
}

struct GroupFindings {
    // Zero means not found yet, for both codecs; ParseGroup fills a codec only while it is zero.
    uint16_t video = 0;
    uint16_t audio = 0;
    uint32_t width = 0, height = 0, frameRate = 0;
    uint32_t sampleRate = 0;
};

// Parses one group at `at`: its length, 0 when invalid, -1 when it runs past the data.
long ParseGroup(const uint8_t* data, long length, long at, GroupFindings* f) {
    if (length - at < kGroupHeader) return -1;
    const uint8_t* g = data + at;
    if (Le32(g) != 1) return 0;
    const uint32_t kind = Le32(g + 12);
    if (kind != 0x1000 && kind != 0x1001) return 0;
    // Stored with 0x1000 added: 0x1003 means three blocks. The check before the subtraction keeps
    // the unsigned count from wrapping.
    const uint32_t countWord = Le32(g + 16);
    if (countWord < 0x1000) return 0;
    const uint32_t count = countWord - 0x1000;
    if ((kind == 0x1000 && count > 3) || (kind == 0x1001 && count > 6)) return 0;
    if (!ValidFrameKind(Le32(g + 24))) return 0;
    uint32_t width = 0, height = 0;
    if (kind == 0x1000) {
        // Width is in the low half and height in the high half: 0x01200160 is 352 by 288.
        const uint32_t size = Le32(g + 20);
        width = size & 0xFFFF;
        height = size >> 16;
        // Compared as a whole, the packed size limits the height: 0x300000 is a height of 48 and
        // 0x780FFFF one of 1920 with any width.
        if (width < 96 || width > 2560 || size < 0x300000 || size > 0x780FFFF) return 0;
    }
    long pos = at + kGroupHeader;
    // Works on a copy that is stored only after the last block passes, so an invalid or cut-off
    // group changes nothing.
    GroupFindings local = *f;
    for (uint32_t i = 0; i < count; ++i) {
        if (length - pos < kBlockHeader) return -1;
        const uint8_t* b = data + pos;
        const uint32_t type = Le16(b);
        if (!ValidBlockType(type)) return 0;
        const uint32_t len = Le32(b + 16);
        // Four bytes is what VideoFromData reads.
        if (len < 4) return 0;
        if (type >= 0x1003 && type <= 0x1005) {
            // A video block may not exceed one and a half bytes per pixel, 152064 for 352 by 288.
            // In a group of kind 0x1001 the size is 0 by 0, so any such block makes it invalid.
            if (uint64_t(len) > uint64_t(width) * height * 3 / 2) return 0;
        } else if (type == 0x1001 || type == 0x1002) {
            if (len > 1024) return 0;
        } else if (len > 4096) {
            return 0;
        }
        // The block looks valid but its data is incomplete, which is -1 and ends the walk, unlike
        // the 0 that starts a search.
        if (static_cast<uint64_t>(len) > static_cast<uint64_t>(length - pos - kBlockHeader)) return -1;
        const uint8_t* body = b + kBlockHeader;
        if (kind == 0x1000 && local.video == 0 && type >= 0x1003 && type <= 0x1005) {
            local.video = VideoFromData(body);
            local.width = width;
            local.height = height;
            local.frameRate = Le32(g + 28) - 0x1000;
        }
        if (kind == 0x1001 && local.audio == 0 && (type == 0x1001 || type == 0x1002)) {
            // The length alone tells the audio codec; a block of another length leaves it open for
            // a later one.
            if (len == 80) {
                local.audio = 0x7221;
                local.sampleRate = 16000;
            } else if (len == 640) {
                local.audio = 0x7110;
                local.sampleRate = 8000;
            }
        }
        pos += kBlockHeader + static_cast<long>(len);
    }
    *f = local;
    return pos - at;
}

long NextGroupStart(const uint8_t* data, long length, long from) {
    // Looks for the little-endian 1 that opens every group, at any byte position.
    for (long i = from; i + 4 <= length; ++i)
        if (data[i] == 1 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 0) return i;
    return -1;
}

void ApplyFindings(const GroupFindings& f, MEDIA_PROBE_RESULT* result, MEDIA_PROBE_INFO* info) {
    result->systemFormat = 1;
    result->videoCodec = f.video;
    result->frameRate = static_cast<uint16_t>(f.frameRate);
    // The audio fields are written only when audio was found, whereas the video codec and frame
    // rate above are always replaced, even by 0.
    if (f.audio) {
        result->audioCodec = f.audio;
        result->sampleRate = f.sampleRate;
        result->bitRate = 16000;
        result->channels = 1;
        result->bitsPerSample = 16;
    }
    if (info) {
        info->systemFormat = 1;
        if (f.video) {
            info->videoCount = 1;
            info->video[0].codec = f.video;
            info->video[0].width = f.width;
            info->video[0].height = f.height;
            info->video[0].frameRate = f.frameRate;
        }
        if (f.audio) {
            info->audioCount = 1;
            info->audio[0].codec = f.audio;
            info->audio[0].channels = 1;
            info->audio[0].bitsPerSample = 16;
            info->audio[0].sampleRate = f.sampleRate;
            info->audio[0].bitRate = 16000;
        }
    }
}

bool PictureSize(uint32_t format, uint16_t standard, const uint8_t* header, uint32_t* w, uint32_t* h) {
    const bool pal = standard == 0x1001, ntsc = standard == 0x1002;
    struct Named { uint32_t code, width, pal, ntsc; };
    static const Named kNamed[] = {
        {0x1001, 352, 288, 240}, {0x1002, 176, 144, 128}, {0x1003, 704, 576, 480}, {0x1004, 704, 288, 240},
        {0x1005, 96, 80, 64},    {0x1006, 320, 0, 240},   {0x1007, 160, 0, 128},   {0x1008, 528, 384, 320},
    };
    for (const Named& n : kNamed) {
        if (n.code != format) continue;
        // A height of 0 in the first column marks a size that exists only for the standard 0x1002.
        if (n.pal == 0) {
            if (!ntsc) return false;
        } else if (!pal && !ntsc) {
            return false;
        }
        *w = n.width;
        *h = pal ? n.pal : n.ntsc;
        return true;
    }
    *w = format & 0xFFFF;
    *h = Le16(header + 30);
    // A code not in the table is itself a size: width in its low half and height in its high half,
    // which is the field at header offset 30. The limits are those of ParseGroup.
    return *w >= 96 && *w <= 2560 && *h >= 48 && *h <= 1920;
}

int TestOlderHeader(const uint8_t* data, long length, MEDIA_PROBE_RESULT* result, MEDIA_PROBE_INFO* info) {
    // The older header is accepted only when the caller passes an info record.
    if (!info) return -2;
    uint16_t video = 0;
    if (!memcmp(data, "4ZQB", 4)) video = 1;
    else if (!memcmp(data, "2WVB", 4)) video = 2;
    else if (!memcmp(data, "4WVB", 4)) video = 3;
    uint32_t width = 0, height = 0;
    // Checked before anything is written, so a header with an impossible size leaves both records
    // as they were.
    if (!PictureSize(Le32(data + 28), Le16(data + 18), data, &width, &height)) return -2;
    result->videoCodec = video;
    if (video) {
        info->videoCount = 1;
        info->video[0].codec = video;
    }
    info->video[0].width = width;
    info->video[0].height = height;
    result->systemFormat = 1;
    info->systemFormat = 1;
    const uint32_t audioFormat = Le32(data + 32);
    uint16_t audio = 0;
    // Several header codes stand for one codec and are folded into the shared code.
    if ((audioFormat >= 0x1011 && audioFormat <= 0x1013) || audioFormat == 0x7221) audio = 0x7221;
    else if (audioFormat == 0x1014) audio = 0x2000;
    else if (audioFormat == 0x7110) audio = 0x7110;
    else if (audioFormat == 0x7111) audio = 0x7111;
    result->audioCodec = audio;
    if (audio) {
        info->audioCount = 1;
        info->audio[0].codec = audio;
    }
    result->channels = data[20];
    result->bitsPerSample = data[22];
    result->sampleRate = Le32(data + 24);
    info->audio[0].channels = result->channels;
    info->audio[0].bitsPerSample = result->bitsPerSample;
    info->audio[0].sampleRate = result->sampleRate;
    if (length > 40) {
        // The groups go to a scratch record without info, so only the video codec and frame rate
        // are taken over. If they do not parse, the header's values stand and the test still
        // succeeds.
        MEDIA_PROBE_RESULT scratch{};
        if (ParseOrvGroups(data + 40, length - 40, &scratch, nullptr) == 0) {
            result->videoCodec = scratch.videoCodec;
            result->frameRate = scratch.frameRate;
            result->systemFormat = 1;
        }
    }
    return 0;
}

}  // namespace

int ParseOrvGroups(const uint8_t* data, long length, MEDIA_PROBE_RESULT* result, MEDIA_PROBE_INFO* info) {
    GroupFindings f;
    long at = 0;
    while (at < length) {
        const long n = ParseGroup(data, length, at, &f);
        // A group cut off by the end of the data stops the walk, but what earlier groups gave is
        // still used.
        if (n < 0) break;
        if (n == 0) {
            at = NextGroupStart(data, length, at + 1);
            if (at < 0) break;
            continue;
        }
        at += n;
        if (f.video && f.audio) break;
    }
    // Either video or audio is enough for a match.
    if (!f.video && !f.audio) return -2;
    ApplyFindings(f, result, info);
    return 0;
}

int TestOrvData(const uint8_t* data, long length, MEDIA_PROBE_RESULT* result, MEDIA_PROBE_INFO* info) {
    if (length < 40) return -1;
    if (!memcmp(data, "ZQWB", 4)) {
        ReadMediaHeaderFields(data, result);
        // A bare header is a full match; with any data behind it, the groups must parse as well.
        if (length == 40) {
            if (info) info->systemFormat = result->systemFormat;
            return 0;
        }
        // The groups write to a copy, so that the audio fields read from the header survive in
        // result; the info record is filled by the groups directly.
        MEDIA_PROBE_RESULT blocks = *result;
        if (ParseOrvGroups(data + 40, length - 40, &blocks, info) != 0) return -2;
        result->systemFormat = 1;
        result->videoCodec = blocks.videoCodec;
        result->frameRate = blocks.frameRate;
        return 0;
    }
    if (!memcmp(data, "4ZQB", 4) || !memcmp(data, "4WQB", 4) || !memcmp(data, "2WVB", 4) || !memcmp(data, "4WVB", 4))
        return TestOlderHeader(data, length, result, info);
    return ParseOrvGroups(data, length, result, info);
}

int TestOrvFile(FILE* file, MEDIA_PROBE_RESULT* result, unsigned char* work, int workSize, MEDIA_PROBE_INFO* info) {
    const long n = FillWorkBuffer(file, work, workSize);
    int rc = -2;
    if (n >= 2048) rc = TestOrvData(work, n, result, info);
    // A failed test may already have stored header fields. Only the format is reset to 0, so the
    // other fields mean nothing after a failure.
    if (rc != 0) result->systemFormat = 0;
    return rc;
}

}  // namespace mediaprobe
