/*
 * Runs an RTSP session through the streaming library loaded by CTransUnitMgr and turns its
 * callbacks into the link interface's data callback. OpenConnection creates the session with
 * delivery paused, SendCommandWithRecv binds ports, starts it and waits for the describe message,
 * and StopLinkInConnection and CloseConnection end it. Library threads know a session only by
 * number, so a locked table leads them to the link object. The data lock guards the header, SDP,
 * redirect text and receive callback, while a second lock serves the pause handshake. Messages are
 * not paused, so the describe answer arrives while data is still held back.
 */
#include "base/protocol/RtspProtocolInstance.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "base/globalcontrol/Base64Text.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkKinds.h"
#include "base/protocol/RecvSuspend.h"
#include "base/protocol/TransUnitMgr.h"
#include "base/sdklog/SdkLog.h"
#include "xrt/XrtSocket.h"

namespace {

const uint32_t kTcpBufSize = 0x80000;
const char kUserAgent[] = "Rovex-1.00.00.081112";

// What Relaytap hands with a describe message (lives during the call only).
struct DescribeInfo {
    uint32_t dwSize;
    uint32_t dwSdpLen;
    // Hex text, two digits for a byte: 80 characters make the 40 bytes of m_StreamHeader.
    char szMediaHeader[80];
    char byZero[8];
    const char* pSdp;
};
// The library fills this record, so its layout is fixed here: 4 + 4 + 80 + 8 puts the pointer at
// 96.
static_assert(offsetof(DescribeInfo, szMediaHeader) == 8 && offsetof(DescribeInfo, pSdp) == 96,
              "describe record layout");

// The port record of Relaytap_SetBindPort: five ports, the rest zero.
struct BindPortRecord {
    uint16_t wPorts[5];
    uint8_t byRes[30];
};
static_assert(sizeof(BindPortRecord) == 40, "port record is 40 bytes");

// Relaytap's threads look links up while the owner opens and closes them.
std::mutex g_tableLock;
std::map<int, IRtspProtocolInstance*> g_table;

// The lock covers the lookup only; the pointer is used after it is released. It relies on
// CloseConnection stopping the session before the entry and the object go.
IRtspProtocolInstance* FindLink(int session)
{
    std::lock_guard<std::mutex> l(g_tableLock);
    auto it = g_table.find(session);
    return it == g_table.end() ? nullptr : it->second;
}

void SetEntry(int session, IRtspProtocolInstance* link)
{
    std::lock_guard<std::mutex> l(g_tableLock);
    if (link != nullptr) {
        g_table[session] = link;
    } else {
        g_table.erase(session);
    }
}

unsigned Ptr(const void* p)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// Needs 16 readable bytes. The marker in bytes 12 to 15 keeps stray data with a fitting type byte
// from passing as a head.
bool IsFrameHead(const uint8_t* p)
{
    bool kind = (p[0] == 3 && (p[1] == 0 || p[1] == 4)) || p[1] == 2;
    return kind && p[12] == 0x55 && p[13] == 0x66 && p[14] == 0x77 && p[15] == 0x88;
}

// Little-endian, counting the whole frame with its head: bytes 10 02 in hex mean 0x0210, or 528.
uint32_t FrameLength(const uint8_t* p)
{
    return static_cast<uint32_t>(p[2]) | (static_cast<uint32_t>(p[3]) << 8);
}

ICommandInterface* CreateRtsp()
{
    return IRtspProtocolInstance::Create();
}

// The cast refuses null and links of another kind, which must not go back to this class's pool.
int DestroyRtsp(ICommandInterface* link)
{
    IRtspProtocolInstance* p = dynamic_cast<IRtspProtocolInstance*>(link);
    if (p == nullptr) {
        return -1;
    }
    IRtspProtocolInstance::Destroy(p);
    return 0;
}

int CheckRtsp(ICommandInterface* link)
{
    return dynamic_cast<IRtspProtocolInstance*>(link) != nullptr ? 0 : -1;
}

}  // namespace

void RegisterRtspLinkKindFunctions()
{
    RegisterLinkKind(LINK_KIND_RTSP, &CreateRtsp, &DestroyRtsp, &CheckRtsp);
}

CMemPool& IRtspProtocolInstance::Pool()
{
    // 16 objects a chunk, 512 chunks at most.
    static CMemPool pool(sizeof(IRtspProtocolInstance), 16, 16 * 512);
    return pool;
}

IRtspProtocolInstance* IRtspProtocolInstance::Create()
{
    // The object lives in pool memory, so it has to be ended with Destroy, which runs the
    // destructor by hand and gives the block back.
    void* mem = Pool().Alloc(sizeof(IRtspProtocolInstance));
    if (mem == nullptr) {
        return nullptr;
    }
    return new (mem) IRtspProtocolInstance;
}

void IRtspProtocolInstance::Destroy(IRtspProtocolInstance* link)
{
    if (link != nullptr) {
        link->~IRtspProtocolInstance();
        Pool().Free(link, sizeof(IRtspProtocolInstance));
    }
}

// A session of -1 means none is open and a port of 0 means none is held; the closing and returning
// code relies on both.
IRtspProtocolInstance::IRtspProtocolInstance()
    : m_nSession(-1),
      m_nTransport(2),
      m_struLinkParam(),
      m_fnRecvData(nullptr),
      m_pUserData(nullptr),
      m_bEnableCallBack(1),
      m_bStopped(0),
      m_StreamHeader(),
      m_dwHeaderLen(0),
      m_bSuspendRequest(0),
      m_bSuspended(0),
      m_bSuspendEnabled(0),
      m_dwSuspendPoll(5),
      m_pTcpBuf(nullptr),
      m_dwTcpHeld(0),
      m_bSsrcFilter(0),
      m_dwSsrc1(0),
      m_dwSsrc2(0),
      m_szSdp(),
      m_dwSdpLen(0),
      m_szRedirect(),
      m_wCtrlTcpPort(0),
      m_wTcpPort1(0),
      m_wTcpPort2(0),
      m_wUdpPort1(0),
      m_wUdpPort2(0)
{
    // Starts at 0, so the wait in SendCommandWithRecv blocks until a describe message posts it.
    XRT_SemCreate(&m_describeSem, 0);
    XRT_MutexCreate(&m_dataLock, 0);
    XRT_MutexCreate(&m_lock, 0);
}

IRtspProtocolInstance::~IRtspProtocolInstance()
{
    // Closing comes first, because callbacks still running would use the buffer and the locks
    // freed below.
    if (m_nSession >= 0) {
        CloseConnection();
    }
    std::free(m_pTcpBuf);
    m_pTcpBuf = nullptr;
    XRT_SemDestroy(&m_describeSem);
    ReturnPorts();
    XRT_MutexDestroy(&m_lock);
    XRT_MutexDestroy(&m_dataLock);
}

// Maps the link mode to the library's transport number, which steers the rest of the class: 1
// collects frames in the TCP buffer, 2 takes a UDP port pair, 3 filters by SSRC. Unlisted modes
// count as 2.
int IRtspProtocolInstance::TransportOf(uint32_t linkMode)
{
    switch (linkMode) {
    case 4: return 1;
    case 6: return 3;
    case 7: return 0;
    case 8: return 4;
    default: return 2;
    }
}

int IRtspProtocolInstance::SetupTransport(uint32_t linkMode)
{
    m_nTransport = TransportOf(linkMode);
    if (m_nTransport == 1 && m_pTcpBuf == nullptr) {
        m_pTcpBuf = static_cast<uint8_t*>(std::malloc(kTcpBufSize));
        if (m_pTcpBuf == nullptr) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Alloc tcp buffer memory[%d] failed[syserr: %d]",
                        static_cast<int>(kTcpBufSize), errno);
            SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
            return -1;
        }
    }
    // Bytes left from an earlier session must not be joined to the new stream.
    m_dwTcpHeld = 0;
    return 0;
}

int IRtspProtocolInstance::SetLinkParam(LINK_PARAM* param)
{
    if (param == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    m_struLinkParam = *param;
    return 0;
}

int IRtspProtocolInstance::OpenConnection(LINK_PARAM* param)
{
    if (param == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    m_struLinkParam = *param;
    if (SetupTransport(param->dwLinkMode) != 0) {
        return -1;
    }
    if (!CTransUnitMgr::LoadTransUnitLib()) {
        return -1;
    }
    if (!CTransUnitMgr::SetRecvTimeout(GetGlobalCtrl()->GetCommandTimeout(0x30003), true)) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "set Rtsp preview timeout failed");
    }
    char host[64] = {};
    XRT_GetAddrString(&m_struLinkParam.struDevAddr, host, sizeof host);
    unsigned port = XRT_GetAddrPort(&m_struLinkParam.struDevAddr);
    int session = CTransUnitMgr::CreateSession(&IRtspProtocolInstance::MsgCallBack, &IRtspProtocolInstance::DataCallBack);
    if (session < 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Create Rtsp Session to[%s:%u] failed", host, port);
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        // Other links may still run sessions of the library.
        CTransUnitMgr::UnloadWhenUnused();
        return -1;
    }
    m_nSession = session;
    m_bStopped.store(0);
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "RtspLibSession=[%d] RtspInstancePtr=%x %s:%u success", session,
                Ptr(this), host, port);
    // Delivery starts paused until the owner resumes it.
    m_bSuspendEnabled.store(1);
    m_bSuspendRequest.store(1);
    // Entered last: a data callback finds the link only when the pause flags are set, so nothing
    // slips through before the owner resumes.
    SetEntry(session, this);
    return 0;
}

// Zeroing each port makes a repeated call harmless, so stopping, failed starts and the destructor
// can all come here.
void IRtspProtocolInstance::ReturnPorts()
{
    GlobalCtrl* g = GetGlobalCtrl();
    uint16_t* tcp[] = {&m_wCtrlTcpPort, &m_wTcpPort1, &m_wTcpPort2};
    for (uint16_t* p : tcp) {
        if (*p != 0) {
            g->ReleaseTcpPort(*p);
            *p = 0;
        }
    }
    uint16_t* udp[] = {&m_wUdpPort1, &m_wUdpPort2};
    for (uint16_t* p : udp) {
        if (*p != 0) {
            g->ReleaseUdpPort(*p);
            *p = 0;
        }
    }
}

namespace {

// A port of the pool that is even; odd ones go back at once. 0 when none.
uint16_t EvenPort(bool tcp)
{
    GlobalCtrl* g = GetGlobalCtrl();
    int family = XRT_AF_INET;
    // The pool is a ring: every port comes round once before the first again.
    for (uint32_t tries = 0; tries < 600; ++tries) {
        uint16_t p = tcp ? g->GetTcpPort(family) : g->GetUdpPort(family);
        // Zero means the pool has nothing to give and ends the search. If it hands out 6001 and
        // then 6002, the first goes back and the second is returned.
        if (p == 0 || (p & 1) == 0) {
            return p;
        }
        if (tcp) {
            g->ReleaseTcpPort(p);
        } else {
            g->ReleaseUdpPort(p);
        }
    }
    return 0;
}

}  // namespace

int IRtspProtocolInstance::TakePorts()
{
    if (!CTransUnitMgr::SetClientBindPort()) {
        return 0;
    }
    GlobalCtrl* g = GetGlobalCtrl();
    int family = m_struLinkParam.struDevAddr.family == XRT_AF_INET6 ? XRT_AF_INET6 : XRT_AF_INET;
    if (g->IsTcpPortPoolEnabled() != 0) {
        m_wCtrlTcpPort = g->GetTcpPort(family);
        bool ok = m_wCtrlTcpPort != 0;
        // Transport 1 needs two even ports besides the control port. The second is asked for only
        // when the first was found, so a zero second port tells of either failure.
        if (ok && m_nTransport == 1) {
            m_wTcpPort1 = EvenPort(true);
            m_wTcpPort2 = m_wTcpPort1 != 0 ? EvenPort(true) : 0;
            ok = m_wTcpPort2 != 0;
        }
        if (!ok) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]rtsp this[%x] GetTcpPort err", m_nSession, Ptr(this));
            ReturnPorts();
            SetLastErrorNumber(FLK_ERR_PORT_POOL_EXHAUSTED);
            return -1;
        }
    }
    if (g->IsUdpPortPoolEnabled() != 0 && m_nTransport == 2) {
        m_wUdpPort1 = EvenPort(false);
        m_wUdpPort2 = m_wUdpPort1 != 0 ? EvenPort(false) : 0;
        if (m_wUdpPort2 == 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]rtsp this[%x] GetUdpPort err", m_nSession, Ptr(this));
            ReturnPorts();
            SetLastErrorNumber(FLK_ERR_PORT_POOL_EXHAUSTED);
            return -1;
        }
    }
    BindPortRecord rec = {};
    rec.wPorts[0] = m_wCtrlTcpPort;
    rec.wPorts[1] = m_wTcpPort1;
    rec.wPorts[2] = m_wTcpPort2;
    rec.wPorts[3] = m_wUdpPort1;
    rec.wPorts[4] = m_wUdpPort2;
    if (CTransUnitMgr::SetBindPort(m_nSession, &rec) != 0) {
        uint32_t error = CTransUnitMgr::Relaytap_GetLastError();
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]rtsp this[%x] SetClientBindPort err[%d]", m_nSession,
                    Ptr(this), static_cast<int>(error));
        SetLastErrorNumber(error);
        ReturnPorts();
        return -1;
    }
    return 0;
}

// Starts the session and waits for its description. recv->pBuf works both ways: it brings the user
// text in and takes the stream header followed by the SDP out, or the redirect address when the
// start fails with one. The first argument is not used.
int IRtspProtocolInstance::SendCommandWithRecv(uint32_t, SEND_BUF* send, RECV_BUF* recv)
{
    if (m_nSession < 0 || m_bStopped.load() != 0) {
        return -1;
    }
    if (send == nullptr || recv == nullptr || recv->pBuf == nullptr || send->pBuf == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    char* userText = static_cast<char*>(recv->pBuf);
    // The text is the caller's, within its buffer; a long one is passed whole.
    size_t userLen = strnlen(userText, recv->len != 0 ? recv->len : 256);
    char* credentials = nullptr;
    if (userLen != 0) {
        credentials = Base64EncodeText(static_cast<uint32_t>(userLen), userText);
        if (credentials == nullptr) {
            SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
            return -1;
        }
    }
    auto wipe = [&]() {
        explicit_bzero(userText, userLen);
        if (credentials != nullptr) {
            explicit_bzero(credentials, std::strlen(credentials));
            std::free(credentials);
            credentials = nullptr;
        }
    };
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d]rtsp this[%x] start in", m_nSession, Ptr(this));
    if (TakePorts() != 0) {
        wipe();
        return -1;
    }
    LOCAL_CFG_RTSP params = {};
    GetGlobalCtrl()->GetSDKLocalCfg(LOCAL_CFG_TYPE_RTSP, &params);
    CTransUnitMgr::SetParams(m_nSession, &params);
    // Copied because the sender's text need not be terminated; a length of 0 falls back to a bound
    // of 4096.
    std::string url(static_cast<const char*>(send->pBuf),
                    strnlen(static_cast<const char*>(send->pBuf), send->len != 0 ? send->len : 4096));
    XRT_MutexLock(&m_dataLock);
    // A redirect left by an earlier start must not be taken for an answer to this one.
    m_szRedirect[0] = '\0';
    XRT_MutexUnlock(&m_dataLock);
    // The data lock is not held here, since OnMessage takes it when the library reports a redirect
    // or description.
    int rc = CTransUnitMgr::Start(m_nSession, url.c_str(), kUserAgent, m_nTransport,
                                  credentials != nullptr ? credentials : "");
    wipe();
    if (rc != 0) {
        uint32_t error = CTransUnitMgr::Relaytap_GetLastError();
        recv->nDvrStatus = error;
        SetLastErrorNumber(error);
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]rtsp this[%x] start out err[%d]", m_nSession, Ptr(this),
                    static_cast<int>(error));
        ReturnPorts();
        XRT_MutexLock(&m_dataLock);
        if (m_szRedirect[0] != '\0') {
            SetLastErrorNumber(FLK_ERR_REDIRECT);
            recv->nDvrStatus = 955;
            std::memset(recv->pBuf, 0, recv->len);
            size_t n = std::strlen(m_szRedirect);
            // Handled apart because len - 1 would wrap round for 0. Otherwise one byte stays free
            // for the terminator: a 40-character address in a 16-byte buffer is cut to 15.
            if (recv->len == 0) {
                n = 0;
            } else if (n > recv->len - 1) {
                n = recv->len - 1;
            }
            std::memcpy(recv->pBuf, m_szRedirect, n);
            recv->dwRecvLen = static_cast<uint32_t>(n);
        }
        XRT_MutexUnlock(&m_dataLock);
        return -1;
    }
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d]rtsp this[%x] start out", m_nSession, Ptr(this));
    uint32_t wait = recv->dwTimeout != 0 ? recv->dwTimeout : GetGlobalCtrl()->GetRecvTimeOut();
    if (XRT_SemTimedWait(&m_describeSem, static_cast<int32_t>(wait)) != 0) {
        SetLastErrorNumber(FLK_ERR_NETWORK_RECV_TIMEOUT);
        recv->nDvrStatus = 10;
        ReturnPorts();
        return -1;
    }
    XRT_MutexLock(&m_dataLock);
    uint32_t need = m_dwHeaderLen + m_dwSdpLen;
    // A 600-byte SDP needs 40 + 600 = 640 bytes. The size is checked before anything is written,
    // so no partial answer is handed out.
    if (recv->len < need) {
        XRT_MutexUnlock(&m_dataLock);
        SetLastErrorNumber(FLK_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    std::memset(recv->pBuf, 0, recv->len);
    std::memcpy(recv->pBuf, m_StreamHeader, m_dwHeaderLen);
    std::memcpy(static_cast<uint8_t*>(recv->pBuf) + m_dwHeaderLen, m_szSdp, m_dwSdpLen);
    recv->dwRecvLen = need;
    XRT_MutexUnlock(&m_dataLock);
    return 0;
}

int IRtspProtocolInstance::SetRecvDataCallBack(LINK_RECV_CALLBACK callback, void* user)
{
    // Deliver runs under the same lock, so function and user pointer change together and, once
    // this returns, no call with the old pair is under way.
    XRT_MutexLock(&m_dataLock);
    m_fnRecvData = callback;
    m_pUserData = user;
    XRT_MutexUnlock(&m_dataLock);
    return 0;
}

int IRtspProtocolInstance::StopLinkInConnection()
{
    if (m_nSession < 0) {
        return -1;
    }
    // Parking is switched off before the stop, or a library thread sleeping in ParkWhileSuspended
    // could hold it up.
    m_bSuspendEnabled.store(0);
    m_bSuspendRequest.store(0);
    int rc = 0;
    // The exchange lets a single caller stop the session and return the ports; later calls give 0.
    if (m_bStopped.exchange(1) == 0) {
        rc = CTransUnitMgr::Stop(m_nSession);
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] Rtsp stop session return %d", m_nSession, rc);
        ReturnPorts();
    }
    return rc;
}

int IRtspProtocolInstance::CloseConnection()
{
    if (m_nSession < 0) {
        return -1;
    }
    StopLinkInConnection();
    // After the stop has returned no callback of this session runs.
    SetEntry(m_nSession, nullptr);
    CTransUnitMgr::DestroySession(m_nSession);
    m_nSession = -1;
    return 0;
}

int IRtspProtocolInstance::SuspendRecv(uint32_t resume)
{
    return SuspendRecvThread({&m_lock, &m_bSuspendRequest, &m_bSuspended, &m_bSuspendEnabled, m_dwSuspendPoll}, resume);
}

int IRtspProtocolInstance::EnableCallBack(uint32_t on)
{
    // While this is 0 Deliver drops the data; it is not kept for later.
    m_bEnableCallBack.store(on);
    return 0;
}

int IRtspProtocolInstance::AttachSocketAndRecv(LINK_PARAM* param, int32_t sock, LINK_RECV_CALLBACK callback,
                                               void* user)
{
    if (param != nullptr) {
        m_struLinkParam = *param;
    }
    m_nSession = sock;
    return SetRecvDataCallBack(callback, user);
}

void IRtspProtocolInstance::ParkWhileSuspended()
{
    if (m_bSuspendEnabled.load() == 0) {
        return;
    }
    // Looking at the request and setting the parked flag under one lock lets SuspendRecvThread
    // tell for certain whether it has to wait for the thread to leave.
    XRT_MutexLock(&m_lock);
    if (m_bSuspendRequest.load() != 0) {
        m_bSuspended.store(1);
        XRT_MutexUnlock(&m_lock);
        // The sleep runs without the lock, because the owner needs it to take the request back.
        while (m_bSuspendRequest.load() != 0 && m_bSuspendEnabled.load() != 0) {
            XRT_Sleep(m_dwSuspendPoll);
        }
        XRT_MutexLock(&m_lock);
        m_bSuspended.store(0);
    }
    XRT_MutexUnlock(&m_lock);
}

int IRtspProtocolInstance::Deliver(const void* data, uint32_t len, uint32_t error)
{
    // Called under the data lock.
    if (m_bEnableCallBack.load() == 0 || m_fnRecvData == nullptr || m_bStopped.load() != 0) {
        return 0;
    }
    return m_fnRecvData(m_pUserData, const_cast<void*>(data), len, error);
}

int IRtspProtocolInstance::MsgCallBack(int session, int type, void* info, int value, const char* text, int* textLen)
{
    (void)value;
    IRtspProtocolInstance* link = FindLink(session);
    if (link == nullptr) {
        return -1;
    }
    return link->OnMessage(type, info, text, textLen);
}

int IRtspProtocolInstance::OnMessage(int type, void* info, const char* text, int* textLen)
{
    switch (type) {
    case 1: {
        // This message type has two uses: with a text and a length it carries a redirect,
        // otherwise info points to the describe record.
        if (text != nullptr && textLen != nullptr) {
            // Cut to the area and terminated.
            int n = *textLen;
            if (n < 0) {
                n = 0;
            }
            if (n > static_cast<int>(sizeof m_szRedirect) - 1) {
                n = sizeof m_szRedirect - 1;
            }
            XRT_MutexLock(&m_dataLock);
            std::memcpy(m_szRedirect, text, static_cast<size_t>(n));
            m_szRedirect[n] = '\0';
            XRT_MutexUnlock(&m_dataLock);
            return -1;
        }
        const DescribeInfo* d = static_cast<const DescribeInfo*>(info);
        if (d == nullptr) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] rtsp proc_describe pSDPInfo = NULL, failed", m_nSession);
            return -1;
        }
        // On these failures the semaphore is not posted, so the waiting start runs into its
        // time-out.
        if (d->szMediaHeader[0] == '\0') {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] proc_describe ConvertStrToStreamHeader fail", m_nSession);
            return -1;
        }
        XRT_MutexLock(&m_dataLock);
        for (int i = 0; i < 40; ++i) {
            // Each pair has its high digit first: "4D" gives 4 * 16 + 13 = 0x4D.
            m_StreamHeader[i] = static_cast<uint8_t>(HexDigit(d->szMediaHeader[2 * i]) << 4 |
                                                     HexDigit(d->szMediaHeader[2 * i + 1]));
        }
        m_dwHeaderLen = 40;
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d]rtsp this[%x] proc_describe write header", m_nSession,
                    Ptr(this));
        if (d->pSdp != nullptr && d->dwSdpLen < sizeof m_szSdp) {
            std::memcpy(m_szSdp, d->pSdp, d->dwSdpLen);
            m_szSdp[d->dwSdpLen] = '\0';
            m_dwSdpLen = d->dwSdpLen;
        }
        XRT_MutexUnlock(&m_dataLock);
        // Posted after the copy and outside the lock, so the woken caller finds complete data and
        // need not wait for this thread.
        XRT_SemPost(&m_describeSem);
        return 0;
    }
    case 11: {
        // Read as hex: "1A2B" gives 0x1A2B, or 6699; a missing text gives 0.
        uint32_t ssrc = text != nullptr ? static_cast<uint32_t>(std::strtoul(text, nullptr, 16)) : 0;
        // The first message fills the first slot and turns the filter on; each later one
        // overwrites the second.
        if (m_bSsrcFilter.exchange(1) == 0) {
            m_dwSsrc1.store(ssrc);
        } else {
            m_dwSsrc2.store(ssrc);
        }
        return 0;
    }
    case 62:
        try {
            XRT_MutexLock(&m_dataLock);
            // Tells the owner with no bytes and code 73, the number DoRealRecvEx returns when the
            // peer has closed.
            Deliver(m_StreamHeader, 0, 73);
            XRT_MutexUnlock(&m_dataLock);
        } catch (...) {
            // An exception from the owner's callback must not leave the lock held, or later
            // deliveries would block for good.
            XRT_MutexUnlock(&m_dataLock);
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                        "[%d] rtsp proc_heartbeat_timeout pRtsp->SetReConnect Exception[syserr: %d]", m_nSession,
                        errno);
        }
        return 0;
    case 21: case 22: case 23: case 31: case 41: case 51: case 61: case 71: case 91:
        return 0;
    default:
        return -1;
    }
}

int IRtspProtocolInstance::DataCallBack(int session, int, int, const char* data, int len)
{
    IRtspProtocolInstance* link = FindLink(session);
    if (link == nullptr) {
        return -1;
    }
    return link->OnData(data, len);
}

int IRtspProtocolInstance::OnData(const char* data, int len)
{
    if (m_bStopped.load() != 0) {
        return 0;
    }
    // Parks before taking the data lock, so messages and SetRecvDataCallBack still get through
    // while data is paused.
    ParkWhileSuspended();
    if (data == nullptr || len <= 0) {
        return 0;
    }
    XRT_MutexLock(&m_dataLock);
    // Checked again, because the link may have been stopped while this thread was parked or
    // waiting for the lock.
    if (m_nSession >= 0 && m_bStopped.load() == 0) {
        bool drop = false;
        // Bytes 8 to 11 of an RTP header hold the SSRC in network order; packets shorter than the
        // 12-byte header pass unfiltered. With 1A2B announced, bytes 00 00 1A 2B match.
        if (m_nTransport == 3 && m_bSsrcFilter.load() != 0 && len >= 12) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(data);
            uint32_t ssrc = (uint32_t(p[8]) << 24) | (uint32_t(p[9]) << 16) | (uint32_t(p[10]) << 8) | p[11];
            drop = ssrc != m_dwSsrc1.load() && ssrc != m_dwSsrc2.load();
        }
        if (!drop) {
            if (m_nTransport == 1) {
                ProcTcpData(reinterpret_cast<const uint8_t*>(data), static_cast<uint32_t>(len));
            } else {
                Deliver(data, static_cast<uint32_t>(len), 0);
            }
        }
    }
    XRT_MutexUnlock(&m_dataLock);
    return 0;
}

// Cuts the byte stream into frames, which may be split or joined in any way between calls. New
// bytes go behind the held ones, whole frames are delivered, and the rest moves to the front for
// the next call. Runs under the data lock, which guards the buffer and its fill.
void IRtspProtocolInstance::ProcTcpData(const uint8_t* data, uint32_t len)
{
    if (m_pTcpBuf == nullptr) {
        return;
    }
    // Written as a subtraction, which cannot wrap as the held count never exceeds the buffer size;
    // a chunk that does not fit is dropped whole.
    if (len > kTcpBufSize - m_dwTcpHeld) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                    "[%d] ProcTcpData buffer[size: %u B] overflow nLength = %d, bufferdata = %d, it should not happen!!!",
                    m_nSession, kTcpBufSize, static_cast<int>(len), static_cast<int>(m_dwTcpHeld));
        return;
    }
    std::memcpy(m_pTcpBuf + m_dwTcpHeld, data, len);
    m_dwTcpHeld += len;
    uint32_t pos = 0;
    while (m_dwTcpHeld - pos >= 16) {
        const uint8_t* p = m_pTcpBuf + pos;
        // A length below the 16-byte head is no frame: it is searched past.
        if (!IsFrameHead(p) || FrameLength(p) < 16) {
            uint32_t next = pos + 1;
            while (next + 16 <= m_dwTcpHeld &&
                   !(IsFrameHead(m_pTcpBuf + next) && FrameLength(m_pTcpBuf + next) >= 16)) {
                ++next;
            }
            if (next + 16 > m_dwTcpHeld) {
                // The last 15 bytes may be the start of a head still to be completed. With 100
                // bytes held and no head found from 0, pos becomes 85 and the first 85 are thrown
                // away.
                uint32_t keep = m_dwTcpHeld - pos < 15 ? m_dwTcpHeld - pos : 15;
                WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__,
                            "[%d] ProcTcpData didn't find correct head till end at[%#08x] hpos[%u], wpos[%u] with buf[%#08x] len[%u]",
                            m_nSession, Ptr(m_pTcpBuf + pos), pos, m_dwTcpHeld, Ptr(m_pTcpBuf), m_dwTcpHeld - pos);
                pos = m_dwTcpHeld - keep;
                break;
            }
            pos = next;
            continue;
        }
        uint32_t frame = FrameLength(p);
        // The frame is not complete yet and stays in the buffer. A 16-bit length is at most 65535,
        // so a whole frame fits the 524288 bytes.
        if (m_dwTcpHeld - pos < frame) {
            break;
        }
        // The first four bytes, type and length, are left off: a 528-byte frame delivers 524
        // bytes.
        Deliver(p + 4, frame - 4, 0);
        pos += frame;
    }
    if (pos != 0) {
        std::memmove(m_pTcpBuf, m_pTcpBuf + pos, m_dwTcpHeld - pos);
        m_dwTcpHeld -= pos;
    }
}
