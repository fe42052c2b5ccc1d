// H.264 elementary-stream bytes into access units: NAL units split at start
// codes, access units cut where a new one begins (access unit delimiter,
// parameter sets or SEI after a slice, or a slice starting at macroblock 0),
// each stamped with the time of the PES its first byte arrived in. The latest
// sequence and picture parameter sets are kept.
#pragma once
#include <cstdint>
#include <deque>

#include "input/MediaUnit.h"
#include "splitter/H264PictureOrder.h"

namespace rmx {

class H264AccessUnits {
public:
    // Bounds on what a damaged stream can make this hold.
    static constexpr size_t MAX_NAL = 8u << 20;
    static constexpr size_t MAX_NALS_PER_UNIT = 1024;

    explicit H264AccessUnits(IUnitSink* sink) : m_sink(sink) {}

    // Bytes of the stream; with hasTime a new PES (or packet) with these times
    // begins at the first of them. dts < 0: the source gives none.
    bool Feed(const uint8_t* data, size_t length, bool hasTime, int64_t pts, int64_t dts);
    // The bytes so far end an access unit (a frame's end is known).
    bool EndOfUnit();
    // Drops everything pending (a damaged or restarted source).
    void Reset();

    const Bytes& Sps() const { return m_sps; }
    const Bytes& Pps() const { return m_pps; }

private:
    struct Stamp {
        uint64_t offset;
        int64_t pts, dts;
    };
    bool TakeNal(const uint8_t* nal, size_t length, uint64_t offset);
    bool Emit();

    IUnitSink* m_sink;
    Bytes m_es;               // from the current NAL's start code on
    uint64_t m_esBase = 0;    // stream offset of m_es[0]
    size_t m_scan = 0;        // where the search for the next start code goes on
    bool m_inNal = false;     // m_es begins with a start code
    std::deque<Stamp> m_stamps;
    MediaUnit m_au;
    bool m_auTimed = false;
    bool m_auVcl = false;
    int64_t m_lastDts = -1, m_lastPts = -1;
    int64_t m_interval = 3600;
    int64_t m_step = 3600;     // smallest rise of presentation times seen
    bool m_auHasDts = false;
    bool m_seenDts = false;       // the source has given decode times
    Bytes m_sps, m_pps;
    // Presentation times of units the source leaves unstamped, from their
    // picture order count against the last stamped unit of the same
    // IDR period.
    CH264PictureOrder m_order;
    bool m_auHasPoc = false;
    int64_t m_auPoc = 0;
    uint64_t m_period = 0;        // IDR pictures seen
    bool m_anchored = false;
    uint64_t m_anchorPeriod = 0;
    int64_t m_anchorPts = 0, m_anchorPoc = 0;
    int64_t m_ticksPerPoc = 0;    // 0: not learnt, half an interval
    int64_t m_maxPts = -1;
};

} // namespace rmx
