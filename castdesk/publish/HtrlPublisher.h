// Publishes a task's source over HLS: Remuxlib repackages it into RTP
// packets, which go, paced by their time stamps, to a publish of the
// process's Segcast server, served as "<URL tail>.m3u8".
#pragma once
#include "RemuxPublisher.h"
#include "SegcastApi.h"

class CHtrlPublisher : public CRemuxPublisher {
    Q_OBJECT
public:
    CHtrlPublisher();
    ~CHtrlPublisher() override;

    bool Open(const STPUBLISHOPEN& open) override;
    bool Close() override;
    int ConvertStreamData(const STPUBLISHDATA& in, int protocol, STPUBLISHDATA* out, bool* converted) override;
    bool CreateServer() override;

    // At program end: stops and destroys the server.
    static int DestroyServer();

    // What the publish is given, for the window and for tests.
    const char* Name() const { return m_name; }
    const SEGCAST_PUBLISH_INFO& PublishInfo() const { return m_info; }
    const SEGCAST_PUBLISH_PARAM& PublishParam() const { return m_param; }
    // Read by nothing else: Segcast gets whatever Remuxlib makes.
    bool AudioEnabled() const { return m_audioEnabled.load(); }

    static int32_t MsgCallBack(int32_t id, const char* text, void* user);

private:
    void OnMediaHeader() override;
    // Ends publishing without a word: the task's next input is refused.
    void OnMissingHeader() override;
    int StartPublish() override;
    int32_t SendToServer(const RMXL_DETAIL_DATA& r) override;

    std::atomic<int32_t> m_publishId{-1};

    SEGCAST_PUBLISH_INFO m_info{};
    SEGCAST_PUBLISH_PARAM m_param{};
    char m_name[129] = {};
};
