/*
 * Streams a caller's data to a decoding channel of a device. Transport 0 sends it on the command
 * link itself, transport 1 on a UDP link beside it. Status records arriving on the command link
 * set the pause flag, the count of silent periods and the semaphore on which SendData waits.
 * SendData may have to announce a block and wait for such a record before the bytes go out. A
 * watching thread reads the silence count, and when it reaches the limit it stops sending and
 * builds the links again. Stop ends that thread before closing the links, so that no relink can
 * follow the close.
 */
#include "module/matrix/PassiveDecodeSession.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "base/baseengine/DeviceJobLink.h"
#include "base/baseengine/LinkRequestLoop.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/config/ConvertDecChanNo.h"
#include "module/config/ConvertIpAddr.h"
#include "module/matrix/PassiveLinks.h"
#include "module/messcallback/MsgCallBack.h"
#include "xrt/XrtSocket.h"

namespace {

const uint32_t kThreadStack = 0x40000;
const int32_t kTickMs = 100;
// Receive timeouts without a normal, resume, heartbeat or unknown record in between before the
// link counts as lost.
const int32_t kLostDegree = 6;
const int32_t kAnnounceTimeoutMs = 5000;
const int32_t kRequestWaitMs = 2000;
const int32_t kChunkTimeoutMs = 2000;
const uint32_t kSendBufferFactor = 64;
const uint32_t kReplyRoom = 64;

const uint32_t kRecordNormal = 1;
const uint32_t kRecordPause = 2;
const uint32_t kRecordResume = 3;
const uint32_t kRecordError = 4;
const uint32_t kRecordHeart = 5;

} // namespace

// Fills exactly 36 bytes, and those not set below stay zero. The session keeps the block and sends
// it with every link request.
void BuildPassiveLinkBlock(const FLK_PASSIVEDECODE_PARAM& p, bool relink, uint8_t* out36)
{
    std::memset(out36, 0, 36);
    wire::PutBe16(out36, p.wTransport);
    wire::PutBe16(out36 + 2, p.wPort);
    // One byte longer than the field, so an address that fills all 16 characters still ends in a
    // zero.
    char text[17] = {};
    std::memcpy(text, p.sIpV4, 16);
    XRT_ADDR_T addr;
    uint32_t v4 = 0;
    // An address that does not parse leaves bytes 4 to 7 at zero, and the block is still used.
    if (XRT_MakeAddrByString(XRT_AF_INET, text, 0, &addr) == 0 && XRT_GetAddr4Int(&addr, &v4) == 0) {
        // The address value, first octet most significant, least significant byte first:
        // the octets in reverse order.
        uint8_t octets[4];
        std::memcpy(octets, &v4, sizeof octets);
        out36[4] = octets[3];
        out36[5] = octets[2];
        out36[6] = octets[1];
        out36[7] = octets[0];
    }
    out36[28] = p.byDataMode;
    out36[29] = relink ? 1 : 0;
    out36[30] = 1;
}

// The buffer must hold kPassiveDecodeAnnouncement bytes. The first word is the message's own size
// and the second the size of the block to come, both big-endian; a block of 1000 bytes gives 00 00
// 03 E8.
void BuildPassiveAnnouncement(uint32_t length, uint8_t* out20)
{
    std::memset(out20, 0, kPassiveDecodeAnnouncement);
    wire::PutBe32(out20, kPassiveDecodeAnnouncement);
    wire::PutBe32(out20 + 4, length);
}

CPassiveDecodeSession::~CPassiveDecodeSession()
{
    // Links go first because the receive callback posts a semaphore that Fini destroys.
    CloseLink();
    Fini();
}

int CPassiveDecodeSession::InitSession(int32_t index, int32_t user, uint32_t channel,
                                       const FLK_PASSIVEDECODE_PARAM* param)
{
    m_index = index;
    m_user = user;
    m_channel = channel;
    // Copied whole, so the caller's structure need not outlive this call.
    m_param = *param;
    m_transport = param->wTransport;
    m_port = param->wPort;
    BuildPassiveLinkBlock(m_param, false, m_linkBlock);
    // If only the second create fails, the first semaphore stays in its member for Fini to
    // destroy.
    if (XRT_SemCreate(&m_semExitThread, 0) != 0 || XRT_SemCreate(&m_semNeedSendData, 0) != 0) {
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    return 0;
}

// May run more than once, as the destructor calls it too: each handle is set to null after its
// destroy and skipped the next time.
int CPassiveDecodeSession::Fini()
{
    if (m_index >= 0 || m_semExitThread != nullptr) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d]CPassiveDecodeSession Session Fini!", m_index);
    }
    for (XRT_SEM_T* sem : {&m_semExitThread, &m_semNeedSendData}) {
        if (*sem != nullptr) {
            XRT_SemDestroy(sem);
            *sem = nullptr;
        }
    }
    return 0;
}

// Opens the command link, then the UDP link if the transport needs one, then starts the thread.
// Each failure after the first link closes what is open, so a failed start leaves no link behind.
int CPassiveDecodeSession::Start()
{
    // SendData would never send on another transport.
    if (m_transport != 0 && m_transport != 1) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]CPassiveDecodeSession transport %u", m_index, m_transport);
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (LinkToDvr() != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]CPassiveDecodeSession LinkToDvr failed!", m_index);
        return -1;
    }
    // From here on LinkToDvr marks its requests as relinks, and CheckReLink is allowed to try.
    m_relinkAllowed = 1;
    int32_t dataLink = m_nTcpCommandIndex.load();
    if (m_transport == 1) {
        if (CreateUdpLink() != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]CPassiveDecodeSession Passive create udp link failed",
                        m_index);
            // Kept across CloseLink, which could replace the error the caller should see.
            const uint32_t error = GetLastErrorNumber();
            CloseLink();
            SetLastErrorNumber(error);
            return -1;
        }
        dataLink = m_udpLink.load();
    }
    // The larger buffer is for the link that carries the stream, which is the UDP one for
    // transport 1.
    ResizeSocketBufferInConnection(dataLink, kSendBufferFactor, 1);
    m_thread = XRT_Thread_Create(&CPassiveDecodeSession::PassiveDecodeThread, this, kThreadStack, 0);
    if (m_thread == nullptr) {
        CloseLink();
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]CPassiveDecodeSession Passive create pThreadProc failed[syserr: %d]",
                    m_index, errno);
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    GetUserCtrl()->IncModuleSession(ModuleParams::PassiveDecode.id, m_user);
    // Tells Stop that there is a count to give back; a start that failed earlier has none.
    m_moduleLinkAdded = true;
    // Receiving starts last, when the thread that acts on missed records already exists.
    SuspendRecvInConnection(m_nTcpCommandIndex.load(), 1);
    return 0;
}

// Opens the command link and sends the start request, with redirects and new logons handled as
// steps of LinkRequestLoop. It refuses while a link is still held, so a relink must close the old
// one first.
int CPassiveDecodeSession::LinkToDvr()
{
    if (m_nTcpCommandIndex.load() >= 0) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    if (m_relinkAllowed.load() != 0) {
        m_linkBlock[29] = 1;
    }
    // Each new link begins at the device's own address; a redirect counts only for the link that
    // received it.
    m_redirectFlag = 0;
    {
        std::lock_guard<std::mutex> g(m_recordLock);
        // Drops a record left half read by the old link, which would otherwise be joined to the
        // first bytes of the new one.
        m_records.Reset();
    }
    uint8_t reply[kReplyRoom] = {};
    LINK_REQUEST_STEPS steps;
    steps.openAndSend = [&](uint32_t* status) -> int {
        *status = 0;
        LINK_PARAM p;
        FillPassiveLinkParam(&p, m_user, kPassiveDecodeStartCommand);
        uint8_t request[kPassiveDecodeRequestSize] = {};
        // After a redirect both the address and the channel come from the device's reply, and the
        // caller's channel is not converted.
        if (m_redirectFlag != 0) {
            XRT_MakeAddrByString(XRT_AF_INET, m_redirectIp, m_redirectPort, &p.struDevAddr);
            request[0] = static_cast<uint8_t>(m_redirectChannel);
        } else {
            ConvertDecChanNo(m_user, m_channel, request);
        }
        // The block follows the four bytes that hold the channel.
        std::memcpy(request + 4, m_linkBlock, sizeof m_linkBlock);
        int32_t link = -1;
        if (OpenCommandConnection(&p, &CPassiveDecodeSession::PassiveDecodeRecvCallBack, this, &link) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                        "[%d]CPassiveDecodeSession OpenCommandConnection failed, m_nTcpCommandIndex : %d!", m_index,
                        link);
            return -1;
        }
        m_nTcpCommandIndex = link;
        std::memset(reply, 0, sizeof reply);
        RECV_BUF recv;
        if (SendDeviceJobCommand(link, kPassiveDecodeStartCommand, request, sizeof request, reply, sizeof reply,
                                 status, [this] { CloseLink(); }, &recv) == 0) {
            WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d]CPassiveDecodeSession return ok", m_index);
            // Taken from the low byte of the reply value. When it is not 0, SendData skips the
            // announcement unless the data mode is 2.
            m_noHandshake = static_cast<uint8_t>(recv.dwValue);
            return 0;
        }
        // These refusals clear the permission to relink, which ends the retry loop in CheckReLink.
        // Status 25 keeps it, so the thread tries again after the interval.
        if (*status == 5 || *status == 963) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]CPassiveDecodeSession OPER_NOPERMIT", m_index);
            m_relinkAllowed = 0;
        } else if (*status == 25) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]CPassiveDecodeSession NEEDWAIT", m_index);
            // Relogon and redirect are not logged as errors, as the two steps below deal with
            // them.
            m_relinkAllowed = 1;
        } else if (*status != kLinkReplyRelogon && *status != kLinkReplyRedirect) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]CPassiveDecodeSession return ERROR status = %d", m_index,
                        static_cast<int>(*status));
        }
        return -1;
    };
    steps.followRedirect = [&]() -> int {
        if (ParseRecvExData(reply, sizeof reply) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]CPassiveDecodeSession ParseRecvExData ERROR", m_index);
            return -1;
        }
        // Makes the next openAndSend, and later CreateUdpLink, use the address just parsed.
        m_redirectFlag = 1;
        return 0;
    };
    steps.relogon = [&](int32_t user) -> int {
        if (ReLogonDevice(user) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]CPassiveDecodeSession ReLogonDevice fail", m_index);
            return -1;
        }
        return 0;
    };
    return LinkRequestLoop(m_user, steps);
}

int CPassiveDecodeSession::ParseRecvExData(const uint8_t* body, uint32_t length)
{
    // The last field read is the channel in bytes 28 to 31, so 32 bytes are the least that will
    // do.
    if (body == nullptr || length < 32) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    uint8_t wireAddr[kIpAddrWireSize];
    std::memcpy(wireAddr, body, sizeof wireAddr);
    char api[kIpAddrApiSize];
    ConvertIpAddr(wireAddr, api, 1);
    std::memcpy(m_redirectIp, api, sizeof m_redirectIp);
    // The copy may fill the whole array, so the end is set by hand.
    m_redirectIp[sizeof m_redirectIp - 1] = 0;
    m_redirectPort = wire::GetBe16(body + 24);
    m_redirectChannel = static_cast<int32_t>(wire::GetBe32(body + 28));
    return 0;
}

// The data goes to m_port in both cases. A redirect changes the host, but its port is for the
// command link only.
int CPassiveDecodeSession::CreateUdpLink()
{
    LINK_PARAM p;
    FillPassiveLinkParam(&p, m_user, 0);
    p.dwLinkMode = 1;
    if (m_redirectFlag != 0) {
        XRT_MakeAddrByString(XRT_AF_INET, m_redirectIp, m_port, &p.struDevAddr);
    } else {
        XRT_SetAddrPort(&p.struDevAddr, m_port);
    }
    return OpenPassiveDataLink(&p, nullptr, nullptr, &m_nTcpCommandIndex, &m_udpLink);
}

void CPassiveDecodeSession::CloseLink() { ClosePassiveLinks(&m_nTcpCommandIndex, &m_udpLink); }

// One attempt at the full set of links. If the UDP link fails, the new command link stays open
// until the next attempt or Stop closes it.
int CPassiveDecodeSession::RelinkToDvr()
{
    CloseLink();
    // The device may have a new address since the loss, so it is refreshed before the request is
    // built.
    GetUserCtrl()->RefreshDevAddrByIndex(m_user);
    if (LinkToDvr() != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]PassiveDecodeThread tcp relink failed!", m_index);
        return -1;
    }
    if (m_transport == 1) {
        if (CreateUdpLink() != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]PassiveDecodeThread udp mode relink failed!", m_index);
            return -1;
        }
        ResizeSocketBufferInConnection(m_udpLink.load(), kSendBufferFactor, 1);
    } else {
        ResizeSocketBufferInConnection(m_nTcpCommandIndex.load(), kSendBufferFactor, 1);
    }
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d]Passive link success", m_index);
    return 0;
}

// Returns 0 once the links are back. It returns -1 when reconnecting is switched off, when the
// device has forbidden it, or when Stop asks for the exit.
int CPassiveDecodeSession::CheckReLink()
{
    uint32_t on = 0;
    uint32_t intervalMs = 0;
    GetGlobalCtrl()->GetReconnect(&on, &intervalMs);
    if (on == 0) {
        return -1;
    }
    while (m_relinkAllowed.load() != 0) {
        // Serves as the pause between attempts and as the exit test, so Stop need not wait out the
        // interval. The first attempt also comes only after one interval.
        if (XRT_SemTimedWait(&m_semExitThread, static_cast<int32_t>(intervalMs)) == 0) {
            // The wait used up the exit signal, so it is put back.
            XRT_SemPost(&m_semExitThread);
            return -1;
        }
        if (RelinkToDvr() == 0) {
            return 0;
        }
    }
    return -1;
}

uint32_t CPassiveDecodeSession::PassiveDecodeThread(void* self)
{
    static_cast<CPassiveDecodeSession*>(self)->RunThread();
    return 0;
}

void CPassiveDecodeSession::RunThread()
{
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "PassiveDecodeThread thread start!");
    for (;;) {
        // The timed wait is both the 100 ms tick and the exit test.
        if (XRT_SemTimedWait(&m_semExitThread, kTickMs) == 0) {
            WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d]PassiveDecodeThread recv m_semExitThread!", m_index);
            return;
        }
        if (m_nTimeDegree.load() < kLostDegree) {
            continue;
        }
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]CPassiveDecodeSession timeout!", m_index);
        // Must be set before the post below: the woken SendData checks it and returns busy instead
        // of sending on a lost link.
        m_paused = 1;
        // A SendData waiting for the device's request gives up now.
        XRT_SemPost(&m_semNeedSendData);
        if (CheckReLink() != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]PassiveDecodeThread exception exit!", m_index);
            MsgCallBack_ExceptionMessage(kPassiveDecodeLinkLost, m_user, m_index, 0);
            // The thread ends with m_paused still 1, so later SendData calls return busy. Its
            // handle stays in m_thread for Stop to join.
            return;
        }
        // Cleared before receiving starts again; an old count of 6 would trigger another relink on
        // the next tick.
        m_nTimeDegree = 0;
        m_paused = 0;
        m_deviceStatus = static_cast<int32_t>(kRecordResume);
        SuspendRecvInConnection(m_nTcpCommandIndex.load(), 1);
    }
}

// The device is told first, and its answer decides the return value. Everything local is released
// whatever that answer is.
int CPassiveDecodeSession::Stop()
{
    uint8_t field[4] = {};
    ConvertDecChanNo(m_user, m_channel, field);
    uint32_t got = 0;
    const int stopped =
        SimpleCommandToDvr(m_user, kPassiveDecodeStopCommand, field, sizeof field, 0, nullptr, 0, &got, 0, 0);
    SetLastErrorNumber(FLK_ERR_NONE);
    if (m_thread != nullptr) {
        XRT_SemPost(&m_semExitThread);
        // The thread may be in the middle of a relink, so it has to be gone before the links are
        // closed.
        XRT_Thread_Wait(m_thread);
        m_thread = nullptr;
    }
    CloseLink();
    if (m_index != -1) {
        if (m_moduleLinkAdded) {
            GetUserCtrl()->DecModuleSession(ModuleParams::PassiveDecode.id, m_user);
            m_moduleLinkAdded = false;
        }
        // Marks the session as stopped, so a second call does not touch the module count again.
        m_index = -1;
    }
    return stopped == 0 ? 0 : -1;
}

// Sends one block, whose length must be below kPassiveDecodeBlockMax; an equal length is refused.
// The length passes to both send steps through m_staged, so calls must not overlap, which the
// engine ensures with its slot lock.
int CPassiveDecodeSession::SendData(const void* buffer, uint32_t length)
{
    if (buffer == nullptr || length >= kPassiveDecodeBlockMax) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (m_paused.load() != 0) {
        SetLastErrorNumber(FLK_ERR_BUSY);
        return -1;
    }
    m_staged = length;
    // The announcement is skipped only if the device's reply waived it and the data mode is not 2.
    if (m_noHandshake == 0 || m_param.byDataMode == 2) {
        if (DoSendPassiveCommand() != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                        "[%d]CPassiveDecodeSession DoSendPassiveCommand SendContentWithoutRecv failed!", m_index);
            return -1;
        }
        // A normal record from the device posts this semaphore. Without a post within 2000 ms the
        // block is not sent.
        if (XRT_SemTimedWait(&m_semNeedSendData, kRequestWaitMs) != 0) {
            return -1;
        }
        // A pause record and a lost link post the same semaphore, so a successful wait alone does
        // not mean that the device wants the data.
        if (m_paused.load() != 0) {
            SetLastErrorNumber(FLK_ERR_BUSY);
            return -1;
        }
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d]PassiveDecodeThread recv m_semNeedSendData!", m_index);
    }
    return DoSendPassiveDecodeData(m_transport == 1 ? m_udpLink.load() : m_nTcpCommandIndex.load(),
                                   static_cast<const uint8_t*>(buffer));
}

int CPassiveDecodeSession::DoSendPassiveCommand()
{
    uint8_t announcement[kPassiveDecodeAnnouncement];
    BuildPassiveAnnouncement(m_staged, announcement);
    SEND_BUF send{announcement, sizeof announcement, 0};
    // Goes on the command link even when the data itself travels by UDP.
    return SendContentWithoutRecvInConnection(m_nTcpCommandIndex.load(), &send, kAnnounceTimeoutMs);
}

int CPassiveDecodeSession::DoSendPassiveDecodeData(int32_t link, const uint8_t* data)
{
    // The link may have been closed for a relink since the caller's checks.
    if (link < 0) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    // Pieces of at most kPassiveDecodeChunk bytes, each within kChunkTimeoutMs; a
    // TCP link sends them in one go (the same bytes), datagrams one by one.
    SEND_BUF send{const_cast<uint8_t*>(data), m_staged, 0};
    // The send structure has its own copy of the length, so the stage is emptied whether or not
    // the send succeeds.
    m_staged = 0;
    if (SendContentInPiecesInConnection(link, &send, kPassiveDecodeChunk, kChunkTimeoutMs) != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]CPassiveDecodeSession DoSendPassiveDecodeData return error",
                    m_index);
        return -1;
    }
    return 0;
}

int32_t CPassiveDecodeSession::GetPassiveDecodeStatus() const
{
    const int32_t status = m_deviceStatus.load();
    if (status == -1) {
        SetLastErrorNumber(FLK_ERR_ORDER);
    }
    return status;
}

// Runs on the receive path with m_recordLock held. It changes the shared flags that SendData and
// the watching thread read.
void CPassiveDecodeSession::ApplyRecord(uint32_t status)
{
    switch (status) {
    case kRecordNormal:
        m_nTimeDegree = 0;
        m_errorCount = 0;
        // Lets one waiting SendData go on with its block.
        XRT_SemPost(&m_semNeedSendData);
        break;
    case kRecordPause:
        m_paused = 1;
        // Posted after the flag is set, so a waiting SendData wakes at once and returns busy
        // instead of using up its two seconds.
        XRT_SemPost(&m_semNeedSendData);
        break;
    case kRecordResume:
        m_nTimeDegree = 0;
        m_errorCount = 0;
        // Nothing is posted here: a sender turned away during the pause has already returned and
        // must call SendData again.
        m_paused = 0;
        break;
    case kRecordError:
        m_errorCount.fetch_add(1);
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] PASSIVEDECODE_ERROR", m_index);
        break;
    case kRecordHeart:
    // An unknown status counts as a sign of life, like a heartbeat, and is still stored as the
    // device status below.
    default:
        m_nTimeDegree = 0;
        break;
    }
    // Stored last: a reader that sees the status sees its effects.
    m_deviceStatus = static_cast<int32_t>(status);
}

int32_t CPassiveDecodeSession::PassiveDecodeRecvCallBack(void* self, void* data, uint32_t length, uint32_t code)
{
    return static_cast<CPassiveDecodeSession*>(self)->OnReceive(static_cast<const uint8_t*>(data), length, code);
}

// Returns 0 to keep receiving. Arriving bytes do not reset the silence count by themselves; that
// is left to the records found in them.
int32_t CPassiveDecodeSession::OnReceive(const uint8_t* data, uint32_t length, uint32_t code)
{
    if (code == 10) {
        const int32_t n = m_nTimeDegree.fetch_add(1) + 1;
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] passive decode recv timeout %d", m_index, n);
        return 0;
    }
    if (code != 0) {
        // A broken link needs no six timeouts. The count jumps to the limit, and the thread sees
        // the loss on its next tick.
        m_nTimeDegree = kLostDegree;
        return -1;
    }
    if (data == nullptr) {
        return 0;
    }
    // Shared with LinkToDvr, which resets the record parser under the same lock.
    std::lock_guard<std::mutex> g(m_recordLock);
    m_records.Feed(data, length, [this](uint32_t status) { ApplyRecord(status); });
    return 0;
}
