// Passive transcode (module 27): the application pushes a stream to a
// transcoding device and gets the transcoded stream back. A send thread feeds
// the blocks, the TCP link's packets (a first packet with the 40-byte media
// header, then data, optionally RTP frames) go to the data callback, a heart
// thread keeps a UDP job alive, and the send thread relinks after a loss.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/baseengine/BaseModule.h"
#include "base/baseengine/BaseSession.h"
#include "base/baseengine/ModuleTable.h"
#include "base/baseengine/SessionPool.h"
#include "module/config/ConvertStreamInfo.h"
#include "module/matrix/TransRtpAssembler.h"
#include "xrt/XrtBase.h"
#include "xrt/XrtSync.h"

const uint32_t kPassiveTransStartCommand = 0x11A006;
const uint32_t kPassiveTransStopCommand = 0x11A007;
const uint32_t kPassiveTransHeartCommand = 0x11A008;
const uint32_t kPassiveTransUdpCommand = 0x11A012;
const uint32_t kPassiveTransRelinked = 0x8025;
const uint32_t kPassiveTransEnded = 0x8026;
const uint32_t kPassiveTransBlockMax = 0x40000;  // a block must be shorter
const uint32_t kPassiveTransPrefixedMax = 0xFFFF;
const uint32_t kPassiveTransExtraMax = 2048;
const uint32_t kPassiveTransInfoSize = 52;
const uint32_t kPassiveTransCompressionSize = 116;
const uint32_t kPassiveTransBodyFixed = 236;
const uint32_t kPassiveTransFirstPacket = 60;
const uint32_t kPassiveTransHeaderSize = 40;

// (handle, data type, buffer, length, user data).
typedef void (*PASSIVE_TRANS_DATA_CALLBACK)(int32_t handle, uint32_t type, uint8_t* data, uint32_t length,
                                            void* user);

// The application's transcode block (in memory; its pointer field is pointer-sized).
struct FLK_PASSIVETRANS_INFO {
    uint32_t dwSize;  // sizeof
    uint8_t byStreamSelector;
    uint8_t byLinkMode;  // 1 UDP link, 0 TCP link
    uint8_t byValue6;
    uint8_t byRes1[5];
    uint8_t byDataMode;  // 1 or 2; 1: a 4-byte prefix before each TCP block
    uint8_t byRes2;
    uint16_t wExtraLength;
    void* pExtraData;
    uint8_t byRes3[24];
};

// The start record the export builds (in memory only).
struct PASSIVE_TRANS_START {
    int32_t user = -1;
    char sRedirectIpV4[16] = {};
    char sRedirectIpV6[128] = {};
    uint16_t wRedirectPort = 0;
    FLK_STREAM_INFO struStreamInfo = {};
    FLK_PASSIVETRANS_INFO struTransInfo = {};
    uint8_t byCompression[kPassiveTransCompressionSize] = {};
    PASSIVE_TRANS_DATA_CALLBACK fnDataCallBack = nullptr;
    void* pUserData = nullptr;
};

// The start request body: 236 + extra length bytes. 0, or -1 with last error 17.
int PackPassiveTransBody(const PASSIVE_TRANS_START& start, const uint8_t* extra, std::vector<uint8_t>* body);
// True when the compression record's stream record chosen by the selector asks for RTP repacking.
bool PassiveTransRepacks(const PASSIVE_TRANS_START& start);

class CPassiveTransSession : public CBaseSession<CPassiveTransSession>, public CPooledSession<CPassiveTransSession> {
public:
    ~CPassiveTransSession() override;
    int32_t GetUserID() override { return m_user; }
    int Stop() override;
    int Fini() override;

    int InitSession();
    int Start(int32_t index, const PASSIVE_TRANS_START* start);
    int TransCodeInputData(const void* buffer, uint32_t length);
    int32_t GetPassiveTransChanNum() const;

    static int32_t PassiveTransTcpRecvCallBack(void* self, void* data, uint32_t length, uint32_t code);
    static int32_t PassiveTransUdpRecvCallBack(void* self, void* data, uint32_t length, uint32_t code);

private:
    int LinkToDvr();
    int CreateUdpLink();
    void CloseLink();
    int CheckReLink();
    int RelinkToDvr();
    int SendBlock(int32_t link);
    void DeliverData(uint32_t type, uint8_t* data, uint32_t length);
    static uint32_t PassiveTransSendThread(void* self);
    void RunSend();
    static uint32_t PassiveTransHeartThread(void* self);
    void RunHeart();
    int32_t OnTcp(uint8_t* m, uint32_t length, uint32_t code);
    int32_t OnUdp(uint8_t* m, uint32_t length, uint32_t code);
    void EndByFirstPacket(uint32_t error);
    void Resize(int32_t link);

    int32_t m_user = -1;
    std::atomic<int32_t> m_nTimeDegree{0};
    bool m_prefix = false;
    bool m_repack = false;
    std::atomic<int32_t> m_relinkAllowed{0};
    std::atomic<int32_t> m_sentOk{0};
    std::atomic<uint32_t> m_sendError{0};  // why the last block did not go out
    std::atomic<int32_t> m_headerReceived{0};
    XRT_SEM_T m_semNeedSendData = nullptr;
    XRT_SEM_T m_semExitThread = nullptr;
    XRT_SEM_T m_heartExit = nullptr;
    XRT_SEM_T m_sendDone = nullptr;
    XRT_THREAD_T m_sendThread = nullptr;
    XRT_THREAD_T m_heartThread = nullptr;
    std::atomic<int32_t> m_sendThreadEnded{0};
    std::atomic<int32_t> m_nTcpCommandIndex{-1};
    std::atomic<int32_t> m_udpLink{-1};
    int32_t m_index = -1;
    PASSIVE_TRANS_START m_start;
    uint8_t m_header[kPassiveTransHeaderSize] = {};
    std::vector<uint8_t> m_extra;
    std::vector<uint8_t> m_struSendDataBuffer;
    uint32_t m_staged = 0;
    std::mutex m_recvLock;  // the reassembly, used by the TCP link's receive thread and a relink
    std::unique_ptr<CTransRtpAssembler> m_pRecv;
    std::atomic<int32_t> m_channel{-1};
    uint16_t m_udpPort = 0;
    std::atomic<int32_t> m_paused{0};
    int32_t m_redirectFlag = 0;
    bool m_moduleLinkAdded = false;
};

using CPassiveTransModule = CBaseModule<CPassiveTransSession, ModuleParams::PassiveTrans.id, CPassiveTransSession,
                                        ModuleParams::PassiveTrans.cap>;

class CPassiveTransInterface {
public:
    virtual ~CPassiveTransInterface() {}
    virtual int Init() = 0;
    virtual int Fini() = 0;
    virtual int StartPassiveTransCode(const PASSIVE_TRANS_START* start, int32_t* handle) = 0;
    virtual int StopPassiveTransCode(int32_t handle) = 0;
    virtual int TransCodeInputData(int32_t handle, const void* buffer, uint32_t length) = 0;
    virtual int32_t GetPassiveTransChanNum(int32_t handle) = 0;
};

class CPassiveTransEngine : public CPassiveTransInterface, public CPassiveTransModule {
public:
    int Init() override;
    int Fini() override;
    int StartPassiveTransCode(const PASSIVE_TRANS_START* start, int32_t* handle) override;
    int StopPassiveTransCode(int32_t handle) override;
    int TransCodeInputData(int32_t handle, const void* buffer, uint32_t length) override;
    int32_t GetPassiveTransChanNum(int32_t handle) override;
};

CPassiveTransEngine* GetPassiveTransEngineInstance();
