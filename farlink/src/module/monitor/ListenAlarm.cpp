// Alarms that arrive on a listener: the prefix that names the device, the head
// that goes with each delivery, and the walk over the records by the type table.
// Every record lies inside the bytes the server framed.
#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/alarm/AlarmParts.h"
#include "module/config/alarm/ConvertAlarmRecords.h"
#include "module/config/engine/ConvSpan.h"
#include "module/messcallback/MsgCallBack.h"
#include "module/monitor/ListenSession.h"
#include "module/monitor/ListenTypeTable.h"
#include "xrt/XrtBase.h"

namespace {

// The type byte is the last of these seven, at offset 6.
const uint32_t kListenHead = 7;
const uint32_t kPrefixForm0 = 4;
// By offset: protocol 0, version 1 to 4, name 5 to 36, serial number 37 to 84, address area from
// 85, port 109 to 110, MAC 111 to 116. The bytes from 117 on are not read.
const uint32_t kPrefixForm1 = 125;
// Appears only in a log line; the length delivered is the one received.
const uint32_t kTradeInfoLength = 88;
// Size of the stack buffer for one converted record. A row's recordSize must not exceed it, since
// the buffer is cleared and filled by that size without a further check.
const size_t kMaxListenRecord = 16384;
const uint32_t kPushMagic = 0xC4CEC9D7;
// Applied to the device's own count before memory is taken for it: 65534 items of two bytes pass,
// 65535 are refused.
const uint32_t kMaxDefendItems = 0xFFFE;

// The highest byte of the value is printed first, so on a little-endian host the bytes 1, 2, 3, 4
// read as 4.3.2.1. The output must have room for 128 characters.
void Ipv4Text(const uint8_t* le4, char* out128)
{
    uint32_t v = GetHost<uint32_t>(le4);
    std::snprintf(out128, 128, "%u.%u.%u.%u", v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

}  // namespace

// Fills the alarmer from the prefix, the socket's peer address and the logged-in users. Each group
// of fields has its own valid flag, and FormatMsgHeader copies by those flags, so a field set
// without its flag would not reach the head. The caller must already have checked that the prefix
// is complete.
int CListenSession::ParseAlarmer(int form, const uint8_t* prefix, const XRT_ADDR_T* peer, ALARMER_INFO* a)
{
    std::memset(a, 0, sizeof *a);
    if (form == 0) {
        Ipv4Text(prefix, a->sDeviceIP);
        a->byDeviceIPValid = 1;
    } else {
        a->byIpProtocol = prefix[0];
        // Copied bytewise because the offset is odd and the value may be unaligned.
        std::memcpy(&a->dwDeviceVersion, prefix + 1, 4);
        a->byVersionValid = 1;
        std::memcpy(a->sDeviceName, prefix + 5, 32);
        a->byDeviceNameValid = 1;
        std::memcpy(a->sSerialNumber, prefix + 37, 48);
        a->bySerialValid = 1;
        if (prefix[0] == 1) {
            char text[INET6_ADDRSTRLEN] = {};
            // The IPv6 address is the 16 bytes at 89 to 104, four into the address area. An IPv4
            // address sits at the very start of that area.
            inet_ntop(AF_INET6, prefix + 85 + 4, text, sizeof text);
            std::snprintf(a->sDeviceIP, sizeof a->sDeviceIP, "%s", text);
        } else {
            Ipv4Text(prefix + 85, a->sDeviceIP);
        }
        a->byDeviceIPValid = 1;
        std::memcpy(&a->wLinkPort, prefix + 109, 2);
        a->byLinkPortValid = 1;
        std::memcpy(a->byMacAddr, prefix + 111, 6);
        a->byMacAddrValid = 1;
    }
    char peerText[128] = {};
    XRT_GetAddrString(peer, peerText, sizeof peerText);
    // Leaves the last byte as the zero from the memset, so the text is terminated even when it is
    // cut.
    std::memcpy(a->sSocketIP, peerText, sizeof a->sSocketIP - 1);
    a->wSocketPort = XRT_GetAddrPort(peer);
    a->bySocketIPValid = 1;
    a->lUserID = -1;
    int32_t user = -1;
    UserCtrl* users = GetUserCtrl();
    // The user is found by the address the connection comes from, not by the one the device states
    // in its prefix. Index 0 is a valid user, hence -1 for none.
    if (users->FindUserByAddress(peerText, &user) == 0 && user >= 0) {
        a->lUserID = user;
        a->byUserIDValid = 1;
        // The short prefix carries no port, so it is taken from the matching user's device
        // address. Without a match the port stays 0 and unflagged.
        if (form == 0) {
            XRT_ADDR_T dev;
            std::memset(&dev, 0, sizeof dev);
            users->GetDevAddrByIndex(user, &dev);
            a->wLinkPort = XRT_GetAddrPort(&dev);
            a->byLinkPortValid = 1;
        }
    }
    return 0;
}

void CListenSession::FormatMsgHeader(ALARM_MSG_HEAD* head, int32_t command, const ALARMER_INFO& a)
{
    std::memset(head, 0, sizeof *head);
    head->lCommand = command;
    head->lUserID = a.byUserIDValid != 0 ? a.lUserID : -1;
    if (a.byDeviceIPValid != 0) {
        std::memcpy(head->sDeviceIP, a.sDeviceIP, sizeof head->sDeviceIP);
    }
    if (a.byLinkPortValid != 0) {
        head->wDevicePort = a.wLinkPort;
    }
    if (a.bySocketIPValid != 0) {
        std::memcpy(head->sSocketIP, a.sSocketIP, sizeof head->sSocketIP);
        head->wSocketPort = a.wSocketPort;
    }
    // The full copy is what a listener's own callback receives; the fields above repeat parts of
    // it in the head.
    head->struAlarmer = a;
}

// A listener in mode 0 with a callback keeps its alarms to itself. All others, including mode 0
// without a callback, go to the process-wide callbacks. The result of either call is dropped, so a
// refusal by the application does not stop the walk over the records.
void CListenSession::DeliverAlarm(ALARM_MSG_HEAD* head, void* record, uint32_t length)
{
    if (m_nMode == 0 && m_fnAlarm != nullptr) {
        m_fnAlarm(head->lCommand, &head->struAlarmer, static_cast<char*>(record), length, m_pUser);
        return;
    }
    MsgCallBack_AlarmMessage(head, static_cast<char*>(record), length);
}

// Kind 137's confirmation, written on the device's connection: the push form
// when the record's byte 112 asks for it, else the 20-byte form.
void CListenSession::SendConfirm137(int32_t sock, const uint8_t* record, uint64_t length)
{
    // A shorter record gets no reply at all. The check also keeps the reads of byte 112 and of
    // bytes 4 to 7 inside the record.
    if (length < 116) {
        return;
    }
    uint8_t reply[36] = {};
    int32_t n = 20;
    if (record[112] == 1) {
        PutHost<uint32_t>(reply, kPushMagic);
        reply[4] = 3;
        reply[5] = 32;
        reply[6] = 1;
        reply[7] = 2;
        PutBe32(reply + 16, 1);
        PutBe32(reply + 28, 4);
        // Bytes 4 to 7 of the record go back unchanged, here at offset 32 and in the short form at
        // 16.
        std::memcpy(reply + 32, record + 4, 4);
        n = 36;
    } else {
        PutBe32(reply, 20);
        PutHost<uint32_t>(reply + 8, 1);
        std::memcpy(reply + 16, record + 4, 4);
    }
    XRT_Send(sock, reply, n);
    XRT_Sleep(10);
}

// Takes one framed message: 7 bytes of head, the prefix, then the records. With the long prefix a
// message of 300 bytes leaves 300 - 7 - 125 = 168 for records. The type's row selects the layout,
// and delivery happens within this call. Records delivered before a later one fails stay
// delivered, even though the result is then -1.
int CListenSession::ProcessListenAlarm(uint8_t* data, uint32_t length, const XRT_ADDR_T* peer, int32_t sock)
{
    char peerText[128] = {};
    XRT_GetAddrString(peer, peerText, sizeof peerText);
    if (length == 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Recv %s Data length:%d", peerText, 0);
        return -1;
    }
    if (length < kListenHead) {
        SetLastErrorNumber(FLK_ERR_NETWORK_DATA);
        return -1;
    }
    const uint8_t type = data[6];
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "Recv %s Data length:%d, MSG %x", peerText, length, type);
    const LISTEN_TYPE_ROW* row = FindListenType(type);
    // An unknown type counts as handled: no error number is set and the result is 0.
    if (row == nullptr || row->layout == ListenLayout::Ignored) {
        return 0;
    }
    // The type is known but cannot be converted. This is logged and the error number set, yet the
    // result is 0, as the message itself is not malformed.
    if (row->layout == ListenLayout::NotBuilt) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "listen alarm type[%d]: %s is not built", type, row->converterName);
        SetLastErrorNumber(FLK_ERR_NOT_SUPPORT);
        return 0;
    }
    uint8_t* area = data + kListenHead;
    uint64_t areaLength = length - kListenHead;
    const uint32_t prefix = row->prefix == 0 ? kPrefixForm0 : kPrefixForm1;
    if (areaLength < prefix) {
        SetLastErrorNumber(FLK_ERR_NETWORK_DATA);
        return -1;
    }
    ALARMER_INFO alarmer;
    ParseAlarmer(row->prefix, area, peer, &alarmer);
    uint8_t* records = area + prefix;
    const uint64_t recordsLength = areaLength - prefix;
    ALARM_MSG_HEAD head;
    FormatMsgHeader(&head, static_cast<int32_t>(row->command), alarmer);
    if (row->layout == ListenLayout::Unchanged) {
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "Packet length:%d, TRADEINFO length:%d",
                    static_cast<int>(recordsLength), kTradeInfoLength);
        // The application gets the received bytes themselves, without conversion and at whatever
        // length is left.
        DeliverAlarm(&head, records, static_cast<uint32_t>(recordsLength));
        return 0;
    }
    // Aligned to 8 because the bytes are filled and read as record structures.
    alignas(8) uint8_t record[kMaxListenRecord];
    if (row->layout == ListenLayout::Each) {
        // A remainder too short for a record is ignored: 250 bytes at a deviceSize of 100 give two
        // records and leave 50 unread.
        const uint64_t count = recordsLength / row->deviceSize;
        for (uint64_t i = 0; i < count; ++i) {
            // Cleared for each record, so nothing of the one before shows in fields the converter
            // leaves alone.
            std::memset(record, 0, row->recordSize);
            WireSpan wire{records + i * row->deviceSize, row->deviceSize};
            if (row->convert(wire, record, 1) != 0) {
                return -1;  // the rest of the message goes with it
            }
            DeliverAlarm(&head, record, row->recordSize);
        }
        return 0;
    }
    if (row->layout == ListenLayout::OwnLength) {
        // Each record says its own length; one that says 0 or more than remains ends the walk.
        uint64_t at = 0;
        // at never passes recordsLength, because own is checked against the rest first, so the
        // unsigned subtraction cannot wrap. With 50 bytes and lengths 20 and 30, at goes 0, 20,
        // 50. A single byte left over ends the walk without an error.
        while (recordsLength - at >= 2) {
            const uint64_t own = GetBe16(records + at);
            // A length of 0 would keep the walk on the same record for ever.
            if (own == 0 || own > recordsLength - at) {
                SetLastErrorNumber(FLK_ERR_NETWORK_DATA);
                return -1;
            }
            std::memset(record, 0, row->recordSize);
            if (row->convert(WireSpan{records + at, own}, record, 1) != 0) {
                return -1;
            }
            DeliverAlarm(&head, record, row->recordSize);
            at += own;
        }
        return 0;
    }
    if (row->layout == ListenLayout::DefendV40) {
        DEFEND_DEV_ALARM_V40 rec;
        std::memset(&rec, 0, sizeof rec);
        WireSpan wire{records, recordsLength};
        // The same bytes are converted twice: first the fixed part, which gives the item count,
        // then the items into an array of that size.
        if (ConvertDefendDevAlarmV40(wire, &rec) != 0) {
            return -1;
        }
        const uint32_t count = rec.dwItemCount;
        if (count > kMaxDefendItems) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "ProcessDefendDevV40Alarm nNumber[%d] is too large.", count);
            return -1;
        }
        std::vector<uint16_t> items(count);
        if (count != 0 && ConvertDefendDevAlarmItem(wire, items.data(), count) != 0) {
            return -1;
        }
        rec.pItems = count != 0 ? items.data() : nullptr;
        // The length covers the structure only, not the items. pItems points into the local vector
        // and is valid just for the duration of this call.
        DeliverAlarm(&head, &rec, sizeof rec);
        return 0;
    }
    if (row->layout == ListenLayout::InfoV40) {
        std::vector<uint8_t> block;
        const uint32_t error = BuildInfoV40Block(records, recordsLength, &block);
        if (error != 0) {
            // The builder returns its error number, so it is recorded here.
            SetLastErrorNumber(error);
            return -1;
        }
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "AlarmInfoV40 dev:%s type %d ", peerText,
                    reinterpret_cast<const ALARM_INFO_V40*>(block.data())->dwAlarmType);
        DeliverAlarm(&head, block.data(), static_cast<uint32_t>(block.size()));
        return 0;
    }
    // The remaining layouts hold a single record that spans everything after the prefix.
    std::memset(record, 0, row->recordSize);
    if (row->convert(WireSpan{records, recordsLength}, record, 1) != 0) {
        return -1;
    }
    if (row->parts != nullptr) {
        std::vector<uint8_t> block;
        const uint32_t error =
            PackAlarmParts(records, recordsLength, record, row->recordSize, row->parts, row->copyParts, &block);
        if (error != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "listen alarm type[%d]: parts past the message[%u]", type,
                        length);
            SetLastErrorNumber(error);
            return -1;
        }
        // With copyParts the packed block is delivered in place of the record, and this path ends
        // before the confirmation. Without it the block is not delivered, but an error from the
        // packing has still stopped the message.
        if (row->copyParts) {
            DeliverAlarm(&head, block.data(), static_cast<uint32_t>(block.size()));
            return 0;
        }
    }
    DeliverAlarm(&head, record, row->recordSize);
    // The device is answered only after the delivery has returned, and from its own bytes rather
    // than the converted record. A record that failed to convert gets no confirmation.
    if (row->confirm137) {
        SendConfirm137(sock, records, recordsLength);
    }
    return 0;
}
