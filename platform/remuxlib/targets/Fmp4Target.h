// The fragmented-MP4 target: an initialization segment once the parameter
// sets are known, then one movie fragment per H.264 access unit (frame kind
// 3 on key frames). Video only; a fragment goes out when the next unit gives
// its duration.
#pragma once
#include <memory>

#include "targets/H264Parameters.h"
#include "targets/ITarget.h"
#include "targets/TimeLine.h"
#include "writers/Fmp4Writer.h"

namespace rmx {

class Fmp4Target : public ITarget {
public:
    Fmp4Target(const StreamHeader& desc, IEmitter* emitter);
    bool OnUnit(MediaUnit& u) override;
    void Restart() override { m_time.Restart(); }
    // Known before the first key frame, they make the initialization segment.
    void SetParameterSets(const Bytes& sps, const Bytes& pps) override { m_params.Set(sps, pps); }

private:
    bool Flush(int64_t nextDts);

    StreamHeader m_desc;
    IEmitter* m_emit;
    TimeLine m_time;
    H264Parameters m_params;
    rmxw::Fmp4Writer m_writer;
    bool m_initSent = false;
    bool m_havePending = false;
    MediaUnit m_pending;
    int64_t m_lastDuration = 3600;
};

} // namespace rmx
