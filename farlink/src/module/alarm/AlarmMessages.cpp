// Alarm messages of the alarm channel: the head that goes with every delivery,
// the dispatch over the kind table, and the kinds with rules of their own.
// Nothing a device announces (lengths, counts, offsets) is trusted: every part
// must lie inside the bytes received, and block lengths are summed in 64 bits.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/alarm/AlarmDeviceCaps.h"
#include "module/alarm/AlarmKindTable.h"
#include "module/alarm/AlarmParts.h"
#include "module/alarm/AlarmSession.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/alarm/ConvertAlarmRecords.h"
#include "module/messcallback/MsgCallBack.h"

namespace {

// The head is two big-endian words: the alarm length, which includes these 8 bytes, and then the
// kind.
const uint32_t kAlarmHeadLength = 8;
// Limits the item list before memory is taken for it: 65534 items of two bytes are 131068 bytes at
// most.
const uint32_t kMaxDefendItems = 0xFFFE;
const uint32_t kKind170Body = 756;
const uint32_t kKind171Body = 368;
const uint32_t kVcaRuleBody = 176;
// The largest fixed application record of the table.
const size_t kMaxFixedRecord = 16384;
const int32_t kConfirmTimeoutMs = 5000;

// Returns -1 for callers that pass a failure on. ProcessAlarm uses it as "Drop(error), 0", which
// records the error but still returns 0.
int Drop(uint32_t error)
{
    SetLastErrorNumber(error);
    return -1;
}

}  // namespace

// Clears the whole head first, so that fields not set here reach the application as zero. The
// alarmer part is filled last, by a method that clears and rebuilds it on its own.
void CAlarmSession::FormatMsgHeader(ALARM_MSG_HEAD* head, int32_t command)
{
    std::memset(head, 0, sizeof *head);
    head->lCommand = command;
    const int32_t user = m_nUserIndex.load();
    head->lUserID = user;
    XRT_ADDR_T addr;
    std::memset(&addr, 0, sizeof addr);
    GetUserCtrl()->GetDevAddrByIndex(user, &addr);
    char text[128] = {};
    XRT_GetAddrString(&addr, text, sizeof text);
    std::snprintf(head->sDeviceIP, sizeof head->sDeviceIP, "%s", text);
    head->wDevicePort = XRT_GetAddrPort(&addr);
    FormatAlarmer(&head->struAlarmer);
}

void CAlarmSession::FormatAlarmer(ALARMER_INFO* alarmer)
{
    std::memset(alarmer, 0, sizeof *alarmer);
    const int32_t user = m_nUserIndex.load();
    UserCtrl* users = GetUserCtrl();
    alarmer->byUserIDValid = 1;
    alarmer->lUserID = user;
    alarmer->bySerialValid = 1;
    const DEVICE_SUMMARY* summary = users->GetDevSummaryByIndex(user);
    if (summary != nullptr) {
        std::memcpy(alarmer->sSerialNumber, summary->sSerialNumber, sizeof alarmer->sSerialNumber);
    }
    // On a pushed link without a push address the method stops here. The clearing above leaves the
    // address and port flags at 0, so the application sees only the user and serial number.
    if (m_byPushMode != 0 && m_byPushAddress == 0) {
        return;
    }
    XRT_ADDR_T addr;
    std::memset(&addr, 0, sizeof addr);
    if (users->GetDevAddrByIndex(user, &addr) != 0) {
        return;
    }
    // Set ahead of the text check and taken back below if the address text is empty or too long.
    // Port and address are thus reported as valid together or not at all.
    alarmer->byLinkPortValid = 1;
    alarmer->wLinkPort = XRT_GetAddrPort(&addr);
    char text[129] = {};
    XRT_GetAddrString(&addr, text, sizeof text);
    size_t n = std::strlen(text);
    // The strict comparison keeps one byte for the terminating zero, which the memset has already
    // put there; memcpy copies the text without it.
    if (n != 0 && n < sizeof alarmer->sDeviceIP) {
        std::memcpy(alarmer->sDeviceIP, text, n);
        alarmer->byDeviceIPValid = 1;
    } else {
        alarmer->byLinkPortValid = 0;
        alarmer->byDeviceIPValid = 0;
    }
    alarmer->byIpProtocol = addr.family == XRT_AF_INET6 ? 1 : 0;
}

// The head is a local, and so are the records that ProcessAlarm passes in. A receiver that wants
// them after the callback has to copy them, together with anything they point to.
int CAlarmSession::Deliver(int32_t command, void* record, uint32_t length)
{
    ALARM_MSG_HEAD head;
    FormatMsgHeader(&head, command);
    MsgCallBack_AlarmMessage(&head, static_cast<char*>(record), length);
    return 0;
}

// Handles one complete message: check the head, find the row, let special handlers finish, then
// convert, check parts and deliver. It returns 0 on every path, so a caller can't tell a dropped
// alarm from a delivered one by the result; some drops leave a reason in the last error.
int CAlarmSession::ProcessAlarm(const uint8_t* message, uint32_t received)
{
    const int32_t index = m_nSessionIndex.load();
    if (message == nullptr || received < kAlarmHeadLength) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "AlarmSession=%d, short alarm message[%u]", index, received);
        SetLastErrorNumber(FLK_ERR_NETWORK_DATA);
        return 0;
    }
    const uint32_t alarmLength = GetBe32(message);
    const uint32_t kind = GetBe32(message + 4);
    if (kind != 2) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__,
                    "AlarmSession=%d, IP=%s, Recv Data length:%d, alarm length:%d, status:%d", index, m_szDeviceAddr,
                    received, alarmLength, kind);
    }
    // The length word may not announce more than arrived.
    if (alarmLength < kAlarmHeadLength || alarmLength > received) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "AlarmSession=%d, alarm length %u, received %u", index,
                    alarmLength, received);
        SetLastErrorNumber(FLK_ERR_NETWORK_DATA);
        return 0;
    }
    const ALARM_KIND_ROW* row = FindAlarmKind(kind);
    if (row == nullptr) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] Unknown alarm type[%d]!", index, kind);
        return 0;
    }
    // The decoder reads the message; the buffer is the link's and outlives this call.
    uint8_t* body = const_cast<uint8_t*>(message) + kAlarmHeadLength;
    // The check above guarantees at least 8, so this can't wrap. With 400 bytes received and an
    // alarm length of 376 the body is 368 bytes, and the 24 bytes after it are not part of it.
    const uint64_t bodyLength = alarmLength - kAlarmHeadLength;
    switch (row->handler) {
    case AlarmHandler::KeepAlive:
    case AlarmHandler::Dropped:
        return 0;
    case AlarmHandler::Snap:
        ProcessSnapStart(body, bodyLength);
        return 0;
    case AlarmHandler::SnapFragment:
        ProcessSnapFragment(body, bodyLength, alarmLength);
        return 0;
    case AlarmHandler::SnapEnd:
        ProcessSnapEnd();
        return 0;
    case AlarmHandler::Kind170:
        // Both the device's capability bit and the session's own setting are needed. The
        // confirmation goes out before the size test, so an alarm with a short body is confirmed
        // although it isn't delivered.
        if ((GetAlarmAbilityByte(m_nUserIndex.load()) & kAlarmAbilityConfirm) != 0 && m_byConfirm.load() != 0) {
            SendAlarmConfirm(kind, alarmLength);
        }
        if (bodyLength <= kKind170Body) {
            return 0;
        }
        break;
    case AlarmHandler::Kind171:
        if (bodyLength != kKind171Body) {
            return 0;
        }
        break;
    default:
        break;
    }
    if (row->handler == AlarmHandler::DefendDev) {
        if (m_struArmParam.byDefendV40 == 1) {
            // This form may read up to the end of the received bytes, whereas the older form below
            // stops at the announced alarm length.
            WireSpan wire{body, uint64_t(received) - kAlarmHeadLength};
            DEFEND_DEV_ALARM_V40 rec;
            std::memset(&rec, 0, sizeof rec);
            if (ConvertDefendDevAlarmV40(wire, &rec) != 0) {
                return 0;
            }
            const uint32_t count = rec.dwItemCount;
            if (count > kMaxDefendItems) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "ProcessDefendDevV40Alarm nNumber[%d] is too large.", count);
                return 0;
            }
            std::vector<uint16_t> items(count);
            if (count != 0 && ConvertDefendDevAlarmItem(wire, items.data(), count) != 0) {
                return 0;
            }
            // Points into the local vector, which lives until this block ends; Deliver must
            // therefore run before the return.
            rec.pItems = count != 0 ? items.data() : nullptr;
            // The newer form has its own command, written here and not taken from the row, which
            // holds 0x4004. Changing the row's command affects neither form.
            Deliver(0x4009, &rec, sizeof rec);
            return 0;
        }
        WireSpan wire{body, bodyLength};
        DEFEND_DEV_ALARM rec;
        std::memset(&rec, 0, sizeof rec);
        if (ConvertDefendDevAlarm(wire, &rec) != 0) {
            return 0;
        }
        const uint32_t count = rec.dwItemCount;
        if (count > kMaxDefendItems) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "ProcessDefendDevAlarm nNumber[%d] is too large.", count);
            return 0;
        }
        std::vector<uint16_t> items(count);
        if (count != 0 && ConvertDefendDevAlarmItem(wire, items.data(), count) != 0) {
            return 0;
        }
        rec.pItems = count != 0 ? items.data() : nullptr;
        Deliver(0x4004, &rec, sizeof rec);
        return 0;
    }
    if (row->handler == AlarmHandler::InfoV40) {
        std::vector<uint8_t> block;
        const uint32_t error = BuildInfoV40Block(body, bodyLength, &block);
        if (error != 0) {
            return Drop(error), 0;
        }
        Deliver(row->command, block.data(), static_cast<uint32_t>(block.size()));
        return 0;
    }
    if (row->convert == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] alarm type[%d]: %s is not built", index, kind,
                    row->converterName);
        SetLastErrorNumber(FLK_ERR_NOT_SUPPORT);
        return 0;
    }
    // The rule alarm's converter leaves its length word to this check.
    if (kind == 102 && (bodyLength < 4 || GetBe32(body) != kVcaRuleBody)) {
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "BEHAVIOR result version mismatch!recv[%d] stru[%d]",
                    bodyLength < 4 ? 0 : int(GetBe32(body)), kVcaRuleBody);
        return Drop(FLK_ERR_VERSION_MISMATCH), 0;
    }
    // Converters write structures through a cast pointer, hence the alignment. Only the row's
    // record size is cleared, and it must fit this buffer.
    alignas(8) uint8_t record[kMaxFixedRecord];
    std::memset(record, 0, row->recordSize);
    if (row->convert(WireSpan{body, bodyLength}, record) != 0) {
        return 0;
    }
    if (row->parts != nullptr) {
        // Parts the record announces must lie inside the body that arrived.
        std::vector<uint8_t> block;
        // The block stays empty unless the row copies its parts; a row that only checks them goes
        // on to the plain delivery below.
        const uint32_t error = PackAlarmParts(body, bodyLength, record, row->recordSize, row->parts, row->copyParts,
                                              &block);
        if (error != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] alarm type[%d]: parts past the message[%u]", index,
                        kind, alarmLength);
            return Drop(error), 0;
        }
        if (row->copyParts) {
            Deliver(static_cast<int32_t>(row->command), block.data(), static_cast<uint32_t>(block.size()));
            return 0;
        }
    }
    Deliver(static_cast<int32_t>(row->command), record, row->recordSize);
    // Comes after the delivery and takes its data from the wire body, not from the converted
    // record, so the device gets its own bytes back unchanged.
    if (row->handler == AlarmHandler::Kind137) {
        SendKind137Confirm(body);
    }
    return 0;
}

// The device's second record word goes back as received, after a head of 20
// bytes on a link the SDK opened or a 32-byte push head on the device's own.
int CAlarmSession::SendKind137Confirm(const uint8_t* body)
{
    const int32_t link = m_nLink.load();
    if (link == -1) {
        return -1;
    }
    uint8_t reply[36] = {};
    uint32_t length = 20;
    // The two reply forms place the echoed word differently: bytes 16 to 19 of a 20-byte reply, or
    // bytes 32 to 35 of a 36-byte one.
    if (m_byPushMode == 0) {
        PutBe32(reply, 20);
        // This word is in host byte order, unlike the big-endian length before it.
        PutHost<uint32_t>(reply + 8, 1);
        std::memcpy(reply + 16, body + 4, 4);
    } else {
        reply[4] = 3;
        reply[5] = 32;
        reply[6] = 1;
        reply[7] = 0;
        PutBe32(reply + 8, 0x1127);
        PutBe32(reply + 16, 1);
        PutBe32(reply + 28, 4);
        std::memcpy(reply + 32, body + 4, 4);
        length = 36;
    }
    SEND_BUF send{reply, length, 0};
    return SendContentWithoutRecvInConnection(link, &send, kConfirmTimeoutMs);
}

// Echoes the alarm length, head included, as a four-byte big-endian body under the kind of the
// alarm being confirmed.
int CAlarmSession::SendAlarmConfirm(uint32_t kind, uint32_t alarmLength)
{
    uint8_t body[4];
    PutBe32(body, alarmLength);
    SEND_BUF send{body, sizeof body, 0};
    return SendHeaderWithoutRecvInConnection(m_nLink.load(), kind, &send);
}
