// Kind 3 link: posted receives and their completions (reply parts, stream and
// push data, length-prefixed packets with big ones assembled in pool blocks).
#include "base/protocol/OrvAsyncIOInstance.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/mempool/BoostMemPool.h"
#include "base/protocol/LinkCallbackScope.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"

namespace {

const uint32_t kMaxPacket = 0x9FFFFF;
const uint32_t kBigPacketTries = 30000;

// The link whose completion this thread runs, so that a close or release from
// inside it does not wait for itself.
thread_local IOrvAsyncIOInstance* t_current = nullptr;

bool IsStreamCommand(uint32_t c)
{
    return (c >= 0x30000 && c <= 0x30005) || c == 0x40538 || c == 0x111273 || (c >= 0x130000 && c <= 0x130003);
}

}  // namespace

int IOrvAsyncIOInstance::PostRecv(uint32_t type, uint8_t* buf, uint32_t len)
{
    IoOp* op = type == kOpReply ? &m_replyOp : &m_recvOp;
    int rc = -1;
    XRT_MutexLock(&m_sockLock);
    XRT_SOCKET_T s = m_CommandSocket.load();
    if (s >= 0 && m_bClosed.load() == 0 && m_bStop.load() == 0) {
        op->type = type;
        op->owner = this;
        op->buf = buf;
        op->wanted = len;
        m_nHolds.fetch_add(1);
        rc = XRT_AsyncIO_RecvEx(s, buf, len, op, &OnComplete);
        if (rc != 0) {
            m_nHolds.fetch_sub(1);  // never the last: the caller holds the link
        }
    }
    XRT_MutexUnlock(&m_sockLock);
    return rc;
}

int IOrvAsyncIOInstance::SuspendRecv(uint32_t resume)
{
    if (resume == 0) {
        return 0;
    }
    if (m_bReceiving.exchange(1) != 0) {
        return 0;  // already receiving: a second receive would share the record
    }
    if (m_pRecvBuf == nullptr) {
        m_pRecvBuf = static_cast<uint8_t*>(std::malloc(m_dwRecvBufSize));
        if (m_pRecvBuf == nullptr) {
            m_bReceiving.store(0);
            SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
            return -1;
        }
    }
    uint32_t command = m_struLinkParam.dwCommand;
    uint32_t type = kOpPacket;
    if (IsStreamCommand(command)) {
        type = kOpStream;
    } else if (command == 0x111FFF) {
        type = kOpPush;
    } else {
        m_dwHeld = 0;
        m_bNeedLength = 1;
    }
    if (PostRecv(type, m_pRecvBuf, m_dwRecvBufSize) != 0) {
        m_bReceiving.store(0);
        SetLastErrorNumber(FLK_ERR_NETWORK_RECV);
        return -1;
    }
    return 0;
}

bool IOrvAsyncIOInstance::InOwnCompletion() const
{
    return t_current == this;
}

void IOrvAsyncIOInstance::OnComplete(uint32_t error, uint32_t bytes, void* user)
{
    IoOp* op = static_cast<IoOp*>(user);
    IOrvAsyncIOInstance* link = op->owner;
    IOrvAsyncIOInstance* outer = t_current;
    t_current = link;
    switch (op->type) {
    case kOpReply:
        link->OnReplyPart(error, bytes);
        break;
    case kOpStream:
    case kOpPush:
        link->OnStream(op->type, error, bytes);
        break;
    case kOpPacket:
        link->OnPacket(error, bytes);
        break;
    case kOpSend: {
        FreeSendOp(reinterpret_cast<SendOp*>(op));
        link->OnSendDone();
        break;
    }
    case kOpOther:
        break;
    default:
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "unkown io optype!\n");
        break;
    }
    t_current = outer;
    // The operation's hold, kept through the handler: a callback may have closed
    // and released the link, and what ran after it still touched the object.
    LetGo(link);
}

void IOrvAsyncIOInstance::OnReplyPart(uint32_t error, uint32_t bytes)
{
    if (error != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "RecvCommandData recv op failed, nErrorCode[%d], system error is[%d]!",
                    static_cast<int>(error), errno);
        m_dwReplyError.store(9);
        XRT_SemPost(&m_hReplySem);
        return;
    }
    if (bytes == 0) {
        XRT_SemPost(&m_hReplySem);
        return;
    }
    uint8_t* buf = m_replyOp.buf;
    uint32_t wanted = m_replyOp.wanted;
    if (bytes < wanted) {
        m_dwReplyWanted.store(wanted - bytes);
        if (PostRecv(kOpReply, buf + bytes, wanted - bytes) != 0) {
            XRT_SemPost(&m_hReplySem);
        }
        return;
    }
    m_dwReplyWanted.store(0);
    XRT_SemPost(&m_hReplySem);
}

void IOrvAsyncIOInstance::Deliver(void* data, uint32_t len, uint32_t error)
{
    if (m_bClosed.load() != 0) {
        return;
    }
    LINK_RECV_CALLBACK cb = m_fnRecvData.load();
    if (m_bEnableCallBack.load() != 0 && cb != nullptr) {
        // A stop or close of this link from inside the callback must not wait for
        // a stop or close on another thread that waits for this completion.
        CLinkCallbackScope scope(this);
        cb(m_pUserData.load(), data, len, error);
    } else {
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "CallRecvDataCBFunc m_CommandSocket[%d] m_bEnableCallBack[%d]!",
                    m_CommandSocket.load(), static_cast<int>(m_bEnableCallBack.load()));
    }
}

void IOrvAsyncIOInstance::OnStream(uint32_t type, uint32_t error, uint32_t bytes)
{
    if (error != 0) {
        // An error of the link's own stop or close is no socket error.
        if (!Halted()) {
            if (type == kOpStream) {
                WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "sokcet error[%d], m_CommandSocket[%d]nErrorCode[%d]!", errno,
                            m_CommandSocket.load(), static_cast<int>(error));
            } else {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "sokcet error!");
                SetLastErrorNumber(FLK_ERR_SOCKET_CLOSED);
            }
            Deliver(m_pRecvBuf, bytes, 73);
        }
        m_bReceiving.store(0);
        return;
    }
    if (bytes == 0) {
        if (!Halted()) {
            if (type == kOpStream) {
                WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "recv error[%d]!", errno);
            } else {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "recv error!");
                SetLastErrorNumber(FLK_ERR_NETWORK_RECV);
            }
            Deliver(m_pRecvBuf, 0, 9);
        }
        m_bReceiving.store(0);
        return;
    }
    Deliver(m_pRecvBuf, bytes, 0);
    if (PostRecv(type, m_pRecvBuf, m_dwRecvBufSize) != 0) {
        if (!Halted()) {
            Deliver(m_pRecvBuf, 0, 73);
        }
        m_bReceiving.store(0);
    }
}

void IOrvAsyncIOInstance::OnPacket(uint32_t error, uint32_t bytes)
{
    if (error != 0 || bytes == 0) {
        if (!Halted()) {
            Deliver(nullptr, 0, error != 0 ? 73 : 9);
        }
        m_bReceiving.store(0);
        return;
    }
    m_dwHeld += bytes;
    uint32_t failure = TakePackets();
    if (failure != 0) {
        Deliver(nullptr, 0, failure);
        m_bReceiving.store(0);
        return;
    }
    if (PostRecv(kOpPacket, m_pRecvBuf + m_dwHeld, m_dwRecvBufSize - m_dwHeld) != 0) {
        if (!Halted()) {
            Deliver(nullptr, 0, 73);
        }
        m_bReceiving.store(0);
    }
}

// Delivers every complete packet held, from the receive buffer or from the big
// packet; what is left of a packet moves to the buffer start.
uint32_t IOrvAsyncIOInstance::TakePackets()
{
    uint32_t off = 0;
    uint32_t failure = 0;
    while (failure == 0 && !Halted()) {
        uint32_t held = m_dwHeld - off;
        if (m_pBigPacket != nullptr) {
            // Even a tail under four bytes belongs to the packet being assembled.
            uint32_t take = m_dwPacketLen - m_dwBigFill;
            if (take > held) {
                take = held;
            }
            std::memcpy(m_pBigPacket + m_dwBigFill, m_pRecvBuf + off, take);
            m_dwBigFill += take;
            off += take;
            if (m_dwBigFill < m_dwPacketLen) {
                break;
            }
            Deliver(m_pBigPacket, m_dwPacketLen, 0);
            ReleaseBigPacket();
            m_bNeedLength = 1;
            continue;
        }
        if (held < 4) {
            break;
        }
        if (m_bNeedLength != 0) {
            m_dwPacketLen = wire::GetBe32(m_pRecvBuf + off);
            m_bNeedLength = 0;
        }
        if (m_dwPacketLen < 4) {
            // A packet length counts its own four bytes.
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, m_dwPacketLen == 0 ? "m_dwPacketLen == 0" : "m_dwPacketLen[%d] < 4",
                        static_cast<int>(m_dwPacketLen));
            failure = 11;
            break;
        }
        if (m_dwPacketLen > kMaxPacket) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Packet len[%d] is too large", static_cast<int>(m_dwPacketLen));
            failure = 11;
            break;
        }
        if (m_dwPacketLen > m_dwRecvBufSize) {
            failure = StartBigPacket();
            continue;
        }
        if (held < m_dwPacketLen) {
            break;
        }
        Deliver(m_pRecvBuf + off, m_dwPacketLen, 0);
        off += m_dwPacketLen;
        m_bNeedLength = 1;
    }
    if (off != 0) {
        std::memmove(m_pRecvBuf, m_pRecvBuf + off, m_dwHeld - off);
        m_dwHeld -= off;
    }
    return failure;
}

uint32_t IOrvAsyncIOInstance::StartBigPacket()
{
    BoostMemPool& pool = GetBoostMemPool();
    uint32_t units = m_dwPacketLen / pool.UnitSize() + 1;
    for (uint32_t i = 0; i < kBigPacketTries && m_bStop.load() == 0; ++i) {
        void* p = pool.OrderedMalloc(units);
        if (p != nullptr) {
            m_pBigPacket = static_cast<uint8_t*>(p);
            m_dwBigUnits = units;
            m_dwBigFill = 0;
            return 0;
        }
        XRT_Sleep(1);
        pool.ReleaseMemory();
    }
    return 41;
}
