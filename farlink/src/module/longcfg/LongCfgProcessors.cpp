// The processors of the device commands: what each message of the device does
// to the ring, the callbacks and the state word, and whether the exchange goes
// on (non-zero) or ends (0). A null message reports a failed exchange. Every
// count and length inside a message is measured against the bytes received; a
// message that does not hold what it announces counts as a length mismatch.
#include <cstring>
#include <new>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/StatusToError.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/ConvertBaseParam.h"
#include "module/longcfg/LongCfgSession.h"

namespace {

// The retry time PushAndAck and the heat map pass to PushRecord.
const uint32_t kRingRetryMs = 10;
// List commands give a full ring ten times longer between tries.
const uint32_t kListRetryMs = 100;

// Bytes from +12 hold count records of size bytes.
bool RecordsFit(uint32_t len, uint32_t count, uint32_t size, uint32_t at = 12)
{
    // The length test comes first because len - at would wrap for a shorter message. The product
    // is taken in 64 bits: 0x40000000 records of 68 bytes would come out as 0 in 32 bits and seem
    // to fit. With 72-byte records from +12, a message of 156 bytes holds two.
    return len >= at && uint64_t(count) * size <= uint64_t(len - at);
}

// The 80-byte item of 0x113030's data reports.
struct LONGCFG_ITEM_0x113030 {
    uint32_t dwItemId;
    uint32_t dwKind;
    uint32_t dwDataLength;
    void* pData;
    // The 24 is three 4-byte words, 4 bytes of padding and an 8-byte pointer, which leaves 56
    // reserved bytes.
    uint8_t byRes[80 - 24];
};
static_assert(sizeof(LONGCFG_ITEM_0x113030) == 80, "item of 80 bytes");

// Where 0x116315's record carries the pointer to its data block: the last
// pointer-sized slot of the 152-byte record.
const uint32_t kGopRecordSize = 152;
// With 8-byte pointers this is 152 - 8 = 144.
const uint32_t kGopDataPointerAt = kGopRecordSize - sizeof(void*);
// A heat map entry is a head of this size followed by a data block whose length the head gives.
const uint32_t kHeatMapHead = 156;
const uint32_t kHeatMapDataPointerAt = 24;

}  // namespace

// The first word of a message is its total length, itself included, in big-endian order. At least
// 8 bytes are asked for so that callers can read the status at +4 right away. A null message fails
// too, so most processors need no null test of their own.
bool CLongCfgSession::LengthMatches(const uint8_t* msg, uint32_t len) const
{
    return msg != nullptr && len >= 8 && GetBe32(msg) == len;
}

// The buffer is lent for the length of the call: processors pass stack variables and the shared
// m_apiRecord, so a callback must copy what it wants to keep.
void CLongCfgSession::Report(uint32_t type, void* buffer, uint32_t length)
{
    if (m_dataCallback != nullptr) {
        m_dataCallback(type, buffer, length, m_userData);
    }
}

// Sends the status as a 4-byte payload of type 0. ReportTyped, by contrast, puts the status in the
// type and sends no payload.
void CLongCfgSession::ReportStatus(uint32_t status)
{
    uint32_t word = status;
    Report(0, &word, sizeof word);
}

void CLongCfgSession::ReportTyped(uint32_t status) { Report(status, nullptr, 0); }

// The typed callback also gets the session's index, so one function can serve several sessions.
void CLongCfgSession::ReportHandle(uint32_t type, void* buffer, uint32_t length)
{
    if (m_handleCallback != nullptr) {
        m_handleCallback(m_index, type, buffer, length, m_userData);
    }
}

// The state word is stored before either callback runs. The state goes to the data callback and to
// the state callback, whichever of them are set.
void CLongCfgSession::ReportStateBoth(uint32_t state)
{
    SetState(state);
    ReportStatus(state);
    if (m_stateCallback != nullptr) {
        m_stateCallback(m_index, state, m_userData);
    }
}

// Returns 0 when the record was converted. The converter is looked up again on each call, so one
// removed after the start makes the record fail instead of being called.
int CLongCfgSession::ConvertRecord(const uint8_t* wire, uint32_t wireLen, LongCfgConv conv, uint8_t* api,
                                   uint32_t apiLen)
{
    LONGCFG_RECORD_CONVERTER convert = GetLongCfgConverter(conv);
    // m_wireRecord is the scratch copy, so a record larger than it is refused before the memcpy.
    if (convert == nullptr || wireLen > m_wireRecord.size()) {
        return -1;
    }
    // The converter works on a copy of its own record, never past it into the message.
    std::memcpy(m_wireRecord.data(), wire, wireLen);
    // m_apiRecord is reused from record to record; clearing it keeps values of the previous record
    // out of fields this one does not fill.
    std::memset(api, 0, apiLen);
    return convert(WireSpan{m_wireRecord.data(), wireLen}, ApiSpan{api, apiLen});
}

// Returns 1 when all records are in the ring, 0 when a converter refused one and -1 when the ring
// did not take one. Records pushed before a failure stay in the ring. The caller must have checked
// with RecordsFit that count records are there; a count of 0 succeeds.
int CLongCfgSession::PushAll(const uint8_t* at, uint32_t count, uint32_t retryMs)
{
    const uint32_t wire = m_row->wireSize;
    for (uint32_t i = 0; i < count; ++i) {
        // The offset is computed in 64 bits so that index times record size cannot wrap.
        if (ConvertRecord(at + uint64_t(i) * wire, wire, m_row->convert, m_apiRecord.data(),
                          uint32_t(m_apiRecord.size())) != 0) {
            return 0;
        }
        if (!PushRecord(m_apiRecord.data(), uint32_t(m_apiRecord.size()), retryMs)) {
            return -1;
        }
    }
    return 1;
}

// The common path for a message of records: check the fit, push, set the state, acknowledge. It
// returns 1 when acknowledged, 0 when a record could not be converted or pushed, and -1 when the
// message is shorter than its count says. Only the last case sets the failed state.
int CLongCfgSession::PushAndAck(const uint8_t* msg, uint32_t len, uint32_t count, const char* convertError,
                                uint32_t stateAfter)
{
    if (!RecordsFit(len, count, m_row->wireSize)) {
        SetState(kLongCfgStateFailed);
        return -1;
    }
    // Records begin at +12, behind the length, the status and the count.
    const int pushed = PushAll(msg + 12, count, kRingRetryMs);
    if (pushed == 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "%s", convertError);
    }
    if (pushed <= 0) {
        return 0;
    }
    // A stateAfter of 0 leaves the state word as it was.
    if (stateAfter != 0) {
        SetState(stateAfter);
    }
    // Acknowledged only once each record is in the ring, so a message that failed part way is not
    // confirmed.
    SendAck(kLongCfgAckTaken);
    return 1;
}

// ---- list commands ----

int CLongCfgSession::ProcessConfigList(const uint8_t* msg, uint32_t len)
{
    // Status 1001 brings records, 1000 ends the list and 1002 reports failure. Any other status
    // ends the exchange and leaves the state word alone.
    if (!LengthMatches(msg, len)) {
        SetState(kLongCfgStateFailed);
        return 0;
    }
    const uint32_t status = GetBe32(msg + 4);
    if (status == 1001) {
        // A message too short for a count reads as 0 records, and RecordsFit then refuses it
        // because it has fewer than 12 bytes.
        const uint32_t count = len >= 12 ? GetBe32(msg + 8) : 0;
        // A message over the limit, say 129 records, is dropped whole and without an ack, but the
        // exchange goes on.
        if (len >= 12 && count > m_row->countLimit) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                        "[CLongCfgSession::ProcessConfigList]struct number is larger than 128, struct number = %d",
                        static_cast<int>(count));
            return 1;
        }
        if (!RecordsFit(len, count, m_row->wireSize)) {
            SetState(kLongCfgStateFailed);
            return 0;
        }
        const int pushed = PushAll(msg + 12, count, kListRetryMs);
        if (pushed < 0) {
            return 0;
        }
        // A record that does not convert costs the rest of its message only: the records before it
        // stay in the ring, and the message is still acknowledged. PushAndAck is stricter and
        // sends no ack in that case.
        if (pushed == 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CLongCfgSession::ProcessConfigList data error");
        }
        SendAck(kLongCfgAckTaken);
        return 1;
    }
    if (status == 1000) {
        Finish(kLongCfgAckEnd);
        return 0;
    }
    if (status == 1002) {
        SetState(kLongCfgStateFailed);
    }
    return 0;
}

// ---- the other ring commands ----

int CLongCfgSession::ProcessInquestCDRWStatus(const uint8_t* msg, uint32_t len)
{
    if (!LengthMatches(msg, len)) {
        SetState(kLongCfgStateFailed);
        return 0;
    }
    switch (GetBe32(msg + 4)) {
    case 1001: {
        // This command brings one record per message; any other count ends the exchange without
        // touching the state word.
        if (len < 12 || GetBe32(msg + 8) != 1) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[CLongCfgSession::ProcessInquestCDRWStatus] dwNum is not 1");
            return 0;
        }
        // Both kinds of failure, 0 and -1, end the exchange.
        const int rc = PushAndAck(msg, len, 1, "[CLongCfgSession::ProcessInquestCDRWStatus] Convert data error");
        return rc > 0 ? 1 : 0;
    }
    case 1000:
        SetState(1000);
        Finish(kLongCfgAckEnd);
        return 0;
    case 1002:
        SetState(kLongCfgStateFailed);
        return 0;
    default:
        return 0;
    }
}

// Serves 0x116223 and 0x116226, whose rows differ in record size and converter. Their count limit
// is 0, so the number of records is bounded only by the length of the message.
int CLongCfgSession::ProcessFCInfo(const uint8_t* msg, uint32_t len)
{
    if (!LengthMatches(msg, len)) {
        SetState(kLongCfgStateFailed);
        return 0;
    }
    switch (GetBe32(msg + 4)) {
    case 1001: {
        const uint32_t count = len >= 12 ? GetBe32(msg + 8) : 0;
        // The command chooses just the log text; the handling is the same for both.
        const char* convertError = m_command == 0x116223
                                       ? "CLongCfgSession::ProcessFCInfo Convert data error"
                                       : "CLongCfgSession::ConvertNPlusOneDeviceInfo Convert data error";
        return PushAndAck(msg, len, count, convertError) > 0 ? 1 : 0;
    }
    case 1000:
        SetState(1000);
        Finish(kLongCfgAckEnd);
        return 0;
    case 1002:
        SetState(kLongCfgStateFailed);
        return 0;
    default:
        return 0;
    }
}

// Uses statuses 25 to 27: 25 means still working, 26 ends the search and 27 brings records. The
// state word becomes 1001 while the search runs and 1000 at its end.
int CLongCfgSession::ProcessFindNasDirectory(const uint8_t* msg, uint32_t len)
{
    if (!LengthMatches(msg, len)) {
        SetState(kLongCfgStateFailed);
        return 0;
    }
    switch (GetBe32(msg + 4)) {
    case 27: {
        const uint32_t count = len >= 12 ? GetBe32(msg + 8) : 0;
        // Unlike the list commands, too many records end the exchange here.
        if (count > m_row->countLimit) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                        "[CLongCfgSession::ProcessFindNasDirectory]struct number is larger than 128, struct number = %d",
                        static_cast<int>(count));
            return 0;
        }
        const int rc = PushAndAck(msg, len, count, "CLongCfgSession::ProcessFindNasDirectory Convert data error", 1001);
        return rc > 0 ? 1 : 0;
    }
    // Nothing to push or acknowledge yet, so it just waits for the next message.
    case 25:
        SetState(1001);
        return 1;
    case 26:
        SetState(1000);
        Finish(kLongCfgAckEnd);
        return 0;
    default:
        return 0;
    }
}

// Takes the same statuses as ProcessFindNasDirectory but keeps other state words: a batch of
// records leaves 1000, and a status not listed leaves 1003.
int CLongCfgSession::ProcessVQDDiagnoseInfo(const uint8_t* msg, uint32_t len)
{
    if (!LengthMatches(msg, len)) {
        SetState(kLongCfgStateFailed);
        return 0;
    }
    switch (GetBe32(msg + 4)) {
    case 27: {
        const uint32_t count = len >= 12 ? GetBe32(msg + 8) : 0;
        if (count > m_row->countLimit) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[ProcessVQDDiagnoseInfo]struct number[%d]>64",
                        static_cast<int>(count));
            return 0;
        }
        return PushAndAck(msg, len, count, "ProcessVQDDiagnoseInfo Convert data", 1000) > 0 ? 1 : 0;
    }
    case 25:
        SetState(1001);
        return 1;
    case 26:
        SetState(kLongCfgStateFailed);
        Finish(kLongCfgAckEnd);
        return 0;
    default:
        SetState(1003);
        return 0;
    }
}

// Serves 0x113534 and the vehicle list 0x11352D. Here status 1000 brings records instead of ending
// the exchange, and a status not listed sets 1003 and goes on.
int CLongCfgSession::ProcessITSExDevStatus(const uint8_t* msg, uint32_t len)
{
    const bool vehicle = m_command == 0x11352D;
    // Null needs its own test: LengthMatches fails for it too, and the vehicle list would then
    // answer 1 to an exchange that has already failed.
    if (msg == nullptr) {
        SetState(kLongCfgStateFailed);
        return 0;
    }
    if (!LengthMatches(msg, len)) {
        SetState(kLongCfgStateFailed);
        // A message of the wrong length ends the device status exchange, while the vehicle list
        // waits for the next one.
        return vehicle ? 1 : 0;
    }
    switch (GetBe32(msg + 4)) {
    case 1000: {
        const uint32_t count = len >= 12 ? GetBe32(msg + 8) : 0;
        if (count > m_row->countLimit) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                        vehicle ? "[ProcessVehicleControlList]struct number[%d]>64"
                                : "[ProcessITSExDevStatus]struct number[%d]>64",
                        static_cast<int>(count));
            return 0;
        }
        const char* convertError =
            vehicle ? "ProcessVehicleControlList Convert data" : "ProcessITSExDevStatus Convert data";
        const int rc = PushAndAck(msg, len, count, convertError, 1000);
        // As for a bad length, the vehicle list answers 1 to records past the message's end.
        return rc < 0 ? (vehicle ? 1 : 0) : rc;
    }
    case 1002:
        SetState(kLongCfgStateFailed);
        Finish(kLongCfgAckEnd);
        return 1;
    default:
        SetState(1003);
        return 1;
    }
}

// Entries vary in length, so this walks the message by offset and does not use PushAndAck. With
// data blocks of 100 and 50 bytes, the first entry starts at 12, the second at 12 + 156 + 100 =
// 268, and the message must reach 268 + 156 + 50 = 474 bytes.
int CLongCfgSession::ProcessHeatMapInfo(const uint8_t* msg, uint32_t len)
{
    if (!LengthMatches(msg, len)) {
        SetState(kLongCfgStateFailed);
        return 0;
    }
    switch (GetBe32(msg + 4)) {
    case 1001: {
        const uint32_t count = len >= 12 ? GetBe32(msg + 8) : 0;
        if (count > m_row->countLimit) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[ProcessHeatMapInfo]struct number[%d]>64",
                        static_cast<int>(count));
            return 0;
        }
        uint64_t off = 12;
        LONGCFG_RECORD_CONVERTER convert = GetLongCfgConverter(LongCfgConv::HeatMapInfo);
        for (uint32_t i = 0; i < count; ++i) {
            // This test also guards the subtraction below: once the head fits, len - off -
            // kHeatMapHead cannot wrap.
            if (off + kHeatMapHead > len) {
                SetState(kLongCfgStateFailed);
                return 0;
            }
            // The converter sees the record and what follows it in this message, nothing more.
            uint8_t head[kHeatMapHead] = {};
            // A converter that is not registered is handled like a record that fails to convert.
            if (convert == nullptr ||
                convert(WireSpan{const_cast<uint8_t*>(msg) + off, len - off}, ApiSpan{head, sizeof head}) != 0) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "ProcessHeatMapInfo Convert data");
                return 0;
            }
            // Read from the converted head, so it is already in host byte order.
            const uint32_t dataLen = GetHost<uint32_t>(head + 20);
            // The length comes from the device and must be held against the bytes left before it
            // sizes the allocation and the copy.
            if (uint64_t(dataLen) > len - off - kHeatMapHead) {
                SetState(kLongCfgStateFailed);
                return 0;
            }
            // The entry holds its data behind the head; a pointer into this message would not outlive it.
            std::memset(head + kHeatMapDataPointerAt, 0, sizeof(void*));
            uint8_t* entry = new (std::nothrow) uint8_t[kHeatMapHead + size_t(dataLen)];
            if (entry == nullptr) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "ProcessHeatMapInfo alloc memory failed[syserr: %d]",
                            ENOMEM);
                SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
                // Out of memory does not end the exchange, but this message gets no ack, and
                // entries pushed before this one stay in the ring.
                return 1;
            }
            std::memcpy(entry, head, kHeatMapHead);
            std::memcpy(entry + kHeatMapHead, msg + off + kHeatMapHead, dataLen);
            // The entry goes in as one block of head plus data, so ring records of this command
            // differ in length. The buffer is freed whether or not the ring took it.
            const bool pushed = PushRecord(entry, kHeatMapHead + dataLen, kRingRetryMs);
            delete[] entry;
            if (!pushed) {
                return 0;
            }
            off += kHeatMapHead + uint64_t(dataLen);
        }
        // State and ack are set once per message, after the last entry.
        SetState(1000);
        SendAck(kLongCfgAckTaken);
        return 1;
    }
    case 1000:
        SetState(kLongCfgStateFailed);
        Finish(kLongCfgAckEnd);
        return 1;
    case 1002:
        SetState(1003);
        return 1;
    default:
        SetState(1003);
        return 0;
    }
}

// ---- callback commands ----

int CLongCfgSession::ProcessCallBackData(const uint8_t* msg, uint32_t len)
{
    // A null or mis-sized message ends the exchange with no report to the caller.
    if (!LengthMatches(msg, len)) {
        return 0;
    }
    const uint32_t status = GetBe32(msg + 4);
    switch (status) {
    case 1000:
        // The ack is sent before the callback runs, so a slow callback does not hold it up.
        SendAck(kLongCfgAckEnd);
        ReportStatus(1000);
        return 1;
    case 1001: {
        if (len < 12) {
            return 0;
        }
        uint32_t progress = GetBe32(msg + 8);
        // Progress is a percentage from 0 to 100 and goes out as type 1. A larger value, such as
        // 101, is reported as status 1002, yet the exchange goes on.
        if (progress <= 100) {
            Report(1, &progress, sizeof progress);
        } else {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                        "CLongCfgSession::ProcessCallBackData Data Error, session id:[%d], Progress:[%d] !", m_index,
                        static_cast<int>(progress));
            ReportStatus(1002);
        }
        return 1;
    }
    case 1002:
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                    "CLongCfgSession::ProcessCallBackData Status Error status = NET_SDK_CALLBACK_STATUS_FAILED");
        ReportStatus(1002);
        return 0;
    // The caller sees an unknown status as 1002; the real value is found in the log only.
    default:
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CLongCfgSession::ProcessCallBackData Unknown Status, status = %d",
                    static_cast<int>(status));
        ReportStatus(1002);
        return 0;
    }
}

int CLongCfgSession::ProcessVehicleGps(const uint8_t* msg, uint32_t len)
{
    // One way of reporting: exactly one of the two callbacks.
    const bool byHandle = m_handleCallback != nullptr;
    // The two tests are equal when both callbacks are set or both are null, and either case ends
    // the exchange at once.
    if (byHandle == (m_dataCallback != nullptr)) {
        return 0;
    }
    // Sends a status the way the chosen callback expects it: as the type for the handle callback,
    // or as a 4-byte payload of type 0 for the data callback.
    auto state = [&](uint32_t s) {
        if (byHandle) {
            ReportHandle(s, nullptr, 0);
        } else {
            ReportStatus(s);
        }
    };
    const bool whole = LengthMatches(msg, len);
    // Reading is tied to whole, so a null or short message is not touched; its status counts as 0.
    const uint32_t status = whole ? GetBe32(msg + 4) : 0;
    const uint32_t count = whole && len >= 12 ? GetBe32(msg + 8) : 0;
    if (!whole || (status == 20 && !RecordsFit(len, count, m_row->wireSize))) {
        // 3 tells the caller that the exchange failed or that a message did not hold its records.
        state(3);
        return 0;
    }
    switch (status) {
    case 20:
        for (uint32_t i = 0; i < count; ++i) {
            if (ConvertRecord(msg + 12 + uint64_t(i) * m_row->wireSize, m_row->wireSize, m_row->convert,
                              m_apiRecord.data(), uint32_t(m_apiRecord.size())) != 0) {
                // Leaves the record loop only: the rest of this message is dropped and the
                // exchange goes on.
                break;
            }
            // The same record has type 1 for the handle callback and type 2 for the data callback.
            if (byHandle) {
                ReportHandle(1, m_apiRecord.data(), uint32_t(m_apiRecord.size()));
            } else {
                Report(2, m_apiRecord.data(), uint32_t(m_apiRecord.size()));
            }
        }
        return 1;
    // 25 is passed on as 0 and the exchange goes on; 70 is passed on as 2 and ends it.
    case 25:
        state(0);
        return 1;
    case 70:
        state(2);
        return 0;
    default:
        return 0;
    }
}

int CLongCfgSession::ProcessCfg0x113030(const uint8_t* msg, uint32_t len)
{
    // Without a data callback there is nobody to report to, so messages are left unread.
    if (m_dataCallback == nullptr) {
        return 1;
    }
    if (msg == nullptr) {
        SetState(kLongCfgStateFailed);
        return 0;
    }
    if (!LengthMatches(msg, len)) {
        SetState(kLongCfgStateFailed);
        return 1;
    }
    const uint32_t status = GetBe32(msg + 4);
    if (status == 0) {
        ReportStatus(0);
    } else if (status == 2 && len >= 88) {
        // The item starts at +8 with its id, kind and data length, and takes 80 bytes, so its data
        // starts at 88. The kind decides which data length is accepted.
        const uint32_t dataLen = GetBe32(msg + 16);
        LONGCFG_ITEM_0x113030 item;
        std::memset(&item, 0, sizeof item);
        item.dwItemId = GetBe32(msg + 8);
        item.dwKind = GetBe32(msg + 12);
        // point and value are declared out here because item.pData may point at them until Report
        // has returned.
        float point[2] = {0, 0};
        uint32_t value = 0;
        bool report = false;
        // Both the announced length and the bytes received must fit, so a message for this kind
        // has at least 156 bytes.
        if (item.dwKind == 1 && dataLen == 68 && len >= 88 + 68) {
            if (ConvertRecord(msg + 88, 68, LongCfgConv::Cfg12073, m_apiRecord.data(), 68) == 0) {
                item.dwDataLength = 68;
                item.pData = m_apiRecord.data();
                report = true;
            }
        } else if (item.dwKind == 2 && dataLen == 4 && len >= 88 + 4) {
            // Four wire bytes become two floats, so the caller is told 8 bytes although 4 arrived.
            uint8_t wire[4];
            std::memcpy(wire, msg + 88, 4);
            ConvertPointF(wire, point, 1);
            item.dwDataLength = 8;
            item.pData = point;
            report = true;
        } else if (item.dwKind == 3 && dataLen == 4 && len >= 88 + 4) {
            value = GetBe32(msg + 88);
            item.dwDataLength = 4;
            item.pData = &value;
            report = true;
        }
        // An unknown kind or a wrong data length is skipped without a report, and the exchange
        // goes on.
        if (report) {
            Report(2, &item, sizeof item);
        }
    }
    return 1;
}

// Messages here have no count: one record follows the status directly. Failures are told through
// the callback as 1002, and the state word is not used.
int CLongCfgSession::ProcessPtzLockInfo(const uint8_t* msg, uint32_t len)
{
    if (m_dataCallback == nullptr) {
        return 0;
    }
    if (!LengthMatches(msg, len)) {
        ReportStatus(1002);
        return 0;
    }
    switch (GetBe32(msg + 4)) {
    case 1000:
        ReportStatus(1000);
        return 0;
    case 1001:
        // One record of 136 bytes from +8 needs a message of at least 144 bytes.
        if (!RecordsFit(len, 1, m_row->wireSize, 8)) {
            ReportStatus(1002);
            return 0;
        }
        // A record that does not convert is dropped and the exchange goes on.
        if (ConvertRecord(msg + 8, m_row->wireSize, m_row->convert, m_apiRecord.data(),
                          uint32_t(m_apiRecord.size())) == 0) {
            Report(2, m_apiRecord.data(), uint32_t(m_apiRecord.size()));
        }
        return 1;
    case 1002:
        ReportStatus(1002);
        return 0;
    default:
        return 0;
    }
}

int CLongCfgSession::ProcessCfg0x113408(const uint8_t* msg, uint32_t len)
{
    if (!LengthMatches(msg, len)) {
        SetState(kLongCfgStateFailed);
        return 0;
    }
    switch (GetBe32(msg + 4)) {
    // Keeps the exchange open without a report.
    case 1:
        return 1;
    // Brings one value at +8, which the caller gets in host byte order as type 2.
    case 2: {
        if (len < 12) {
            SetState(kLongCfgStateFailed);
            return 0;
        }
        uint32_t value = GetBe32(msg + 8);
        Report(2, &value, sizeof value);
        return 1;
    }
    default:
        return 0;
    }
}

int CLongCfgSession::ProcessVehicleControlSet(const uint8_t* msg, uint32_t len)
{
    // Tested apart from the length, because 0x11352C answers 1 to a bad length and must still stop
    // when the exchange has failed.
    if (msg == nullptr) {
        SetState(kLongCfgStateFailed);
        return 0;
    }
    if (!LengthMatches(msg, len)) {
        SetState(kLongCfgStateFailed);
        // A bad length ends 0x113523 but not 0x11352C.
        return m_command == 0x11352C ? 1 : 0;
    }
    // Each status is passed on as the type without being judged, so no status ends the exchange
    // here.
    ReportTyped(GetBe32(msg + 4));
    return 1;
}

// Reports plain statuses, except that 1002 can carry a list of error codes: a word at +8 that must
// be 0, the count at +12 and the codes from +16.
int CLongCfgSession::ProcessErrorList(const uint8_t* msg, uint32_t len)
{
    if (m_dataCallback == nullptr) {
        return 0;
    }
    if (!LengthMatches(msg, len)) {
        ReportStatus(1002);
        return 0;
    }
    switch (GetBe32(msg + 4)) {
    case 1000:
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "session id:[%d] NET_SDK_CALLBACK_STATUS_SUCCESS!", m_index);
        ReportStatus(1000);
        return 1;
    case 1001:
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "session id:[%d] FLK_NETWORK_RECV_TIMEOUT!", m_index);
        ReportStatus(1001);
        return 1;
    case 1002: {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "session id:[%d] NET_SDK_CALLBACK_STATUS_FAILED!", m_index);
        // Without a zero at +8 there is no list to read; the failure is logged but not reported,
        // and the exchange goes on.
        if (len < 12 || GetBe32(msg + 8) != 0) {
            return 1;
        }
        const uint32_t count = len >= 16 ? GetBe32(msg + 12) : 0;
        // Codes are 4 bytes each from +16. This also bounds count by the message length before it
        // sizes the allocation.
        if (len < 16 || !RecordsFit(len, count, 4, 16)) {
            ReportStatus(1002);
            return 0;
        }
        uint32_t* list = new (std::nothrow) uint32_t[size_t(count) + 1];
        if (list == nullptr) {
            SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
            return 1;
        }
        // The first word is the status, as in ReportStatus, so a callback tells a list by its
        // length: three codes make 4 + 12 = 16 bytes.
        list[0] = 1002;
        for (uint32_t i = 0; i < count; ++i) {
            // Device statuses are turned into the library's own error codes before the caller sees
            // them.
            list[i + 1] = uint32_t(ConvertCommandStatusToErrorCode(GetBe32(msg + 16 + 4 * uint64_t(i))));
        }
        Report(0, list, 4 + 4 * count);
        delete[] list;
        return 1;
    }
    default:
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "session id:[%d] NET_SDK_CALLBACK_STATUS_EXCEPTION!", m_index);
        ReportStatus(1003);
        return 0;
    }
}

int CLongCfgSession::ProcessTransparentData(const uint8_t* msg, uint32_t len)
{
    if (!LengthMatches(msg, len)) {
        SetState(kLongCfgStateFailed);
        return 0;
    }
    switch (GetBe32(msg + 4)) {
    case 1001:
        // The payload is handed over in place, without a copy, so the callback must not keep the
        // pointer. A message of just 8 bytes gives a length of 0.
        Report(2, const_cast<uint8_t*>(msg) + 8, len - 8);
        return 1;
    case 1000:
        // Sets the finished flag directly, without the Finish call and its ack code that the ring
        // commands use.
        m_finished.store(1);
        return 0;
    case 1002:
        SetState(kLongCfgStateFailed);
        return 0;
    default:
        return 0;
    }
}

// Works without the ring or an ack: each record goes straight to the data callback as type 2, and
// the callback must copy it, because the next record overwrites the buffer.
int CLongCfgSession::ProcessStreamInfoList(const uint8_t* msg, uint32_t len)
{
    if (m_dataCallback == nullptr) {
        return 0;
    }
    if (!LengthMatches(msg, len)) {
        ReportStatus(1002);
        return 0;
    }
    switch (GetBe32(msg + 4)) {
    case 1000:
        ReportStatus(1000);
        return 0;
    case 1001: {
        const uint32_t count = len >= 12 ? GetBe32(msg + 8) : 0;
        // The row's count limit is 0, so the message length alone bounds the count.
        if (!RecordsFit(len, count, m_row->wireSize)) {
            ReportStatus(1002);
            return 0;
        }
        for (uint32_t i = 0; i < count; ++i) {
            if (ConvertRecord(msg + 12 + uint64_t(i) * m_row->wireSize, m_row->wireSize, m_row->convert,
                              m_apiRecord.data(), uint32_t(m_apiRecord.size())) != 0) {
                // Ends this message only; records already reported stand, and the exchange goes
                // on.
                break;
            }
            Report(2, m_apiRecord.data(), uint32_t(m_apiRecord.size()));
        }
        return 1;
    }
    case 1002:
        ReportStatus(1002);
        return 0;
    default:
        return 0;
    }
}

int CLongCfgSession::ProcessGopRetInfo(const uint8_t* msg, uint32_t len)
{
    if (!LengthMatches(msg, len)) {
        SetState(kLongCfgStateFailed);
        return 0;
    }
    switch (GetBe32(msg + 4)) {
    case 25:
        SetState(1001);
        ReportStatus(1001);
        return 1;
    case 26:
        Finish(kLongCfgAckEnd);
        SetState(kLongCfgStateFailed);
        ReportStatus(1000);
        return 0;
    case 27: {
        // There is no count word: one 152-byte record from +8 needs at least 160 bytes.
        if (!RecordsFit(len, 1, kGopRecordSize, 8)) {
            SetState(kLongCfgStateFailed);
            return 0;
        }
        if (ConvertRecord(msg + 8, kGopRecordSize, m_row->convert, m_apiRecord.data(), kGopRecordSize) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "ProcessGopRetInfo Convert data");
            return 0;
        }
        // The size of the data block comes from the converted record, in host byte order.
        const uint32_t dataLen = GetHost<uint32_t>(m_apiRecord.data() + 16);
        if (len < kGopRecordSize || uint64_t(dataLen) > len - kGopRecordSize) {
            SetState(kLongCfgStateFailed);
            return 0;
        }
        // At least one byte is allocated, so the record carries a real pointer even when there is
        // no data.
        uint8_t* data = new (std::nothrow) uint8_t[dataLen == 0 ? 1 : dataLen];
        if (data == nullptr) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "ProcessGopRetInfo alloc memory failed[syserr: %d]", ENOMEM);
            SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
            return 1;
        }
        std::memcpy(data, msg + kGopRecordSize, dataLen);
        // The caller reaches the data through this pointer in the record. It is valid during the
        // callback only.
        PutHost<void*>(m_apiRecord.data() + kGopDataPointerAt, data);
        Report(2, m_apiRecord.data(), kGopRecordSize);
        // m_apiRecord outlives this call, so the pointer is cleared before the block it names is
        // freed.
        PutHost<void*>(m_apiRecord.data() + kGopDataPointerAt, nullptr);
        delete[] data;
        SetState(1000);
        SendAck(kLongCfgAckTaken);
        return 1;
    }
    default:
        SetState(1003);
        ReportStatus(1003);
        return 0;
    }
}

// ---- state commands ----

int CLongCfgSession::ProcessDeviceState(const uint8_t* msg, uint32_t len)
{
    // Turns the status into a small state number that goes to the state word and to both
    // callbacks. Each of the three commands counts its statuses from its own base.
    if (!LengthMatches(msg, len)) {
        ReportStateBoth(kLongCfgStateFailed);
        return 0;
    }
    const uint32_t status = GetBe32(msg + 4);
    // 500 for 0x116202, 600 for 0x116015 and 700 for 0x116016.
    const uint32_t base = m_command == 0x116202 ? 500 : m_command == 0x116015 ? 600 : 700;
    const char* okText = m_command == 0x116202   ? "session id:[%d] SET_ACCESS_CAMERA_SUC!"
                         : m_command == 0x116015 ? "session id:[%d] RAID_SECURE_PULL_DISK_SUC!"
                                                 : "session id:[%d] RAID_SCAN_RAID_SUC!";
    const char* failText = m_command == 0x116202   ? "session id:[%d] SET_ACCESS_CAMERA_FAIL!"
                           : m_command == 0x116015 ? "session id:[%d] RAID_SECURE_PULL_DISK_FAIL!"
                                                   : "session id:[%d] RAID_SCAN_RAID_FAIL!";
    // Failure is the starting value, so base + 1 and any status not matched below end up as state
    // 2.
    uint32_t state = 2;
    const char* text = failText;
    // For 0x116015, 600 gives 1, 602 gives 3, 603 gives 4 and 604 gives 5. The extra results
    // depend on the command: 703 gives 4 for 0x116016, while 503 stays a failure for 0x116202.
    if (status == base) {
        state = 1;
        text = okText;
    } else if (status == base + 2) {
        state = 3;
        // No text means no log line, as this state can come many times while the device works.
        text = nullptr;
    } else if (status == base + 3 && m_command == 0x116015) {
        state = 4;
        text = "session id:[%d] RAID_STOP_ARRAY_NO_ARRAY!";
    } else if (status == base + 4 && m_command == 0x116015) {
        state = 5;
        text = "session id:[%d] RAID_STOP_ARRAY_NOT_SUPPORT!";
    } else if (status == base + 3 && m_command == 0x116016) {
        state = 4;
        text = "session id:[%d] RAID_SCAN_RAID_NOT_SUPPORT!";
    }
    if (text != nullptr) {
        // text serves as the format string, so each text above must hold exactly one %d for the
        // index.
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, text, m_index);
    }
    ReportStateBoth(state);
    // State 3 is the one that keeps the exchange open; the others are final.
    return state == 3 ? 1 : 0;
}

int CLongCfgSession::ProcessCfg0x116212(const uint8_t* msg, uint32_t len)
{
    // This command makes no callback: the result is found in the state word alone, which takes
    // over the device's status number.
    if (!LengthMatches(msg, len)) {
        SetState(kLongCfgStateFailed);
        return 0;
    }
    const uint32_t status = GetBe32(msg + 4);
    // 1000 and 1009 to 1029 are final results, while 1003 to 1008 are steps on the way and keep
    // the exchange open.
    if (status == 1000 || (status >= 1009 && status <= 1029)) {
        SetState(status);
        return 0;
    }
    if (status >= 1003 && status <= 1008) {
        SetState(status);
        return 1;
    }
    // What is left, 1001 and 1002 included, counts as failure.
    SetState(kLongCfgStateFailed);
    return 0;
}

int CLongCfgSession::ProcessAlarmHostState(const uint8_t* msg, uint32_t len)
{
    if (!LengthMatches(msg, len)) {
        SetState(kLongCfgStateFailed);
        return 0;
    }
    const uint32_t status = GetBe32(msg + 4);
    // Checked before the report, so that a 500 without its error word at +8 does not reach the
    // callback.
    if (status == 500 && len < 12) {
        SetState(kLongCfgStateFailed);
        return 0;
    }
    // The callback gets the raw status, while the state word set below holds a translated value.
    ReportTyped(status);
    if (status == 0 || status == 100) {
        SetState(status);
    } else if (status == 500) {
        // For 500 the state word becomes the library error code made from the device's word at +8.
        SetState(uint32_t(ConvertCommandStatusToErrorCode(GetBe32(msg + 8))));
    } else {
        // Statuses other than 0, 100 and 500 share the state 400.
        SetState(400);
    }
    return 1;
}

// ---- file commands ----

int CLongCfgSession::ProcessFileResult(const uint8_t* msg, uint32_t len)
{
    // A failed exchange sets the last error and ends without a callback.
    if (msg == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return 0;
    }
    const bool xvr = m_command == 0x11628A;
    // A message of the wrong length gets a status that no case names, so it takes the default path
    // and is reported as 1003.
    const uint32_t status = LengthMatches(msg, len) ? GetBe32(msg + 4) : 0xFFFFFFFF;
    switch (status) {
    case 1000:
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "session id:[%d] NET_SDK_CALLBACK_STATUS_SUCCESS!", m_index);
        ReportTyped(1000);
        return 0;
    case 1001:
        ReportTyped(1001);
        return 1;
    case 1002: {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "session id:[%d] NET_SDK_CALLBACK_STATUS_FAILED!", m_index);
        const uint32_t piece = m_row->wireSize;
        // Cannot wrap, because LengthMatches has already asked for 8 bytes.
        const uint32_t bytes = len - 8;
        if (bytes < piece) {
            ReportTyped(1003);
            return 0;
        }
        // Steps through whole records and ignores a shorter rest: with 2304-byte records, 5000
        // bytes give two records and leave 392 unread.
        for (uint64_t off = 0; off + piece <= bytes; off += piece) {
            // piece serves as both the wire and the API size, so the rows of the file commands
            // must keep the two equal.
            if (ConvertRecord(msg + 8 + off, piece, m_row->convert, m_apiRecord.data(), piece) != 0) {
                ReportTyped(1003);
                return 0;
            }
            Report(1002, m_apiRecord.data(), piece);
        }
        // The failure records are the last word of the device, so the exchange ends after them.
        return 0;
    }
    case 1004:
    case 1005:
        // These two statuses have a meaning of their own for 0x11628A only; for 0x11628C they fall
        // through and are reported as 1003.
        if (xvr) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                        status == 1004 ? "session id:[%d] NET_SDK_CALLBACK_STATUS_LANGUAGE_MISMATCH!"
                                       : "session id:[%d] NET_SDK_CALLBACK_STATUS_DEV_TYPE_MISMATCH!",
                        m_index);
            ReportTyped(status);
            return 0;
        }
        [[fallthrough]];
    default:
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "session id:[%d] NET_SDK_CALLBACK_STATUS_EXCEPTION!", m_index);
        ReportTyped(1003);
        return 0;
    }
}
