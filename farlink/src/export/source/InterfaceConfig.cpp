// Device configuration by command number: one record addressed by a channel
// (the DVR forms) or a batch addressed by condition records with a per-item
// status list (the Device forms). The selector chain settles what goes to the
// device, the converter chain turns the wire record into the API record or
// back. The older-device roads call these exports again through the re-entry
// set registered when the library loads.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "ExportFrame.h"
#include "base/protocol/LinkRegistry.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/config/ConfigChainHeads.h"
#include "module/config/ConfigCondition.h"
#include "module/config/ConfigReentry.h"
#include "module/config/count/ConvertSetDeviceConfigExResult.h"
#include "ConfigExportChain.h"

using namespace flkexport;

namespace {

// As a count this asks for every item instead of naming some; in a Get the device's reply then
// states how many there are.
constexpr uint32_t kAllItems = 0xFFFFFFFF;
// Limits both the count a caller may pass and the count a device may state in its reply.
constexpr uint32_t kMaxItems = 256;
constexpr uint32_t kStatusOk = 1;
constexpr uint32_t kStatusNotSupported = 13;
constexpr uint32_t kStatusSessionUnknown = 30;
constexpr uint32_t kSelfPointingCommand = 0x115112;
// The record of that command: a pointer at 72, its data area right after it.
constexpr uint32_t kSelfPointerAt = 72;
// 80 is 72 plus an 8-byte pointer, so this layout holds for 64-bit builds.
constexpr uint32_t kSelfAreaAt = 80;
// The older alarm-host entry list states its count in the first byte of the
// word; its converter reads it from there.
constexpr uint32_t kFirstByteCountConfig = 2066;

// Chooses which summary field supplies wDevType: the two-byte one for the DVR forms, the single
// byte, widened, for the Device forms.
enum DevTypeForm { DEVTYPE_16, DEVTYPE_8 };

// Owns every temporary buffer of the bodies below, so each early return, and an exception caught
// in Guarded, releases them.
typedef std::unique_ptr<uint8_t[]> Buffer;

// A zeroed buffer, or null when it cannot be had.
Buffer MakeBuffer(uint32_t n)
{
    // A length of 0 still allocates one byte, so a null result means that memory ran out and never
    // that the buffer is empty. The trailing parentheses zero the bytes, so what a converter does
    // not write goes out as 0.
    return Buffer(new (std::nothrow) uint8_t[n == 0 ? 1 : n]());
}

// High byte first, as the device expects: 258 becomes 00 00 01 02.
void PutBe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// The inverse of PutBe32: 00 00 01 02 gives 258. Each shifted byte is widened first, as a byte of
// 0x80 or more shifted by 24 would not fit a signed int.
uint32_t GetBe32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The device facts of the user the context works for. The Ex form leaves the
// last three summary bytes at zero.
void FillDeviceFacts(CONFIG_PARAM& c, int32_t userId, DevTypeForm form, bool summaryBytes, bool byte82)
{
    UserCtrl* users = GetUserCtrl();
    c.lUserID = userId;
    c.dwDevVersion = users->GetDevVersionByIndex(userId);
    USER_LOGIN_DATA data;
    // Cleared before the lookup, whose result is not tested, so that facts the lookup does not
    // supply read as 0 instead of stack contents.
    std::memset(&data, 0, sizeof data);
    users->GetUserDataByIndex(userId, &data);
    const DEVICE_SUMMARY s = data.struSummary;
    // Only the summary is kept. The rest of the login data is wiped at once, with explicit_bzero
    // because a compiler may drop a plain memset on a variable that is not read again.
    explicit_bzero(&data, sizeof data);
    c.dwCapabilityA = s.byCapabilityA;
    c.dwCapabilityB = s.byCapabilityB;
    c.dwCapabilityC = s.byCapabilityC;
    c.byCapabilityE = s.byCapabilityE;
    if (form == DEVTYPE_16) {
        std::memcpy(&c.wDevType, s.wDevType16, 2);
    } else {
        c.wDevType = s.byDevType8;
    }
    if (summaryBytes) {
        c.byCapabilityF = s.byCapabilityF;
        c.bySummaryByte72 = s.byInfo73;
    }
    if (byte82) {
        c.bySummaryByte82 = s.byInfo74;
    }
}

// One command connection for an exchange; the link's reply buffer is freed and
// the connection closed when it goes, whatever happened in between. A push-mode
// user has no address to connect to: its exchange goes over its heart link.
class CommandLink {
public:
    // A constructor cannot return a failure, so callers must ask Open before Exchange. Push mode
    // returns early without a connection and leaves m_index at -1.
    CommandLink(int32_t userId, uint32_t command, uint8_t linkFlag) : m_user(userId), m_linkFlag(linkFlag)
    {
        UserCtrl* users = GetUserCtrl();
        USER_LOGIN_DATA data;
        std::memset(&data, 0, sizeof data);
        // A failed lookup counts as not push mode, so the normal connection is then attempted.
        m_push = users->GetUserDataByIndex(userId, &data) == 0 && data.struSummary.byPushMode != 0;
        explicit_bzero(&data, sizeof data);
        if (m_push) {
            return;
        }
        LINK_PARAM p;
        std::memset(&p, 0, sizeof p);
        p.dwCommand = command;
        p.dwUserID = users->GetDevUserIDByIndex(userId);
        p.dwDevVersion = users->GetDevVersionByIndex(userId);
        p.iSocket = -1;
        p.byLinkFlag = linkFlag;
        users->GetDevAddrByIndex(userId, &p.struDevAddr);
        uint32_t tries = 0;
        GetGlobalCtrl()->GetConnectTime(&p.dwConnectTimeout, &tries);
        if (OpenCommandConnection(&p, nullptr, nullptr, &m_index) != 0) {
            // Whatever a failed open may have left in the index is overwritten, so the destructor
            // does not close a connection that was never made.
            m_index = -1;
        }
    }
    ~CommandLink()
    {
        // Freeing and closing may change the last error. It is saved and put back so that the
        // caller still sees the error, or the success, of the exchange itself.
        uint32_t error = GetLastErrorNumber();
        // Set only on the push path; otherwise it is null, which free accepts.
        std::free(m_heartReply);
        if (m_index >= 0) {
            FreeRecvBufferInConnection(m_index);
            CloseCommandConnection(m_index);
        }
        SetLastErrorNumber(error);
    }
    // A copy would free the same reply and close the same connection a second time.
    CommandLink(const CommandLink&) = delete;
    CommandLink& operator=(const CommandLink&) = delete;

    bool Open() const { return m_push || m_index >= 0; }
    // 0 with the reply in recv (status 1 gives last error 0), else -1. One
    // exchange per link.
    int Exchange(uint32_t command, void* body, uint32_t len, uint32_t timeoutMs, RECV_BUF& recv)
    {
        // Clearing recv keeps nDvrStatus at 0 when a push exchange fails. The bodies then see a
        // status that is neither success nor 30, log the failure and do not log in again.
        std::memset(&recv, 0, sizeof recv);
        if (m_push) {
            // The heart link is never retried, so no status reaches the re-login.
            uint32_t got = 0;
            if (SendCommandWithUser(m_user, command, body, len, timeoutMs, &m_heartReply, &got, m_linkFlag, 0) != 0) {
                return -1;
            }
            // The caller only borrows this buffer: it belongs to the link and is freed with it.
            // The reply must therefore be converted or copied before the link goes out of scope.
            recv.pBuf = m_heartReply;
            recv.len = m_heartReply != nullptr ? got : 0;
            SetLastErrorNumber(FLK_ERR_NONE);
            return 0;
        }
        SEND_BUF send = {body, len, 0};
        // The wait depends on the command as well as on the caller's value; the Get forms pass 0,
        // the Ex form passes dwRecvTimeOut.
        recv.dwTimeout = GetCommandRecvTimeout(command, timeoutMs);
        if (SendCommandWithRecv(m_index, command, &send, &recv) != 0) {
            return -1;
        }
        SetLastErrorNumber(FLK_ERR_NONE);
        return 0;
    }

private:
    // The user and the link flag are kept for the push path alone; a normal connection received
    // both in LINK_PARAM when it was opened.
    int32_t m_user;
    uint8_t m_linkFlag;
    bool m_push = false;
    // -1 means no connection is held, and the destructor then has nothing to close.
    int32_t m_index = -1;
    void* m_heartReply = nullptr;
};

// A record no converter family took without saying why: the command is one
// this library cannot convert yet, which is not supported rather than a
// failure without a reason.
int32_t NoConverterIsUnsupported()
{
    // An error that a converter has set is more precise and is kept; only an empty one is filled
    // in.
    if (GetLastErrorNumber() == 0) {
        SetLastErrorNumber(FLK_ERR_NOT_SUPPORT);
    }
    return FALSE;
}

// The condition writer's own error stands (23 for an item converter that is not
// there, 6 or 17 from an item); a refusal that names none is the caller's 17.
bool WriteConditions(CONFIG_PARAM* c)
{
    // The last error is cleared first so that, after a refusal, 0 can only mean the writer gave no
    // reason. On success the earlier value is put back, so this step leaves no trace.
    const uint32_t before = GetLastErrorNumber();
    SetLastErrorNumber(FLK_ERR_NONE);
    if (ConvertCfgCondHostToNet(c) != -1) {
        SetLastErrorNumber(before);
        return true;
    }
    FLK_EXPORT_LOG(SDK_LOG_ERR, "ConvertCfgCondHostToNet Failed");
    if (GetLastErrorNumber() == 0) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
    }
    return false;
}

// What an exchange that failed leaves in the log.
void LogExchangeFailure(uint32_t command, uint32_t status)
{
    // A device that lacks a command is an ordinary answer and is logged at debug level. Any other
    // status counts as an error, including 0, which is what remains when no reply came.
    if (status == kStatusNotSupported) {
        FLK_EXPORT_LOG(SDK_LOG_DBG, "dwCommToDVR[%#x] SimpleCommandToDvr, device is not support this command", command);
    } else {
        FLK_EXPORT_LOG(SDK_LOG_ERR, "dwCommToDVR[%#x] SimpleCommandToDvr failed", command);
    }
}

// Reply status 30: one re-login per call, then the exchange once more.
bool ReloginForRepeat(int32_t userId, uint32_t status, bool& relogged, const char* text, uint32_t command)
{
    if (status != kStatusSessionUnknown || relogged) {
        return false;
    }
    // Set before the attempt, so a login that fails also uses up the one try and the loops below
    // cannot run a third time.
    relogged = true;
    if (ReLogonDevice(userId) != 0) {
        return false;
    }
    FLK_EXPORT_LOG(SDK_LOG_DBG, text, command);
    return true;
}

// Selects the device command, exchanges it over a link of its own, and converts the reply into
// staging before copying it out. After status 30 and a successful re-login the whole round,
// selection included, runs once more on the same context.
int32_t GetDvrConfigBody(const ConfigChain& chain, int32_t userId, uint32_t command, int32_t channel, void* out, uint32_t outSize,
                         uint32_t* returned)
{
    CONFIG_PARAM c;
    std::memset(&c, 0, sizeof c);
    FillDeviceFacts(c, userId, DEVTYPE_16, true, false);
    c.dwCommand = command;
    c.lChannel = channel;
    // 1 marks a get and 0 a set, so the same selector and converter chains can serve both.
    c.dwDirection = 1;
    c.lpOutBuffer = out;
    c.dwOutBufferSize = outSize;

    Buffer staging;
    Buffer channelBody;
    bool relogged = false;
    for (;;) {
        // The selector's answer steers the call: -1 ends it with the last error as it stands, -2
        // is a parameter error, 1 means it is already complete without an exchange, and anything
        // else goes on with the command and sizes now in c.
        int r = chain.select(&c);
        if (r == -1) {
            return FALSE;
        }
        if (r == -2) {
            return Fail(FLK_ERR_PARAMETER, FALSE);
        }
        if (r == 1) {
            *returned = outSize;
            return Succeed(TRUE);
        }
        // Checked before anything is sent, because dwSdkBufSize bytes are later copied to out
        // without a further test.
        if (outSize < c.dwSdkBufSize) {
            FLK_EXPORT_LOG(SDK_LOG_ERR, "dwOutBufferSize[%d]< sdk outbuffersize[%d]", outSize, c.dwSdkBufSize);
            return Fail(FLK_ERR_PARAMETER, FALSE);
        }
        // A selector may supply its own record buffer. On the repeat the pointer from the first
        // round is normally still set, and staging, which lives outside the loop, still backs it.
        if (c.lpSdkBuffer == nullptr) {
            staging = MakeBuffer(c.dwSdkBufSize);
            if (!staging) {
                return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
            }
            c.lpSdkBuffer = staging.get();
        }
        // When the command takes the channel as its condition and the selector built no body, the
        // request is just the channel word: channel 1 sends 00 00 00 01.
        if (c.bChanAsCond != 0 && c.struSendProBuf.pBuf == nullptr) {
            channelBody = MakeBuffer(4);
            if (!channelBody) {
                FLK_EXPORT_LOG(SDK_LOG_ERR, "struCfgParam.struSendProBuf.pBuf alloc failed!");
                return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
            }
            PutBe32(channelBody.get(), uint32_t(channel));
            c.struSendProBuf.pBuf = channelBody.get();
            c.struSendProBuf.dwLen = 4;
        }
        int32_t result = FALSE;
        uint32_t status = 0;
        {
            // The inner block ends the link before any re-login, so the old connection is closed
            // by the time ReLogonDevice runs.
            CommandLink link(userId, c.dwCommToDVR, c.byLinkFlag);
            if (!link.Open()) {
                return FALSE;
            }
            RECV_BUF recv;
            if (link.Exchange(c.dwCommToDVR, c.struSendProBuf.pBuf, c.struSendProBuf.dwLen, 0, recv) == 0) {
                status = kStatusOk;
                c.lpWireBuffer = recv.pBuf;
                c.dwDVRReturn = recv.pBuf != nullptr ? recv.len : 0;
                // A fixed-length reply must be exactly as long as the selector announced; with 100
                // expected, 96 is reported as a version mismatch and not converted. Replies marked
                // as variable in length skip this test.
                if (c.byVarLenReply == 0 && c.dwDVRReturn != c.dwTempBufSize) {
                    FLK_EXPORT_LOG(SDK_LOG_ERR, "dwCommToDVR[%#x] dwDVRReturn[%d] != dwTempBufSize[%d]", c.dwCommToDVR,
                                   c.dwDVRReturn, c.dwTempBufSize);
                    SetLastErrorNumber(FLK_ERR_VERSION_MISMATCH);
                } else if (chain.convert(&c)) {
                    *returned = c.dwSdkBufSize;
                    // The caller's buffer is written only after a successful conversion, so a
                    // failed one does not leave half a record in it.
                    std::memcpy(out, c.lpSdkBuffer, c.dwSdkBufSize);
                    SetLastErrorNumber(FLK_ERR_NONE);
                    result = TRUE;
                } else {
                    FLK_EXPORT_LOG(SDK_LOG_ERR, "dwCommToDVR[%#x] convert", c.dwCommToDVR);
                    NoConverterIsUnsupported();
                }
                // The reply is freed when the link goes, and c lives on into a possible second
                // round, so the pointer must not stay behind.
                c.lpWireBuffer = nullptr;
            } else {
                status = recv.nDvrStatus;
            }
        }
        // Only a failed exchange can be repeated. A reply that arrived but could not be converted
        // has status 1 and returns FALSE at once.
        if (status != kStatusOk &&
            ReloginForRepeat(userId, status, relogged, "Get DVR config ReLogonDevice success! Command = %d", command)) {
            continue;
        }
        if (status != kStatusOk) {
            LogExchangeFailure(c.dwCommToDVR, status);
        }
        return result;
    }
}

// Works in the opposite order to the get: the record is converted first and only then sent, so a
// record that cannot be converted never reaches the device. There is no re-login loop in this
// function.
int32_t SetDvrConfigBody(const ConfigChain& chain, int32_t userId, uint32_t command, int32_t channel, void* in, uint32_t inSize)
{
    CONFIG_PARAM c;
    std::memset(&c, 0, sizeof c);
    FillDeviceFacts(c, userId, DEVTYPE_16, true, false);
    c.dwCommand = command;
    c.lChannel = channel;
    c.dwDirection = 0;
    // The caller's buffer serves directly as the API record. dwSdkBufSize starts as the caller's
    // size and the selector may replace it with the size the command needs, which is what the
    // comparison further down relies on.
    c.lpSdkBuffer = in;
    c.dwSdkBufSize = inSize;
    int r = chain.select(&c);
    if (r == -1) {
        return FALSE;
    }
    if (r == -2) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    if (r == 1) {
        return Succeed(TRUE);
    }
    if (inSize < c.dwSdkBufSize) {
        FLK_EXPORT_LOG(SDK_LOG_ERR, "nInBufferSize[%d]< sdk struct size[%d]", inSize, c.dwSdkBufSize);
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    Buffer wire = MakeBuffer(c.dwTempBufSize);
    if (!wire) {
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
    }
    c.lpWireBuffer = wire.get();
    if (!chain.convert(&c)) {
        return NoConverterIsUnsupported();
    }
    Buffer body;
    uint8_t* send = wire.get();
    uint32_t sendLen = c.dwTempBufSize;
    // With the channel as condition, the channel word is put in front of the converted record: a
    // record of 100 bytes goes out as 104. Otherwise the wire buffer is sent as it is.
    if (c.bChanAsCond != 0) {
        body = MakeBuffer(c.dwTempBufSize + 4);
        if (!body) {
            FLK_EXPORT_LOG(SDK_LOG_ERR, "struCfgParam.struSendProBuf.pBuf alloc failed!");
            return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
        }
        PutBe32(body.get(), uint32_t(channel));
        std::memcpy(body.get() + 4, wire.get(), c.dwTempBufSize);
        send = body.get();
        sendLen = c.dwTempBufSize + 4;
    }
    FLK_EXPORT_LOG(SDK_LOG_DBG, "set dwCommToDVR[%#x] dwDVRReturn[%d]  dwoutBufSize[%d]", c.dwCommToDVR, c.dwDVRReturn,
                   c.dwSdkBufSize);
    // A set has no reply body; the small buffer keeps an unexpected one from
    // being allocated for nobody.
    uint8_t scratch[4];
    uint32_t got = 0;
    if (SimpleCommandToDvr(userId, c.dwCommToDVR, send, sendLen, 0, scratch, sizeof scratch, &got, c.byLinkFlag, 1) !=
        0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

// The context the three Device forms share.
void FillDeviceContext(CONFIG_PARAM& c, int32_t userId, uint32_t command, uint32_t count, void* cond,
                       uint32_t condSize, bool ex)
{
    // Clears the whole context, so the bodies must set their direction, buffers and status list
    // after this call and not before.
    std::memset(&c, 0, sizeof c);
    FillDeviceFacts(c, userId, DEVTYPE_8, !ex, !ex);
    c.dwCommand = command;
    c.dwInterCommand = command;
    // A count of 0 means one item; ZeroStatusList follows the same rule, so the two must change
    // together.
    c.dwCount = count == 0 ? 1 : count;
    // Conditions are required by default; the bodies test the flag only after selection, which
    // lets a selector lift the demand.
    c.bNeedCond = 1;
    c.lpCondBuffer = cond;
    c.dwCondBufferSize = condSize;
    // A starting value: the request is at least as long as the conditions. For a set the selector
    // has to enlarge it, since the record must fit in the same body.
    c.struSendProBuf.dwLen = condSize;
}

// 0 to 256 pass, 257 is refused, and the all-items value passes as the one exception above the
// limit.
bool CountValid(uint32_t count) { return count <= kMaxItems || count == kAllItems; }

bool MissingConditions(const CONFIG_PARAM& c) { return c.lpCondBuffer == nullptr || c.dwCondBufferSize == 0; }

void ZeroStatusList(void* list, uint32_t count)
{
    // The list holds four bytes per item, so a count of 3 clears 12 bytes and a count of 0 clears
    // 4. For all items its length is not known here, so it is left alone.
    if (list != nullptr && count != kAllItems) {
        std::memset(list, 0, 4 * size_t(count == 0 ? 1 : count));
    }
}

// Builds the conditions, sends them and takes apart a reply that can hold a count word, the
// records and a status list. With all items the device states the count and the caller's buffer
// starts with it; otherwise the caller's own count rules. Repeats once after a re-login, like the
// DVR get.
int32_t GetDeviceConfigBody(const ConfigChain& chain, int32_t userId, uint32_t command, uint32_t count, void* cond, uint32_t condSize,
                            void* statusList, void* out, uint32_t outSize)
{
    CONFIG_PARAM c;
    FillDeviceContext(c, userId, command, count, cond, condSize, false);
    c.dwDirection = 1;
    // The counted selectors check the caller's buffer against the count.
    c.lpOutBuffer = out;
    c.dwOutBufferSize = outSize;
    c.lpStatusList = statusList;
    ZeroStatusList(statusList, count);
    const bool all = count == kAllItems;

    Buffer staging;
    Buffer body;
    bool relogged = false;
    for (;;) {
        int r = chain.select(&c);
        if (r == -1) {
            return FALSE;
        }
        if (r == -2) {
            return Fail(FLK_ERR_PARAMETER, FALSE);
        }
        if (r == 1) {
            return Succeed(TRUE);
        }
        // Asking for all items names none, so conditions may then be absent.
        if (c.bNeedCond != 0 && MissingConditions(c) && !all) {
            return Fail(FLK_ERR_PARAMETER, FALSE);
        }
        // Tested after selection, so a command that the selector completes by itself does not fail
        // for lack of an output buffer.
        if (out == nullptr || outSize == 0) {
            return Fail(FLK_ERR_PARAMETER, FALSE);
        }
        // For all items a smaller buffer is allowed, because the copy below is cut to the room
        // there is.
        if (outSize < c.dwSdkBufSize && !all) {
            FLK_EXPORT_LOG(SDK_LOG_ERR, "dwOutBufferSize[%d]< sdk outbuffersize[%d]", outSize, c.dwSdkBufSize);
            return Fail(FLK_ERR_PARAMETER, FALSE);
        }
        // Both buffers are made in the first round and used again after a re-login; staging stands
        // for the pair in this test.
        if (!staging) {
            staging = MakeBuffer(c.dwSdkBufSize);
            body = MakeBuffer(c.struSendProBuf.dwLen);
            if (!staging || !body) {
                return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
            }
        }
        c.lpSdkBuffer = staging.get();
        c.struSendProBuf.pBuf = body.get();
        // Runs in each round, as the body is the request itself and must match what the selector
        // has just settled.
        if (!WriteConditions(&c)) {
            return FALSE;
        }
        int32_t result = FALSE;
        uint32_t status = 0;
        {
            CommandLink link(userId, c.dwCommToDVR, 0);
            if (!link.Open()) {
                return FALSE;
            }
            RECV_BUF recv;
            if (link.Exchange(c.dwCommToDVR, c.struSendProBuf.pBuf, c.struSendProBuf.dwLen, 0, recv) == 0) {
                status = kStatusOk;
                // A lambda, so that each early return leaves only the reply handling: the pointers
                // into the reply are still cleared below and the link still closes.
                result = [&]() -> int32_t {
                    const uint8_t* reply = static_cast<const uint8_t*>(recv.pBuf);
                    const uint32_t got = reply != nullptr ? recv.len : 0;
                    c.dwDVRReturn = got;
                    c.lpRecvData = recv.pBuf;
                    // Besides replies marked as variable and requests for all items, commands 5105
                    // and 5027 are accepted with a length other than the announced one.
                    if (c.byVarLenReply == 0 && got != c.dwExpectRecvLen && !all && command != 5105 &&
                        command != 5027) {
                        FLK_EXPORT_LOG(SDK_LOG_ERR, "dwCommToDVR[%#x] dwDVRReturn[%d] != dwTempBufSize[%d]",
                                       c.dwCommToDVR, got, c.dwExpectRecvLen);
                        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
                    }
                    uint8_t* dest = static_cast<uint8_t*>(out);
                    uint32_t room = outSize;
                    if (all) {
                        // The device's count word: no more items than a call may name,
                        // and the word itself must have arrived.
                        if (got < 4 || outSize < 4) {
                            return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
                        }
                        c.dwCount = GetBe32(reply);
                        // For this command the count sits in the first byte: 05 00 00 00 reads as
                        // 0x05000000, and swapping the bytes gives 5 for the limit check. dwCount
                        // itself keeps the unswapped value for the converter.
                        const uint32_t stated =
                            c.dwInterCommand == kFirstByteCountConfig ? __builtin_bswap32(c.dwCount) : c.dwCount;
                        if (stated > kMaxItems) {
                            return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
                        }
                        // The first four bytes of the caller's buffer are kept for the count, so
                        // the records start at 4: a buffer of 1004 bytes has room for 1000.
                        dest += 4;
                        room -= 4;
                    }
                    c.lpWireBuffer = recv.pBuf;
                    const bool converted = chain.convert(&c) != 0;
                    if (converted) {
                        // The smaller of the two sizes, so a short all-items buffer gets the
                        // leading part of the records and nothing is written past its end.
                        uint32_t n = c.dwSdkBufSize < room ? c.dwSdkBufSize : room;
                        std::memcpy(dest, c.lpSdkBuffer, n);
                        // This record contains a pointer to its own data area. The copy must point
                        // into the caller's buffer, since staging is freed on return. The size
                        // test makes sure the pointer field itself was copied whole.
                        if (c.dwCommToDVR == kSelfPointingCommand && n >= kSelfAreaAt) {
                            uint8_t* area = dest + kSelfAreaAt;
                            std::memcpy(dest + kSelfPointerAt, &area, sizeof area);
                        }
                    } else {
                        FLK_EXPORT_LOG(SDK_LOG_ERR, "dwCommToDVR[%#x] convert", c.dwCommToDVR);
                        NoConverterIsUnsupported();
                    }
                    // Written after the conversion, so the caller gets dwCount as the converter
                    // left it, in host order. It is also written when the conversion failed.
                    if (all) {
                        std::memcpy(out, &c.dwCount, 4);
                    }
                    if (!converted) {
                        return FALSE;
                    }
                    if (statusList != nullptr && c.dwStatusListSize != 0) {
                        // The status list follows the record data unless the selector names
                        // another offset. With 200 bytes of data and 3 items it takes bytes 200 to
                        // 211, so at least 212 must have arrived. The sum is made in 64 bits so
                        // that it cannot wrap.
                        uint64_t at = c.dwStatusOffset != 0 ? c.dwStatusOffset : c.dwTempBufSize;
                        if (at + c.dwStatusListSize > got) {
                            return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
                        }
                        std::memcpy(statusList, reply + at, c.dwStatusListSize);
                        // Converted in place, source and destination being the same list, one
                        // four-byte word per item.
                        ConvertCfgStatusList(c.dwStatusListSize / 4, statusList, statusList);
                    }
                    FLK_EXPORT_LOG(SDK_LOG_DBG, "dwCommToDVR[%#x] dwDVRReturn[%d]  dwoutBufSize[%d]", c.dwCommToDVR,
                                   c.dwDVRReturn, c.dwSdkBufSize);
                    return Succeed(TRUE);
                }();
                // Both pointers refer to the link's reply buffer, which is freed at the end of
                // this block, while c may serve another round.
                c.lpWireBuffer = nullptr;
                c.lpRecvData = nullptr;
            } else {
                status = recv.nDvrStatus;
            }
        }
        if (status != kStatusOk &&
            ReloginForRepeat(userId, status, relogged, "Get Device config ReLogonDevice success! Command = %d", command)) {
            continue;
        }
        if (status != kStatusOk) {
            LogExchangeFailure(c.dwCommToDVR, status);
        }
        return result;
    }
}

// Sends conditions and converted records in one body and takes the reply as the status list. The
// selector must size the body for both parts. Like the DVR set, it makes a single pass through
// SimpleCommandToDvr.
int32_t SetDeviceConfigBody(const ConfigChain& chain, int32_t userId, uint32_t command, uint32_t count, void* cond, uint32_t condSize,
                            void* statusList, void* in, uint32_t inSize)
{
    CONFIG_PARAM c;
    FillDeviceContext(c, userId, command, count, cond, condSize, false);
    c.dwDirection = 0;
    c.lpSdkBuffer = in;
    c.dwSdkBufSize = inSize;
    // The records follow the conditions unless the selector moves them.
    c.dwParamOffset = condSize;
    c.lpStatusList = statusList;
    // Uses c.dwCount, where a count of 0 has already become 1, so the list is never empty for a
    // named count. For all items there is no length to give, and the size starts at 0.
    c.dwStatusListSize = count == kAllItems ? 0 : 4 * c.dwCount;
    const bool all = count == kAllItems;
    ZeroStatusList(statusList, count);
    int r = chain.select(&c);
    if (r == -1) {
        return FALSE;
    }
    if (r == -2) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    if (r == 1) {
        return Succeed(TRUE);
    }
    if (c.bNeedCond != 0 && MissingConditions(c)) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    Buffer wire = MakeBuffer(c.dwTempBufSize);
    Buffer body = MakeBuffer(c.struSendProBuf.dwLen);
    if (!wire || !body) {
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
    }
    c.lpWireBuffer = wire.get();
    c.struSendProBuf.pBuf = body.get();
    // The conditions are written straight into the body, and the converted records are placed
    // behind them further down.
    if (!WriteConditions(&c)) {
        return FALSE;
    }
    if (!chain.convert(&c)) {
        return FALSE;
    }
    // The records move four bytes further when there is a status list or all items are meant. With
    // 8 bytes of conditions and two items they start at 12. Added in 64 bits, so a large offset
    // cannot wrap past the check that follows.
    uint64_t at = uint64_t(c.dwParamOffset) + ((c.dwStatusListSize != 0 || all) ? 4 : 0);
    if (at + c.dwTempBufSize > c.struSendProBuf.dwLen) {
        // The selector's body has no room for the record where it goes.
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::memcpy(body.get() + at, wire.get(), c.dwTempBufSize);
    FLK_EXPORT_LOG(SDK_LOG_DBG, "set dwCommToDVR[%#x] dwDVRReturn[%d]  dwoutBufSize[%d]", c.dwCommToDVR, c.dwDVRReturn,
                   c.dwSdkBufSize);
    uint8_t scratch[4];
    // The statuses are received directly into the caller's list, with no staging. Without a list
    // the reply goes to the scratch bytes and is ignored.
    void* reply = statusList != nullptr && c.dwStatusListSize != 0 ? statusList : scratch;
    uint32_t replyRoom = reply == scratch ? uint32_t(sizeof scratch) : c.dwStatusListSize;
    if (SimpleCommandToDvr(userId, c.dwCommToDVR, body.get(), c.struSendProBuf.dwLen, 0, reply, replyRoom,
                           &c.dwDVRReturn, 0, 1) != 0) {
        return FALSE;
    }
    if (reply != scratch) {
        // Only words that really arrived are converted, and no more than the list holds: with 8 of
        // 12 bytes received, two words are converted and the third is left alone.
        uint32_t got = c.dwDVRReturn < c.dwStatusListSize ? c.dwDVRReturn : c.dwStatusListSize;
        ConvertCfgStatusList(got / 4, statusList, statusList);
    }
    return Succeed(TRUE);
}

// Differs from the plain set in using its own link, which allows the caller's receive timeout, one
// repeat after a re-login, and a result part that the device sends behind the status list.
int32_t SetDeviceConfigExBody(const ConfigChain& chain, int32_t userId, uint32_t command, uint32_t count, FLK_IN_PARAM* inParam,
                              FLK_OUT_PARAM* outParam)
{
    CONFIG_PARAM c;
    FillDeviceContext(c, userId, command, count, inParam->pCondBuffer, inParam->dwCondSize, true);
    c.dwDirection = 0;
    c.dwParamOffset = inParam->dwCondSize;
    c.lpSdkBuffer = inParam->lpInBuffer;
    c.dwSdkBufSize = inParam->dwInBufferSize;
    c.lpOutBuffer = outParam->lpOutBuffer;
    c.dwOutBufferSize = outParam->dwOutBufferSize;
    // Kept apart from c.lpStatusList, which is pointed at the staging list below. The caller's
    // list is filled only from a complete reply.
    void* callerList = outParam->lpStatusList;
    const bool all = count == kAllItems;
    ZeroStatusList(callerList, count);

    Buffer wire;
    Buffer body;
    Buffer statusBuf;
    bool relogged = false;
    for (;;) {
        int r = chain.select(&c);
        if (r == -1) {
            return FALSE;
        }
        if (r == -2) {
            return Fail(FLK_ERR_PARAMETER, FALSE);
        }
        if (r == 1) {
            return Succeed(TRUE);
        }
        if (c.bNeedCond != 0 && MissingConditions(c)) {
            return Fail(FLK_ERR_PARAMETER, FALSE);
        }
        if (!wire) {
            wire = MakeBuffer(c.dwTempBufSize);
            body = MakeBuffer(c.struSendProBuf.dwLen);
            if (!wire || !body) {
                return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
            }
            // Staging for the statuses exists only if the caller wants them and the selector has
            // set a size. From here on, its presence is what tells the reply handling to expect a
            // list.
            if (callerList != nullptr && c.dwStatusListSize != 0) {
                statusBuf = MakeBuffer(c.dwStatusListSize);
                if (!statusBuf) {
                    return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
                }
            }
        }
        // Set again in each round because the selector has run on the same context in between.
        c.lpWireBuffer = wire.get();
        c.struSendProBuf.pBuf = body.get();
        c.lpStatusList = statusBuf.get();
        if (!WriteConditions(&c)) {
            return FALSE;
        }
        if (!chain.convert(&c)) {
            return NoConverterIsUnsupported();
        }
        // Here the four extra bytes depend on the status list size alone. With 8 bytes of
        // conditions the records start at 12 with a list and at 8 without one.
        uint64_t at = uint64_t(c.dwParamOffset) + (c.dwStatusListSize != 0 ? 4 : 0);
        if (at + c.dwTempBufSize > c.struSendProBuf.dwLen) {
            return Fail(FLK_ERR_PARAMETER, FALSE);
        }
        std::memcpy(body.get() + at, wire.get(), c.dwTempBufSize);
        FLK_EXPORT_LOG(SDK_LOG_DBG, "set dwCommToDVR[%#x] dwDVRReturn[%d]  dwoutBufSize[%d]", c.dwCommToDVR,
                       c.dwDVRReturn, c.dwSdkBufSize);
        int32_t result = FALSE;
        uint32_t status = 0;
        {
            CommandLink link(userId, c.dwCommToDVR, 0);
            if (!link.Open()) {
                return FALSE;
            }
            RECV_BUF recv;
            if (link.Exchange(c.dwCommToDVR, body.get(), c.struSendProBuf.dwLen, inParam->dwRecvTimeOut, recv) == 0) {
                status = kStatusOk;
                result = [&]() -> int32_t {
                    const uint8_t* reply = static_cast<const uint8_t*>(recv.pBuf);
                    const uint32_t got = reply != nullptr ? recv.len : 0;
                    c.dwDVRReturn = got;
                    if (c.byVarLenReply != 0 && got != c.dwExpectRecvLen) {
                        FLK_EXPORT_LOG(SDK_LOG_ERR, "dwCommToDVR[%#x] dwDVRReturn[%d] != dwTempBufSize[%d]",
                                       c.dwCommToDVR, got, c.dwExpectRecvLen);
                        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
                    }
                    if (statusBuf) {
                        // The list must have arrived whole before it is copied, or the copy would
                        // read past the end of the reply.
                        if (c.dwStatusListSize > got) {
                            return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
                        }
                        std::memcpy(statusBuf.get(), reply, c.dwStatusListSize);
                        // Converts from staging into the caller's list, one word for each four
                        // bytes.
                        ConvertCfgStatusList(c.dwStatusListSize / 4, statusBuf.get(), callerList);
                    }
                    if (c.dwOutPartFlag != 0 && c.lpOutBuffer != nullptr) {
                        if (c.dwStatusListSize > got) {
                            return Fail(FLK_ERR_PARAMETER, FALSE);
                        }
                        // The result part begins right behind the statuses: with three items, at
                        // byte 12 of the reply. It points into the link's buffer, so its
                        // conversion has to happen inside this block.
                        c.lpOutPart = const_cast<uint8_t*>(reply) + c.dwStatusListSize;
                        if (ConvertSetDeviceConfigExResult(&c) != 0) {
                            return FALSE;
                        }
                    }
                    return Succeed(TRUE);
                }();
            } else {
                status = recv.nDvrStatus;
            }
        }
        (void)all;
        if (status != kStatusOk &&
            ReloginForRepeat(userId, status, relogged, "Get Device config ReLogonDevice success! Command = %d", command)) {
            continue;
        }
        if (status != kStatusOk) {
            LogExchangeFailure(c.dwCommToDVR, status);
        }
        return result;
    }
}

// The Get forms log nothing when an exception escapes; the Set forms say which.
template <typename Body>
int32_t Guarded(const char* text, Body body)
{
    // The exports have C linkage and their callers may not be able to handle C++ exceptions, so
    // none may leave. Unwinding has already released buffers and closed the link when the handler
    // runs, and the error set afterwards is the one the caller sees.
    try {
        return body();
    } catch (...) {
        if (text != nullptr) {
            FLK_EXPORT_LOG(SDK_LOG_ERR, "%s", text);
        }
    }
    return Fail(FLK_ERR_PROGRAM_EXCEPTION, FALSE);
}

}  // namespace

// The pair of functions the plain exports work with. The Config functions below take the chain as
// a parameter, so the same bodies can run with another selector and converter.
const ConfigChain kConfigChain = {&GetCfgCmdInfo, &ConvertCfgParam};

// Argument checks stay outside Guarded and come before any work, so the body may rely on a usable
// output buffer and on lpBytesReturned.
int32_t ConfigGetDVRConfig(const ConfigChain& chain, int32_t lUserID, uint32_t dwCommand, int32_t lChannel,
                           void* lpOutBuffer, uint32_t dwOutBufferSize, uint32_t* lpBytesReturned)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpOutBuffer == nullptr || dwOutBufferSize == 0 || lpBytesReturned == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return Guarded(nullptr, [&] {
        return GetDvrConfigBody(chain, lUserID, dwCommand, lChannel, lpOutBuffer, dwOutBufferSize, lpBytesReturned);
    });
}

// An empty record is refused here, so the body can use the caller's buffer directly as the source
// of the conversion.
int32_t ConfigSetDVRConfig(const ConfigChain& chain, int32_t lUserID, uint32_t dwCommand, int32_t lChannel,
                           void* lpInBuffer, uint32_t dwInBufferSize)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpInBuffer == nullptr || dwInBufferSize == 0) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return Guarded("FLK_SetDVRConfig exception!",
                   [&] { return SetDvrConfigBody(chain, lUserID, dwCommand, lChannel, lpInBuffer, dwInBufferSize); });
}

int32_t ConfigGetDeviceConfig(const ConfigChain& chain, int32_t lUserID, uint32_t dwCommand, uint32_t dwCount,
                              void* lpInBuffer, uint32_t dwInBufferSize, void* lpStatusList, void* lpOutBuffer,
                              uint32_t dwOutBufferSize)
{
    if (!Started()) {
        return FALSE;
    }
    // A user who is not logged in is reported as a parameter error here, replacing whatever the
    // login check left; the Set forms keep the check's own error.
    if (!UserLoggedIn(lUserID) || !CountValid(dwCount)) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return Guarded(nullptr, [&] {
        return GetDeviceConfigBody(chain, lUserID, dwCommand, dwCount, lpInBuffer, dwInBufferSize, lpStatusList,
                                   lpOutBuffer, dwOutBufferSize);
    });
}

// Conditions, status list and records are not tested for null here. Whether conditions are needed
// is known only after the selector has run, and the status list is optional.
int32_t ConfigSetDeviceConfig(const ConfigChain& chain, int32_t lUserID, uint32_t dwCommand, uint32_t dwCount,
                              void* lpInBuffer, uint32_t dwInBufferSize, void* lpStatusList, void* lpInParamBuffer,
                              uint32_t dwInParamBufferSize)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (!CountValid(dwCount)) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return Guarded("FLK_SetDeviceConfig exception!", [&] {
        return SetDeviceConfigBody(chain, lUserID, dwCommand, dwCount, lpInBuffer, dwInBufferSize, lpStatusList,
                                   lpInParamBuffer, dwInParamBufferSize);
    });
}

int32_t ConfigSetDeviceConfigEx(const ConfigChain& chain, int32_t lUserID, uint32_t dwCommand, uint32_t dwCount,
                                FLK_IN_PARAM* lpInParam, FLK_OUT_PARAM* lpOutParam)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    // The body reads both parameter blocks without a test of its own, so null must stop here. The
    // output buffer and status list inside lpOutParam may be null, which means they are not
    // wanted.
    if (!CountValid(dwCount) || lpInParam == nullptr || lpOutParam == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return Guarded("FLK_SetDeviceConfigEx exception!",
                   [&] { return SetDeviceConfigExBody(chain, lUserID, dwCommand, dwCount, lpInParam, lpOutParam); });
}

extern "C" {

int32_t FLK_GetDVRConfig(int32_t lUserID, uint32_t dwCommand, int32_t lChannel, void* lpOutBuffer,
                         uint32_t dwOutBufferSize, uint32_t* lpBytesReturned)
{
    return ConfigGetDVRConfig(kConfigChain, lUserID, dwCommand, lChannel, lpOutBuffer, dwOutBufferSize,
                              lpBytesReturned);
}

int32_t FLK_SetDVRConfig(int32_t lUserID, uint32_t dwCommand, int32_t lChannel, void* lpInBuffer,
                         uint32_t dwInBufferSize)
{
    return ConfigSetDVRConfig(kConfigChain, lUserID, dwCommand, lChannel, lpInBuffer, dwInBufferSize);
}

int32_t FLK_GetDeviceConfig(int32_t lUserID, uint32_t dwCommand, uint32_t dwCount, void* lpInBuffer,
                            uint32_t dwInBufferSize, void* lpStatusList, void* lpOutBuffer, uint32_t dwOutBufferSize)
{
    return ConfigGetDeviceConfig(kConfigChain, lUserID, dwCommand, dwCount, lpInBuffer, dwInBufferSize, lpStatusList,
                                 lpOutBuffer, dwOutBufferSize);
}

// Takes the same road as FLK_GetDeviceConfig; what is fetched depends only on the command number.
int32_t FLK_GetDeviceStatus(int32_t lUserID, uint32_t dwCommand, uint32_t dwCount, void* lpInBuffer,
                            uint32_t dwInBufferSize, void* lpStatusList, void* lpOutBuffer, uint32_t dwOutBufferSize)
{
    return ConfigGetDeviceConfig(kConfigChain, lUserID, dwCommand, dwCount, lpInBuffer, dwInBufferSize, lpStatusList,
                                 lpOutBuffer, dwOutBufferSize);
}

int32_t FLK_SetDeviceConfig(int32_t lUserID, uint32_t dwCommand, uint32_t dwCount, void* lpInBuffer,
                            uint32_t dwInBufferSize, void* lpStatusList, void* lpInParamBuffer,
                            uint32_t dwInParamBufferSize)
{
    return ConfigSetDeviceConfig(kConfigChain, lUserID, dwCommand, dwCount, lpInBuffer, dwInBufferSize, lpStatusList,
                                 lpInParamBuffer, dwInParamBufferSize);
}

int32_t FLK_SetDeviceConfigEx(int32_t lUserID, uint32_t dwCommand, uint32_t dwCount, FLK_IN_PARAM* lpInParam,
                              FLK_OUT_PARAM* lpOutParam)
{
    return ConfigSetDeviceConfigEx(kConfigChain, lUserID, dwCommand, dwCount, lpInParam, lpOutParam);
}

}  // extern "C"

namespace {

uint32_t ReentryLastError() { return GetLastErrorNumber(); }

// The older-device roads reach these exports again through the re-entry set.
// The entries of functions built elsewhere are registered by their own units.
struct RegisterReentry {
    RegisterReentry()
    {
        // Starts from the set already registered and replaces five entries. The order in which
        // units initialise is not fixed, so registering a fresh set would wipe out entries that
        // another unit had put in earlier.
        ConfigReentry r = GetConfigReentry();
        r.GetDVRConfig = &FLK_GetDVRConfig;
        r.SetDVRConfig = &FLK_SetDVRConfig;
        r.GetDeviceConfig = &FLK_GetDeviceConfig;
        r.SetDeviceConfig = &FLK_SetDeviceConfig;
        r.GetLastError = &ReentryLastError;
        RegisterConfigReentry(&r);
    }
};
// Exists for its constructor, which runs during static initialisation, so these entries are in
// place before an export is called in the normal way.
const RegisterReentry g_registerReentry;

}  // namespace
