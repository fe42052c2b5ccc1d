/*
 * Decides whether a source can be published, and whether with sound. CheckLocalFile probes a file,
 * and ParseSdpStream turns a session description into a 40-byte header. The system, video and
 * audio codes from either are meant for CheckStreamFormat, which looks them up in the table of the
 * chosen protocol. File probes take turns on one shared work buffer.
 */
#include "PublishCheck.h"

#include <cstring>
#include <memory>
#include <mutex>

namespace {

constexpr int H264 = 0x100, MPEG4 = 3;
constexpr int ALAW = 0x7111, ULAW = 0x7110, G7221 = 0x7221, G726 = 0x7260, AAC = 0x2001, MPA = 0x2000;

} // namespace

// Searched in order; the first row matching all three fields decides.
const FormatRow RtspFormatTable[26] = {
    {2, H264, ALAW, true}, {2, H264, ULAW, true}, {2, H264, G7221, false}, {2, H264, G726, false},
    {2, H264, AAC, false}, {2, H264, MPA, false}, {2, H264, 0, false},
    {4, H264, ALAW, true}, {4, H264, ULAW, true}, {4, H264, G7221, false}, {4, H264, G726, false},
    {4, H264, AAC, false}, {4, H264, MPA, false}, {4, H264, 0, false},
    {3, H264, ALAW, true}, {3, H264, ULAW, true}, {3, H264, G7221, false}, {3, H264, G726, false},
    {3, H264, AAC, false}, {3, H264, 0, false},
    {1, H264, 0, false},
    {0, H264, 0, false}, {0, H264, G7221, false},
    {7, H264, ALAW, true}, {7, H264, ULAW, true}, {7, H264, 0, false},
};

// The RTSP rows again, then MPEG-4 Part 2; no row carries the audio flag.
const FormatRow HlsFormatTable[46] = {
    {2, H264, ALAW, false}, {2, H264, ULAW, false}, {2, H264, G7221, false}, {2, H264, G726, false},
    {2, H264, AAC, false}, {2, H264, MPA, false}, {2, H264, 0, false},
    {4, H264, ALAW, false}, {4, H264, ULAW, false}, {4, H264, G7221, false}, {4, H264, G726, false},
    {4, H264, AAC, false}, {4, H264, MPA, false}, {4, H264, 0, false},
    {3, H264, ALAW, false}, {3, H264, ULAW, false}, {3, H264, G7221, false}, {3, H264, G726, false},
    {3, H264, AAC, false}, {3, H264, 0, false},
    {1, H264, 0, false},
    {0, H264, 0, false}, {0, H264, G7221, false},
    {7, H264, ALAW, false}, {7, H264, ULAW, false}, {7, H264, 0, false},
    {2, MPEG4, ALAW, false}, {2, MPEG4, ULAW, false}, {2, MPEG4, 0, false},
    {4, MPEG4, ALAW, false}, {4, MPEG4, ULAW, false}, {4, MPEG4, G7221, false}, {4, MPEG4, G726, false},
    {4, MPEG4, AAC, false}, {4, MPEG4, MPA, false}, {4, MPEG4, 0, false},
    {3, MPEG4, ALAW, false}, {3, MPEG4, ULAW, false}, {3, MPEG4, G7221, false}, {3, MPEG4, G726, false},
    {3, MPEG4, AAC, false}, {3, MPEG4, 0, false},
    {0, MPEG4, 0, false},
    {7, MPEG4, ALAW, false}, {7, MPEG4, ULAW, false}, {7, MPEG4, 0, false},
};

// The system code is tested first, so an unaccepted one gives 259 whatever the protocol; an
// unknown protocol then gives 3. With system 4, video 0x100 and audio 0x7111, RTSP gives 0 (sound
// goes along) and HLS gives 1. All three codes must match a row exactly: an unlisted audio code
// gives 2, not video only.
int CheckStreamFormat(int system, int video, int audio, int protocol)
{
    static const int kAccepted[] = {2, 4, 3, 7, 10};
    bool accepted = false;
    for (int s : kAccepted)
        accepted = accepted || s == system;
    if (!accepted)
        return PUBLISH_CHECK_SYSTEM;
    const FormatRow* rows;
    size_t count;
    if (protocol == PUBLISH_PROTOCOL_HLS) {
        rows = HlsFormatTable;
        count = sizeof HlsFormatTable / sizeof HlsFormatTable[0];
    } else if (protocol == PUBLISH_PROTOCOL_RTSP) {
        rows = RtspFormatTable;
        count = sizeof RtspFormatTable / sizeof RtspFormatTable[0];
    } else {
        return PUBLISH_CHECK_NO_PROBE;
    }
    for (size_t i = 0; i < count; ++i)
        if (rows[i].system == system && rows[i].video == video && rows[i].audio == audio)
            return rows[i].audioFlag ? PUBLISH_CHECK_AUDIO_VIDEO : PUBLISH_CHECK_VIDEO_ONLY;
    return PUBLISH_CHECK_NOT_LISTED;
}

namespace {
constexpr int kProbeWorkSize = 0x200000;
std::mutex g_probeMx;
// Made at program start and never freed; the probe uses it under the lock.
unsigned char* const g_probeWork = new unsigned char[kProbeWorkSize];
} // namespace

int CheckLocalFile(const QString& path, int protocol, MEDIA_PROBE_RESULT* probed)
{
    QByteArray local = path.toLocal8Bit();
    MEDIA_PROBE_RESULT r{};
    int rc;
    {
        // The lock covers the probe alone: r is local and the table lookup reads constants, so
        // other callers wait no longer than the buffer is in use.
        std::lock_guard<std::mutex> lock(g_probeMx);
        rc = MediaProbe_DetectFile(local.constData(), &r, g_probeWork, kProbeWorkSize);
    }
    // Whatever a failed probe wrote is cleared, so the caller gets zeros.
    if (rc != 0)
        r = MEDIA_PROBE_RESULT{};
    if (probed)
        *probed = r;
    if (rc != 0)
        return PUBLISH_CHECK_NO_PROBE;
    return CheckStreamFormat(r.systemFormat, r.videoCodec, r.audioCodec, protocol);
}

namespace {

bool IsVideoCode(uint32_t c)
{
    return (c >= 1 && c <= 6) || c == 0x100 || c == 0x110 || c == 0x200 || c == 0x201 || c == 0x300;
}

bool IsAudioCode(uint32_t c)
{
    static const uint32_t kAudio[] = {0x1000, 0x2000, 0x2001, 0x3000, 0x4000, 0x7000, 0x7001,
                                      0x7110, 0x7111, 0x7221, 0x7231, 0x7260, 0x7262, 0x7290};
    for (uint32_t a : kAudio)
        if (a == c)
            return true;
    return false;
}

// Low byte first; bits above the lowest 16 are dropped. 0x2001 is stored as 01 20.
void Le16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// The last NAL unit of the given type in a block of units each behind
// 00 00 00 01, with its start code.
std::vector<uint8_t> LastUnit(const uint8_t* block, uint32_t length, uint8_t type)
{
    std::vector<uint8_t> found;
    uint32_t at = 0;
    // Needs at least one byte after the start code, since the type is read from block[at + 4]; an
    // empty or shorter block returns nothing.
    while (at + 4 < length) {
        if (!(block[at] == 0 && block[at + 1] == 0 && block[at + 2] == 0 && block[at + 3] == 1)) {
            ++at;
            continue;
        }
        uint32_t end = at + 4;
        while (end + 4 <= length &&
               !(block[end] == 0 && block[end + 1] == 0 && block[end + 2] == 0 && block[end + 3] == 1))
            ++end;
        // No further start code: the unit runs to the end of the block. In 00 00 00 01 67 AA 00 00
        // 00 01 68 BB the first unit is bytes 0 to 5, type 7 (0x67 & 0x1F), and the second, type
        // 8, takes bytes 6 to 11 by this line.
        if (end + 4 > length)
            end = length;
        if ((block[at + 4] & 0x1F) == type && end > at + 4)
            found.assign(block + at, block + end);
        at = end;
    }
    return found;
}

} // namespace

SdpStreamInfo ParseSdpStream(const char* text, int length)
{
    SdpStreamInfo info;
    std::unique_ptr<SDP_MEDIA_SET> set(new SDP_MEDIA_SET());
    if (text && length > 0)
        Sdp_Parse(text, length, set.get());
    uint32_t system = 0, video = 0, audio = 0;
    const SDP_MEDIA* videoMedia = nullptr;
    // No more than two media entries are read, however many the parser reports. When two are of
    // the same kind, the later one wins.
    uint32_t count = set->mediaCount > 2 ? 2 : set->mediaCount;
    for (uint32_t i = 0; i < count; ++i) {
        const SDP_MEDIA& m = set->media[i];
        if (IsVideoCode(m.codec)) {
            // Only a video entry sets the system code, so a description with sound alone keeps 0,
            // which CheckStreamFormat refuses with 259.
            system = 4;
            video = m.codec;
            videoMedia = &m;
        } else if (IsAudioCode(m.codec)) {
            audio = m.codec;
        }
    }
    // The codes go to offsets 8, 10 and 12, where CRemuxFeed::ConvertStreamData reads them back;
    // bytes not written here stay zero from the header's initialiser.
    uint8_t* h = info.header.data();
    std::memcpy(h, "ZQWB", 4);
    Le16(h + 4, 0x0101);
    Le16(h + 8, system);
    Le16(h + 10, video);
    Le16(h + 12, audio);
    if (videoMedia && videoMedia->codec == 0x100) {
        // The stated length is cut to the array's size, so LastUnit does not read past it.
        uint32_t n = videoMedia->configLength > sizeof videoMedia->config ? sizeof videoMedia->config
                                                                          : videoMedia->configLength;
        info.sps = LastUnit(videoMedia->config, n, 7);
        info.pps = LastUnit(videoMedia->config, n, 8);
    }
    return info;
}

MediaHeaderBytes BuildHeaderFromSdp(const char* text, int length)
{
    return ParseSdpStream(text, length).header;
}
