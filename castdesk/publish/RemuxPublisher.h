// What the RTSP and HLS publishers share: Remuxlib repackages a task's source
// into RTP packets, which go, paced by their time stamps, to the publisher's
// server. Each publisher names its server, its publish and what it does with
// the records Remuxlib reports.
#pragma once
#include <atomic>
#include <cstdint>

#include "PacingClock.h"
#include "Protocol.h"
#include "RemuxFeed.h"
#include "RemuxlibApi.h"

class CRemuxPublisher : public CProtocol {
    Q_OBJECT
public:
    explicit CRemuxPublisher(CRemuxFeed::Order order);

    int InputData(const STPUBLISHDATA& data, int skip) override;
    void SetPaused(bool paused) override { m_feed.SetPaused(paused); }

    // Results of InputData.
    static constexpr int NO_HEADER = CRemuxFeed::NO_HEADER;
    static constexpr int UNHEALTHY = static_cast<int>(0x80000008u);

    bool Healthy() const { return m_healthy.load(); }
    // The clock pacing runs on (null: the monotonic clock). Set before Open.
    void SetPacingClock(IPacingClock* clock);

    static int32_t DetailDataCallBack(RMXL_DETAIL_DATA* record, void* user);

signals:
    void SigDetRet(int code);

protected:
    // The publish's record of the media header just copied to m_headerCopy.
    virtual void OnMediaHeader() = 0;
    virtual void OnCodecInfo(const RMXL_DETAIL_DATA& r);
    // A packet before any media header.
    virtual void OnMissingHeader();
    virtual int StartPublish() = 0;
    // One packet to the server's publish: 0 when taken.
    virtual int32_t SendToServer(const RMXL_DETAIL_DATA& r) = 0;

    void Fail();

    std::atomic<bool> m_publishStarted{false};
    std::atomic<int> m_publishCount{0};
    uint8_t m_headerCopy[40] = {};
    std::atomic<int> m_headerCount{0};
    std::atomic<bool> m_audioEnabled{true};
    std::atomic<bool> m_healthy{true};

    // Its callbacks reach the publisher's records: each publisher's destructor
    // ends it (Close, then Discard) before they go.
    CRemuxFeed m_feed;

private:
    void OnDetail(const RMXL_DETAIL_DATA& r);
    void OnPacket(const RMXL_DETAIL_DATA& r);
    // Paces one packet and hands it to the server; false to stop.
    bool SendPacket(const RMXL_DETAIL_DATA& r);
};
