// Target 2: the maker's program stream. The first record is a 40-byte media
// header of system format 2 (type 1); then one record of program-stream
// packets per access unit (type 2), a key frame's beginning with the system
// header and the stream map and carrying frame kind 3. H.264 video, G.711
// audio.
#pragma once
#include <vector>

#include "targets/H264Parameters.h"
#include "targets/ITarget.h"
#include "targets/TimeLine.h"

namespace rmx {

class PsTarget : public ITarget {
public:
    PsTarget(const StreamHeader& desc, IEmitter* emitter);
    bool OnUnit(MediaUnit& u) override;
    void Restart() override { m_time.Restart(); }
    void SetParameterSets(const Bytes& sps, const Bytes& pps) override { m_params.Set(sps, pps); }

    // The header the target sends first, for a source described by desc.
    static void MakeHeader(const StreamHeader& desc, uint8_t out[40]);

private:
    bool Begin();
    bool Pack(uint32_t kind, bool key, const uint8_t* data, size_t length, int64_t pts, int64_t dts);

    StreamHeader m_desc;
    IEmitter* m_emit;
    TimeLine m_time;
    H264Parameters m_params;
    std::vector<uint8_t> m_state;
    void* m_mux = nullptr;
    bool m_headerSent = false;
    bool m_keySeen = false;
    uint32_t m_audioType = 0;
    uint32_t m_sequence = 0;
    Bytes m_es, m_out;
};

} // namespace rmx
