// Target 9: one record of transport-stream data per access unit; a key
// frame's record begins with the PAT and PMT and carries frame kind 3.
#pragma once
#include <memory>

#include "targets/H264Parameters.h"
#include "targets/ITarget.h"
#include "targets/Mpeg4Config.h"
#include "targets/TimeLine.h"
#include "writers/TsWriter.h"

namespace rmx {

class TsTarget : public ITarget {
public:
    // withHeader: the output begins with a media header (system format 3) as type 1.
    TsTarget(const StreamHeader& desc, IEmitter* emitter, bool withHeader = false);
    bool OnUnit(MediaUnit& u) override;
    void Restart() override { m_time.Restart(); }
    void SetParameterSets(const Bytes& sps, const Bytes& pps) override { m_params.Set(sps, pps); }

    // Output times are moved by this much, so that the PCR (which runs ahead
    // of them) never goes below zero.
    static constexpr int64_t TIME_ORIGIN = 126000;

private:
    bool Ensure(uint32_t audioType);
    bool SendHeader();
    bool Video(MediaUnit& u);
    bool Audio(MediaUnit& u);

    StreamHeader m_desc;
    IEmitter* m_emit;
    TimeLine m_time;
    H264Parameters m_params;
    std::unique_ptr<rmxw::TsWriter> m_writer;
    size_t m_videoTrack = (size_t)-1, m_audioTrack = (size_t)-1;
    bool m_withHeader = false;
    bool m_headerSent = false;
    bool m_keySeen = false;
    bool m_audioNoted = false;
    uint32_t m_audioUnits = 0;
    Mpeg4Config m_mp4Config;
    Bytes m_out;
};

} // namespace rmx
