// Publishes a task's source over RTSP: Remuxlib repackages it into RTP
// packets, which go, paced by their time stamps, to the process's Streamhub
// server.
#pragma once
#include <vector>

#include "RemuxPublisher.h"
#include "ShubApi.h"

class CRtspPulisher : public CRemuxPublisher {
    Q_OBJECT
public:
    CRtspPulisher();
    ~CRtspPulisher() override;

    bool Open(const STPUBLISHOPEN& open) override;
    bool Close() override;
    int ConvertStreamData(const STPUBLISHDATA& in, int protocol, STPUBLISHDATA* out, bool* converted) override;
    bool CreateServer() override;

    // At program end: stops and destroys the server.
    static int DestroyServer();

    // What the publish is given, for the window and for tests.
    const char* Url() const { return m_url; }
    const SHUB_PUBLISH_PARAM& PublishParam() const { return m_param; }

    static int32_t MsgCallBack(int32_t index, const char* text, void* user);

private:
    void OnMediaHeader() override;
    void OnCodecInfo(const RMXL_DETAIL_DATA& r) override;
    int StartPublish() override;
    int32_t SendToServer(const RMXL_DETAIL_DATA& r) override;

    std::atomic<int32_t> m_publishIndex{-1};

    SHUB_PUBLISH_INFO m_info{};
    SHUB_PUBLISH_PARAM m_param{};
    char m_url[129] = {};
    std::vector<uint8_t> m_sps, m_pps;
};
