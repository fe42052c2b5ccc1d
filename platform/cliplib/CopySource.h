// One recording opened for a copy of its media: the maker's own (its group
// stream, and program and transport streams behind its media header) read
// through the engine, any other file through libavformat. Packets come with
// times in microseconds; the video stream and the first audio stream only.
#pragma once
extern "C" {
#include <libavformat/avformat.h>
}
#include <cstdint>
#include <memory>
#include <string>

namespace rcl {
class AvInput;
class MakerInput;
} // namespace rcl

class CH264Times;

class CCopySource {
public:
    CCopySource();
    ~CCopySource();
    CCopySource(const CCopySource&) = delete;
    CCopySource& operator=(const CCopySource&) = delete;

    // 0, or a CLIPLIB_ERR_ result (missing, or not a recording with pictures).
    int32_t Open(const std::string& path);

    const AVCodecParameters* Video() const;
    const AVCodecParameters* Audio() const;
    // Picture step in microseconds, from the stated rate (40 ms when none).
    int64_t FrameStepUs() const { return m_nStepUs; }
    // Length in microseconds, 0 when unknown.
    int64_t DurationUs() const { return m_nDurationUs; }

    // A packet read; times in microseconds, AV_NOPTS_VALUE where unknown.
    struct Packet {
        AVPacket* pkt = nullptr; // owned by the source; valid until the next Read
        bool video = false;
        bool key = false;
        int64_t pts = AV_NOPTS_VALUE, dts = AV_NOPTS_VALUE, duration = 0;
    };
    // 0, AVERROR_EOF at the end, or another AVERROR.
    int Read(Packet* out);

private:
    AVStream* VideoStream() const;
    AVStream* AudioStream() const;

    std::unique_ptr<rcl::MakerInput> m_pMaker;
    std::unique_ptr<rcl::AvInput> m_pAv;
    std::unique_ptr<CH264Times> m_pTimes; // H.264 of a foreign file
    AVPacket* m_pPkt = nullptr;
    int64_t m_nStepUs = 40000;
    int64_t m_nDurationUs = 0;
};
