/*
 * Runs one live view from start to stop: it opens the main link and, for modes 1 and 2, a second
 * media link, builds the player, and passes received data to the player, the recording and the
 * application callbacks. MainPreview sets up links and player and PrepareToRecv then readies
 * reception; blocking starts, the start thread and the reconnect thread share these two steps.
 * TimeoutCallBack counts silence and starts the reconnect. m_stopping tells threads and callbacks
 * to give up, and SessionStop joins the threads before it closes the links. Code that needs both
 * callback and player state leaves the callback lock before taking the player lock.
 */
#include "module/preview/PreviewSession.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/config/ConfigReentry.h"
#include "module/messcallback/MsgCallBack.h"
#include "module/player/HardDecodePlayer.h"
#include "module/player/SoftDecodePlayer.h"
#include "module/preview/ExchangeProxy.h"
#include "module/preview/PreviewPortTable.h"
#include "module/preview/SecLinkPort.h"
#include "module/preview/VideoEffect.h"

namespace {

const uint32_t kModuleId = 0;
const uint32_t kKeepAliveCommand = 0x30006;
const uint32_t kThreadStack = 0x40000;
// Serves both as the receive timeout set on the media link and as the divisor that turns the
// network wait time into a number of allowed timeouts.
const uint32_t kStreamRecvTimeoutMs = 5000;
// CreatePlayer compares the first 16 bytes of a user's stream key with this text and sets no key
// on the player when they are equal.
const char kNoStreamKey[] = "ObwozwSyjJklezny";

// An error line that names the session.
void LogError(int32_t handle, const char* what)
{
    // The text is itself the format string, so it must hold exactly one %d, which receives the
    // handle.
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, what, handle);
}

} // namespace

// Fills the capabilities from the login data of the user. The structure is zeroed first, so after
// a failed protocol query the caller finds zeros and not leftovers. The protocol word is copied as
// it lies in memory, without a change of byte order, and the flags are the byte right behind it.
int ReadPreviewDeviceCaps(int32_t user, PREVIEW_DEVICE_CAPS* caps)
{
    std::memset(caps, 0, sizeof *caps);
    UserCtrl* u = GetUserCtrl();
    uint8_t record[36] = {};
    if (u->GetStreamProtocolByIndex(user, record) != 0) {
        return -1;
    }
    std::memcpy(&caps->dwStreamProtocol, record, 4);
    caps->byProtocolFlags = record[4];
    // The login's capability bytes, as the device information gives them.
    caps->byDeviceSupport = u->GetCapabilityCByIndex(user);
    caps->byStreamAbility = u->GetCapabilityDByIndex(user);
    caps->byDeviceAbility = u->GetCapabilityEByIndex(user);
    caps->byExtraStreamFlags = u->GetCapabilityFByIndex(user);
    return 0;
}

CNetPreviewSession::CNetPreviewSession()
{
    InitPreviewLinkState(&m_link);
    // The count starts at 0, so the reconnect thread's timed wait works as a one-second pause that
    // SessionStop can cut short by posting.
    XRT_SemCreate(&m_exit, 0);
}

// Only the semaphore is released here. SessionStop has to run before, since it joins the reconnect
// thread that waits on this semaphore and closes the links whose callbacks hold a pointer to the
// session.
CNetPreviewSession::~CNetPreviewSession()
{
    XRT_SemDestroy(&m_exit);
}

void CNetPreviewSession::SetNoPlayer()
{
    SetLastErrorNumber(FLK_ERR_ORDER);
}

// A standard stream can also arrive over a private link, so the road alone does not decide: format
// 4 in the stream head counts as well.
bool CNetPreviewSession::StandardStream() const
{
    return m_link.mode.bStandardPath != 0 || m_streamFormat.load() == kStreamFormatStandard;
}

void CNetPreviewSession::ReportException(uint32_t type)
{
    // The exchange lets 0x8003 through once, even when two threads report the loss together; a
    // restart in Preview3GStart arms it again. Other types pass each time, so the application
    // hears 0x8005 for each reconnect attempt.
    if (type == 0x8003 && m_exceptionSent.exchange(1) != 0) {
        return;
    }
    MsgCallBack_ExceptionMessage(type, m_user.load(), m_handle, 0);
}

PREVIEW_LINK_INPUT CNetPreviewSession::LinkInput()
{
    UserCtrl* u = GetUserCtrl();
    const int32_t user = m_para.lUserID;
    PREVIEW_LINK_INPUT in{};
    in.handle = m_handle;
    // The input refers to the session's own request record and stop flag instead of copying them.
    // It is valid only as long as the session, and a stop during the connect is visible through
    // the flag.
    in.para = &m_para;
    in.caps = m_caps;
    u->GetDevAddrByIndex(user, &in.deviceAddr);
    in.deviceUserId = u->GetDevUserIDByIndex(user);
    in.deviceVersion = u->GetDevVersionByIndex(user);
    in.userName = u->GetUserNameByIndex(user);
    in.password = u->GetPasswordByIndex(user);
    uint32_t connectMs = 0;
    GetGlobalCtrl()->GetConnectTime(&connectMs, nullptr);
    in.connectTimeoutMs = connectMs;
    // A shared callback takes the place of the session's own only on the private road with a mode
    // other than 0. In mode 0 the main link itself carries the media, which RecvDataCallBack must
    // receive with this session as its user.
    in.callback = m_sharedCallback != nullptr && !m_link.mode.bStandardPath && m_link.mode.nEffectiveMode != 0
                      ? m_sharedCallback
                      : &CNetPreviewSession::RecvDataCallBack;
    in.callbackUser = this;
    in.stopping = &m_stopping;
    return in;
}

// Starts a view from the caller's record. With bBlocked set, links and player are ready when it
// returns 0. Otherwise 0 only means that the start thread runs, and a later failure reaches the
// application as exception 0x8003.
int CNetPreviewSession::PreviewStart(int32_t handle, const PREVIEW_PARA* para)
{
    if (para == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__,
                "[%d] userid[%d] this[%x]PreviewStart in block[%d] cbreal[%x]stand[%d] userdatap[%x] dw[%x], hwnd[%x]",
                handle, para->lUserID, static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)), para->bBlocked,
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(para->fnDataCallBack)), 0,
                static_cast<unsigned>(para->dwUser), para->nPreviewMode,
                static_cast<unsigned>(para->struDisplay.hPlayWnd));
    m_para = *para;
    // Both headers are marked as owed before a link exists, so that the first data finds the flags
    // set and the header callbacks come before it.
    m_realHeaderPending.store(1);
    m_stdHeaderPending.store(1);
    m_handle = handle;
    m_user.store(para->lUserID);
    if (GetUserCtrl()->CheckUserIndex(m_para.lUserID) != 0 || ReadPreviewDeviceCaps(m_para.lUserID, &m_caps) != 0) {
        return -1;
    }
    if (CheckPreviewMode(handle, m_para, m_caps, &m_link.mode) != 0) {
        return -1;
    }
    m_record.reset(new CPreviewRecordFile(handle));
    if (m_para.bBlocked) {
        // MainPreview undoes its own work on failure, so nothing is closed here. After a failed
        // PrepareToRecv links and player are still there and have to be taken down.
        if (MainPreview() != 0) {
            return -1;
        }
        if (PrepareToRecv() != 0) {
            CloseLinks();
            DestroyPlayer();
            return -1;
        }
        // The registration comes last because it carries the main link's handle and lets
        // TimeoutCallBack work on the session, which needs the links and the timeout limit in
        // place.
        PROXY_REGISTRATION r{handle, m_link.mainLink, &CNetPreviewSession::TimeoutCallBack, this, 0};
        GetExchangeProxy()->RigisterCommandIndex(r);
    } else if (StartAysoNonBlock() != 0) {
        CloseLinks();
        DestroyPlayer();
        return -1;
    }
    GetUserCtrl()->IncModuleSession(kModuleId, m_para.lUserID);
    // Remembers that the user's session count was raised, so that SessionStop lowers it exactly
    // once, and not at all for a start that failed earlier.
    m_moduleLinked = true;
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] PreviewStart out", handle);
    return 0;
}

// Starts a view on a connection that the device opened. There is no request to send and no reply
// to parse: the mode, UDP port and media header come with the push record and are stored where
// MainPreview would otherwise put them. The start is treated as a blocking one.
int CNetPreviewSession::Preview3GStart(int32_t handle, const PREVIEW_PUSH_PARA* push, LINK_RECV_CALLBACK shared,
                                       int32_t sharedPort)
{
    if (push == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (push->bRestart) {
        // A restart tears the old stream down first and then clears the flags the stop left
        // behind. With m_stopping still at 1, the opening of the second link and the receive
        // callback would give up at once.
        SessionStop();
        m_stopping.store(0);
        m_exceptionSent.store(0);
        m_timeouts.store(0);
        m_linkError.store(0);
    }
    m_para = PREVIEW_PARA{};
    m_para.lUserID = push->lUserID;
    m_para.lChannel = push->lChannel;
    m_para.nPreviewMode = push->nLinkMode;
    m_para.dwStreamType = push->dwStreamType;
    m_para.byPreviewMode = push->byPreviewMode;
    m_para.bBlocked = 1;
    m_user.store(push->lUserID);
    m_link.mode.nEffectiveMode = push->nLinkMode;
    m_pushSocket = push->iPushSocket;
    m_pushMode = 1;
    uint16_t format = 0;
    // The format is the two bytes at 8 and 9 of the header, so at least 10 bytes are needed; with
    // a shorter header it stays 0 and the stream counts as private.
    if (push->dwHeaderLength > 9) {
        std::memcpy(&format, push->byHeader + 8, 2);
    }
    m_streamFormat.store(format);
    m_link.head.streamFormat = format;
    m_link.head.udpPort = push->wUdpPort;
    m_realHeaderPending.store(1);
    m_stdHeaderPending.store(1);
    const uint32_t headerLength = push->dwHeaderLength < kHeaderRoom ? push->dwHeaderLength : kHeaderRoom;
    // The assembler has to exist before MainPreview opens the link, whose receive callback feeds
    // it. The handle is passed as the argument because m_handle is set only further down.
    if (format == kStreamFormatStandard && push->nLinkMode == 0 && !m_tcp) {
        m_tcp.reset(new (std::nothrow) CTcpFrameAssembler(handle, [](uint32_t ms) { XRT_Sleep(ms); }));
        if (!m_tcp) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Alloc tcp buffer memory[%d] failed[syserr: %d]",
                        static_cast<int>(CTcpFrameAssembler::kBufferSize), errno);
            SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
            return -1;
        }
    }
    {
        std::lock_guard<std::recursive_mutex> g(m_callbackLock);
        if (format == kStreamFormatStandard) {
            std::memcpy(m_standardHeader, push->byHeader, headerLength);
            m_standardHeaderLength = headerLength;
        } else {
            std::memcpy(m_privateHeader, push->byHeader, headerLength);
            m_privateHeaderLength = headerLength;
        }
    }
    m_flowguard = push->byFlowguard;
    m_pushStreamId = push->dwStreamId;
    m_sharedCallback = shared;
    m_sharedPort.store(sharedPort);
    m_handle = handle;
    if (!m_record) {
        m_record.reset(new CPreviewRecordFile(handle));
    }
    if (MainPreview() != 0) {
        return -1;
    }
    // Flowguard is set up only for pushed UDP streams that ask for it, and before PrepareToRecv,
    // so that DataToCallBack finds the client when it hands over packets.
    if (IsPushUdp() && m_flowguard != 0 && CreateQosConvert() != 0) {
        CloseLinks();
        DestroyPlayer();
        return -1;
    }
    if (PrepareToRecv() != 0) {
        CloseLinks();
        DestroyPlayer();
        DeleteQosConvert();
        return -1;
    }
    PROXY_REGISTRATION r{handle, m_link.mainLink, &CNetPreviewSession::TimeoutCallBack, this, 0};
    GetExchangeProxy()->RigisterCommandIndex(r);
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] Preview3GStart out", handle);
    GetUserCtrl()->IncModuleSession(kModuleId, m_para.lUserID);
    m_moduleLinked = true;
    return 0;
}

// Builds everything a stream needs, for first starts and reconnects alike. It opens or takes over
// the main link, stores the stream head, opens the second link for modes 1 and 2, and creates the
// player or feeds it the new header. On failure it leaves neither links nor player from this
// attempt and keeps the error that caused it.
int CNetPreviewSession::MainPreview()
{
    int32_t mainLink = -1;
    if (m_pushMode) {
        // The device opened this connection itself: the link takes the socket over.
        LINK_PARAM p;
        std::memset(&p, 0, sizeof p);
        p.dwLinkMode = 0;
        // The live-view command picks the stream link's kind.
        const int32_t mode = m_link.mode.nEffectiveMode;
        // Modes 1 to 3 select the base command plus the mode, so mode 2 gives base + 2; mode 0 and
        // values outside the range use the base itself.
        m_link.command = mode >= 1 && mode <= 3 ? kPreviewCmdBase + static_cast<uint32_t>(mode) : kPreviewCmdBase;
        p.dwCommand = m_link.command;
        p.iSocket = m_pushSocket;
        p.byPushLink = 1;
        GetUserCtrl()->GetDevAddrByIndex(m_para.lUserID, &p.struDevAddr);
        // Only in mode 0 does the media arrive on the main link. In the other modes it gets no
        // receive callback, because the second link delivers the data.
        const bool delivers = m_link.mode.nEffectiveMode == 0;
        if (OpenCommandConnection(&p, delivers ? &CNetPreviewSession::RecvDataCallBack : nullptr,
                                  delivers ? this : nullptr, &mainLink) != 0) {
            LogError(m_handle, "[%d] preview MainPreview link failed!!!");
            return -1;
        }
        std::lock_guard<std::mutex> g(m_linkLock);
        m_link.mainLink = mainLink;
    } else {
        PREVIEW_LINK_INPUT in = LinkInput();
        PREVIEW_LINK_STATE local;
        {
            std::lock_guard<std::mutex> g(m_linkLock);
            // The connect works on a copy, so the link lock is not held while the network is
            // waited for and a stop or a send is not blocked meanwhile.
            local = m_link;
        }
        local.mainLink = -1;
        if (PreviewLinkToDvr(in, &local) != 0) {
            LogError(m_handle, "[%d] preview MainPreview link failed!!!");
            return -1;
        }
        {
            // A stop that came meanwhile will not see this link: close it here.
            std::lock_guard<std::mutex> g(m_linkLock);
            if (m_stopping.load() != 0) {
                CloseCommandConnection(local.mainLink);
                SetLastErrorNumber(FLK_ERR_ORDER);
                return -1;
            }
            m_link = local;
            mainLink = local.mainLink;
        }
        m_command = m_link.command;
        // GiveHeadersPending passes these buffers to the application under the callback lock;
        // replacing them under the same lock keeps a callback from seeing half of a new header.
        std::lock_guard<std::recursive_mutex> g(m_callbackLock);
        std::memcpy(m_privateHeader, m_link.head.privateHeader, kHeaderRoom);
        m_privateHeaderLength = m_link.head.privateHeaderLength;
        std::memcpy(m_standardHeader, m_link.head.standardHeader, kHeaderRoom);
        m_standardHeaderLength = m_link.head.standardHeaderLength;
        m_streamFormat.store(m_link.head.streamFormat);
    }
    const int32_t mode = m_link.mode.nEffectiveMode;
    bool failed = false;
    if (mode == 0 || m_link.mode.bStandardPath) {
        ResizeSocketBufferInConnection(mainLink, 1, 16);
    } else if (mode == 1 || mode == 2) {
        // With a shared port but no shared callback the session opens no second link and creates
        // no player; having the main link is already success.
        if (m_sharedPort.load() != 0 && m_sharedCallback == nullptr) {
            return 0;
        }
        if (SecLinkToDvr() != 0) {
            failed = true;
        } else {
            ResizeSocketBufferInConnection(m_secLink.load(), 1, 32);
            if (m_sharedCallback != nullptr) {
                ResizeSocketBufferInConnection(m_secLink.load(), 1, 1024);
            }
        }
    }
    // On the pull road the format is known only after the reply, so the assembler is made here. A
    // pushed stream, or an earlier connect, may have left one, which is kept.
    if (!failed && m_streamFormat.load() == kStreamFormatStandard && mode == 0 && !m_link.mode.bStandardPath && !m_tcp) {
        m_tcp.reset(new (std::nothrow) CTcpFrameAssembler(m_handle, [](uint32_t ms) { XRT_Sleep(ms); }));
        if (!m_tcp) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Alloc tcp buffer memory[%d] failed[syserr: %d]",
                        static_cast<int>(CTcpFrameAssembler::kBufferSize), errno);
            SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
            failed = true;
        }
    }
    if (!failed) {
        // A reconnect does not build a player: it resets the one that is there and feeds it the
        // new header, so the picture window is not torn down and opened again.
        failed = (m_reconnecting.load() != 0 ? InputHeadToPlayer() : CreatePlayer()) != 0;
    }
    if (failed) {
        // The cleanup calls may set the last error themselves, so the original cause is saved and
        // put back for the caller.
        const uint32_t error = GetLastErrorNumber();
        DestroyPlayer();
        CloseLinks();
        LogError(m_handle, "[%d] preview MainPreview link failed!!!");
        SetLastErrorNumber(error);
        return -1;
    }
    return 0;
}

// Opens the link that carries the media in modes 1 and 2: it works out the device address and
// port, a local address of the same family and, for mode 2, the multicast group, and then stores
// the opened link in m_secLink unless a stop came in between.
int CNetPreviewSession::SecLinkToDvr()
{
    if (m_stopping.load() != 0) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    UserCtrl* u = GetUserCtrl();
    GlobalCtrl* g = GetGlobalCtrl();
    LINK_PARAM p;
    std::memset(&p, 0, sizeof p);
    p.dwLinkMode = static_cast<uint32_t>(m_link.mode.nEffectiveMode);
    p.dwCommand = m_link.command;
    p.dwUserID = u->GetDevUserIDByIndex(m_para.lUserID);
    p.dwDevVersion = u->GetDevVersionByIndex(m_para.lUserID);
    p.dwUserWord = m_caps.dwStreamProtocol;
    p.iSocket = -1;
    if (m_pushMode) {
        g->GetLocalIP();
    }
    XRT_ADDR_T device;
    u->GetDevAddrByIndex(m_para.lUserID, &device);
    const uint16_t port = GetSecLinkPort(m_para, XRT_GetAddrPort(&device), m_link.head, m_pushMode != 0);
    char text[64] = "";
    XRT_GetAddrString(&device, text, sizeof text);
    // The address family is read from the text form: a colon occurs only in IPv6 addresses.
    const bool v4 = std::strchr(text, ':') == nullptr;
    XRT_MakeAddrByString(v4 ? XRT_AF_INET : XRT_AF_INET6, text, port, &p.struDevAddr);
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] preview sec-link to dvr ip[%s], port[%u], type[%d]", m_handle,
                text, port, m_link.mode.nEffectiveMode);
    if (v4 || m_pushMode) {
        char local[16] = "";
        g->GetValidIPString(local);
        XRT_MakeAddrByString(XRT_AF_INET, local[0] != '\0' ? local : "0.0.0.0", port, &p.struLocalAddr);
    } else {
        uint8_t local6[16] = {};
        char local[INET6_ADDRSTRLEN] = "::";
        if (g->GetValidIPv6Addr(local6) == 0) {
            inet_ntop(AF_INET6, local6, local, sizeof local);
        }
        XRT_MakeAddrByString(XRT_AF_INET6, local, port, &p.struLocalAddr);
    }
    if (m_link.mode.nEffectiveMode == 2) {
        char group[129] = "";
        // Without a group in the record the device's network configuration is
        // asked through the exports; a failure passes this source over.
        std::vector<uint8_t> net;
        const ConfigReentry& exports = GetConfigReentry();
        if (m_para.sMultiCastIP[0] == '\0' && m_para.sMultiCastIPv6[0] == '\0' && exports.GetDVRConfig != nullptr) {
            const uint32_t error = GetLastErrorNumber();
            net.assign(kNetConfigLength, 0);
            uint32_t returned = 0;
            // This export answers 0 for failure, unlike the methods here. The buffer is then
            // emptied, which makes the group choice below receive a null pointer instead of a
            // zeroed configuration.
            if (exports.GetDVRConfig(m_para.lUserID, kNetConfigCommand, 0, net.data(),
                                     static_cast<uint32_t>(kNetConfigLength), &returned) == 0) {
                net.clear();
            }
            // Asking for the configuration is optional, so its failure must not replace the last
            // error that was set before.
            SetLastErrorNumber(error);
        }
        const int family = ChooseMulticastGroup(m_para, net.empty() ? nullptr : net.data(), net.size(), group,
                                                sizeof group);
        XRT_MakeAddrByString(family == 6 ? XRT_AF_INET6 : XRT_AF_INET, group, port, &p.struMultiAddr);
    }
    int32_t link = -1;
    LINK_RECV_CALLBACK cb = m_sharedCallback != nullptr ? m_sharedCallback : &CNetPreviewSession::RecvDataCallBack;
    // A shared callback gets no session pointer, since the data on the shared port is not tied to
    // this one session.
    void* user = m_sharedCallback != nullptr ? nullptr : this;
    if (OpenCommandConnection(&p, cb, user, &link) != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] preview sec-link[%d] fail", m_handle, -1);
        return -1;
    }
    std::lock_guard<std::mutex> lock(m_linkLock);
    // The test and the store share one hold of the link lock. SessionStop sets m_stopping before
    // it reads the links under that lock, so either the stop is seen here and the link is closed,
    // or the stop finds the link in m_secLink.
    if (m_stopping.load() != 0) {
        CloseCommandConnection(link);
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    m_secLink.store(link);
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] preview sec-link[%x] succ", m_handle, link);
    return 0;
}

// Creates, opens and starts the player for the display in the request record. Having nothing to
// display on is success without a player, and InputDataToPlayer then drops the data quietly. After
// a failure the player is destroyed, m_player is null and the last error is the one from the
// failing step.
int CNetPreviewSession::CreatePlayer()
{
    // The header is read before the player lock: application callbacks run under
    // the callback lock and may use the player.
    uint8_t header[kHeaderRoom];
    uint32_t headerLength = 0;
    {
        std::lock_guard<std::recursive_mutex> g(m_callbackLock);
        // With separate streams the player is opened with the private header even if the stream is
        // a standard one.
        const bool standard = StandardStream() && !m_para.bSeparateStream;
        std::memcpy(header, standard ? m_standardHeader : m_privateHeader, kHeaderRoom);
        headerLength = standard ? m_standardHeaderLength : m_privateHeaderLength;
    }
    std::lock_guard<std::recursive_mutex> lock(m_playerLock);
    // A card counts as wanted only when both of its display words are set, whereas a soft player
    // needs just a window.
    const bool card = m_para.bCard != 0;
    const bool wanted = card ? (m_para.struDisplay.card[0] != 0 && m_para.struDisplay.card[1] != 0)
                             : m_para.struDisplay.hPlayWnd != 0;
    if (!wanted) {
        return 0;
    }
    if (m_stopping.load() != 0) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    IPlayerInterface* p = m_player.load();
    if (p == nullptr) {
        p = card ? CreateHardDecodePlayer(m_para.lCardChannel) : CreateSoftDecodePlayer();
        if (p == nullptr) {
            SetLastErrorNumber(FLK_ERR_LOAD_PLAYER_SDK);
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] preview create player[%d] failed", m_handle, card ? 1 : 0);
            return -1;
        }
        m_softPlayer = !card;
        const uint32_t v = p->GetSdkVersion();
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d]preview create player success, version is[v%x.%x.%x.%x]",
                    m_handle, v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    p->SetDisplayCallBack(&CNetPreviewSession::PreviewDisplayCallBack, this);
    uint32_t overlay = 0, colourKey = 0;
    GetGlobalCtrl()->GetShowMode(&overlay, &colourKey);
    if (overlay != 0) {
        p->EnableOverlay(0, colourKey);
    } else {
        p->DisableOverlay();
    }
    const char* key = GetUserCtrl()->GetStreamKeyByIndex(m_para.lUserID);
    if (key != nullptr && std::memcmp(key, kNoStreamKey, 16) != 0) {
        p->SetSecretKey(1, key, 128);
    }
    p->SetStreamOpenMode(0);
    const char* h = reinterpret_cast<const char*>(header);
    bool ok = (m_para.bSeparateStream ? p->OpenStreamEx(h, headerLength) : p->OpenStream(h, headerLength)) == 0;
    if (!ok) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] preview player open stream[%d] failed!", m_handle,
                    static_cast<int>(headerLength));
    } else {
        // A number set through SetPlayerBufNumber goes before the one in the request; if both are
        // 0, one buffer is used.
        const uint32_t bufs = m_displayBufs != 0 ? m_displayBufs : m_para.dwDisplayBufNum;
        p->SetDisplayBuf(bufs != 0 ? bufs : 1);
        // ThrowBFrame may have been called while no player existed. The stored number is applied
        // once and then cleared.
        if (m_pendingBFrame != 0) {
            p->ThrowBFrameNum(m_pendingBFrame);
            m_pendingBFrame = 0;
        }
        p->ResetSourceBuffer();
        if (p->Play(&m_para.struDisplay) == 0) {
            // The pointer is published only once the player runs. PreviewDisplayCallBack reads it
            // without the player lock, and RealPlayPause and the like take a non-null pointer to
            // mean a working player.
            m_player.store(p);
            if (m_softPlayer) {
                int32_t port = -1;
                if (p->GetPort(&port) == 0) {
                    // A soft player's draw callback knows only the port, and this entry leads it
                    // back to the session. Card players get no entry.
                    SetPreviewPortSession(port, m_handle);
                }
            }
            WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] preview open player[%d] success!", m_handle, 0);
            return 0;
        }
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] preview player play[%d] failed!", m_handle, 0);
        // The close has to match the way the stream was opened, with the Ex form for separate
        // streams.
        if (m_para.bSeparateStream) {
            p->CloseStreamEx();
        } else {
            p->CloseStream();
        }
    }
    const uint32_t error = GetLastErrorNumber();
    if (card) {
        DestroyHardDecodePlayer(p);
    } else {
        DestroySoftDecodePlayer(p);
    }
    m_player.store(nullptr);
    SetLastErrorNumber(error);
    return -1;
}

// Continues an existing player after a reconnect by feeding it the new stream's header as ordinary
// data. Without a player InputDataToPlayer returns 0, so a view that only delivers callbacks
// reconnects as well.
int CNetPreviewSession::InputHeadToPlayer()
{
    uint8_t header[kHeaderRoom];
    uint32_t headerLength = 0;
    const bool standard = StandardStream();
    {
        std::lock_guard<std::recursive_mutex> g(m_callbackLock);
        std::memcpy(header, standard ? m_standardHeader : m_privateHeader, kHeaderRoom);
        headerLength = standard ? m_standardHeaderLength : m_privateHeaderLength;
    }
    {
        // The broken link may have left part of a frame in the player: the new
        // stream's first key picture would be read as its rest and lost.
        std::lock_guard<std::recursive_mutex> g(m_playerLock);
        if (IPlayerInterface* p = m_player.load()) {
            p->ResetSourceBuffer();
        }
    }
    if (InputDataToPlayer(header, headerLength) != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] preview ReConnectHeadDataToPlayer[%d] failed.", m_handle,
                    static_cast<int>(headerLength));
        return -1;
    }
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, standard ? "[%d]Rtsp Head InputDataToPlayer " : "[%d] Head InputDataToPlayer ",
                m_handle);
    return 0;
}

// Runs after MainPreview and before data is expected: it makes the converter for a standard
// stream, delivers the extra header, works out the timeout limit and sets the receive timeout on
// whichever link carries the media.
int CNetPreviewSession::PrepareToRecv()
{
    if (StandardStream()) {
        bool wantsConverted = false;
        {
            std::lock_guard<std::recursive_mutex> g(m_callbackLock);
            // The data callbacks get converted output on a standard stream, so the converter is
            // needed only if one of them is set. DispatchData makes it later for a callback that
            // is set after the start.
            wantsConverted = m_para.fnDataCallBack != nullptr || m_para.fnDataCallBack2 != nullptr;
        }
        if (wantsConverted && CreateStreamConvert() != 0) {
            ReportException(0x8003);
            return -1;
        }
        uint32_t extra = m_link.head.extraHeaderLength;
        if (extra > 0) {
            // Type 6 marks the bytes that followed the 40-byte header; DispatchData keeps this
            // type instead of working it out from the payload.
            DataToCallBack(6, m_link.head.extraHeader, extra);
        }
    }
    // The wait time is divided into receive timeouts of 5 seconds: 12000 gives 2, and 3000 gives
    // 0, which is raised to 1 so that the view is not given up before a single timeout.
    const int32_t limit = static_cast<int32_t>(GetGlobalCtrl()->GetNetworkWaitTime() / kStreamRecvTimeoutMs);
    m_timeoutLimit.store(limit > 0 ? limit : 1);
    int32_t link = -1;
    if (m_link.mode.nEffectiveMode == 0 || m_link.mode.bStandardPath) {
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d]preview PrepareToRecv CommandCallBackContrl", m_handle);
        link = m_link.mainLink;
    } else {
        link = m_secLink.load();
        if (m_link.mode.nEffectiveMode == 1 && link >= 0) {
            // The fore-send: the device learns the address and port to stream to.
            uint8_t byte = 0x55;
            SEND_BUF send{&byte, 1, 0};
            SendContentWithoutRecvInConnection(link, &send, 5000);
        }
    }
    if (link >= 0) {
        SetRecvTimeoutInConnection(link, kStreamRecvTimeoutMs);
        SuspendRecvInConnection(link, 1);
    }
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d]preview PrepareToRecv return ok", m_handle);
    return 0;
}

// Stops and destroys the player under the player lock, so no input call is inside it meanwhile.
// Without a player it returns 0, which lets failure paths and SessionStop call it without asking
// first.
int CNetPreviewSession::DestroyPlayer()
{
    std::lock_guard<std::recursive_mutex> lock(m_playerLock);
    IPlayerInterface* p = m_player.load();
    if (p == nullptr) {
        return 0;
    }
    p->Stop();
    if (m_para.bSeparateStream) {
        p->CloseStreamEx();
    } else {
        p->CloseStream();
    }
    if (m_softPlayer) {
        int32_t port = -1;
        // The port is asked for while the player still exists, and its table entry is cleared
        // before the destroy, so the port no longer leads to this session when another player gets
        // it.
        if (p->GetPort(&port) == 0) {
            SetPreviewPortSession(port, -1);
        }
        DestroySoftDecodePlayer(p);
    } else {
        DestroyHardDecodePlayer(p);
    }
    m_player.store(nullptr);
    return 0;
}

// The links are stopped and closed outside the link lock: a close waits for a
// running receive callback, which may be in an application callback that
// sends on the link.
void CNetPreviewSession::StopLinks()
{
    int32_t sec = -1, main = -1;
    {
        std::lock_guard<std::mutex> g(m_linkLock);
        // The handles are only read here and stay stored, because CloseLinks still has to close
        // the links after the reconnect thread has ended.
        sec = m_secLink.load();
        main = m_link.mainLink;
    }
    if (sec >= 0) {
        StopLinkInConnection(sec);
    }
    if (main >= 0) {
        StopLinkInConnection(main);
    }
}

void CNetPreviewSession::CloseLinks()
{
    int32_t sec = -1, main = -1;
    {
        std::lock_guard<std::mutex> g(m_linkLock);
        // Taking the handles out under the lock means that a second or simultaneous call finds -1,
        // so each link is closed once.
        sec = m_secLink.exchange(-1);
        main = m_link.mainLink;
        m_link.mainLink = -1;
    }
    if (sec >= 0) {
        CloseCommandConnection(sec);
    }
    if (main >= 0) {
        CloseCommandConnection(main);
    }
}

// Receives everything the media link reports. Status 0 carries data, 10 is a receive timeout, and
// other values mean that the link is lost. It never reconnects by itself but only sets counters,
// on which TimeoutCallBack acts.
int32_t CNetPreviewSession::RecvDataCallBack(void* user, void* data, uint32_t length, uint32_t status)
{
    CNetPreviewSession* s = static_cast<CNetPreviewSession*>(user);
    // Set for errors too: WaitForData ends as soon as the link has reported anything.
    s->m_dataSeen.store(1);
    if (s->m_stopping.load() != 0) {
        return -1;
    }
    if (status == 0) {
        s->m_timeouts.store(0);
        const uint8_t* p = static_cast<const uint8_t*>(data);
        // An application that starts a save or a decode callback from the header
        // callback must have them before the first stream bytes: the first piece
        // holds the key picture a recording cannot be played without.
        s->GiveHeadersPending();
        // On TCP a standard stream comes in pieces that do not match its packets. Player and
        // recording must not get those raw pieces, so ProcTcpData feeds both with the packets it
        // puts together.
        const bool tcpFrames = s->m_streamFormat.load() == kStreamFormatStandard && s->m_link.mode.nEffectiveMode == 0 &&
                               !s->m_link.mode.bStandardPath;
        if (!tcpFrames) {
            s->InputDataToPlayer(p, length);
            s->SaveRealStream(p, length);
        }
        s->DataToCallBack(s->m_para.bSeparateStream ? 3 : 2, p, length);
    } else if (status == 10) {
        // On a shared port silence says nothing about this one view, so the timeout is not
        // counted.
        if (s->m_sharedPort.load() == 0) {
            s->m_timeouts.fetch_add(1);
        }
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] preview recv timeout [%d], rct[%d], maxtimes[%d]!", s->m_handle,
                    static_cast<int>(status), s->m_timeouts.load(), s->m_timeoutLimit.load());
    } else {
        // 41 is the device's end of the link and is not restored by reconnecting.
        // An orderly close (9) is a loss like a reset: a device that restarts
        // cleanly comes back.
        if (status == 41) {
            s->m_linkError.store(1);
        }
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] preview recv error[%d]!", s->m_handle, static_cast<int>(status));
        // Raising the count to the limit makes the next TimeoutCallBack act at once, with a
        // reconnect or the final exception, instead of waiting for more timeouts.
        s->m_timeouts.store(s->m_timeoutLimit.load());
    }
    return 0;
}

void CNetPreviewSession::GiveHeadersPending()
{
    // Once both are given every piece passes here: no lock for that.
    if (m_realHeaderPending.load() == 0 && m_stdHeaderPending.load() == 0) {
        return;
    }
    std::lock_guard<std::recursive_mutex> g(m_callbackLock);
    // A header that has not arrived yet stays owed, as after a lost link, when the length is 0
    // until MainPreview stores the new one.
    if (m_realHeaderPending.load() != 0 && m_privateHeaderLength != 0) {
        if (m_para.fnDataCallBack != nullptr) {
            m_para.fnDataCallBack(m_handle, 1, m_privateHeader, m_privateHeaderLength, m_para.dwUser);
        }
        if (m_para.fnDataCallBack2 != nullptr) {
            m_para.fnDataCallBack2(m_handle, 1, m_privateHeader, m_privateHeaderLength, m_para.dwUser2);
        }
        m_realHeaderPending.store(0);
    }
    // Unlike the private header, this one stays owed until a callback is there to take it, so an
    // application that registers late still gets the header first.
    if (m_stdHeaderPending.load() != 0 && m_standardHeaderLength != 0 && m_para.fnStdDataCallBack != nullptr) {
        m_para.fnStdDataCallBack(m_handle, 1, m_standardHeader, m_standardHeaderLength, m_para.dwStdUser);
        m_stdHeaderPending.store(0);
    }
}

// Chooses the way for a piece under the callback lock and calls the plain data callbacks there.
// Pieces for the converter or the TCP assembler are only marked and go on after the lock is
// released.
void CNetPreviewSession::DataToCallBack(uint32_t type, const uint8_t* data, uint32_t length)
{
    // Standard data leaves the callback lock before it reaches the stream
    // converter: Remuxlib's thread takes that lock to deliver its output.
    enum class Route { None, Dispatch, Tcp };
    Route route = Route::None;
    const uint8_t* routed = data;
    uint32_t routedLength = length;
    {
        std::lock_guard<std::recursive_mutex> g(m_callbackLock);
        uint8_t* buffer = const_cast<uint8_t*>(data);
        GiveHeadersPending();
        auto toDataCallbacks = [&](uint32_t t, uint8_t* b, uint32_t n) {
            if (m_para.fnDataCallBack != nullptr) {
                m_para.fnDataCallBack(m_handle, t, b, n, m_para.dwUser);
            }
            if (m_para.fnDataCallBack2 != nullptr) {
                m_para.fnDataCallBack2(m_handle, t, b, n, m_para.dwUser2);
            }
        };
        const bool format4 = m_streamFormat.load() == kStreamFormatStandard;
        if (m_link.mode.bStandardPath) {
            route = Route::Dispatch;
        } else if (IsPushUdp() && m_flowguard != 0 && AddToQos(data, length)) {
            return;
        } else if (IsPushUdp()) {
            // Pushed UDP packets start with 8 bytes that are not media. A packet of 1400 bytes
            // delivers 1392, and one of 8 or fewer has nothing to deliver.
            if (length <= 8) {
                return;
            }
            if (format4) {
                route = Route::Dispatch;
                routed = data + 8;
                routedLength = length - 8;
            } else {
                toDataCallbacks(type, buffer + 8, length - 8);
            }
        } else if (!format4) {
            toDataCallbacks(type, buffer, length);
        } else if (type == 1) {
            if (m_para.fnStdDataCallBack != nullptr) {
                m_para.fnStdDataCallBack(m_handle, 1, buffer, length, m_para.dwStdUser);
            }
        } else if (m_link.mode.nEffectiveMode != 0) {
            route = Route::Dispatch;
        } else {
            // A standard stream in mode 0 on the private road is left, which first has to be cut
            // into packets.
            route = Route::Tcp;
        }
    }
    if (route == Route::Dispatch) {
        DispatchData(type, routed, routedLength);
    } else if (route == Route::Tcp) {
        ProcTcpData(data, length);
    }
}

// Gives a standard packet to the standard callback under the callback lock, and then to the
// converter that produces the output for the plain data callbacks. The converter gets the data
// without that lock held.
void CNetPreviewSession::DispatchData(uint32_t type, const uint8_t* data, uint32_t length)
{
    bool wantsConverted = false;
    {
        std::lock_guard<std::recursive_mutex> g(m_callbackLock);
        wantsConverted = m_para.fnDataCallBack != nullptr || m_para.fnDataCallBack2 != nullptr;
        if (m_para.fnStdDataCallBack != nullptr) {
            uint32_t t = type;
            if (t != 1 && t != 6 && length >= 2) {
                // The second byte of an RTP packet holds the marker in its top bit and the payload
                // type below it. 0xE0 masked with 0x7F is 96, so the packet is reported as type 4;
                // payload types 0 and 98 give 5, and others keep the caller's type.
                const uint8_t pt = data[1] & 0x7F;
                if (pt == 96) {
                    t = 4;
                } else if (pt == 0 || pt == 98) {
                    t = 5;
                }
            }
            m_para.fnStdDataCallBack(m_handle, t, const_cast<uint8_t*>(data), length, m_para.dwStdUser);
        }
    }
    // A header is not stream data, so type 1 ends here and does not enter the converter.
    if (!wantsConverted || type == 1) {
        return;
    }
    bool present = false;
    {
        std::lock_guard<std::mutex> g(m_convertLock);
        present = m_streamConvert != nullptr;
    }
    if (!present && CreateStreamConvert() != 0) {
        return;
    }
    std::lock_guard<std::mutex> g(m_convertLock);
    // The lock was released for the creation, so the converter may have been deleted since; it is
    // tested again before use.
    if (m_streamConvert) {
        m_streamConvert->Convert(data, length);
    }
}

// Feeds a TCP piece to the assembler. For each packet it hands back, the function below runs the
// callbacks first, then the recording and the player, the same consumers that RecvDataCallBack
// serves directly for other streams.
int CNetPreviewSession::ProcTcpData(const uint8_t* data, uint32_t length)
{
    if (!m_tcp) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] ProcTcpData m_pBuffer is null", m_handle);
        return -1;
    }
    return m_tcp->Feed(data, length, [this](const uint8_t* rtp, size_t n) {
        DispatchData(2, rtp, static_cast<uint32_t>(n));
        SaveRealStream(rtp, static_cast<uint32_t>(n));
        InputDataToPlayer(rtp, static_cast<uint32_t>(n));
    });
}

// Gives data to the player in at most 10 attempts with 2 ms between them, so a full player holds
// the receiving thread up for about 18 ms before the piece is given up with -1. No player, or a
// stop, counts as success.
int CNetPreviewSession::InputDataToPlayer(const uint8_t* data, uint32_t length)
{
    std::lock_guard<std::recursive_mutex> g(m_playerLock);
    IPlayerInterface* p = m_player.load();
    if (p == nullptr || m_stopping.load() != 0) {
        return 0;
    }
    const char* cursor = reinterpret_cast<const char*>(data);
    uint32_t left = length;
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (attempt > 0) {
            XRT_Sleep(2);
        }
        const int r = m_para.bSeparateStream ? p->InputAudioData(cursor, left) : p->InputData(cursor, left);
        // A soft player takes a piece whole or not at all, so the same bytes are offered again
        // after a refusal.
        if (m_softPlayer) {
            if (r == 0) {
                return 0;
            }
            continue;
        }
        // A hard player answers with the bytes it took.
        if (r < 0) {
            return -1;
        }
        // A card player may take part of the piece: of 1000 bytes it takes 600, and the next
        // attempt offers the other 400. Limiting the answer to what was left keeps the remainder
        // from wrapping below zero.
        const uint32_t taken = static_cast<uint32_t>(r) < left ? static_cast<uint32_t>(r) : left;
        cursor += taken;
        left -= taken;
        if (left == 0) {
            return 0;
        }
    }
    return -1;
}

// Writes one piece to the recording, if there is one. Standard data goes through the record
// converter, which a pending request starts right here; private data goes to the record file as it
// is.
int CNetPreviewSession::SaveRealStream(const uint8_t* data, uint32_t length)
{
    if (!m_record) {
        return 0;
    }
    if (StandardStream()) {
        std::string name;
        uint32_t type = 0;
        if (m_record->TakePending(&name, &type) && StartSaveFile(name, type) != 0) {
            return -1;
        }
        std::lock_guard<std::mutex> g(m_recordLock);
        return m_recordConvert ? m_recordConvert->Convert(data, length) : 0;
    }
    uint8_t header[kHeaderRoom];
    uint32_t headerLength = 0;
    // The header is needed only when Write is about to open a file, so the callback lock is not
    // taken for each piece of a running recording.
    if (m_record->Pending()) {
        std::lock_guard<std::recursive_mutex> g(m_callbackLock);
        std::memcpy(header, m_privateHeader, kHeaderRoom);
        headerLength = m_privateHeaderLength;
    }
    return m_record->Write(data, length, headerLength != 0 ? header : nullptr, headerLength);
}

// The exchange proxy's callback for this view, which decides between waiting, reconnecting and
// giving up. With a limit of 3 and no data, three calls raise the count from 0 to 3, and the
// fourth starts the reconnect thread or, where that is not allowed, reports 0x8003. Arriving data
// sets the count back to 0.
int32_t CNetPreviewSession::TimeoutCallBack(void* user, void*, uint32_t, uint32_t)
{
    CNetPreviewSession* s = static_cast<CNetPreviewSession*>(user);
    // A non-blocking view is left alone until its start thread has finished, since that thread is
    // still working on the links.
    if (s->m_stopping.load() != 0 || !(s->m_para.bBlocked != 0 || s->m_startFinished.load() != 0)) {
        return -1;
    }
    uint32_t on = 1;
    GetGlobalCtrl()->GetReconnect(&on, nullptr);
    // A pushed view cannot be reconnected from this side, because the device opened the
    // connection.
    const bool allowed = on != 0 && s->m_pushMode == 0;
    const int32_t limit = s->m_timeoutLimit.load();
    if (s->m_linkError.load() == 0 && (allowed || s->m_timeouts.load() < limit)) {
        // While the reconnect thread runs, nothing is counted or sent, so it is not started twice.
        if (s->m_reconnecting.load() != 0) {
            return 0;
        }
        if (s->m_timeouts.load() < limit) {
            {
                std::lock_guard<std::mutex> g(s->m_linkLock);
                if (s->m_link.mainLink >= 0) {
                    SEND_BUF none{nullptr, 0, 0};
                    SendHeaderWithoutRecvInConnection(s->m_link.mainLink, kKeepAliveCommand, &none);
                }
            }
            if (s->m_sharedPort.load() == 0) {
                const int32_t n = s->m_timeouts.fetch_add(1) + 1;
                if (n >= 2) {
                    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__,
                                "[%d] (TimeoutCallBack)preview recv timeout [%d], rct[%d], maxtimes[%d]!", s->m_handle, 10,
                                n, limit);
                }
            }
            return 0;
        }
        s->m_timeouts.store(0);
        s->m_reconnecting.store(1);
        {
            std::lock_guard<std::recursive_mutex> g(s->m_callbackLock);
            s->m_realHeaderPending.store(1);
            s->m_stdHeaderPending.store(1);
            // The old headers belong to the lost stream. They are wiped and marked as owed again,
            // so the application gets the new stream's header before its data.
            std::memset(s->m_privateHeader, 0, kHeaderRoom);
            s->m_privateHeaderLength = 0;
            std::memset(s->m_standardHeader, 0, kHeaderRoom);
            s->m_standardHeaderLength = 0;
        }
        // An earlier reconnect thread clears m_reconnecting shortly before it ends, so it may
        // still be there. It is joined before its handle is replaced.
        s->ForgetReconnectThread();
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] start preview  reConnectThread.", s->m_handle);
        s->m_reconnectThread = XRT_Thread_Create(&CNetPreviewSession::ReConnectThread, s, kThreadStack, 0);
        if (s->m_reconnectThread == nullptr) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] preview create ReConnectThread failed[syserr: %d]",
                        s->m_handle, errno);
            s->m_reconnecting.store(0);
            return -1;
        }
        return 0;
    }
    s->ReportException(0x8003);
    return -1;
}

void CNetPreviewSession::ForgetReconnectThread()
{
    if (m_reconnectThread != nullptr) {
        XRT_Thread_Wait(m_reconnectThread);
        m_reconnectThread = nullptr;
    }
}

// Waits until the link has reported something or a stop comes, for at most 501 rounds of 10 ms,
// about 5 seconds. Running out of time is no error.
void CNetPreviewSession::WaitForData()
{
    for (int i = 0; i < 501 && m_dataSeen.load() == 0 && m_stopping.load() == 0; ++i) {
        XRT_Sleep(10);
    }
}

// Tries about once a second to build the links again until it succeeds or the session stops. Each
// attempt closes the old links, reports 0x8005 and repeats the steps of a normal start; success is
// reported once with 0x8015.
uint32_t CNetPreviewSession::ReConnectThread(void* self)
{
    CNetPreviewSession* s = static_cast<CNetPreviewSession*>(self);
    s->m_timeouts.store(0);
    s->m_dataSeen.store(0);
    bool restored = false;
    // The wait gives a non-zero answer when the second has passed and 0 when SessionStop posts the
    // semaphore, which ends the loop. The stop flag is read again after it, because a stop may
    // have come during the wait.
    while (!restored && s->m_stopping.load() == 0 && XRT_SemTimedWait(&s->m_exit, 1000) != 0 &&
           s->m_stopping.load() == 0) {
        s->CloseLinks();
        s->ReportException(0x8005);
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] asco preview start RelinkToDvr!", s->m_handle);
        GetUserCtrl()->RefreshDevAddrByIndex(s->m_para.lUserID);
        if (s->MainPreview() != 0) {
            continue;
        }
        if (s->PrepareToRecv() == 0) {
            if (s->m_stopping.load() == 0) {
                WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] asco preview reconnect success", s->m_handle);
                s->ReportException(0x8015);
            }
            restored = true;
        } else {
            s->CloseLinks();
            s->DestroyPlayer();
        }
    }
    // The reconnect counts as finished only after the first sign from the new link. Until then
    // TimeoutCallBack adds no timeouts, and new recordings and snapshots are refused.
    s->WaitForData();
    s->m_reconnecting.store(0);
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] asco preview HeartThread exit", s->m_handle);
    return 0;
}

int CNetPreviewSession::StartAysoNonBlock()
{
    // Cleared before the thread exists, as the thread sets it at its end.
    m_startFinished.store(0);
    m_startThread = XRT_Thread_Create(&CNetPreviewSession::AysoNonBlockThread, this, kThreadStack, 0);
    if (m_startThread == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] preview start AysoNonBlockThread thread failed[syserr: %d]",
                    m_handle, errno);
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    return 0;
}

// Takes the steps of a blocking start on a thread of its own. The caller has long returned, so
// failures are reported as exception 0x8003, except during a stop, when the application is ending
// the view itself.
uint32_t CNetPreviewSession::AysoNonBlockThread(void* self)
{
    CNetPreviewSession* s = static_cast<CNetPreviewSession*>(self);
    auto failed = [s]() {
        if (s->m_stopping.load() == 0) {
            s->ReportException(0x8003);
            WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "userid[%d] Preview[%d] AysoNonBlockThread callback exception",
                        s->m_user.load(), s->m_handle);
        }
    };
    if (s->MainPreview() != 0) {
        failed();
        return 0;
    }
    if (s->PrepareToRecv() != 0) {
        failed();
        s->CloseLinks();
        s->DestroyPlayer();
        return 0;
    }
    PROXY_REGISTRATION r{s->m_handle, s->m_link.mainLink, &CNetPreviewSession::TimeoutCallBack, s, 0};
    GetExchangeProxy()->RigisterCommandIndex(r);
    s->WaitForData();
    s->m_startFinished.store(1);
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] preview AysoNonBlockThread thread exit", s->m_handle);
    return 0;
}

// Ends the view in an order that the threads depend on: raise the stop flag, join the start
// thread, leave the exchange proxy, stop the links, join the reconnect thread, and only then close
// the links and free player, converters and recording. Used by Preview3GStart for a restart too,
// so the object has to remain usable.
int CNetPreviewSession::SessionStop()
{
    m_stopping.store(1);
    int32_t port = -1;
    {
        std::lock_guard<std::recursive_mutex> g(m_playerLock);
        IPlayerInterface* p = m_player.load();
        if (p != nullptr) {
            p->GetPort(&port);
        }
    }
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] NetPreview SessionStop in, player nPort[%d]", m_handle, port);
    // The start thread registers the session with the exchange proxy, so it must have ended before
    // the registration is removed; otherwise it could register again afterwards.
    if (m_startThread != nullptr) {
        XRT_Thread_Wait(m_startThread);
        m_startThread = nullptr;
    }
    if (m_handle >= 0) {
        // Comes before the reconnect thread is joined, because TimeoutCallBack is what starts that
        // thread.
        GetExchangeProxy()->UnRigisterCommandIndex(m_handle);
    }
    StopLinks();
    if (m_reconnectThread != nullptr) {
        // The post cuts the pause between two attempts short, so the join does not have to wait
        // for it to run out.
        XRT_SemPost(&m_exit);
        XRT_Thread_Wait(m_reconnectThread);
        m_reconnectThread = nullptr;
    }
    CloseLinks();
    DestroyPlayer();
    DeleteStreamConvert();
    DeleteQosConvert();
    // Stop sets the last error when there is nothing to stop, so it is called only if a request or
    // a file exists.
    if (m_record && (m_record->Pending() || m_record->IsOpen())) {
        m_record->Stop();
    }
    {
        std::lock_guard<std::mutex> g(m_recordLock);
        if (m_recordConvert) {
            m_recordConvert->Stop();
            m_recordConvert.reset();
            // The library is given back only after the converter object that uses it is gone.
            CStreamConvert::UnloadConvertLib();
        }
    }
    if (m_moduleLinked) {
        // Needs the user ID from the request record and therefore has to come before the record is
        // reset below.
        GetUserCtrl()->DecModuleSession(kModuleId, m_para.lUserID);
        m_moduleLinked = false;
    }
    if (m_handle != -1) {
        m_para = PREVIEW_PARA{};
        m_para.lUserID = -1;
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] NetPreview SessionStop out", m_handle);
        m_handle = -1;
    }
    return 0;
}

// ---- operations of the engine ----

int CNetPreviewSession::SetRealDataCallBack(PREVIEW_DATA_CALLBACK fn, uintptr_t user)
{
    std::lock_guard<std::recursive_mutex> g(m_callbackLock);
    // Marks the header as owed again, so the new callback starts with it. A callback given at the
    // start sits in the other slot, stays active and receives the header a second time. A null
    // function switches this slot off.
    m_realHeaderPending.store(1);
    m_para.fnDataCallBack2 = fn;
    m_para.dwUser2 = user;
    return 0;
}

int CNetPreviewSession::SetStandardDataCallBack(PREVIEW_DATA_CALLBACK fn, uintptr_t user)
{
    std::lock_guard<std::recursive_mutex> g(m_callbackLock);
    // Before the first header the device's capabilities tell whether this stream type will be a
    // standard one; afterwards the received format is enough.
    if (!(IsStdStream(m_para.dwStreamType, m_caps) || m_streamFormat.load() == kStreamFormatStandard)) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    m_stdHeaderPending.store(1);
    m_para.fnStdDataCallBack = fn;
    m_para.dwStdUser = user;
    return 0;
}

int CNetPreviewSession::GetUserIDAndChannel(int32_t* user, int32_t* channel)
{
    if (user != nullptr) {
        *user = m_para.lUserID;
    }
    if (channel != nullptr) {
        *channel = m_para.lChannel;
    }
    return 0;
}

// Sends a command on the view's main link without waiting for an answer. The link lock is held
// during the send, so CloseLinks cannot take the handle out and close the link under it. The
// standard road does not support it.
int CNetPreviewSession::SendPTZCommand(uint32_t command, const uint8_t* data, uint32_t length)
{
    std::lock_guard<std::mutex> g(m_linkLock);
    if (m_link.mainLink < 0) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    if (m_link.mode.bStandardPath) {
        SetLastErrorNumber(FLK_ERR_NOT_SUPPORT);
        return -1;
    }
    SEND_BUF send{const_cast<uint8_t*>(data), data != nullptr ? length : 0, 0};
    return SendHeaderWithoutRecvInConnection(m_link.mainLink, command, &send) == 0 ? 0 : -1;
}

int CNetPreviewSession::SaveRealData(const char* file, uint32_t type)
{
    // A standard stream's file is written by the record converter, made with
    // the next data.
    return m_record->Save(file, type, m_reconnecting.load() != 0);
}

int CNetPreviewSession::StopSaveRealData()
{
    if (StandardStream()) {
        std::string name;
        uint32_t type = 0;
        // A request that no data has met yet has no converter, so taking it back is all there is
        // to stop.
        if (m_record->TakePending(&name, &type)) {
            return 0;
        }
        return StopRecordConvert();
    }
    return m_record->Stop();
}

// Pausing destroys only the player. Links, callbacks and recording go on, and RealPlayRestart
// creates a new player from the stored header.
int CNetPreviewSession::RealPlayPause()
{
    {
        std::lock_guard<std::recursive_mutex> g(m_playerLock);
        if (m_player.load() == nullptr) {
            SetNoPlayer();
            return -2;
        }
    }
    return DestroyPlayer();
}

int CNetPreviewSession::RealPlayRestart(const PREVIEW_DISPLAY* display)
{
    if (display == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    {
        std::lock_guard<std::recursive_mutex> g(m_playerLock);
        if (m_player.load() != nullptr) {
            SetLastErrorNumber(FLK_ERR_ORDER);
            return -1;
        }
        m_para.struDisplay = *display;
    }
    // Called after the player lock is released, because CreatePlayer takes the callback lock
    // first. Holding the player lock here would reverse the order used by an application callback
    // that works on the player.
    return CreatePlayer();
}

int CNetPreviewSession::SetPlayerBufNumber(uint32_t n)
{
    std::lock_guard<std::recursive_mutex> g(m_playerLock);
    // Kept even without a player, so that the next CreatePlayer uses it; 0 hands the choice back
    // to the request's own number.
    m_displayBufs = n;
    IPlayerInterface* p = m_player.load();
    return p != nullptr ? p->SetDisplayBuf(n) : 0;
}

int CNetPreviewSession::ThrowBFrame(uint32_t n)
{
    if (n > 2) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    std::lock_guard<std::recursive_mutex> g(m_playerLock);
    IPlayerInterface* p = m_player.load();
    if (p == nullptr) {
        // Remembered for CreatePlayer, which applies it before playing starts; the call counts as
        // successful already.
        m_pendingBFrame = n;
        return 0;
    }
    return p->ThrowBFrameNum(n);
}

// Only leaves a request: PreviewDisplayCallBack writes the file with the next suitable picture, so
// 0 does not mean that the file exists. One request can be open at a time.
int CNetPreviewSession::CapturePicture(const char* file)
{
    {
        std::lock_guard<std::recursive_mutex> g(m_playerLock);
        if (m_player.load() == nullptr) {
            SetNoPlayer();
            return -2;
        }
    }
    if (file == nullptr || std::strlen(file) > 256) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (m_reconnecting.load() != 0) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    if (m_snapshotPending.load() != 0) {
        // The display thread may be reading the stored name.
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    std::snprintf(m_snapshotFile, sizeof m_snapshotFile, "%s", file);
    // Set after the name is complete, because the display callback reads the name as soon as it
    // sees this flag.
    m_snapshotPending.store(1);
    return 0;
}

void CNetPreviewSession::PreviewDisplayCallBack(char* buffer, int32_t size, int32_t width, int32_t height, int32_t,
                                                int32_t type, void* user)
{
    CNetPreviewSession* s = static_cast<CNetPreviewSession*>(user);
    // Runs for each displayed picture, so it leaves at once when no snapshot is asked for.
    // Pictures of other types are passed over and the request waits for a later one.
    if (s == nullptr || s->m_snapshotPending.load() == 0 || !(type == 1 || type == 3 || type == 7)) {
        return;
    }
    IPlayerInterface* p = s->m_player.load();
    if (p == nullptr) {
        return;
    }
    uint32_t mode = 0;
    GetGlobalCtrl()->GetCapturePictureMode(&mode);
    if (mode == 0) {
        p->ConvertToBmpFile(buffer, size, width, height, type, s->m_snapshotFile);
    } else if (mode == 1) {
        p->ConvertToJpegFile(buffer, size, width, height, type, s->m_snapshotFile);
    }
    // Cleared whatever came of the conversion, and also for a capture mode other than 0 and 1, so
    // that CapturePicture accepts a new request.
    s->m_snapshotPending.store(0);
}

// Takes the picture in the caller's thread and returns after the file is written. The file is
// opened before the picture is fetched, so a bad path is reported without bothering the player.
int CNetPreviewSession::CapturePictureBlock(const char* file)
{
    return WithPlayer([&](IPlayerInterface* p) -> int {
        if (file == nullptr) {
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return -1;
        }
        const int fd = ::open(file, O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            SetLastErrorNumber(FLK_ERR_CREATE_FILE);
            return -1;
        }
        int32_t width = 0, height = 0;
        p->GetPictureSize(&width, &height);
        // At this width, 288 or 240 lines are half of a full picture, so the buffer is sized for
        // twice the height: 704 x 288 is counted as 704 x 576.
        if (width == 704 && (height == 288 || height == 240)) {
            height *= 2;
        }
        // Four bytes for each pixel and 100 on top; 704 x 576 gives 1622116 bytes.
        const size_t room = static_cast<size_t>(width) * static_cast<size_t>(height) * 4 + 100;
        std::vector<char> picture;
        // The size depends on what the player reports, so a failed allocation is turned into an
        // error code and the file is closed, instead of an exception reaching the application.
        try {
            picture.resize(room);
        } catch (...) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] preview capture block alloc[%u] failed[syserr: %d]",
                        m_handle, static_cast<unsigned>(room), errno);
            ::close(fd);
            SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
            return -1;
        }
        uint32_t mode = 0;
        GetGlobalCtrl()->GetCapturePictureMode(&mode);
        uint32_t written = 0;
        int rc = -1;
        if (mode == 0) {
            rc = p->GetBMP(picture.data(), static_cast<uint32_t>(room), &written);
        } else if (mode == 1) {
            rc = p->GetJPEG(picture.data(), static_cast<uint32_t>(room), &written);
        } else {
            ::close(fd);
            SetLastErrorNumber(FLK_ERR_NOT_SUPPORT);
            return -1;
        }
        if (rc != 0) {
            const uint32_t error = GetLastErrorNumber();
            ::close(fd);
            SetLastErrorNumber(error);
            return -1;
        }
        const ssize_t n = ::write(fd, picture.data(), written);
        ::close(fd);
        if (n < 0 || static_cast<uint32_t>(n) != written) {
            SetLastErrorNumber(FLK_ERR_WRITE_FILE);
            return -1;
        }
        return 0;
    });
}

int CNetPreviewSession::RigisterDrawFun(void (*fn)(int32_t, void*, uintptr_t), uintptr_t user)
{
    return WithPlayer([&](IPlayerInterface* p) -> int {
        // Only soft players have an entry in the port table, through which the draw callback finds
        // its session.
        if (!m_softPlayer) {
            SetLastErrorNumber(FLK_ERR_ORDER);
            return -1;
        }
        {
            // Function and user value change together under the draw lock, so Draw cannot pair a
            // new function with the old value. The player itself gets the common callback, or null
            // to switch drawing off.
            std::lock_guard<std::mutex> g(m_drawLock);
            m_fnDraw = fn;
            m_drawUser = user;
        }
        return p->RigisterDrawFun(fn != nullptr ? &PreviewDrawCallBack : nullptr, nullptr);
    });
}

void CNetPreviewSession::Draw(void* surface)
{
    // Held while the application draws, so once RigisterDrawFun has replaced the function the old
    // one is no longer running. The lock is not recursive: the draw function must not call
    // RigisterDrawFun.
    std::lock_guard<std::mutex> g(m_drawLock);
    if (m_fnDraw != nullptr) {
        m_fnDraw(m_handle, surface, m_drawUser);
    }
}

// Asks the device for the four picture settings of the channel and converts each from the device's
// scale to levels. On failure the caller's levels stay as they were.
int CNetPreviewSession::GetVideoEffect(uint8_t levels[4])
{
    uint8_t body[4];
    const uint32_t channel = htonl(static_cast<uint32_t>(m_para.lChannel));
    std::memcpy(body, &channel, 4);
    uint8_t reply[4] = {};
    uint32_t got = 0;
    if (SimpleCommandToDvr(m_para.lUserID, kVideoEffectGetCommand, body, sizeof body, 0, reply, sizeof reply, &got, 0,
                           1) != 0) {
        return -1;
    }
    for (int i = 0; i < 4; ++i) {
        levels[i] = static_cast<uint8_t>(VideoEffectDeviceToLevel(reply[i]));
    }
    return 0;
}

int CNetPreviewSession::SetVideoEffect(const uint8_t levels[4])
{
    // The first four bytes are the channel in network order, so channel 1 is 00 00 00 01, and the
    // four converted settings follow.
    uint8_t body[8];
    const uint32_t channel = htonl(static_cast<uint32_t>(m_para.lChannel));
    std::memcpy(body, &channel, 4);
    for (int i = 0; i < 4; ++i) {
        body[4 + i] = VideoEffectLevelToDevice(levels[i]);
    }
    uint32_t got = 0;
    return SimpleCommandToDvr(m_para.lUserID, kVideoEffectSetCommand, body, sizeof body, 0, nullptr, 0, &got, 0, 1) == 0
               ? 0
               : -1;
}
