#pragma once
// The maker's own recordings (its group stream, and program and transport
// streams behind the media header) read frame by frame through the engine's
// file manager, presented as the streams and packets the copy and transcode
// paths take: block headers and PES framing removed, H.264 parameter sets
// and the AAC configuration given as extradata, times in ms from the first
// picture.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#include <cstdint>
#include <memory>
#include <vector>

#include "PushQueue.h"
#include "RecastlibApi.h"

struct PSDMX_CONTEXT;
struct PSDMX_UNIT;
struct DEMUX_FRAME_INFO;

namespace rcl {

class RtpFrames;

class MakerInput {
public:
    MakerInput();
    ~MakerInput();
    MakerInput(const MakerInput&) = delete;
    MakerInput& operator=(const MakerInput&) = delete;

    // 0, or an RCL_ERR_ result (unreadable, encrypted, or a codec that only
    // the engine decodes).
    int32_t Open(const char* path);
    // The same for a file already probed (the probe's codes and figures).
    int32_t OpenProbed(const char* path, const RCL_MEDIA_INFO& info);
    // A pushed stream described by its header: waits for the first key
    // frame in the queue (false-like RCL_ERR_STATE once the input ends).
    int32_t OpenPushed(PushQueue* queue, const RCL_MEDIA_INFO& info);
    // The frame of the last packet read goes back to the queue's front
    // (a pushed stream's next file begins with it).
    void Unread();

    // The streams live in a context of their own that writes nothing.
    AVFormatContext* Context() const { return m_pCtx; }
    AVStream* Video() const { return m_pVideo; }
    AVStream* Audio() const { return m_pAudio; }
    int VideoIndex() const { return m_pVideo ? m_pVideo->index : -1; }
    int AudioIndex() const { return m_pAudio ? m_pAudio->index : -1; }
    int64_t Duration() const { return m_nDurationUs; }
    // Bit/s, as the probe measures them.
    int64_t VideoBitRate() const { return m_nVideoRate; }
    // The next packet, or AVERROR_EOF at the end.
    int Read(AVPacket* pkt);

private:
    int32_t BuildStreams(const RCL_MEDIA_INFO& info);
    bool PictureSize(const std::vector<uint8_t>& key);
    bool NextFrame(uint32_t* kind, const uint8_t** data, uint32_t* length, uint32_t* ms);
    int32_t Scan(const char* path);
    // A frame of the file: the file manager's, or the RTP reader's.
    bool ReadFileFrame(DEMUX_FRAME_INFO* frame);
    int TakeOrvGroup(AVPacket* pkt);
    bool Reopen();
    void CloseReader();
    bool Payload(uint32_t kind, const uint8_t* data, uint32_t length, std::vector<uint8_t>* out);
    static void OnUnit(PSDMX_UNIT* unit, void* user);
    void BuildDecodeTimes(const std::vector<int64_t>& pts);
    int64_t NextDecodeTime(int64_t pts);

    const char* m_pPath = nullptr;
    void* m_fm = nullptr;
    // RTP recordings, which the file manager does not read.
    std::unique_ptr<RtpFrames> m_pRtp;
    uint32_t m_nSystemFormat = 0;
    // Milliseconds within the clock tick of the last group header read.
    uint32_t m_nGroupSubTick = 0;
    AVFormatContext* m_pCtx = nullptr;
    AVStream* m_pVideo = nullptr;
    AVStream* m_pAudio = nullptr;
    bool m_bAdts = false;
    bool m_bBase = false;
    uint32_t m_nBaseMs = 0;
    int64_t m_nDurationUs = 0;
    int64_t m_nVideoRate = 0;
    // Program and transport streams: the packet parser's work memory and
    // the payload gathered for the frame being read.
    std::vector<uint8_t> m_work;
    PSDMX_CONTEXT* m_pPsdmx = nullptr;
    std::vector<uint8_t>* m_pGather = nullptr;
    std::vector<uint8_t> m_data;
    // Decode times of the pictures in file order, made from their
    // presentation times (the recording holds one time a picture): the
    // times in rising order, held back by the deepest reordering.
    std::vector<int64_t> m_dts;
    size_t m_nPicture = 0;
    int64_t m_nLastDts = INT64_MIN;
    // ORV264: the group being gathered, its time and whether it is a key group.
    bool m_bOrv264 = false;
    std::vector<uint8_t> m_orvGroup;
    int64_t m_nOrvGroupMs = 0;
    bool m_bOrvGroupKey = false;
    PushQueue* m_pQueue = nullptr;
    // A pushed stream that began again goes on from its next key picture,
    // on the frame grid after the last time read.
    bool m_bRebase = false;
    int64_t m_nLastMs = 0;
    MakerFrame m_cur;
    bool m_bHaveCur = false;
};

} // namespace rcl
