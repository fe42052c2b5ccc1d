#pragma once
// The publish session of an RTSP server: answers the players' requests and
// fans every RTP packet out to them over UDP or their RTSP connection.
#include "IPublishSession.h"
#include "ShubApi.h"
#include "ShubRtspMessage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Rtp;
class RtspUdpFanout;
class UdpSendBatch;
class SHUB_SrtpContext;

class RtspSession : public IPublishSession {
public:
    enum State : int32_t { kSetUp = 3, kPlaying = 4, kPaused = 5 };

    explicit RtspSession(int32_t serverPort);
    ~RtspSession() override;
    RtspSession(const RtspSession&) = delete;
    RtspSession& operator=(const RtspSession&) = delete;

    int32_t Init(SHUB_PUBLISH_INFO* info) override;
    void SetIndex(int32_t index) override { index_ = index; }
    int32_t GetUrl(char** out) override;
    int32_t Start() override { return 0; }
    int32_t Stop() override;
    int32_t InputData(int32_t dataType, void* data, int32_t len) override;
    int32_t SetParam(int32_t paramType, void* block, int32_t len) override;
    int32_t SetMsgCallBack(SHUB_MsgCallBack cb, void* user) override;

    // Under the slot's use mutex: 0 handled, 0x80000003 or 0x80000002 not.
    int32_t HandleRequest(SHUB_RtspResponse* response, SHUB_RtspRequest* request);
    // Under the slot's use mutex: the connection has closed; its records go.
    void DropConnection(uint32_t connectionId);

    // The interleaved path's SRTP context, made on first use: 1, or 0.
    int32_t AttachTcpSrtp(const SHUB_SRTP_PARAM* param);

    // For tests: client records held.
    int32_t UdpClientCount() const;
    int32_t TcpClientCount() const { return static_cast<int32_t>(tcp_.size()); }

private:
    struct UdpClient {
        Rtp* socket;
        uint32_t connectionId;
        int32_t state;
        bool protect;
    };
    struct TcpClient {
        uint32_t connectionId;
        int32_t state;
        bool protect;
    };

    int32_t Options(SHUB_RtspResponse* resp, SHUB_RtspRequest* req);
    int32_t Describe(SHUB_RtspResponse* resp, SHUB_RtspRequest* req);
    int32_t Setup(SHUB_RtspResponse* resp, SHUB_RtspRequest* req);
    int32_t SetState(SHUB_RtspResponse* resp, SHUB_RtspRequest* req, const char* method, int32_t state);
    int32_t Teardown(SHUB_RtspResponse* resp, SHUB_RtspRequest* req);

    std::string BuildSdp(const char* localAddress, bool encrypt);
    void MakeCachedTexts();
    void Report(const char* method, const std::string& reply);
    void FreeClient(int32_t track, UdpClient& c);
    bool WantsEncryption(uint32_t connectionId) const;
    void SendTcp(const uint8_t* packet, int32_t len, int32_t payloadType);
    // Sends the interleaved frames held for the current access unit.
    void FlushTcp();
    struct TcpBatch;
    void Hold(TcpBatch* batch, const std::vector<uint32_t>& ids, uint8_t* head, const uint8_t* frame, int32_t len);
    // The encrypted players' copy in the scratch buffer, or null when it is
    // not to be sent.
    const uint8_t* ProtectForTcp(const uint8_t* packet, int32_t len, int32_t payloadType, int32_t* sendLen);
    // A copy of the packet in the scratch buffer, with room for a tag and,
    // when ssrc is given, that SSRC.
    static uint8_t* Copy(std::vector<uint8_t>* scratch, const uint8_t* packet, int32_t len, const uint32_t* ssrc);
    void SendUdp(std::vector<UdpClient>& table, size_t begin, size_t end, UdpSendBatch* batch,
                 const uint8_t* packet, int32_t len, int32_t payloadType, const SHUB_SRTP_PARAM& srtp);

    int32_t serverPort_;
    int32_t index_ = 0;
    int32_t sessionId_;
    std::string url_;
    bool hasUrl_ = false;
    SHUB_PUBLISH_PARAM param_{};
    SHUB_MsgCallBack callback_ = nullptr;
    void* user_ = nullptr;
    int32_t lastRtpPort_ = 8000;
    int32_t lastRtcpPort_ = 8001;

    std::vector<UdpClient> udp_[2]; // video, audio
    std::vector<TcpClient> tcp_;
    std::vector<uint32_t> encryptConnections_;

    bool cached_ = false;
    std::string spsText_, ppsText_, videoKeyText_, audioKeyText_;
    int32_t profileLevelId_ = 0;

    SHUB_SrtpContext* tcpSrtp_ = nullptr;
    // Helpers of the UDP sends, made when a track first has many players.
    std::unique_ptr<RtspUdpFanout> fanout_;
    // The sends of a track with fewer players, on the publisher's thread.
    std::unique_ptr<UdpSendBatch> batch_;

    // Fan-out scratch, used under the use mutex only.
    std::vector<uint32_t> plainIds_, protectIds_;
    std::vector<uint8_t> scratch_;

    // Interleaved frames of one video access unit, held until its last
    // packet so that each player gets the picture in one send: one batch for
    // the plain players and one for the encrypted ones, each with the
    // players it goes to. Under the use mutex only.
    struct TcpBatch {
        std::vector<uint32_t> ids;
        std::vector<uint8_t> bytes;
    };
    TcpBatch plainBatch_, protectBatch_;
    uint32_t batchTimestamp_ = 0;
    static constexpr size_t kTcpBatchLimit = 64 * 1024;
};

// The codec's name and RTP clock rate in the SDP; null for a code without one.
const char* RtspCodecName(int32_t codec, int32_t* clockRate);
