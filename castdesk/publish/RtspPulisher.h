// Publishes a task's source over RTSP: Remuxlib repackages it into RTP
// packets, which go, paced by their time stamps, to the process's Streamhub
// server.
#pragma once
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "PacingClock.h"
#include "RemuxFeed.h"
#include "Protocol.h"
#include "PublishCheck.h"
#include "RemuxlibApi.h"
#include "ShubApi.h"

class CRtspPulisher : public CProtocol {
    Q_OBJECT
public:
    CRtspPulisher();
    ~CRtspPulisher() override;

    bool Open(const STPUBLISHOPEN& open) override;
    bool Close() override;
    int InputData(const STPUBLISHDATA& data, int skip) override;
    int ConvertStreamData(const STPUBLISHDATA& in, int protocol, STPUBLISHDATA* out, bool* converted) override;
    bool CreateServer() override;
    void SetPaused(bool paused) override { m_feed.SetPaused(paused); }

    // At program end: stops and destroys the server.
    static int DestroyServer();

    // Results of InputData.
    static constexpr int NO_HEADER = CRemuxFeed::NO_HEADER;
    static constexpr int UNHEALTHY = static_cast<int>(0x80000008u);

    // What the publish is given, for the window and for tests.
    const char* Url() const { return m_url; }
    const SHUB_PUBLISH_PARAM& PublishParam() const { return m_param; }
    bool Healthy() const { return m_healthy.load(); }
    // The clock pacing runs on (null: the monotonic clock). Set before Open.
    void SetPacingClock(IPacingClock* clock);

    static int32_t DetailDataCallBack(RMXL_DETAIL_DATA* record, void* user);
    static int32_t MsgCallBack(int32_t index, const char* text, void* user);

signals:
    void SigDetRet(int code);

private:
    int StartPublish();
    void OnDetail(const RMXL_DETAIL_DATA& r);
    void OnCodecInfo(const RMXL_DETAIL_DATA& r);
    void OnPacket(const RMXL_DETAIL_DATA& r);
    // Paces one packet and hands it to the server; false to stop.
    bool SendPacket(const RMXL_DETAIL_DATA& r);
    void Fail();

    std::atomic<int32_t> m_publishIndex{-1};
    std::atomic<bool> m_publishStarted{false};
    std::atomic<int> m_publishCount{0};

    SHUB_PUBLISH_INFO m_info{};
    SHUB_PUBLISH_PARAM m_param{};
    uint8_t m_headerCopy[40] = {};
    char m_url[129] = {};
    std::atomic<int> m_headerCount{0};
    std::vector<uint8_t> m_sps, m_pps;
    std::atomic<bool> m_audioEnabled{true};
    std::atomic<bool> m_healthy{true};

    // Declared last: destroyed first, before the records its callbacks use.
    CRemuxFeed m_feed;
};
