// The demultiplexer source of program-stream recordings (system format 2).
// The maker's streams carry the company mark in their map and number their
// frames in the pack headers; other program streams are delimited by PTS and
// classified from their payload, their frames numbered as the pictures of
// the video stream from the first key frame on, the first being 1.
#pragma once
#include "demux/DemuxFileSource.h"
#include "demux/PsFrameRules.h"

class CMPEG2PSSource : public CDemuxFileSource {
public:
    CMPEG2PSSource();
    ~CMPEG2PSSource() override;

    uint32_t GetFrameRange(uint32_t* firstLow, uint32_t* firstHigh, uint32_t* lastLow, uint32_t* lastHigh) override;

    uint32_t GetFirstTime() const { return m_nFirstTime; }
    uint32_t GetLastTime() const { return m_nLastTime; }
    uint32_t GetCompanyMark() const { return m_nMark; }

protected:
    uint32_t BuildStreamInfo(STREAM_INFO* out) override;
    void IndexThread() override;

private:
    enum Event { EV_RESULT, EV_END, EV_STOPPED };
    enum Ending { END_TAKEN, END_BEFORE, END_FILE, END_STOPPED };

    // Parses to the next result frame: m_pResult, m_nResultStart.
    Event NextResult(bool stoppable);
    Ending ParseFrame(bool stoppable);
    void Bookkeeping(PS_FRAME_STATE& s);
    void Classify(PS_FRAME_STATE& s);
    void UpdateRunning(const PS_FRAME_STATE& r);
    void ResetParsing(uint64_t offset);
    void AppendPayload(const uint8_t* p, uint32_t n);
    uint32_t ScanHead();
    void ScanTail();
    void AddKey(uint64_t offset, uint32_t size);

    // parsing
    PS_FRAME_STATE m_stCur{}, m_stSaved{}, m_stKey{};
    const PS_FRAME_STATE* m_pResult = nullptr;
    uint8_t* m_pPayload = nullptr;
    uint32_t m_nPayloadCapacity = 0;
    uint32_t m_nHeld = 0, m_nPending = 0, m_nInFrame = 0;
    uint64_t m_nFrameStart = 0, m_nHeldStart = 0, m_nRunStart = 0, m_nSavedStart = 0;
    uint64_t m_nResultStart = 0;
    uint32_t m_nSizeKnown = 0;
    uint32_t m_nMapSeen = 0;
    uint32_t m_nPictures = 0;
    // running values
    uint32_t m_nBWait = 0, m_nDateRefPts = 0;
    uint32_t m_nRunFrame = 0, m_nRunPts = 0;
    PS_DATE m_stRunDate{};
    uint32_t m_nKeyWidth = 0, m_nKeyHeight = 0;
    // scans and index
    uint32_t m_nFirstFrame = 0, m_nLastFrame = 0, m_nFirstTime = 0, m_nLastTime = 0;
    uint32_t m_nAudioSeen = 0;
    uint32_t m_nMark = 0;
    PS_DATE m_stStartDate{}, m_stEndDate{};
    uint32_t m_nCurFrame = 0, m_nCurTime = 0, m_nPrevFrame = 0, m_nPrevTime = 0;
    uint32_t m_nKeyPending = 0;
    uint64_t m_nKeyOffset = 0;
    std::atomic<uint32_t> m_nIndexFrames{0};
};
