// The publisher interface the task threads see, and the records they hand it.
#pragma once
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>

// One block of publisher input. Data types: 0 source bytes, 4 the source's
// 40-byte media header; for network streams the source's own types (0 the
// session description, others media) until ConvertStreamData.
struct STPUBLISHDATA {
    int iDataType = 0;
    int iLength = 0;
    const unsigned char* pData = nullptr; // the caller's, valid during the call
    int iReserved[4] = {};
};

struct STPUBLISHOPEN {
    int iType = 0; // 0 local file, 1 network stream, 2 desktop
    QString strTaskName;
    QString strFileName;
    QString strUrlTail;
    int iTaskId = 0;
    int iCheckResult = 0; // bit 0 set: no audio
};

class CProtocol : public QObject {
public:
    CProtocol();
    ~CProtocol() override = default;

    virtual bool Open(const STPUBLISHOPEN& open) = 0;
    virtual bool Close() = 0;
    // The next packets are held back until a key frame has been seen again.
    virtual void ResetKeyFrame();
    virtual int InputData(const STPUBLISHDATA& data, int skip) = 0;
    virtual int ConvertStreamData(const STPUBLISHDATA& in, int protocol, STPUBLISHDATA* out, bool* converted) = 0;
    virtual bool CreateServer() = 0;
    // Pacing starts afresh at the next packet (a file's rewind).
    virtual void ResetTimeStamp();
    // The task's pause: what the transform still puts out is kept, in order,
    // instead of reaching the readers; the resume lets it go on.
    virtual void SetPaused(bool paused);

    // Packets the server has taken so far; a file task's pass that raises it
    // yields something.
    uint64_t SentPackets() const { return m_sentPackets.load(); }

protected:
    std::atomic<uint32_t> m_refTimeStamp{0};
    std::atomic<bool> m_keyFrameSeen{false};
    // Raised by ResetTimeStamp; the pacing side anchors anew when it changes.
    std::atomic<uint32_t> m_timeResets{0};
    // Set while a transform runs that holds its output after a rewind until
    // a key frame, in stream order. A reset here would land wherever the
    // transform's queued output happens to be (megabytes behind the rewind)
    // and drop up to a group of pictures there, so it is left to the
    // transform.
    std::atomic<bool> m_keyResetInStream{false};
    // Raised by each concrete publisher for every packet its server took.
    std::atomic<uint64_t> m_sentPackets{0};
};
