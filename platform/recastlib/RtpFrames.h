#pragma once
// The maker's RTP recordings (system format 4) read frame by frame: the
// media header's codecs give the streams, with the payload types and clocks
// the engine's RTP splitter takes for them; the engine's reassembler turns
// the length-prefixed packets into units, gathered here into frames (a
// picture ends at its marker or a new time stamp). Frames come out as the
// file manager's do, with elementary data and times in ms of each stream's
// clock.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <vector>

#include "demux/IFileDemux.h"

struct RTPDMX_CONTEXT;
struct RTPDMX_UNIT;

namespace rcl {

class RtpFrames {
public:
    RtpFrames() = default;
    ~RtpFrames();
    RtpFrames(const RtpFrames&) = delete;
    RtpFrames& operator=(const RtpFrames&) = delete;

    bool Open(const char* path);
    // The next frame (nKind, pData, nLength, nTimeLow); false at the end.
    // The data stays valid until the next call.
    bool Next(DEMUX_FRAME_INFO* frame);

private:
    struct Frame {
        uint32_t kind;
        std::vector<uint8_t> data;
        uint32_t ms;
    };
    struct Stream {
        uint32_t codec = 0, name = 0, clock = 0;
        bool haveTs = false;
        uint32_t firstTs = 0, lastTs = 0;
        int64_t unwrapped = 0;
        std::vector<uint8_t> gather;
        bool open = false;
        uint32_t ts = 0;
    };
    static void OnUnit(const RTPDMX_UNIT* unit, void* user);
    void Unit(const RTPDMX_UNIT& u);
    void EndPicture();
    uint32_t Ms(Stream& s, uint32_t ts);
    bool ReadRecord();

    FILE* m_pFile = nullptr;
    std::vector<uint8_t> m_work;
    RTPDMX_CONTEXT* m_pCtx = nullptr;
    Stream m_streams[2];
    int m_nVideo = -1, m_nAudio = -1;
    std::vector<uint8_t> m_record;
    std::deque<Frame> m_ready;
    Frame m_cur;
    bool m_bEnd = false;
};

} // namespace rcl
