// Picture order counts of H.264 access units, read from the sequence
// parameter set and the first slice header. Where a source stamps only some
// access units (FFmpeg's program streams), the others' presentation times
// follow from their order count relative to the last stamped one.
#pragma once
#include <cstddef>
#include <cstdint>

class CH264PictureOrder {
public:
    // A sequence parameter set (NAL unit without start code).
    void LearnSps(const uint8_t* nal, size_t length);
    // The first slice of an access unit: its order count, or false when it
    // cannot be read or the stream's order-count type is not handled.
    bool Slice(const uint8_t* nal, size_t length, int64_t& poc);
    // Drops what is known (a restarted source).
    void Reset() { *this = CH264PictureOrder(); }

    // True when output order is decode order (order-count type 2).
    bool InDecodeOrder() const { return m_spsKnown && m_pocType == 2; }
    // The clock tick the sequence set's timing information gives (a field's
    // time, one step of the order count of frames); false when it gives none.
    bool Tick(uint32_t& unitsInTick, uint32_t& timeScale) const
    {
        unitsInTick = m_unitsInTick;
        timeScale = m_timeScale;
        return m_spsKnown && m_unitsInTick && m_timeScale;
    }

private:
    bool m_spsKnown = false;
    uint32_t m_pocType = 0;
    uint32_t m_log2MaxFrameNum = 4;
    uint32_t m_log2MaxPocLsb = 4;
    bool m_frameMbsOnly = true;
    bool m_separateColourPlanes = false;
    uint32_t m_unitsInTick = 0;
    uint32_t m_timeScale = 0;
    int64_t m_prevMsb = 0;
    uint32_t m_prevLsb = 0;
};
