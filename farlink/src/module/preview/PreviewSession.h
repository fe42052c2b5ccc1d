// One live view: the request on the main link, the second link for UDP and
// multicast, the decode player, the data callbacks and the record file, the
// tick of the exchange proxy and reconnection. The engine owns the sessions;
// link receive threads, the proxy ticker, the reconnect thread and the start
// thread act on a session beside application threads, so the values they
// share are atomics or are guarded by the locks named below.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/baseengine/BaseSession.h"
#include "base/baseengine/SessionPool.h"
#include "base/QosOperate.h"
#include "base/StreamConvert.h"
#include "module/player/IPlayerInterface.h"
#include "module/preview/PreviewLinkToDvr.h"
#include "module/preview/PreviewPara.h"
#include "module/preview/PreviewRecordFile.h"
#include "module/preview/TcpFrameAssembler.h"
#include "xrt/XrtBase.h"
#include "xrt/XrtSync.h"

// The push-mode registration record the listen module hands to Preview3GStart.
struct PREVIEW_PUSH_PARA {
    int32_t lUserID;
    int32_t lChannel;
    int32_t nLinkMode;
    uint32_t dwStreamType;
    int32_t iPushSocket;
    uint32_t dwHeaderLength;
    uint8_t byHeader[100];  // its 16-bit word at byte 8 is the stream format
    uint16_t wUdpPort;
    uint8_t byRes1[2];
    int32_t bRestart;
    uint8_t byFlowguard;
    uint8_t byPreviewMode;
    uint8_t byRes2[2];
    uint32_t dwStreamId;
};

// The device's login values a live view reads, by user.
int ReadPreviewDeviceCaps(int32_t user, PREVIEW_DEVICE_CAPS* caps);

// The player's draw callback: finds the session of the port and calls its draw function.
void PreviewDrawCallBack(int32_t port, void* surface, void* user);

class CNetPreviewSession : public CBaseSession<CNetPreviewSession>, public CPooledSession<CNetPreviewSession> {
public:
    CNetPreviewSession();
    ~CNetPreviewSession() override;

    int32_t GetUserID() override { return m_user.load(); }
    int Stop() override { return SessionStop(); }
    int Fini() override { return 0; }

    int PreviewStart(int32_t handle, const PREVIEW_PARA* para);
    int Preview3GStart(int32_t handle, const PREVIEW_PUSH_PARA* push, LINK_RECV_CALLBACK shared, int32_t sharedPort);
    int SessionStop();

    int MainPreview();
    int SecLinkToDvr();
    int CreatePlayer();
    int InputHeadToPlayer();
    int PrepareToRecv();
    int DestroyPlayer();
    int StartAysoNonBlock();
    void CloseLinks();
    void StopLinks();

    static int32_t RecvDataCallBack(void* user, void* data, uint32_t length, uint32_t status);
    static int32_t TimeoutCallBack(void* user, void* data, uint32_t length, uint32_t status);
    // The header callbacks still owed, under the callback lock.
    void GiveHeadersPending();
    void DataToCallBack(uint32_t type, const uint8_t* data, uint32_t length);
    void DispatchData(uint32_t type, const uint8_t* data, uint32_t length);
    int ProcTcpData(const uint8_t* data, uint32_t length);
    // 0 when the player took everything (or there is none); -1 when it was dropped.
    int InputDataToPlayer(const uint8_t* data, uint32_t length);
    int SaveRealStream(const uint8_t* data, uint32_t length);

    // Standard streams: the converter toward the real-data callbacks and the
    // one that writes the record file.
    int CreateStreamConvert();
    void DeleteStreamConvert();
    static void RmxlDataCallBack(void* record, void* user);
    // Push-mode UDP: Flowguard orders the packets and hands back the raw data.
    int CreateQosConvert();
    void DeleteQosConvert();
    static int QosSendCallBack(int client, const void* data, int len, void* user);
    static void QosDataCallBack(int client, const void* data, int len, void* user);
    // True when Flowguard took the packet.
    bool AddToQos(const uint8_t* data, uint32_t length);
    int StartSaveFile(const std::string& name, uint32_t type);
    int StopRecordConvert();

    // The engine's operations on a running session.
    int SetRealDataCallBack(PREVIEW_DATA_CALLBACK fn, uintptr_t user);
    int SetStandardDataCallBack(PREVIEW_DATA_CALLBACK fn, uintptr_t user);
    int GetUserIDAndChannel(int32_t* user, int32_t* channel);
    int SendPTZCommand(uint32_t command, const uint8_t* data, uint32_t length);
    int SaveRealData(const char* file, uint32_t type);
    int StopSaveRealData();
    int RealPlayPause();
    int RealPlayRestart(const PREVIEW_DISPLAY* display);
    int SetPlayerBufNumber(uint32_t n);
    int ThrowBFrame(uint32_t n);
    int CapturePicture(const char* file);
    int CapturePictureBlock(const char* file);
    int RigisterDrawFun(void (*fn)(int32_t, void*, uintptr_t), uintptr_t user);
    int SetVideoEffect(const uint8_t levels[4]);
    int GetVideoEffect(uint8_t levels[4]);
    int32_t Channel() const { return m_para.lChannel; }
    bool IsCard() const { return m_para.bCard != 0; }
    bool IsPushMode() const { return m_pushMode != 0; }
    bool IsPushUdp() const { return m_pushMode != 0 && m_link.mode.nEffectiveMode == 1; }

    // Runs op(player) under the player lock: -2 with last error 12 without a player.
    template <class Op>
    int WithPlayer(Op op)
    {
        std::lock_guard<std::recursive_mutex> g(m_playerLock);
        IPlayerInterface* p = m_player.load();
        if (p == nullptr) {
            SetNoPlayer();
            return -2;
        }
        return op(p);
    }

    // The player's callbacks come back with the session as their user value.
    static void PreviewDisplayCallBack(char* buffer, int32_t size, int32_t width, int32_t height, int32_t stamp,
                                       int32_t type, void* user);
    void Draw(void* surface);

    // For tests and for the benchmark.
    int32_t MainLink() const { return m_link.mainLink; }
    int32_t SecondLink() const { return m_secLink.load(); }
    int32_t TimeoutCount() const { return m_timeouts.load(); }
    bool Reconnecting() const { return m_reconnecting.load() != 0; }

private:
    static uint32_t ReConnectThread(void* self);
    static uint32_t AysoNonBlockThread(void* self);
    static void SetNoPlayer();
    PREVIEW_LINK_INPUT LinkInput();
    bool StandardStream() const;
    void ReportException(uint32_t type);
    void WaitForData();
    void ForgetReconnectThread();

    int32_t m_handle = -1;
    std::atomic<int32_t> m_user{-1};
    PREVIEW_PARA m_para{};
    PREVIEW_DEVICE_CAPS m_caps{};
    // The main link's state; published whole by MainPreview under the link lock.
    PREVIEW_LINK_STATE m_link;
    std::mutex m_linkLock;
    std::atomic<int32_t> m_secLink{-1};
    std::atomic<int32_t> m_stopping{0};
    std::atomic<int32_t> m_reconnecting{0};
    std::atomic<int32_t> m_timeouts{0};
    std::atomic<int32_t> m_timeoutLimit{6};
    std::atomic<int32_t> m_linkError{0};
    std::atomic<int32_t> m_exceptionSent{0};
    std::atomic<int32_t> m_dataSeen{0};
    std::atomic<int32_t> m_startFinished{0};
    std::atomic<int32_t> m_sharedPort{0};
    uint8_t m_pushMode = 0;
    int32_t m_pushSocket = -1;
    uint32_t m_pushStreamId = 0;
    uint8_t m_flowguard = 0;
    LINK_RECV_CALLBACK m_sharedCallback = nullptr;
    XRT_SEM_T m_exit = nullptr;
    XRT_THREAD_T m_reconnectThread = nullptr;
    XRT_THREAD_T m_startThread = nullptr;

    // Callbacks, the headers they are given first and their pending flags.
    std::recursive_mutex m_callbackLock;
    uint8_t m_privateHeader[kHeaderRoom] = {};
    uint32_t m_privateHeaderLength = 0;
    uint8_t m_standardHeader[kHeaderRoom] = {};
    uint32_t m_standardHeaderLength = 0;
    std::atomic<int32_t> m_realHeaderPending{1};
    std::atomic<int32_t> m_stdHeaderPending{1};
    std::atomic<uint16_t> m_streamFormat{0};

    std::recursive_mutex m_playerLock;
    std::atomic<IPlayerInterface*> m_player{nullptr};
    bool m_softPlayer = true;
    uint32_t m_pendingBFrame = 0;
    uint32_t m_displayBufs = 0;
    std::atomic<int32_t> m_snapshotPending{0};
    char m_snapshotFile[260] = {};
    std::mutex m_drawLock;
    void (*m_fnDraw)(int32_t, void*, uintptr_t) = nullptr;
    uintptr_t m_drawUser = 0;

    std::unique_ptr<CPreviewRecordFile> m_record;
    // Remuxlib's thread calls back under neither lock; these guard the objects.
    std::mutex m_convertLock;
    std::unique_ptr<CStreamConvert> m_streamConvert;
    std::atomic<int32_t> m_convertLoaded{0};
    std::mutex m_recordLock;
    std::unique_ptr<CStreamConvert> m_recordConvert;
    // Flowguard's thread calls back under neither lock; this guards the object.
    std::mutex m_qosLock;
    std::unique_ptr<CQosOperate> m_qos;
    std::unique_ptr<CTcpFrameAssembler> m_tcp;
    uint32_t m_command = 0;
    bool m_moduleLinked = false;
};
