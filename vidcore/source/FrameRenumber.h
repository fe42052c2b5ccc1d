// Renumbering of frames copied from several recordings into one: frame
// numbers and time stamps of each file are shifted so that they continue
// where the previous file left off. Maker's groups (system format 1) and
// MPEG-2 program streams (2) are renumbered; other formats pass unchanged.
#pragma once
#include <cstdint>

#include "demux/IFileDemux.h"

class CFrameRenumber {
public:
    // Carried from file to file.
    uint32_t nNextVideoFrame = 0, nNextVideoTime = 0;
    uint32_t nNextAudioFrame = 0, nNextAudioTime = 0;
    // Found at the first frame of each file.
    uint32_t nVideoFrameShift = 0, nVideoTimeShift = 0;
    uint32_t nAudioFrameShift = 0, nAudioTimeShift = 0;

    // Rewrites the frame's bytes in place (a copy of the demultiplexer's).
    void Rewrite(uint32_t systemFormat, const DEMUX_FRAME_INFO& frame, uint8_t* bytes, uint32_t length);
    // A file is done: the next one finds its own shifts.
    void ClearShifts();
    // A new merge: everything starts from 0.
    void Reset();

private:
    void RewriteGroup(const DEMUX_FRAME_INFO& frame, uint8_t* bytes, uint32_t length);
    void RewriteProgramStream(const DEMUX_FRAME_INFO& frame, uint8_t* bytes, uint32_t length);

    // A shift of 0 is a found shift too, so each has its own flag.
    bool m_bVideoGroupSeen = false, m_bAudioGroupSeen = false;
    bool m_bPackSeen = false, m_bVideoPtsSeen = false, m_bAudioPtsSeen = false;
};
