// Target 4: the stream header, the codec information, then RTP packets of
// H.264 (and MPEG-4 Part 2) video and G.711 audio; other audio is left out.
#pragma once
#include <memory>

#include "targets/H264Parameters.h"
#include "targets/ITarget.h"
#include "targets/Mpeg4Config.h"
#include "targets/TimeLine.h"
#include "writers/RtpPacketiser.h"

namespace rmx {

class RtpTarget : public ITarget {
public:
    RtpTarget(const uint8_t* header, const StreamHeader& desc, IEmitter* emitter);
    bool OnUnit(MediaUnit& u) override;
    // After a rewind the output waits for a key frame again, in stream order
    // (a publisher's own reset lands wherever its queued output happens to be).
    void Restart() override
    {
        m_time.Restart();
        m_keySeen = false;
    }
    void SetParameterSets(const Bytes& sps, const Bytes& pps) override { m_params.Set(sps, pps); }

private:
    bool Begin();
    bool Video(MediaUnit& u);
    bool Audio(MediaUnit& u);

    uint8_t m_header[40];
    StreamHeader m_desc;
    IEmitter* m_emit;
    TimeLine m_time;
    H264Parameters m_params;
    bool m_headerSent = false;
    bool m_infoSent = false;
    bool m_keySeen = false;
    Mpeg4Config m_mp4Config;
    std::unique_ptr<rmxw::RtpPacketiser> m_video, m_audio;
    uint32_t m_videoBase, m_audioBase; // random time-stamp origins
};

} // namespace rmx
