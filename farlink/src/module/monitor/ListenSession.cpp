// A listener's life and its raw-data path.
#include "module/monitor/ListenSession.h"

#include <cstdio>
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/MonitorServer.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"

CListenSession::CListenSession() {}

CListenSession::~CListenSession() {}

void CListenSession::SetParam(const char* address, uint16_t port, int32_t mode, MSG_CALLBACK_FORM4 callback, void* user,
                              int32_t transport, int32_t byteOrder, int32_t raw)
{
    std::snprintf(m_szAddress, sizeof m_szAddress, "%s", address != nullptr ? address : "0.0.0.0");
    m_wPort = port;
    m_nMode = mode;
    m_fnAlarm = callback;
    m_pUser = user;
    m_nTransport = transport;
    m_nByteOrder = byteOrder;
    m_bRaw = raw;
}

bool CListenSession::IsSameAddress(const char* address, uint16_t port) const
{
    const char* text = address != nullptr ? address : "0.0.0.0";
    return port == m_wPort && std::strcmp(text, m_szAddress) == 0;
}

int CListenSession::StartListen()
{
    // A colon occurs in IPv6 text but never in dotted IPv4, so it is enough to choose the family.
    const int family = std::strchr(m_szAddress, ':') != nullptr ? XRT_AF_INET6 : XRT_AF_INET;
    XRT_ADDR_T addr;
    std::memset(&addr, 0, sizeof addr);
    if (XRT_MakeAddrByString(family, m_szAddress, m_wPort, &addr) != 0) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Listen ip:%s or port:%d error!", m_szAddress, m_wPort);
        return -1;
    }
    int32_t handle = -1;
    // The server's flag names little-endian lengths; ours names big-endian ones.
    if (StartMonitorServer(&addr, &CListenSession::ListenRecvCallBack, this, m_nTransport, &handle,
                           m_nByteOrder == 0 ? 1 : 0, 0) != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Start Monitor Server failed!");
        return -1;
    }
    // Stored only after a successful start, so a value other than -1 means that a server is
    // running and an extra session has been counted.
    m_nServer = handle;
    GetUserCtrl()->IncExtraSession(0);
    return 0;
}

int CListenSession::StopListen()
{
    // Covers a listener that never started and one already stopped; returning here keeps the
    // session count from being lowered twice.
    if (m_nServer == -1) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    StopMonitorServer(m_nServer);
    m_nServer = -1;
    GetUserCtrl()->DecExtraSession(0);
    return 0;
}

void CListenSession::SetNakedDataCallBack(NAKED_DATA_CALLBACK callback, void* user)
{
    // The callback and its user value change together under the lock, so a connection thread
    // cannot pair a new callback with an old user value.
    std::lock_guard<std::mutex> g(m_rawLock);
    m_fnNaked = callback;
    m_pNakedUser = user;
    m_bNakedSet = 1;
}

void CListenSession::ListenRecvCallBack(XRT_ADDR_T* peer, void* session, char* data, uint32_t length, uint32_t error,
                                        int32_t sock, int32_t handedOver)
{
    CListenSession* s = static_cast<CListenSession*>(session);
    // Tested before the raw flag and the error: a handed-over socket has to reach Process3GQuest
    // even on a raw listener, since that method settles who owns or closes it.
    if (handedOver != 0) {
        s->Process3GQuest(reinterpret_cast<const uint8_t*>(data), length, peer, sock);
        return;
    }
    if (s->m_bRaw != 0) {
        if (error == 0) {
            s->ProcessNakedData(data, length, peer);
        }
        return;
    }
    if (error != 0) {
        return;
    }
    s->ProcessListenAlarm(reinterpret_cast<uint8_t*>(data), length, peer, sock);
}

int CListenSession::ProcessNakedData(char* data, uint32_t length, const XRT_ADDR_T* peer)
{
    char text[128] = {};
    XRT_GetAddrString(peer, text, sizeof text);
    if (length == 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "ProcessNakedData Recv %s Data length:%d", text, 0);
        return -1;
    }
    NAKED_DATA_CALLBACK fn;
    void* user;
    {
        // The pair is copied under the lock and called after its release. The mutex is not
        // recursive, so a callback that set a new callback from inside the call would otherwise
        // deadlock.
        std::lock_guard<std::mutex> g(m_rawLock);
        fn = m_bNakedSet != 0 ? m_fnNaked : nullptr;
        user = m_pNakedUser;
    }
    if (fn == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "ProcessNakedData m_fNakedDatacallBack[%0x]", 0);
        return -1;
    }
    NAKED_DATA_INFO info;
    std::memset(&info, 0, sizeof info);
    // Copies 127 of the 128 bytes; the last stays zero from the memset and ends the text.
    std::memcpy(info.sSocketIP, text, sizeof info.sSocketIP - 1);
    info.wSocketPort = XRT_GetAddrPort(peer);
    fn(1, &info, data, length, user);
    return 0;
}
