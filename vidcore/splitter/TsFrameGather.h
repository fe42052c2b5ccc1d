// The frames of a transport stream's elementary streams, each gathered apart.
// Recorders and muxers interleave the packets of one stream's PES with
// another stream's packets, so a packet of another stream does not end a
// frame by itself: a frame ends with its own stream's next PES of another
// time stamp, or with the declared end of its PES once a packet of another
// stream follows (the program stream's rule for whole PES packets), or at the
// end of the data. Frames leave in the order their PES started, the order of
// a stream that does not interleave, so that the sound before the first key
// picture is judged as it always was.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "splitter/PsDemux.h"

class CTsFrameGather {
public:
    // Bounds of what is held back: past either, the oldest frame is taken as
    // complete (a PES that never ends, a stream that never comes back).
    enum : uint32_t { MAX_FRAMES = 256, MAX_BYTES = 32u << 20 };

    struct Frame {
        uint32_t nIndex = 0;      // the parser's unit index: program and stream
        uint32_t nStreamType = 0;
        uint32_t nPts = 0;
        std::vector<uint8_t> data;
        // The maker's extras of the frame's last unit.
        bool bExtra = false;
        uint32_t nScrambling = 0;
        PSDMX_PROGRAM_DESC stProgramDesc{};
        PSDMX_STREAM_DESC stStreamDesc{};
        // Internal.
        enum State : uint8_t { OPEN, PES_DONE, COMPLETE } eState = OPEN;
        bool bSized = false;      // the current PES declared its length
        bool bEndsWithPes = false; // the maker's end-of-frame bit
        uint32_t nPesLeft = 0;
    };

    // What a unit of the TS parser (and the 188-byte packet it came from)
    // completes, before it is gathered: the frames whose PES ended, when it
    // is another stream's, and its own stream's frame, when it starts a PES
    // of another time stamp. True when the oldest frame is complete: it
    // leaves before the unit is gathered.
    bool Close(const PSDMX_UNIT* unit, const uint8_t* packet);
    // Gathers the unit (after Close) into its stream's frame.
    void Add(const PSDMX_UNIT* unit, const uint8_t* packet);
    // The oldest frame when complete; with `ending` every frame counts as
    // complete. Null when there is none.
    Frame* Front(bool ending);
    void PopFront();
    void Clear();
    bool Empty() const { return m_frames.empty(); }
    uint32_t HeldBytes() const { return m_nBytes; }

private:
    Frame* OpenFrame(uint32_t index);
    void Bound();

    std::deque<Frame> m_frames;
    uint32_t m_nBytes = 0;
};
