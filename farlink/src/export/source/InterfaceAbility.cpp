// What a device can do, by ability type: the request built for the type, the
// device's reply converted into the caller's buffer (the compression ability
// list here, raw text or records as they come for the other types). A binary
// type whose record converter is not built yet answers "not supported".
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "ExportFrame.h"
#include "FlkTools.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/config/ConfigReentry.h"
#include "module/config/LocalAbilityOptions.h"
#include "module/config/alarmhost/AlarmHostCfg.h"
#include "module/config/decoder/DecoderAbility.h"
#include "module/config/picture/PictureCfg.h"

using namespace flkexport;

namespace {

constexpr uint32_t kCmdAbility = 0x11000;
constexpr uint32_t kCmdCompressionAbility = 0x1110D0;
constexpr uint32_t kCmdCompressionAbilityEx = 0x111164;
constexpr uint32_t kCmdCompressionAbilityHead = 0x1110D1;
constexpr uint32_t kCompressionRequest = 140;
constexpr uint32_t kCompressionRecordAt = 24;
constexpr uint32_t kCompressionRecord = 116;
constexpr uint32_t kVerV41 = 0x040028C1;
constexpr uint32_t kVerDecoder608 = 0x04012E05;
// The last version whose 624 reply is the older 544 record.
constexpr uint32_t kVerDecoder624Old = 0x040028C0;
constexpr uint32_t kVcsOutputMin = 608;
constexpr uint32_t kAlarmHostAbility = 1280;

uint32_t GetHost32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void PutHost32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

bool IsCompressionList(uint32_t type) { return type >= 1024 && type <= 1026; }

// The binary types whose converters come with their unit's records.
bool ConverterMissing(uint32_t type)
{
    switch (type) {
    case 256: case 272: case 512: case 528: case 529: case 544: case 560: case 576: case 625:
    case 768: case 769: case 1536: case 1552:
        return true;
    default:
        return false;
    }
}

// The device's entries (kind, item count, 52-byte items) as the caller's list:
// at most the record's 12 entries and 256 items each, all within the reply.
int ConvertCompressionList(const uint8_t* reply, uint32_t got, uint8_t* out, uint32_t outLength)
{
    if (outLength < LocalAbility::kCompressionSize) {
        return Fail(17, -1);
    }
    if (got < 4) {
        return Fail(6, -1);
    }
    const uint32_t entries = GetBe32(reply);
    if (entries > LocalAbility::kListRoom) {
        return Fail(6, -1);
    }
    std::memset(out, 0, LocalAbility::kCompressionSize);
    PutHost32(out, LocalAbility::kCompressionSize);
    PutHost32(out + 4, entries);
    uint64_t at = 4;
    for (uint32_t e = 0; e < entries; ++e) {
        if (at + 8 > got) {
            return Fail(6, -1);
        }
        const uint32_t kind = GetBe32(reply + at);
        const uint32_t items = GetBe32(reply + at + 4);
        at += 8;
        if (items > OptionList::kMaxEntries || at + uint64_t(items) * OptionList::kEntrySize > got) {
            return Fail(6, -1);
        }
        uint8_t* list = out + 8 + uint64_t(OptionList::kSize) * e;
        PutHost32(list, kind);
        PutHost32(list + OptionList::kCountOffset, items);
        for (uint32_t i = 0; i < items; ++i) {
            uint8_t* item = list + OptionList::kEntries + OptionList::kEntrySize * i;
            WireSpan w{const_cast<uint8_t*>(reply) + at, OptionList::kEntrySize};
            if (ConvertDiskListEntry(w, ApiSpan{item, OptionList::kEntrySize}, 1) != 0) {
                return -1;
            }
            if (kind == 8) {
                uint32_t v = GetHost32(item);
                PutHost32(item, v == 1 ? 0 : v == 3 ? 1 : v);
            }
            at += OptionList::kEntrySize;
        }
    }
    return 0;
}

// 608 and 624, the decoder abilities the device status counts its display
// channels from; older devices answer the older records, which are widened.
int32_t ConvertDecoderAbilityReply(uint32_t type, uint32_t version, uint8_t* reply, uint32_t got, uint8_t* out,
                                   uint32_t outLength)
{
    const WireSpan wire{reply, got};
    const ApiSpan api{out, outLength};
    if (type == 608) {
        if (version >= kVerDecoder608) {
            return ConvertDecoderAbility608(api, wire) == 0 ? Succeed(TRUE) : FALSE;
        }
        std::vector<uint8_t> mid(kDecoderAbilityApi, 0);
        if (ConvertDecoderAbility(wire, ApiSpan{mid.data(), mid.size()}, 1) != 0) {
            return FALSE;
        }
        return ConvertDecoderAbility608Old(ApiSpan{mid.data(), mid.size()}, api) == 0 ? Succeed(TRUE) : FALSE;
    }
    if (version > kVerDecoder624Old) {
        std::memcpy(out, reply, got);
        return Succeed(TRUE);
    }
    std::vector<uint8_t> mid(kDecoderAbilityV41Api, 0);
    if (ConvertDecoderAbilityV41(wire, ApiSpan{mid.data(), mid.size()}, 1) != 0) {
        return FALSE;
    }
    return ConvertDecoderAbilityV41Ex(api, ApiSpan{mid.data(), mid.size()}, 1) == 0 ? Succeed(TRUE) : FALSE;
}

// The request of a type: its device command and body, or false with the error set.
bool BuildRequest(uint32_t type, uint32_t version, const uint8_t* in, uint32_t inLength, uint32_t& command,
                  std::vector<uint8_t>& body)
{
    switch (type) {
    case 1024:
    case 1026:
        command = type == 1024 ? kCmdCompressionAbility : kCmdCompressionAbilityHead;
        body.assign(in, in + inLength);
        if (inLength >= 4) {
            uint32_t first = GetHost32(in);
            PutBe32(body.data(), first);
        }
        return true;
    case 1025: {
        command = kCmdCompressionAbilityEx;
        if (in == nullptr || inLength < kCompressionRecordAt + kCompressionRecord) {
            SetLastErrorNumber(17);
            return false;
        }
        body.assign(kCompressionRequest, 0);
        PutBe32(body.data(), kCompressionRequest);
        PutBe32(body.data() + 4, GetHost32(in + 4));
        body[8] = in[8];
        std::vector<uint8_t> record(in + kCompressionRecordAt, in + kCompressionRecordAt + kCompressionRecord);
        return ConvertCompressionCfg(WireSpan{body.data() + kCompressionRecordAt, kCompressionRecord},
                                     ApiSpan{record.data(), kCompressionRecord}, 0) == 0;
    }
    case 272:
        // Its channel condition comes with the analysis records.
        SetLastErrorNumber(23);
        return false;
    default:
        break;
    }
    command = kCmdAbility;
    uint32_t word = type;
    if (type == 560) {
        word = version < kVerV41 ? 528 : 560;
    } else if (type == 608) {
        word = version < kVerDecoder608 ? 512 : 608;
    } else if (type == 624) {
        word = version < kVerDecoder608 ? 544 : 624;
    }
    body.assign(4 + size_t(inLength), 0);
    PutBe32(body.data(), word);
    if (inLength != 0) {
        std::memcpy(body.data() + 4, in, inLength);
    }
    return true;
}

int32_t GetDeviceAbilityBody(int32_t userId, uint32_t type, const uint8_t* in, uint32_t inLength, uint8_t* out,
                             uint32_t outLength)
{
    std::unique_ptr<uint8_t[]> reply(new (std::nothrow) uint8_t[outLength == 0 ? 1 : outLength]());
    if (!reply) {
        return Fail(41, FALSE);
    }
    std::memset(out, 0, outLength);
    uint32_t command = 0;
    std::vector<uint8_t> body;
    const uint32_t version = GetUserCtrl()->GetDevVersionByIndex(userId);
    if (!BuildRequest(type, version, in, inLength, command, body)) {
        return FALSE;
    }
    uint32_t got = 0;
    if (SimpleCommandToDvr(userId, command, body.empty() ? nullptr : body.data(), uint32_t(body.size()), 0,
                           reply.get(), outLength, &got, 0, 0) != 0) {
        return FALSE;
    }
    if (got > outLength) {
        return Fail(6, FALSE);
    }
    if (IsCompressionList(type)) {
        return ConvertCompressionList(reply.get(), got, out, outLength) == 0 ? Succeed(TRUE) : FALSE;
    }
    if (type == 1536 && outLength < kVcsOutputMin) {
        return Fail(17, FALSE);
    }
    if (type == 608 || type == 624) {
        return ConvertDecoderAbilityReply(type, version, reply.get(), got, out, outLength);
    }
    if (ConverterMissing(type)) {
        return Fail(23, FALSE);
    }
    if (type == kAlarmHostAbility) {
        // The reply and the caller's record were both made outLength long.
        std::memset(out, 0, outLength);
        return ConvertAlarmHostAbility(WireSpan{reply.get(), got}, ApiSpan{out, outLength}, 1) == 0 ? Succeed(TRUE)
                                                                                                    : FALSE;
    }
    std::memcpy(out, reply.get(), got);
    return Succeed(TRUE);
}

}  // namespace

extern "C" int32_t FLK_GetDeviceAbility(int32_t lUserID, uint32_t dwAbilityType, char* pInBuf, uint32_t dwInLength,
                                        char* pOutBuf, uint32_t dwOutLength)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (pOutBuf == nullptr || (pInBuf == nullptr && dwInLength != 0)) {
        return Fail(17, FALSE);
    }
    return GetDeviceAbilityBody(lUserID, dwAbilityType, reinterpret_cast<const uint8_t*>(pInBuf), dwInLength,
                                reinterpret_cast<uint8_t*>(pOutBuf), dwOutLength);
}

namespace {

// The older-device roads ask abilities through the re-entry set too.
struct RegisterAbilityReentry {
    RegisterAbilityReentry()
    {
        ConfigReentry r = GetConfigReentry();
        r.GetDeviceAbility = &FLK_GetDeviceAbility;
        RegisterConfigReentry(&r);
    }
};
const RegisterAbilityReentry g_registerAbilityReentry;

}  // namespace
