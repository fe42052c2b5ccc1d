#include "source/StreamProbe.h"

#include <cstring>
#include <new>

#include "os/OsFile.h"
#include "source/MediaHeader.h"
#include "splitter/ByteOrder.h"

namespace {

uint32_t BE16(const uint8_t* p) { return ((uint32_t)p[0] << 8) | p[1]; }
uint32_t BE32(const uint8_t* p) { return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3]; }

// ---- the maker's older block format ----

bool IsProbeGroupCode(uint32_t c)
{
    return (c >= 0x1001 && c <= 0x1007) || c == 0x2001 || c == 0x3001 || c == 0x4001 || c == 0x5001 || c == 0x6001;
}

bool IsProbeBlockType(uint32_t t)
{
    return (t >= 0x1001 && t <= 0x1005) || (t >= 0x2001 && t <= 0x2002) || (t >= 0x3001 && t <= 0x3005) ||
           t == 0x4001 || (t >= 0x5001 && t <= 0x5003) || (t >= 0x6001 && t <= 0x6003);
}

struct ProbeGroup {
    bool video;
    uint32_t blocks;
    uint32_t width, height;
};

bool CheckProbeGroup(const uint8_t* g, ProbeGroup* out)
{
    if (ReadLE32(g) != 1)
        return false;
    uint32_t kind = ReadLE32(g + 12);
    uint32_t count = ReadLE32(g + 16);
    if (kind == 0x1000) {
        if (count < 0x1000 || count > 0x1003)
            return false;
        uint32_t size = ReadLE32(g + 20);
        uint32_t w = size & 0xFFFF;
        if (w < 96 || w > 2560 || size < 0x300000 || size > 0x780FFFF)
            return false;
        out->width = w;
        out->height = size >> 16;
    } else if (kind == 0x1001) {
        if (count < 0x1000 || count > 0x1006)
            return false;
        out->width = out->height = 0;
    } else {
        return false;
    }
    if (!IsProbeGroupCode(ReadLE32(g + 24)))
        return false;
    out->video = kind == 0x1000;
    out->blocks = count - 0x1000;
    return true;
}

bool CheckProbeBlock(const uint8_t* b, const ProbeGroup& g)
{
    uint32_t type = ReadLE16(b);
    uint64_t len = ReadLE32(b + 16);
    if (!IsProbeBlockType(type) || len <= 3)
        return false;
    if (type >= 0x1003 && type <= 0x1005)
        return len <= (uint64_t)g.width * g.height * 3 / 2;
    if (type == 0x1001 || type == 0x1002)
        return len <= 1024;
    return len <= 4096;
}

uint16_t VideoCodecOfData(const uint8_t* d)
{
    if (d[0] == 0 && d[1] == 0 && d[2] == 1 && (d[3] == 0xB6 || d[3] == 0xB0))
        return 3;
    if (d[0] == 0 && d[1] == 0 && d[2] == 1 && (d[3] == 0x00 || d[3] == 0xB8))
        return 2;
    if (d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 1)
        return 0x100;
    if (d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF && d[3] == 0xFE)
        return 4;
    return 1;
}

bool ProbeBlockFormat(const uint8_t* data, uint32_t n, STREAM_PROBE_INFO* out)
{
    out->wSystemFormat = 1;
    bool video = false, audio = false;
    uint32_t pos = 0;
    auto resync = [&]() -> bool {
        for (uint32_t i = pos + 1; i + 4 <= n; ++i) {
            if (data[i] == 1 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 0) {
                pos = i;
                return true;
            }
        }
        return false;
    };
    while (n - pos >= 48) {
        ProbeGroup g;
        if (!CheckProbeGroup(data + pos, &g)) {
            if (!resync())
                break;
            continue;
        }
        uint32_t bp = pos + 48;
        bool bad = false, ended = false;
        for (uint32_t i = 0; i < g.blocks; ++i) {
            if (n - bp < 20) {
                ended = true;
                break;
            }
            const uint8_t* b = data + bp;
            if (!CheckProbeBlock(b, g)) {
                bad = true;
                break;
            }
            uint32_t len = ReadLE32(b + 16);
            if ((uint64_t)n - bp - 20 < len) {
                ended = true;
                break;
            }
            uint32_t type = ReadLE16(b);
            if (g.video && !video && type >= 0x1003 && type <= 0x1005) {
                out->wVideoCodec = VideoCodecOfData(b + 20);
                video = true;
            } else if (!g.video && !audio && (type == 0x1001 || type == 0x1002)) {
                if (len == 80 || len == 640) {
                    out->wAudioCodec = len == 80 ? 0x7221 : 0x7110;
                    out->dwSampleRate = len == 80 ? 16000 : 8000;
                    out->byChannels = 1;
                    out->byBitsPerSample = 16;
                    out->dwBitRate = 16000;
                    audio = true;
                }
            }
            bp += 20 + len;
        }
        if (ended)
            break;
        if (bad) {
            if (!resync())
                break;
            continue;
        }
        if (video && audio)
            return true;
        pos = bp;
    }
    return video || audio;
}

// ---- the maker's descriptors, as far as the probe reads them ----

struct DescState {
    bool marked = false;
    uint32_t channels = 0, rate = 0, bitRate = 0;
    bool audio = false;
};

uint32_t Read22(const uint8_t* p) { return ((uint32_t)p[0] << 14) | ((uint32_t)p[1] << 6) | (p[2] >> 2); }

void WalkDescriptors(const uint8_t* p, uint32_t n, DescState* st)
{
    uint32_t pos = 0;
    while (n - pos >= 2) {
        uint32_t tag = p[pos], len = p[pos + 1];
        if (len + 2 > n - pos)
            return;
        const uint8_t* d = p + pos;
        // The maker's tags have fixed lengths; another length ends the list.
        static const uint8_t kLength[5] = {14, 18, 14, 10, 10}; // tags 0x40..0x44
        if (tag >= 0x40 && tag <= 0x44 && len != kLength[tag - 0x40])
            return;
        if ((tag == 0x40 || tag == 0x41) && d[2] == 'Z' && d[3] == 'Q')
            st->marked = true;
        else if (tag == 0x43 && st->marked) {
            st->channels = (d[4] & 1) + 1u;
            st->rate = Read22(d + 5);
            st->bitRate = Read22(d + 8);
            st->audio = true;
        }
        pos += len + 2;
    }
}

bool VideoOfStreamType(uint32_t t, uint16_t* codec)
{
    switch (t) {
    case 1:
    case 2: *codec = 2; return true;
    case 0x10: *codec = 3; return true;
    case 0x1B: *codec = 0x100; return true;
    case 0xB0: *codec = 1; return true;
    case 0xB1: *codec = 4; return true;
    default: return false;
    }
}

bool AudioOfStreamType(uint32_t t, uint16_t* codec)
{
    switch (t) {
    case 3:
    case 4: *codec = 0x2000; return true;
    case 0x0F: *codec = 0x2001; return true;
    case 0x90: *codec = 0x7111; return true;
    case 0x91: *codec = 0x7110; return true;
    case 0x92: *codec = 0x7221; return true;
    case 0x93: *codec = 0x7231; return true;
    case 0x96: *codec = 0x7260; return true;
    case 0x98: *codec = 0x7262; return true;
    case 0x99: *codec = 0x7290; return true;
    case 0x9C: *codec = 0x7001; return true;
    case 0x9D: *codec = 0x7000; return true;
    default: return false;
    }
}

void FinishMaps(uint16_t system, uint16_t video, uint16_t audio, const DescState& st, STREAM_PROBE_INFO* out)
{
    out->wSystemFormat = system;
    out->wVideoCodec = video;
    out->wAudioCodec = audio;
    if (st.marked && st.audio) {
        out->byChannels = (uint8_t)st.channels;
        out->byBitsPerSample = 16;
        out->dwSampleRate = st.rate;
        out->dwBitRate = st.bitRate;
    }
}

bool IsPsStart(uint8_t id)
{
    return id == 0xBA || id == 0xBB || id == 0xBC || id == 0xBD || id == 0xBF || id == 0xC0 || id == 0xE0;
}

// ---- MP4 ----

struct Mp4Walk {
    OS_FILE file;
    uint64_t size;
    STREAM_PROBE_INFO* out;

    uint32_t ReadAt(uint64_t at, uint32_t n, uint8_t* buf)
    {
        if (OS_SeekFile(file, (uint32_t)at, (int32_t)(at >> 32), 0) != (int64_t)at)
            return PROBE_ERR_READ;
        return OS_ReadFile(file, n, buf) == n ? PROBE_OK : PROBE_ERR_READ;
    }

    uint32_t Stsd(uint64_t at, uint64_t end)
    {
        uint8_t b[16];
        if (end < at + 16)
            return PROBE_ERR_READ;
        uint32_t r = ReadAt(at, 16, b);
        if (r != PROBE_OK)
            return r;
        if (BE32(b + 4) != 1)
            return PROBE_ERR_FORMAT;
        if (std::memcmp(b + 12, "avc1", 4) == 0)
            out->wVideoCodec = 0x100;
        else if (std::memcmp(b + 12, "mp4v", 4) == 0)
            out->wVideoCodec = 3;
        else if (std::memcmp(b + 12, "samr", 4) == 0) {
            out->wAudioCodec = 0x3000;
            out->byChannels = 1;
            out->byBitsPerSample = 16;
            out->dwSampleRate = 8000;
        }
        return PROBE_OK;
    }

    // Walks the boxes in [at, end) at one level of moov/trak/mdia/minf/stbl.
    uint32_t Level(uint64_t at, uint64_t end, int depth, bool* moovSeen)
    {
        static const char* const kPath[] = {"moov", "trak", "mdia", "minf", "stbl", "stsd"};
        while (at + 8 <= end) {
            uint8_t h[8];
            uint32_t r = ReadAt(at, 8, h);
            if (r != PROBE_OK)
                return r;
            uint64_t boxSize = BE32(h);
            if (boxSize == 0)
                break;
            if (boxSize < 8)
                return PROBE_ERR_READ;
            uint64_t boxEnd = at + boxSize;
            if (std::memcmp(h + 4, kPath[depth], 4) == 0) {
                if (depth == 5)
                    r = Stsd(at + 8, boxEnd);
                else
                    r = Level(at + 8, boxEnd, depth + 1, moovSeen);
                if (r != PROBE_OK)
                    return r;
                if (depth == 0)
                    *moovSeen = true;
            }
            at = boxEnd;
        }
        return PROBE_OK;
    }
};

uint32_t ProbeMp4(const char* path, STREAM_PROBE_INFO* out)
{
    OS_FILE f = OS_OpenFile(path, 1);
    if (!f)
        return PROBE_ERR_READ;
    int64_t size = OS_GetFileSize(f);
    uint32_t r = PROBE_ERR_READ;
    bool moov = false;
    if (size > 6) {
        Mp4Walk w{f, (uint64_t)size, out};
        r = w.Level(0, (uint64_t)size, 0, &moov);
    }
    OS_CloseFile(f);
    if (r != PROBE_OK || !moov)
        return PROBE_NOT_RECOGNISED;
    out->wSystemFormat = PROBE_SYSTEM_MP4;
    return PROBE_OK;
}

} // namespace

bool ProbeHeader(const uint8_t* d, uint32_t n, STREAM_PROBE_INFO* out)
{
    if (!d || !out || n < MEDIA_HEADER_SIZE)
        return false;
    uint32_t tag = ReadMediaTag(d);
    if (tag == MEDIA_TAG_ZQWB) {
        out->wSystemFormat = ReadLE16(d + 8);
        out->wVideoCodec = ReadLE16(d + 10);
        out->wAudioCodec = ReadLE16(d + 12);
        out->byChannels = d[14];
        out->byBitsPerSample = d[15];
        out->dwSampleRate = ReadLE32(d + 16);
        out->dwBitRate = ReadLE32(d + 20);
        return true;
    }
    if (IsOlderMediaTag(tag)) {
        out->wSystemFormat = 1;
        out->wVideoCodec = (uint16_t)OlderTagVideoCodec(tag);
        uint32_t a = ReadLE32(d + 32);
        if ((a >= 0x1011 && a <= 0x1013) || a == 0x7221)
            out->wAudioCodec = 0x7221;
        else if (a == 0x1014)
            out->wAudioCodec = 0x2000;
        else if (a == 0x7110 || a == 0x7111)
            out->wAudioCodec = (uint16_t)a;
        out->byChannels = (uint8_t)ReadLE16(d + 20);
        out->byBitsPerSample = (uint8_t)ReadLE16(d + 22);
        out->dwSampleRate = ReadLE32(d + 24);
        return true;
    }
    return ProbeBlockFormat(d, n, out);
}

bool ProbeTransportStream(const uint8_t* d, uint32_t n, STREAM_PROBE_INFO* out)
{
    if (!d || !out)
        return false;
    uint32_t pos = 0;
    bool patDone = false;
    uint32_t program = 0, pmtPid = 0x2000;
    uint16_t video = 0, audio = 0;
    DescState st;
    while (n - pos >= 188) {
        if (d[pos] != 0x47) {
            const void* q = std::memchr(d + pos + 1, 0x47, n - pos - 1);
            if (!q) {
                pos += 188;
                continue;
            }
            pos = (uint32_t)(static_cast<const uint8_t*>(q) - d);
            if (n - pos < 188)
                return false;
            continue;
        }
        const uint8_t* pkt = d + pos;
        pos += 188;
        uint32_t pid = ((uint32_t)(pkt[1] & 0x1F) << 8) | pkt[2];
        uint32_t afc = (pkt[3] >> 4) & 3;
        uint32_t p;
        if (afc == 1)
            p = 4;
        else if (afc == 3 && pkt[4] <= 183)
            p = 5 + pkt[4];
        else
            continue;
        if (pkt[1] & 0x40) {
            if (p >= 188)
                continue;
            p += 1 + pkt[p];
        }
        if (p + 8 > 188 || (pid != 0 && (!patDone || pid != pmtPid)))
            continue;
        const uint8_t* s = pkt + p;
        uint32_t left = 188 - p;
        if (s[1] & 0x40)
            continue;
        uint32_t secLen = ((uint32_t)(s[1] & 0x0F) << 8) | s[2];
        if (secLen + 3 > left || secLen < 9)
            continue;
        uint32_t secEnd = 3 + secLen - 4; // before the CRC
        bool complete = s[6] == s[7];
        if (pid == 0) {
            for (uint32_t e = 8; e + 4 <= secEnd; e += 4) {
                uint32_t num = BE16(s + e);
                if (num != 0) {
                    program = num;
                    pmtPid = ((uint32_t)(s[e + 2] & 0x1F) << 8) | s[e + 3];
                }
            }
            if (complete && program != 0)
                patDone = true;
            continue;
        }
        if (BE16(s + 3) != program || secEnd < 12)
            continue;
        uint32_t pil = ((uint32_t)(s[10] & 0x0F) << 8) | s[11];
        if (12 + pil > secEnd)
            continue;
        WalkDescriptors(s + 12, pil, &st);
        for (uint32_t e = 12 + pil; e + 5 <= secEnd;) {
            uint32_t type = s[e];
            uint32_t esl = ((uint32_t)(s[e + 3] & 0x0F) << 8) | s[e + 4];
            if (e + 5 + esl > secEnd)
                break;
            uint16_t c;
            if (VideoOfStreamType(type, &c))
                video = c;
            else if (AudioOfStreamType(type, &c))
                audio = c;
            if (st.marked)
                WalkDescriptors(s + e + 5, esl, &st);
            e += 5 + esl;
        }
        if (complete) {
            FinishMaps(3, video, audio, st, out);
            return true;
        }
    }
    return false;
}

bool ProbeProgramStream(const uint8_t* d, uint32_t n, STREAM_PROBE_INFO* out)
{
    if (!d || !out)
        return false;
    uint32_t pos = 0;
    bool pack = false;
    auto search = [&]() -> bool {
        for (uint32_t i = pos + 1; i + 4 <= n; ++i) {
            if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1 && IsPsStart(d[i + 3])) {
                pos = i;
                return true;
            }
        }
        return false;
    };
    for (;;) {
        if (n - pos < 4)
            return false;
        const uint8_t* u = d + pos;
        if (u[0] != 0 || u[1] != 0 || u[2] != 1) {
            if (!search())
                return false;
            continue;
        }
        uint32_t left = n - pos;
        uint8_t id = u[3];
        if (id == 0xBA) {
            if (left < 14 || left < 14u + (u[13] & 7))
                return false;
            if ((u[4] >> 6) != 1 || (u[13] >> 3) != 0x1F) {
                if (!search())
                    return false;
                continue;
            }
            uint32_t size = 14 + (u[13] & 7);
            if (left >= size + 12 && u[size] == 0 && u[size + 1] == 0 && u[size + 2] == 1 && u[size + 3] == 0xBB &&
                (u[size + 11] & 0x7F) == 0x7F)
                size += 6 + BE16(u + size + 4);
            // A system header that runs past the data: the rest is not here yet.
            if (size > left)
                return false;
            pack = true;
            pos += size;
            continue;
        }
        if (left < 6)
            return false;
        uint32_t size = 6 + BE16(u + 4);
        if (size > left)
            return false;
        if (id == 0xBC && pack) {
            uint32_t mapLen = BE16(u + 4);
            if (mapLen <= 1018 && mapLen >= 10) {
                uint32_t end = size - 4; // before the CRC
                uint32_t psil = BE16(u + 8);
                DescState st;
                uint16_t video = 0, audio = 0;
                if (10 + psil + 2 <= end) {
                    WalkDescriptors(u + 10, psil, &st);
                    uint32_t esml = BE16(u + 10 + psil);
                    uint32_t e = 12 + psil;
                    if (e + esml <= end) {
                        uint32_t esEnd = e + esml;
                        while (e + 4 <= esEnd) {
                            uint32_t type = u[e];
                            uint32_t esl = BE16(u + e + 2);
                            if (e + 4 + esl > esEnd)
                                break;
                            uint16_t c;
                            if (VideoOfStreamType(type, &c))
                                video = c;
                            else if (AudioOfStreamType(type, &c))
                                audio = c;
                            if (st.marked)
                                WalkDescriptors(u + e + 4, esl, &st);
                            e += 4 + esl;
                        }
                        FinishMaps(2, video, audio, st, out);
                        return true;
                    }
                }
            }
        }
        pos += size;
    }
}

uint32_t StreamProbe_Buffer(const uint8_t* data, uint32_t length, STREAM_PROBE_INFO* out)
{
    if (!data || length == 0 || !out)
        return PROBE_ERR_PARAM;
    std::memset(out, 0, sizeof(*out));
    if (ProbeHeader(data, length, out) || ProbeTransportStream(data, length, out) ||
        ProbeProgramStream(data, length, out))
        return PROBE_OK;
    return PROBE_NOT_RECOGNISED;
}

uint32_t StreamProbe_File(const char* path, STREAM_PROBE_INFO* out)
{
    if (!path || !out)
        return PROBE_ERR_PARAM;
    std::memset(out, 0, sizeof(*out));
    OS_FILE f = OS_OpenFile(path, 1);
    if (!f)
        return PROBE_ERR_READ;
    const uint32_t kHead = 1048576;
    uint8_t* buf = new (std::nothrow) uint8_t[kHead];
    bool found = false;
    if (buf) {
        uint32_t n = OS_ReadFile(f, kHead, buf);
        if (n >= 2048)
            found = ProbeHeader(buf, n, out);
        if (!found) {
            std::memset(out, 0, sizeof(*out));
            OS_SeekFile(f, 0, 0, 0);
            n = OS_ReadFile(f, kHead, buf);
            if (n >= 1024)
                found = ProbeProgramStream(buf, n, out) || ProbeTransportStream(buf, n, out);
        }
        delete[] buf;
    }
    OS_CloseFile(f);
    if (found)
        return PROBE_OK;
    std::memset(out, 0, sizeof(*out));
    return ProbeMp4(path, out);
}
