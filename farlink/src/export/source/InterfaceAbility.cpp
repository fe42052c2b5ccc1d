// What a device can do, by ability type: the request built for the type, the
// device's reply converted into the caller's buffer (the compression ability
// list here, the binary records by their unit's converters, raw text for the
// other types).
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "AbilityChannelInput.h"
#include "ExportFrame.h"
#include "FlkTools.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/config/ConfigReentry.h"
#include "module/config/LocalAbilityOptions.h"
#include "module/config/alarmhost/AlarmHostCfg.h"
#include "module/config/decoder/DecoderAbility.h"
#include "module/config/familyb/Ability625.h"
#include "module/config/snap/SnapCfg.h"
#include "module/config/vca/PtzVcaRecords.h"
#include "module/ability/AbilityModule.h"
#include "module/ability/EncodeAbility.h"
#include "module/ability/XmlNavigator.h"
#include "module/config/vcs/VCSCfg.h"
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
constexpr uint32_t kVcsOutputMin = 608;
constexpr uint32_t kAlarmHostAbility = 1280;
constexpr uint32_t kVerLastDecoderV41 = 0x040028C0;
constexpr uint32_t kGeneralRecordCommand = 1100;
constexpr uint32_t kDecoderAbilityOldRecord = 248;
constexpr uint32_t kSnapCameraAbilitySize = 40, kSnapCameraAbility2Size = 24;

uint32_t GetHost32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void PutHost32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

bool IsCompressionList(uint32_t type) { return type >= 1024 && type <= 1026; }

// The API record a binary type fills; 0 for the types whose reply goes as it is.
uint64_t RecordSize(uint32_t type, uint32_t version)
{
    switch (type) {
    case 512: return kDecoderAbilityApi;
    case 528: return kMatrixAbilityV2Size;
    case 529: return kMatrixAbilityApi;
    case 544: return kDecoderAbilityV41Api;
    case 560: return kVideoPlatformAbilityApi;
    case 576: return kMatrixAbility576Size;
    case 608: return kDecoderAbility608Size;
    case 624: return version <= kVerLastDecoderV41 ? kDecoderAbilityV41ExApi : 0;
    case 625: return kAbility625Size;
    case 768: return kSnapCameraAbilitySize;
    case 769: return kSnapCameraAbility2Size;
    case 1536: return kVcsOutputMin;
    case 256: return kVcaDevAbilityApi;
    case 272: return kVcaChanAbilitySize;
    default: return 0;
    }
}

// The reply of a binary type into the caller's record, which holds the type's record.
int ConvertBinaryAbility(uint32_t type, uint32_t version, const uint8_t* in, WireSpan reply, ApiSpan out)
{
    switch (type) {
    case 256: return ConvertVcaDevAbility(reply, out, 1);
    case 272:
        return in[0] == 7 ? ConvertVcaChanAbilityEx(reply, out, 1) : ConvertVcaChanAbility(reply, out, 1);
    case 512: return ConvertDecoderAbility(reply, out, 1);
    case 528: return ConvertMatrixAbilityV2(out, reply, 1);
    case 529: return ConvertMatrixAbility(out, reply, 1);
    case 544: return ConvertDecoderAbilityV41(reply, out, 1);
    case 560:
        return version < kVerV41 ? ConvertVideoPlatformAbility(out, reply, 1)
                                 : ConvertVideoPlatformAbilityV41(out, reply, 1);
    case 576: return ConvertMatrixAbility576(out, reply, 1);
    case 608: {
        if (version >= kVerDecoder608) {
            return ConvertDecoderAbility608(out, reply);
        }
        uint8_t old[kDecoderAbilityApi] = {};
        if (ConvertDecoderAbility(reply, ApiSpan{old, sizeof old}, 1) != 0) {
            return -1;
        }
        return ConvertDecoderAbility608Old(ApiSpan{old, sizeof old}, out);
    }
    case 624: {
        if (version > kVerLastDecoderV41) {
            return 1;  // newer devices: the reply as it is
        }
        std::vector<uint8_t> v41(kDecoderAbilityV41Api, 0);
        if (ConvertDecoderAbilityV41(reply, ApiSpan{v41.data(), v41.size()}, 1) != 0) {
            return -1;
        }
        return ConvertDecoderAbilityV41Ex(out, ApiSpan{v41.data(), v41.size()}, 1);
    }
    case 625:
        // The record is taken whole, whatever the device's length: the reply
        // buffer was made as long as the caller's record, zeros after what arrived.
        return ConvertAbility625(WireSpan{reply.p, kAbility625Size}, out, 1);
    case 768: return ConvertSnapCameraAbility(reply, out, 1);
    case 769: return ConvertSnapCameraAbility2(reply, out, 1);
    case 1536: return ConvertVCSAbility(reply, out, 1);
    case 1552: return ConvertVCSAbility2(reply, out, 1);
    default: return 1;
    }
}

// The device's entries (kind, item count, 52-byte items) as the caller's list:
// at most the record's 12 entries and 256 items each, all within the reply.
int ConvertCompressionList(const uint8_t* reply, uint32_t got, uint8_t* out, uint32_t outLength)
{
    if (outLength < LocalAbility::kCompressionSize) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    if (got < 4) {
        return Fail(FLK_ERR_VERSION_MISMATCH, -1);
    }
    const uint32_t entries = GetBe32(reply);
    if (entries > LocalAbility::kListRoom) {
        return Fail(FLK_ERR_VERSION_MISMATCH, -1);
    }
    std::memset(out, 0, LocalAbility::kCompressionSize);
    PutHost32(out, LocalAbility::kCompressionSize);
    PutHost32(out + 4, entries);
    uint64_t at = 4;
    for (uint32_t e = 0; e < entries; ++e) {
        if (at + 8 > got) {
            return Fail(FLK_ERR_VERSION_MISMATCH, -1);
        }
        const uint32_t kind = GetBe32(reply + at);
        const uint32_t items = GetBe32(reply + at + 4);
        at += 8;
        if (items > OptionList::kMaxEntries || at + uint64_t(items) * OptionList::kEntrySize > got) {
            return Fail(FLK_ERR_VERSION_MISMATCH, -1);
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
            SetLastErrorNumber(FLK_ERR_PARAMETER);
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
        // The type word, then the channel condition.
        command = kCmdAbility;
        if (in == nullptr || inLength < kVcaAbilityCondSize) {
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return false;
        }
        body.assign(4 + kVcaAbilityCondSize, 0);
        PutBe32(body.data(), type);
        return InitVcaAbilityCond(body.data() + 4, in) == 0;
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

// builtInLists: a device without the compression or resolution request is
// answered with the built-in lists.
int32_t GetDeviceAbilityBody(int32_t userId, uint32_t type, const uint8_t* in, uint32_t inLength, uint8_t* out,
                             uint32_t outLength, bool builtInLists = true)
{
    std::unique_ptr<uint8_t[]> reply(new (std::nothrow) uint8_t[outLength == 0 ? 1 : outLength]());
    if (!reply) {
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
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
        // A device without the compression or resolution request: the built-in lists.
        const uint32_t error = GetLastErrorNumber();
        if (builtInLists && (error == 23 || error == 91) && (type == 1024 || type == 1026)) {
            const uint32_t size = type == 1024 ? LocalAbility::kCompressionSize : LocalAbility::kResolutionSize;
            if (outLength < size) {
                return Fail(FLK_ERR_PARAMETER, FALSE);
            }
            std::memset(out, 0, size);
            const int filled = type == 1024 ? FillLocalCompressionAbility(out) : FillLocalResolutionAbility(out);
            return filled == 0 ? Succeed(TRUE) : FALSE;
        }
        return FALSE;
    }
    if (got > outLength) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    if (IsCompressionList(type)) {
        return ConvertCompressionList(reply.get(), got, out, outLength) == 0 ? Succeed(TRUE) : FALSE;
    }
    // A record that does not fit the caller's buffer is not written at all.
    const uint64_t record = RecordSize(type, version);
    if (outLength < record) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    const int converted = ConvertBinaryAbility(type, version, in, WireSpan{reply.get(), got}, ApiSpan{out, outLength});
    if (converted == 0) {
        return Succeed(TRUE);
    }
    if (converted < 0) {
        std::memset(out, 0, outLength);
        return FALSE;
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

bool LocalAbilityOn()
{
    SDK_LOCAL_CONFIG cfg;
    std::memset(&cfg, 0, sizeof cfg);
    return GetGlobalCtrl()->GetSDKLocalConfig(&cfg) == 0 && cfg.byEnableAbilityParse != 0;
}

bool RecordHelperType(uint32_t type) { return (type >= 12 && type <= 16) || type == 609; }

int32_t ConvertFromContext(const AbilityConvertContext* ctx, uint32_t type, const char* in, uint32_t inLength,
                           char* out, uint32_t outLength);
int32_t VideoPlatformFromRecord(int32_t userId, const char* in, uint32_t inLength, char* out, uint32_t outLength,
                                int32_t answered);

// The document of a text type built from the device's general record (command
// 1100) by the ability conversion, as for a device that refused the type.
int32_t BuildFromGeneralRecord(int32_t userId, uint32_t type, const char* in, uint32_t inLength, char* out,
                               uint32_t outLength)
{
    std::unique_ptr<AbilityConvertContext> ctx(new (std::nothrow) AbilityConvertContext());
    if (!ctx) {
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
    }
    uint32_t returned = 0;
    if (!FLK_GetDVRConfig(userId, kGeneralRecordCommand, 0, ctx->deviceCfg, sizeof ctx->deviceCfg, &returned)) {
        return FALSE;
    }
    return ConvertFromContext(ctx.get(), type, in, inLength, out, outLength);
}

int32_t ConvertFromContext(const AbilityConvertContext* ctx, uint32_t type, const char* in, uint32_t inLength,
                           char* out, uint32_t outLength)
{
    const std::string input(in != nullptr ? std::string(in, inLength) : std::string());
    std::vector<char> reply(out, out + outLength);
    std::memset(out, 0, outLength);
    AbilityConvertRequest req{type,        23,  reply.data(), out, in != nullptr ? input.c_str() : nullptr, 0,
                              outLength,   outLength, inLength};
    const int result = ConvertDevAbility(ctx, &req, sizeof *ctx);
    if (result == 0) {
        return Succeed(TRUE);
    }
    std::memset(out, 0, outLength);
    if (result != -1) {
        SetLastErrorNumber(uint32_t(result));
    }
    return FALSE;
}

bool InList(uint32_t v, std::initializer_list<std::pair<uint32_t, uint32_t>> ranges)
{
    for (const auto& r : ranges) {
        if (v >= r.first && v <= r.second) {
            return true;
        }
    }
    return false;
}

// Type 17 by the query's root: the channel-input, record, event, PTZ and
// alarm-host abilities a device refused are built from its general record;
// record abilities also when the device answered, on the recorders that answer
// them incompletely.
int32_t AllAbilityFromDeviceRecord(int32_t userId, const char* in, uint32_t inLength, char* out, uint32_t outLength,
                                   int32_t answered)
{
    const std::string text = in != nullptr ? std::string(in, strnlen(in, inLength)) : std::string();
    CXmlNavigator q;
    if (text.empty() || !q.Parse(text.c_str()) || !q.ResetPos()) {
        return answered;
    }
    const std::string root = q.GetTagName();
    if (root == "VideoPlatformAbility") {
        return !answered && GetLastErrorNumber() == 23
                   ? VideoPlatformFromRecord(userId, in, inLength, out, outLength, answered)
                   : answered;
    }
    static const char* const kBuilt[] = {"ChannelInputAbility", "RecordAbility", "EventAbility", "PTZAbility",
                                         "AlarmHostAbility"};
    bool named = false;
    for (const char* name : kBuilt) {
        named = named || root == name;
    }
    if (!named) {
        return answered;
    }
    const uint32_t devType = GetUserCtrl()->GetDevTypeByIndex(userId);
    bool build;
    if (answered) {
        build = root == "RecordAbility" &&
                InList(devType, {{2020, 2020}, {2100, 2100}, {2102, 2102}, {2104, 2104}, {2106, 2106},
                                 {2108, 2108}, {2405, 2408}, {2501, 2504}});
    } else {
        const uint32_t status = GetLastErrorNumber();
        build = status == 9 || status == 23 ||
                (status == 11 &&
                 InList(devType, {{141, 148}, {2001, 2206}, {1, 205}, {161, 161}, {501, 501}}));
    }
    return build ? BuildFromGeneralRecord(userId, 17, in, inLength, out, outLength) : answered;
}

// Types 12 to 16 and 609 a device refused (or answered with a record of
// neither decoder form, for 609): the document built from the device's general
// record. Keeps the device's answer when there is nothing to build.
int32_t AbilityFromDeviceRecord(int32_t userId, uint32_t type, const char* in, uint32_t inLength, char* out,
                                uint32_t outLength, int32_t answered)
{
    if (type == 14 && (in == nullptr || inLength == 0)) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    const uint32_t status = answered ? 0 : GetLastErrorNumber();
    const uint32_t devType = GetUserCtrl()->GetDevTypeByIndex(userId);
    bool build = status == 9 || status == 23 || status == 91 || (status == 11 && devType >= 141 && devType <= 148);
    if (type == 609 && answered && outLength >= 4) {
        const uint32_t length = GetHost32(reinterpret_cast<const uint8_t*>(out));
        build = length != kDecoderAbility608Size && length != kDecoderAbilityOldRecord;
    }
    if (!build) {
        return answered;
    }
    return BuildFromGeneralRecord(userId, type, in, inLength, out, outLength);
}

// The query's root element; empty when the input is no document.
std::string QueryRoot(const char* in, uint32_t inLength)
{
    const std::string text = in != nullptr ? std::string(in, strnlen(in, inLength)) : std::string();
    CXmlNavigator q;
    if (text.empty() || !q.Parse(text.c_str()) || !q.ResetPos()) {
        return std::string();
    }
    return q.GetTagName();
}

// Major and minor of the general record's software version word: from
// 0x01000000 up in the top two bytes, below that in the two halves.
void SoftwareVersion(const AbilityConvertContext& ctx, uint32_t& major, uint32_t& minor)
{
    const uint32_t w = GetHost32(ctx.deviceCfg + AbilityCtx::kSoftwareVersionOffset);
    if (w >= 0x01000000) {
        major = w >> 24;
        minor = (w >> 16) & 0xFF;
    } else {
        major = w >> 16;
        minor = w & 0xFFFF;
    }
}

// Devices whose abilities are built from their general record without asking
// them: 0 asks the device, else the call's answer (TRUE, or FALSE with the
// last error set) as the second value.
int PreCheck(int32_t userId, uint32_t type, const char* in, uint32_t inLength, char* out, uint32_t outLength,
             int32_t& answer)
{
    std::unique_ptr<AbilityConvertContext> ctx(new (std::nothrow) AbilityConvertContext());
    if (!ctx) {
        answer = Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
        return 1;
    }
    uint32_t returned = 0;
    const uint32_t before = GetLastErrorNumber();
    if (!FLK_GetDVRConfig(userId, kGeneralRecordCommand, 0, ctx->deviceCfg, sizeof ctx->deviceCfg, &returned)) {
        SetLastErrorNumber(before);  // the device is asked as without the switch
        return 0;
    }
    const std::string root = QueryRoot(in, inLength);
    const bool eventOrPtz = root == "EventAbility" || root == "PTZAbility";
    uint32_t major = 0, minor = 0;
    SoftwareVersion(*ctx, major, minor);
    const uint32_t devType = GetUserCtrl()->GetDevTypeByIndex(userId);
    bool local = false;
    if (devType == 701 || devType == 703 || devType == 704) {
        local = major < 2 || (major == 2 && minor <= 2 && (type == 13 || eventOrPtz));
    } else if (devType == 27 || devType == 28) {
        local = true;
    } else if (devType == 706) {
        local = (major < 1 || (major == 1 && minor <= 5)) && (type == 12 || type == 13 || eventOrPtz);
    }
    if (!local) {
        return 0;
    }
    answer = ConvertFromContext(ctx.get(), type, in, inLength, out, outLength);
    return 1;
}

// A refused video-platform query: the device's platform ability record (528 or
// 560 by version, through this export's own conversion) turned into the
// document, unless the query names a decode or code sub-system.
int32_t VideoPlatformFromRecord(int32_t userId, const char* in, uint32_t inLength, char* out, uint32_t outLength,
                                int32_t answered)
{
    const std::string text = in != nullptr ? std::string(in, strnlen(in, inLength)) : std::string();
    if (text.find("DecodeSubSystemEntry") != std::string::npos ||
        text.find("CodeSubSystemEntry") != std::string::npos) {
        return answered;
    }
    std::unique_ptr<uint8_t[]> record(new (std::nothrow) uint8_t[kVideoPlatformAbilityApi]());
    if (!record) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "ProcessDeviceAllAbility [%d] alloc [%u] failed!", int(userId),
                    kVideoPlatformAbilityApi);
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
    }
    if (!GetDeviceAbilityBody(userId, 560, nullptr, 0, record.get(), kVideoPlatformAbilityApi)) {
        return FALSE;
    }
    std::memset(out, 0, outLength);
    AbilityConvertRequest req{17, 23, reinterpret_cast<const char*>(record.get()), out, text.c_str(), 1,
                              kVideoPlatformAbilityApi, outLength, uint32_t(text.size())};
    const int result = ConvertDevAbility(nullptr, &req, 0);
    if (result == 0) {
        return Succeed(TRUE);
    }
    std::memset(out, 0, outLength);
    if (result != -1) {
        SetLastErrorNumber(uint32_t(result));
    }
    return FALSE;
}

bool CompletedType(uint32_t type) { return type >= 1 && type <= 9 && type != 6; }

constexpr uint32_t kIpChannelCommand = 1062;
constexpr uint32_t kCompressionListSize = LocalAbility::kCompressionSize;

const char kAllCompressQuery[] =
    "<AudioVideoCompressInfo><AudioChannelNumber>0xff</AudioChannelNumber><VoiceTalkChannelNumber>0xff"
    "</VoiceTalkChannelNumber><VideoChannelNumber>0xff</VideoChannelNumber></AudioVideoCompressInfo>";
const char kAllCameraQuery[] = "<CAMERAPARA><ChannelNumber>0xff</ChannelNumber></CAMERAPARA>";

// A text ability asked of the device as it is, without any second chance; the
// text, or false with the device's error.
bool AskText(int32_t userId, uint32_t type, const std::string& query, uint32_t size, std::vector<char>& text)
{
    text.assign(size_t(size) + 1, 0);
    return GetDeviceAbilityBody(userId, type, reinterpret_cast<const uint8_t*>(query.data()), uint32_t(query.size()),
                                reinterpret_cast<uint8_t*>(text.data()), size) == TRUE;
}

int RunConversion(const AbilityConvertContext* ctx, uint32_t type, uint32_t status, const char* reply,
                  uint32_t replyLength, uint8_t structFormat, const std::string& query, char* out, uint32_t outLength)
{
    std::memset(out, 0, outLength);
    AbilityConvertRequest req{type,        status,    reply,          out, query.empty() ? nullptr : query.c_str(),
                              structFormat, replyLength, outLength, uint32_t(query.size())};
    return ConvertDevAbility(ctx, &req, sizeof *ctx);
}

// The encoding abilities of a device that gives neither document: each listed
// channel's compression ability list (0xff: every analog and enabled IP
// channel) handed to the conversion as records.
int CombineWithLocalXml(int32_t userId, AbilityConvertContext* ctx, uint32_t type, const std::string& query,
                        char* out, uint32_t outLength)
{
    uint32_t returned = 0;
    if (!FLK_GetDVRConfig(userId, kIpChannelCommand, 0, ctx->ipChannelCfg, sizeof ctx->ipChannelCfg, &returned)) {
        return -1;
    }
    const std::string list = CompressionChannelList(query.c_str(), ctx, sizeof *ctx);
    std::vector<std::string> channels;
    for (size_t start = 0; !list.empty() && start <= list.size();) {
        const size_t comma = list.find(',', start);
        channels.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    const uint64_t bytes = uint64_t(kCompressionListSize) * channels.size();
    std::unique_ptr<uint8_t[]> records(bytes > 0xFFFFFFFFu ? nullptr : new (std::nothrow) uint8_t[bytes + 1]());
    if (!records) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CombineWithLocalXml [%d] alloc [%u] failed!", int(userId),
                    uint32_t(bytes));
        return Fail(FLK_ERR_ALLOC_RESOURCE, -1);
    }
    uint32_t status = 0;
    uint64_t collected = 0;
    for (const std::string& c : channels) {
        const long number = std::strtol(c.c_str(), nullptr, 10);
        if (number <= 0 || number > 0x7FFFFFFF) {
            return -1;
        }
        uint8_t word[4];
        PutHost32(word, uint32_t(number));
        if (!GetDeviceAbilityBody(userId, 1024, word, 4, records.get() + collected, kCompressionListSize, false)) {
            const uint32_t error = GetLastErrorNumber();
            if (error != 23 && error != 91) {
                return int(error);
            }
            status = error;
            break;
        }
        collected += kCompressionListSize;
    }
    return RunConversion(ctx, type, status, reinterpret_cast<const char*>(records.get()), uint32_t(collected),
                         status == 0 ? 1 : 0, query, out, outLength);
}

// Types 1 to 5 and 7 to 9: the device's answer, or its refusal, completed from
// the general record, the other form of the type and the local templates. 0:
// the output holds the document; -1 or an error number otherwise.
int CompleteXmlAbility(int32_t userId, uint32_t type, const std::string& query, char* out, uint32_t outLength,
                       int32_t answered)
{
    if ((type == 3 || type == 8) && answered) {
        return 0;
    }
    uint32_t status = answered ? 0 : GetLastErrorNumber();
    std::unique_ptr<AbilityConvertContext> ctx(new (std::nothrow) AbilityConvertContext());
    if (!ctx) {
        return Fail(FLK_ERR_ALLOC_RESOURCE, -1);
    }
    uint32_t returned = 0;
    if (!FLK_GetDVRConfig(userId, kGeneralRecordCommand, 0, ctx->deviceCfg, sizeof ctx->deviceCfg, &returned)) {
        return -1;
    }
    const uint32_t built = GetHost32(ctx->deviceCfg + AbilityCtx::kBuildDateOffset) & 0xFFFFFF;
    if (built > 0x0C0B01) {
        if (type == 1 && answered) {
            return 0;
        }
        if (type == 2) {
            return int(status);
        }
    }
    // The device's text lies in the output; the conversion writes there anew.
    std::vector<char> reply;
    if (answered) {
        reply.assign(out, out + outLength);
        reply.push_back(0);
    }
    if (!answered && status == 23) {
        uint32_t other = 0;
        std::string otherQuery;
        switch (type) {
        case 3: other = 8; otherQuery = kAllCompressQuery; break;
        case 8: other = 3; break;
        case 5: other = 9; otherQuery = kAllCameraQuery; break;
        case 9: other = 5; break;
        default: break;
        }
        if (other != 0) {
            if (AskText(userId, other, otherQuery, outLength, reply)) {
                status = 0;
            } else if (type == 3 || type == 8) {
                const uint32_t error = GetLastErrorNumber();
                if (error != 23 && error != 91) {
                    return int(error);
                }
                return CombineWithLocalXml(userId, ctx.get(), type, type == 3 ? otherQuery : query, out, outLength);
            } else {
                reply.clear();
                SetLastErrorNumber(status);
            }
        }
    }
    return RunConversion(ctx.get(), type, status, reply.empty() ? nullptr : reply.data(),
                         uint32_t(reply.size()), 0, query, out, outLength);
}

}  // namespace

extern "C" int32_t FLK_GetDeviceAbility(int32_t lUserID, uint32_t dwAbilityType, char* pInBuf, uint32_t dwInLength,
                                        char* pOutBuf, uint32_t dwOutLength)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (pOutBuf == nullptr || (pInBuf == nullptr && dwInLength != 0)) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    if (dwAbilityType != 512 && dwAbilityType != 608 && LocalAbilityOn()) {
        int32_t answer = FALSE;
        if (PreCheck(lUserID, dwAbilityType, pInBuf, dwInLength, pOutBuf, dwOutLength, answer) != 0) {
            return answer;
        }
    }
    const int32_t answered = GetDeviceAbilityBody(lUserID, dwAbilityType, reinterpret_cast<const uint8_t*>(pInBuf),
                                                  dwInLength, reinterpret_cast<uint8_t*>(pOutBuf), dwOutLength);
    int32_t result = answered;
    // With the local ability conversion on, a text type the device could not
    // answer gets a second chance from the device's general record.
    if ((RecordHelperType(dwAbilityType) || dwAbilityType == 17 || CompletedType(dwAbilityType)) &&
        LocalAbilityOn()) {
        const uint32_t error = answered ? 0 : GetLastErrorNumber();
        if (error != 17 && error != 43 && CompletedType(dwAbilityType)) {
            // The query in a buffer of twice its length, as the channel list may grow it.
            std::string query(pInBuf != nullptr ? std::string(pInBuf, strnlen(pInBuf, dwInLength)) : std::string());
            query.reserve(query.empty() ? 1024 : 2 * query.size());
            const int completed = CompleteXmlAbility(lUserID, dwAbilityType, query, pOutBuf, dwOutLength, answered);
            if (completed == 0) {
                result = Succeed(TRUE);
            } else {
                if (completed != -1) {
                    std::memset(pOutBuf, 0, dwOutLength);
                    SetLastErrorNumber(uint32_t(completed));
                }
                result = FALSE;
            }
        } else if (error != 17 && error != 43) {
            result = dwAbilityType == 17
                         ? AllAbilityFromDeviceRecord(lUserID, pInBuf, dwInLength, pOutBuf, dwOutLength, answered)
                         : AbilityFromDeviceRecord(lUserID, dwAbilityType, pInBuf, dwInLength, pOutBuf,
                                                   dwOutLength, answered);
        }
    }
    if ((result == TRUE || GetLastErrorNumber() == 23) && NamesChannelInput(pInBuf, dwInLength)) {
        if (CompleteChannelInput(lUserID, pInBuf, dwInLength, pOutBuf, dwOutLength) != 0) {
            return FALSE;
        }
        return Succeed(TRUE);
    }
    return result;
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
