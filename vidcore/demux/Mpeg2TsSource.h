// The demultiplexer source of transport-stream recordings (system format 3):
// one program, one video and one audio stream. Frame numbers count the
// pictures of the video stream from the first key frame on, the first being
// 1; the key-frame nodes and the frame range use that count.
#pragma once
#include "demux/DemuxFileSource.h"
#include "demux/TsFrameRules.h"

class CMPEG2TSSource : public CDemuxFileSource {
public:
    CMPEG2TSSource();
    ~CMPEG2TSSource() override;

    uint32_t Locate(uint32_t kind, const QD_SYSTEM_TIME* date, uint32_t frameHigh, uint32_t frameLow,
                    uint32_t timeHigh, uint32_t timeLow, KEY_FRAME_NODE* out) override;
    uint32_t GetFrameRange(uint32_t* firstLow, uint32_t* firstHigh, uint32_t* lastLow, uint32_t* lastHigh) override;

    uint32_t GetFirstTime() const { return m_nFirstTime; }
    uint32_t GetLastTime() const { return m_nLastTime; }
    uint32_t GetIndexRevised() const { return m_nIndexRevised; }

protected:
    uint32_t BuildStreamInfo(STREAM_INFO* out) override;
    void IndexThread() override;

private:
    enum Event { EV_PASSED, EV_FRAME, EV_END, EV_STOPPED };
    // Reads on to the next packet or completed frame, refilling and
    // resynchronising; on EV_FRAME m_nFrameValid tells the finished frame.
    Event Next(bool stoppable);
    // Finishes the collected frame into the state; the payload is dropped.
    void FinishFrame();
    uint32_t ScanHead();
    void ScanTail();
    void NoteVideoTime();

    uint32_t m_nPrevPts = 0;
    uint32_t m_nFirstTime = 0, m_nLastTime = 0;
    uint32_t m_nWidth = 0, m_nHeight = 0;
    uint32_t m_nLastPts = 0;
    uint32_t m_nFrameBytes = 0;
    uint32_t m_nAudioSeen = 0;
    uint32_t m_nFrameValid = 0;
    TS_FRAME_STATE m_stState;
};
