/*
 * Feeds the application's stream to a device for transcoding and hands the result to the
 * application's callback. Start links to the device, adds a UDP data link if that mode is chosen,
 * and starts the send thread. Input is staged in one buffer, which that thread sends while the
 * caller waits. The receive callbacks raise m_nTimeDegree, and the send thread relinks once it
 * reaches 6. The first packet on the command link must bring the stream header; later ones carry
 * flow status and, in TCP mode, data. InitSession must precede Start, and Stop must precede Fini.
 */
#include "module/matrix/PassiveTransSession.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "base/baseengine/DeviceJobLink.h"
#include "base/baseengine/LinkRequestLoop.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/protocol/StatusToError.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/config/ConvertIpAddr.h"
#include "module/config/picture/PictureCfg.h"
#include "module/matrix/PassiveLinks.h"
#include "module/messcallback/MsgCallBack.h"
#include "xrt/XrtSocket.h"

namespace {

const uint32_t kThreadStack = 0x40000;
// The link counts as lost at this value, reached by six code-10 callbacks with no good packet
// between them or set at once by another non-zero code.
const int32_t kLostDegree = 6;
const int32_t kTickMs = 100;
const int32_t kHeartMs = 5000;
const int32_t kPrefixTimeoutMs = 1000;
const int32_t kChunkTimeoutMs = 2000;
const uint32_t kSendFailed = 8;
const int32_t kForeSendTimeoutMs = 5000;
const uint32_t kChunk = 10240;
const uint32_t kReplyRoom = 1024;
const uint32_t kTransBlockLength = 44;

} // namespace

// Tells whether the received stream must pass through the RTP assembler. The selector picks which
// compression byte decides: with selector 1 and byCompression[108] equal to 9 the answer is yes,
// while a selector of 2 or more gives no whatever the bytes hold.
bool PassiveTransRepacks(const PASSIVE_TRANS_START& start)
{
    const uint8_t selector = start.struTransInfo.byStreamSelector;
    const uint8_t value = selector == 0 ? start.byCompression[24] : selector == 1 ? start.byCompression[108] : 0;
    return (selector == 0 || selector == 1) && (value == 2 || value == 9);
}

// Builds the start command's body: stream info at 0, compression at 72, the transcode block from
// 188 and the extra bytes after the fixed part. The extra data comes in as its own argument; it
// may be null only when wExtraLength is 0.
int PackPassiveTransBody(const PASSIVE_TRANS_START& start, const uint8_t* extra, std::vector<uint8_t>* body)
{
    const FLK_PASSIVETRANS_INFO& t = start.struTransInfo;
    if (t.dwSize != sizeof(FLK_PASSIVETRANS_INFO) || t.wExtraLength > kPassiveTransExtraMax ||
        (t.wExtraLength > 0 && extra == nullptr)) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // The fill with zeros matters, because the bytes not written below go out as they are.
    body->assign(kPassiveTransBodyFixed + t.wExtraLength, 0);
    uint8_t* b = body->data();
    // The converters work on local copies, so the start record stays unchanged for the next
    // relink, which packs it again.
    FLK_STREAM_INFO info = start.struStreamInfo;
    uint8_t compression[kPassiveTransCompressionSize];
    std::memcpy(compression, start.byCompression, sizeof compression);
    if (ConvertStreamInfo(b, &info, 0) != 0 ||
        ConvertCompressionCfg(WireSpan{b + 72, kPassiveTransCompressionSize},
                              ApiSpan{compression, kPassiveTransCompressionSize}, 0) != 0) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    wire::PutBe32(b + 188, kTransBlockLength);
    b[192] = t.byStreamSelector;
    b[193] = t.byLinkMode;
    b[194] = t.byValue6;
    wire::PutBe16(b + 232, t.byDataMode);
    wire::PutBe16(b + 234, t.wExtraLength);
    if (t.wExtraLength > 0) {
        std::memcpy(b + kPassiveTransBodyFixed, extra, t.wExtraLength);
    }
    return 0;
}

// The links go before the semaphores. The threads are not joined here, so Stop must have ended
// them already.
CPassiveTransSession::~CPassiveTransSession()
{
    CloseLink();
    Fini();
}

// On a failure the semaphores already made are kept; Fini destroys whichever are not null.
int CPassiveTransSession::InitSession()
{
    for (XRT_SEM_T* sem : {&m_semNeedSendData, &m_semExitThread, &m_heartExit, &m_sendDone}) {
        if (XRT_SemCreate(sem, 0) != 0) {
            SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
            return -1;
        }
    }
    m_struSendDataBuffer.assign(kPassiveTransBlockMax, 0);
    return 0;
}

// Can run twice, since each semaphore handle is nulled once destroyed and the other members are
// simply empty the second time.
int CPassiveTransSession::Fini()
{
    for (XRT_SEM_T* sem : {&m_semNeedSendData, &m_semExitThread, &m_heartExit, &m_sendDone}) {
        if (*sem != nullptr) {
            XRT_SemDestroy(sem);
            *sem = nullptr;
        }
    }
    m_struSendDataBuffer.clear();
    m_struSendDataBuffer.shrink_to_fit();
    m_pRecv.reset();
    return 0;
}

void CPassiveTransSession::Resize(int32_t link) { ResizeSocketBufferInConnection(link, 64, 32); }

// Links, starts the threads and counts the session with the user. A step that fails closes what
// was opened before it, and the module count is raised only at the very end.
int CPassiveTransSession::Start(int32_t index, const PASSIVE_TRANS_START* start)
{
    const FLK_PASSIVETRANS_INFO& t = start->struTransInfo;
    // The extra data pointer must be set even when wExtraLength is 0, which is stricter than the
    // check in PackPassiveTransBody.
    if (t.pExtraData == nullptr || t.wExtraLength > kPassiveTransExtraMax || (t.byDataMode != 1 && t.byDataMode != 2) ||
        t.dwSize != sizeof(FLK_PASSIVETRANS_INFO)) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    m_user = start->user;
    m_index = index;
    m_start = *start;
    // A relink packs the body again long after this call, when the caller's buffer may be gone.
    // The session therefore keeps its own copy and points the stored record at it.
    m_extra.assign(static_cast<const uint8_t*>(t.pExtraData), static_cast<const uint8_t*>(t.pExtraData) + t.wExtraLength);
    m_start.struTransInfo.pExtraData = m_extra.data();
    m_prefix = t.byDataMode == 1;
    m_repack = PassiveTransRepacks(m_start);
    // Only TCP mode uses the assembler; UDP data goes to the callback as it arrives.
    if (m_repack && t.byLinkMode == 0) {
        m_pRecv.reset(new CTransRtpAssembler);
    }
    if (LinkToDvr() != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]CPassiveTransSession LinkToDvr failed!", m_index);
        return -1;
    }
    // Set after the first link, because a refused start clears it; from here on the send thread
    // may relink.
    m_relinkAllowed = 1;
    if (t.byLinkMode == 1) {
        if (CreateUdpLink() != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]Passive trans createudplink failed", m_index);
            // Closing may change the last error, so the cause is saved across it.
            const uint32_t error = GetLastErrorNumber();
            CloseLink();
            SetLastErrorNumber(error);
            return -1;
        }
        Resize(m_udpLink.load());
        m_heartThread = XRT_Thread_Create(&CPassiveTransSession::PassiveTransHeartThread, this, kThreadStack, 0);
        if (m_heartThread == nullptr) {
            CloseLink();
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]Passive trans create heart thread failed[syserr: %d]",
                        m_index, errno);
            SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
            return -1;
        }
    } else {
        Resize(m_nTcpCommandIndex.load());
    }
    SuspendRecvInConnection(m_nTcpCommandIndex.load(), 1);
    if (m_udpLink.load() >= 0) {
        SuspendRecvInConnection(m_udpLink.load(), 1);
    }
    m_sendThread = XRT_Thread_Create(&CPassiveTransSession::PassiveTransSendThread, this, kThreadStack, 0);
    if (m_sendThread == nullptr) {
        if (m_heartThread != nullptr) {
            // The heart thread uses the command link and this object, so it is stopped and joined
            // before the links close and Start fails.
            XRT_SemPost(&m_heartExit);
            XRT_Thread_Wait(m_heartThread);
            m_heartThread = nullptr;
        }
        CloseLink();
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]Passive trans create send thread failed[syserr: %d]", m_index,
                    errno);
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    GetUserCtrl()->IncModuleSession(ModuleParams::PassiveTrans.id, m_user);
    // Remembers that the count was raised, so that Stop lowers it once and only if Start got this
    // far.
    m_moduleLinkAdded = true;
    return 0;
}

// Opens the command link and sends the start command, giving LinkRequestLoop the steps for a
// redirect and a new logon. The command link must be closed on entry, so RelinkToDvr closes it
// first.
int CPassiveTransSession::LinkToDvr()
{
    if (m_nTcpCommandIndex.load() >= 0) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    std::vector<uint8_t> body;
    std::vector<uint8_t> reply(kReplyRoom);
    LINK_REQUEST_STEPS steps;
    steps.openAndSend = [&](uint32_t* status) -> int {
        *status = 0;
        LINK_PARAM p;
        FillPassiveLinkParam(&p, m_user, kPassiveTransStartCommand);
        // The flag is not cleared in these methods, so once redirected, later relinks also go to
        // the redirected address.
        if (m_redirectFlag != 0) {
            XRT_MakeAddrByString(XRT_AF_INET, m_start.sRedirectIpV4, m_start.wRedirectPort, &p.struDevAddr);
        }
        int32_t link = -1;
        if (OpenCommandConnection(&p, &CPassiveTransSession::PassiveTransTcpRecvCallBack, this, &link) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                        "[%d]CPassiveTransSession OpenCommandConnection failed, m_nTcpCommandIndex : %d!", m_index, link);
            return -1;
        }
        // Stored before the command is sent, because CloseLink, also used as the failure action
        // below, finds the link through this field.
        m_nTcpCommandIndex = link;
        if (PackPassiveTransBody(m_start, m_extra.data(), &body) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]CPassiveTransSession:: PackCommandData", m_index);
            CloseLink();
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return -1;
        }
        // The buffer is shared by all attempts; clearing it keeps values of an earlier reply from
        // being read as part of this one.
        std::fill(reply.begin(), reply.end(), 0);
        if (SendDeviceJobCommand(link, kPassiveTransStartCommand, body.data(), static_cast<uint32_t>(body.size()),
                                 reply.data(), kReplyRoom, status, [this] { CloseLink(); }) == 0) {
            WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__,
                        "[%d][CPassiveTransSession::LinkToDvr] SendCommandWithRecv succ, session_id=%d", m_index,
                        m_index);
            // The reply starts with the channel number; in UDP mode the next four bytes hold the
            // port, of which the low 16 bits are kept.
            m_channel = static_cast<int32_t>(wire::GetBe32(reply.data()));
            if (m_start.struTransInfo.byLinkMode == 1) {
                m_udpPort = static_cast<uint16_t>(wire::GetBe32(reply.data() + 4));
            }
            return 0;
        }
        // These two replies are final: clearing the flag ends the loop in CheckReLink, so no
        // further attempt follows.
        if (*status == 5 || *status == 959) {
            m_relinkAllowed = 0;
        } else if (*status != kLinkReplyRelogon && *status != kLinkReplyRedirect) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]CPassiveTransSession return ERROR, status = %d", m_index,
                        static_cast<int>(*status));
        }
        return -1;
    };
    // Reads the redirect out of the reply that openAndSend left: channel at 0, address at 4, port
    // at 28. The next attempt then uses them through m_start and m_redirectFlag.
    steps.followRedirect = [&]() -> int {
        m_start.struStreamInfo.dwChannel = wire::GetBe32(reply.data());
        char api[kIpAddrApiSize];
        uint8_t wireAddr[kIpAddrWireSize];
        std::memcpy(wireAddr, reply.data() + 4, sizeof wireAddr);
        ConvertIpAddr(wireAddr, api, 1);
        std::memcpy(m_start.sRedirectIpV4, api, 16);
        // The address is parsed as a string later, so it is terminated even if the converted text
        // fills all 16 bytes.
        m_start.sRedirectIpV4[15] = 0;
        std::memcpy(m_start.sRedirectIpV6, api + 16, 128);
        m_start.wRedirectPort = wire::GetBe16(reply.data() + 28);
        m_redirectFlag = 1;
        return 0;
    };
    steps.relogon = [&](int32_t user) -> int {
        if (ReLogonDevice(user) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]CPassiveTransSession relogon device ERROR", m_index);
            return -1;
        }
        return 0;
    };
    return LinkRequestLoop(m_user, steps);
}

// Opens the data link to the port that the start reply named, so LinkToDvr must have succeeded
// first. If the open fails, both links are already closed; if the first send fails, they stay open
// and the caller closes them.
int CPassiveTransSession::CreateUdpLink()
{
    LINK_PARAM p;
    FillPassiveLinkParam(&p, m_user, kPassiveTransUdpCommand);
    p.dwLinkMode = 1;
    XRT_SetAddrPort(&p.struDevAddr, m_udpPort);
    if (OpenPassiveDataLink(&p, &CPassiveTransSession::PassiveTransUdpRecvCallBack, this, &m_nTcpCommandIndex,
                            &m_udpLink) != 0) {
        return -1;
    }
    const int32_t link = m_udpLink.load();
    // One byte goes out before any stream data, and the link counts as made only if that send
    // succeeds.
    uint8_t fore = 0x55;
    SEND_BUF send{&fore, 1, 0};
    if (SendContentWithoutRecvInConnection(link, &send, kForeSendTimeoutMs) != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]CPassiveTransSession passivetrans [%d] fore-send for udp[%d] failed",
                    m_index, m_channel.load(), m_udpPort);
        return -1;
    }
    return 0;
}

void CPassiveTransSession::CloseLink() { ClosePassiveLinks(&m_nTcpCommandIndex, &m_udpLink); }

// Tries to relink at the configured interval until it succeeds, the device refuses for good or the
// session is told to exit. With reconnecting switched off it fails at once.
int CPassiveTransSession::CheckReLink()
{
    uint32_t on = 0;
    uint32_t intervalMs = 0;
    GetGlobalCtrl()->GetReconnect(&on, &intervalMs);
    if (on == 0) {
        return -1;
    }
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d]CPassiveTransSession CheckReLink", m_index);
    while (m_relinkAllowed.load() != 0) {
        // The exit semaphore doubles as the pause between attempts, so a stop does not have to sit
        // out the interval. Taking it uses up the signal, hence the post that lets RunSend see it
        // too.
        if (XRT_SemTimedWait(&m_semExitThread, static_cast<int32_t>(intervalMs)) == 0) {
            XRT_SemPost(&m_semExitThread);
            return -1;
        }
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d]CPassiveTransSession RelinkToDvr", m_index);
        if (RelinkToDvr() == 0) {
            return 0;
        }
    }
    return -1;
}

// Makes one attempt. The old state goes first: LinkToDvr refuses to run over an open command link,
// and the new link starts with its own header packet.
int CPassiveTransSession::RelinkToDvr()
{
    CloseLink();
    m_channel = -1;
    m_headerReceived = 0;
    {
        // A receive callback may be feeding the assembler, so the reset takes the same lock as
        // DeliverData.
        std::lock_guard<std::mutex> g(m_recvLock);
        if (m_pRecv) {
            m_pRecv->Reset();
        }
    }
    GetUserCtrl()->RefreshDevAddrByIndex(m_user);
    if (LinkToDvr() != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]CPassiveTransSession  relink failed!", m_index);
        return -1;
    }
    if (m_start.struTransInfo.byLinkMode == 1) {
        if (CreateUdpLink() != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]Passive trans relink create udp link failed", m_index);
            CloseLink();
            return -1;
        }
        Resize(m_udpLink.load());
    } else {
        ResizeSocketBufferInConnection(m_nTcpCommandIndex.load(), 64, 1);
    }
    return 0;
}

// Hands one block to the send thread and waits for the outcome, so the caller's buffer is free
// again on return. A block of length 0 is accepted; with the prefix in use, just the prefix goes
// out.
int CPassiveTransSession::TransCodeInputData(const void* buffer, uint32_t length)
{
    if (buffer == nullptr || length >= kPassiveTransBlockMax) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // The prefix carries only 16 bits of the length: a longer block would misframe.
    if (m_prefix && m_start.struTransInfo.byLinkMode == 0 && length > kPassiveTransPrefixedMax) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // Set by the device's flow status and during a relink; the block is refused, not queued, and
    // the caller may try again.
    if (m_paused.load() != 0) {
        SetLastErrorNumber(FLK_ERR_BUSY);
        return -1;
    }
    if (m_sendThreadEnded.load() != 0) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    std::memcpy(m_struSendDataBuffer.data(), buffer, length);
    // Buffer, length and error are all written before the post, which is what releases the send
    // thread to read them.
    m_staged = length;
    m_sendError = 0;
    XRT_SemPost(&m_semNeedSendData);
    // Ends with the block, or with the send thread.
    while (XRT_SemTimedWait(&m_sendDone, kTickMs) != 0) {
        if (m_sendThreadEnded.load() != 0) {
            SetLastErrorNumber(FLK_ERR_ORDER);
            return -1;
        }
    }
    // Reading the flag also clears it, so a success cannot be counted again for the next block.
    if (m_sentOk.exchange(0) == 0) {
        SetLastErrorNumber(m_sendError.exchange(0));
        return -1;
    }
    return 0;
}

// Runs on the send thread. In TCP mode with the prefix, a 1000-byte block is preceded by 03 00 03
// E8, the length without the prefix itself.
int CPassiveTransSession::SendBlock(int32_t link)
{
    if (link < 0) {
        return -1;
    }
    if (m_start.struTransInfo.byLinkMode == 0 && m_prefix) {
        uint8_t prefix[4] = {0x03, 0x00, 0, 0};
        wire::PutBe16(prefix + 2, static_cast<uint16_t>(m_staged));
        SEND_BUF send{prefix, sizeof prefix, 0};
        if (SendContentWithoutRecvInConnection(link, &send, kPrefixTimeoutMs) != 0) {
            return -1;
        }
    }
    uint32_t offset = 0;
    while (m_staged != 0) {
        // A block of 25000 bytes goes out as 10240, 10240 and 4520. A chunk that fails drops the
        // rest of the block.
        const uint32_t n = std::min(m_staged, kChunk);
        m_staged -= n;
        SEND_BUF send{m_struSendDataBuffer.data() + offset, n, 0};
        offset += n;
        if (SendContentWithoutRecvInConnection(link, &send, kChunkTimeoutMs) != 0) {
            m_staged = 0;
            return -1;
        }
    }
    m_sentOk = 1;
    return 0;
}

uint32_t CPassiveTransSession::PassiveTransSendThread(void* self)
{
    static_cast<CPassiveTransSession*>(self)->RunSend();
    return 0;
}

// Each round checks for exit, then for a lost link, then waits up to 100 ms for a block. Relinking
// happens here, so no block is sent while it runs.
void CPassiveTransSession::RunSend()
{
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d]PassiveTransSendThread start!", m_index);
    bool relinkFailed = false;
    for (;;) {
        if (XRT_SemTimedWait(&m_semExitThread, 0) == 0) {
            // Posted back so that the signal stays set for any later check.
            XRT_SemPost(&m_semExitThread);
            WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d]PassiveTransSendThread recv m_semExitThread!", m_index);
            break;
        }
        if (m_nTimeDegree.load() >= kLostDegree) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]CPassiveTransSession timeout!", m_index);
            m_relinkAllowed = 1;
            // Input is refused from here until the new link stands; on success the counter is
            // reset first, or the next round would relink again.
            m_paused = 1;
            if (CheckReLink() == 0) {
                m_nTimeDegree = 0;
                SuspendRecvInConnection(m_nTcpCommandIndex.load(), 1);
                if (m_udpLink.load() >= 0) {
                    SuspendRecvInConnection(m_udpLink.load(), 1);
                }
                m_paused = 0;
                MsgCallBack_ExceptionMessage(kPassiveTransRelinked, m_user, m_index, 0);
            } else {
                relinkFailed = true;
            }
        }
        // Reached even after a failed relink, so a caller whose block was already staged gets its
        // answer before the thread ends.
        if (XRT_SemTimedWait(&m_semNeedSendData, kTickMs) == 0) {
            const int32_t link =
                m_start.struTransInfo.byLinkMode == 1 ? m_udpLink.load() : m_nTcpCommandIndex.load();
            // Cleared so that an error read after SendBlock belongs to this block. A missing link
            // sets none, for example, and is then reported as kSendFailed.
            SetLastErrorNumber(FLK_ERR_NONE);
            if (SendBlock(link) != 0) {
                // The caller waits on another thread: hand it the reason.
                const uint32_t e = GetLastErrorNumber();
                m_sendError = e != 0 ? e : kSendFailed;
            }
            XRT_SemPost(&m_sendDone);
        }
        if (relinkFailed) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]PassiveTransSendThread exception exit!", m_index);
            MsgCallBack_ExceptionMessage(kPassiveTransEnded, m_user, m_index, 0);
            break;
        }
    }
    // Lets a waiting TransCodeInputData give up at its next 100 ms tick, and later ones fail at
    // once.
    m_sendThreadEnded = 1;
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d]PassiveTransSendThread end!", m_index);
}

uint32_t CPassiveTransSession::PassiveTransHeartThread(void* self)
{
    static_cast<CPassiveTransSession*>(self)->RunHeart();
    return 0;
}

// Runs in UDP mode only and sends an empty heart command on the command link every 5 seconds. It
// skips the send while the link counts as lost, and the exit semaphore cuts the wait short.
void CPassiveTransSession::RunHeart()
{
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d]PassiveTransHeartThread start!", m_index);
    while (XRT_SemTimedWait(&m_heartExit, kHeartMs) != 0) {
        if (m_nTimeDegree.load() < kLostDegree) {
            SEND_BUF none{nullptr, 0, 0};
            SendHeaderWithoutRecvInConnection(m_nTcpCommandIndex.load(), kPassiveTransHeartCommand, &none);
        }
    }
}

// Ends the session's sending when the first packet is unusable. It runs in the receive callback,
// so it only signals the send thread and leaves the joining to Stop.
void CPassiveTransSession::EndByFirstPacket(uint32_t error)
{
    SetLastErrorNumber(error);
    m_relinkAllowed = 0;
    XRT_SemPost(&m_semExitThread);
    MsgCallBack_ExceptionMessage(kPassiveTransEnded, m_user, m_index, 0);
}

void CPassiveTransSession::DeliverData(uint32_t type, uint8_t* data, uint32_t length)
{
    PASSIVE_TRANS_DATA_CALLBACK callback = m_start.fnDataCallBack;
    if (callback == nullptr) {
        return;
    }
    // The header bypasses the assembler. For stream data the lock is held while the assembler
    // runs, which includes the application's callback, and one packet may lead to several
    // callbacks or none.
    if (type != kTransDataHeader && m_repack && m_start.struTransInfo.byLinkMode == 0) {
        std::lock_guard<std::mutex> g(m_recvLock);
        if (!m_pRecv) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]CPassiveTransSession ProcTcpData m_pRecv is null", m_index);
            return;
        }
        m_pRecv->Feed(type, data, length, [&](uint32_t t, const uint8_t* rtp, uint32_t n) {
            callback(m_index, t, const_cast<uint8_t*>(rtp), n, m_start.pUserData);
        });
        return;
    }
    callback(m_index, type, data, length, m_start.pUserData);
}

int32_t CPassiveTransSession::PassiveTransTcpRecvCallBack(void* self, void* data, uint32_t length, uint32_t code)
{
    return static_cast<CPassiveTransSession*>(self)->OnTcp(static_cast<uint8_t*>(data), length, code);
}

// Handles the command link in both modes. Good packets reset the loss counter; until the header
// has come, a packet is taken as the first one, afterwards as flow status with optional data.
int32_t CPassiveTransSession::OnTcp(uint8_t* m, uint32_t length, uint32_t code)
{
    if (code == 10) {
        // In UDP mode OnUdp does this counting, so a quiet command link alone does not add up to a
        // loss.
        if (m_start.struTransInfo.byLinkMode == 0) {
            m_nTimeDegree.fetch_add(1);
        }
        return 0;
    }
    if (code != 0) {
        m_nTimeDegree = kLostDegree;
        return -1;
    }
    m_nTimeDegree = 0;
    if (m_headerReceived.load() == 0) {
        if (m == nullptr || length != kPassiveTransFirstPacket) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]CPassiveTransSession get first packet error nDataLen = %d",
                        m_index, static_cast<int>(length));
            EndByFirstPacket(FLK_ERR_NETWORK_RECV);
            return -1;
        }
        // The first packet has the status at 8, the header length at 16 and the header itself from
        // 20, all numbers big-endian.
        const uint32_t status = wire::GetBe32(m + 8);
        if (status != 1) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]CPassiveTransSession get head error", m_index);
            // The conversion leaves its result as the last error, which is read back for
            // EndByFirstPacket.
            ConvertCommandStatusToErrorCode(status);
            EndByFirstPacket(GetLastErrorNumber());
            return -1;
        }
        const uint32_t headLength = wire::GetBe32(m + 16);
        if (headLength != kPassiveTransHeaderSize) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]CPassiveTransSession head errlen[%d]", m_index,
                        static_cast<int>(headLength));
            EndByFirstPacket(FLK_ERR_NETWORK_DATA);
            return -1;
        }
        std::memcpy(m_header, m + 20, sizeof m_header);
        DeliverData(kTransDataHeader, m_header, sizeof m_header);
        m_headerReceived = 1;
        return 0;
    }
    if (length < 8) {
        return 0;
    }
    const uint32_t status = wire::GetBe32(m + 4);
    // Status 1 lets input flow and any other value holds it; 2 is the one hold that is not logged.
    if (status == 1) {
        m_paused = 0;
    } else {
        if (status != 2) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]CPassiveTransSession OTHER STATUS =  %d+++++++++", m_index,
                        static_cast<int>(status));
        }
        m_paused = 1;
    }
    // The stream follows the 8-byte head, so a packet of 108 bytes delivers 100. In UDP mode the
    // data comes over the other link.
    if (m_start.struTransInfo.byLinkMode == 0 && length > 8) {
        DeliverData(kTransDataStream, m + 8, length - 8);
    }
    return 0;
}

int32_t CPassiveTransSession::PassiveTransUdpRecvCallBack(void* self, void* data, uint32_t length, uint32_t code)
{
    return static_cast<CPassiveTransSession*>(self)->OnUdp(static_cast<uint8_t*>(data), length, code);
}

int32_t CPassiveTransSession::OnUdp(uint8_t* m, uint32_t length, uint32_t code)
{
    if (code == 10) {
        m_nTimeDegree.fetch_add(1);
        return 0;
    }
    if (code != 0) {
        m_nTimeDegree = kLostDegree;
        return -1;
    }
    m_nTimeDegree = 0;
    // Data that overtakes the header is dropped, so the application gets the header before any
    // stream data.
    if (m_headerReceived.load() != 0 && m != nullptr) {
        DeliverData(kTransDataStream, m, length);
    }
    return 0;
}

// Tells the device to stop, then joins the heart and send threads, and only then closes the links
// they use.
int CPassiveTransSession::Stop()
{
    uint8_t body[72];
    FLK_STREAM_INFO info = {};
    info.dwSize = sizeof info;
    std::memcpy(info.byID, m_start.struStreamInfo.byID, sizeof info.byID);
    info.dwChannel = static_cast<uint32_t>(m_channel.load());
    ConvertStreamInfo(body, &info, 0);
    int stopped = 0;
    // In UDP mode the stop command travels on the session's own command link, so it must go out
    // before CloseLink. In TCP mode it is sent as a separate command of the user.
    if (m_start.struTransInfo.byLinkMode == 1) {
        SEND_BUF send{body, sizeof body, 0};
        stopped = SendHeaderWithoutRecvInConnection(m_nTcpCommandIndex.load(), kPassiveTransStopCommand, &send);
    } else {
        uint32_t got = 0;
        stopped = SimpleCommandToDvr(m_user, kPassiveTransStopCommand, body, sizeof body, 0, nullptr, 0, &got, 0, 0);
    }
    SetLastErrorNumber(FLK_ERR_NONE);
    if (m_heartThread != nullptr) {
        XRT_SemPost(&m_heartExit);
        XRT_Thread_Wait(m_heartThread);
        m_heartThread = nullptr;
    }
    XRT_SemPost(&m_sendDone);
    if (m_sendThread != nullptr) {
        XRT_SemPost(&m_semExitThread);
        XRT_Thread_Wait(m_sendThread);
        m_sendThread = nullptr;
    }
    CloseLink();
    if (m_index != -1) {
        if (m_moduleLinkAdded) {
            GetUserCtrl()->DecModuleSession(ModuleParams::PassiveTrans.id, m_user);
            m_moduleLinkAdded = false;
        }
        // Marks the session as stopped: GetPassiveTransChanNum now fails, and a second Stop skips
        // the module count.
        m_index = -1;
    }
    return stopped == 0 ? 0 : -1;
}

int32_t CPassiveTransSession::GetPassiveTransChanNum() const
{
    if (m_index == -1) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    // During a relink this is -1 as well, with no error set, until the new start reply brings a
    // channel.
    return m_channel.load();
}
