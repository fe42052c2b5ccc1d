// The video-wall records. Entries lie back to back on both sides; each has its
// size word at 0 unless its table says otherwise.
#include "module/config/matrix/WallCfg.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/decoder/DisplayCfg.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/picture/PictureCfg.h"

namespace {

constexpr uint32_t kAll = 0xFFFFFFFFu;

constexpr FieldDesc kWallFields[] = {fld::Byte(4, 4), fld::U32(8, 8), fld::Repeat(fld::U16(12, 12), 4, 2, 2)};
FLK_RECORD(kWall, kWallFields, 56, 56, 4, 4);
constexpr FieldDesc kWallExFields[] = {
    fld::Byte(4, 4), fld::U32(12, 12), fld::U32(16, 16), fld::Repeat(fld::U16(20, 20), 4, 2, 2), fld::U32(28, 28),
    fld::U16(32, 32),
};
FLK_RECORD(kWallEx, kWallExFields, 48, 48, 4, 4);
constexpr FieldDesc kSceneFields[] = {fld::Bytes(4, 4, 32), fld::Inverted(36, 36), fld::Byte(37, 37)};
FLK_RECORD(kScene, kSceneFields, 116, 116, 4, 4);
constexpr FieldDesc kSceneExFields[] = {fld::Bytes(4, 4, 34)};
FLK_RECORD(kSceneEx, kSceneExFields, 116, 116, 4, 4);
constexpr FieldDesc kOutputFields[] = {fld::U32(4, 4), fld::U32Raw(8, 8), fld::U32Raw(12, 12), fld::Bytes(16, 16, 3)};
FLK_RECORD(kOutput, kOutputFields, 80, 80, 4, 4);

// The transmission state entry and its seven link blocks.
constexpr FieldDesc kLinkFields[] = {
    fld::Bytes(0, 0, 2), fld::U16(2, 2), fld::U16(4, 4), fld::Byte(6, 6), fld::U32(8, 8), fld::U32(12, 12),
    fld::Bytes(16, 16, 16),
};
FLK_RECORD(kLink, kLinkFields, 32, 32, 0, 0);
constexpr FieldDesc kTransFields[] = {
    fld::Bytes(8, 8, 32),
    fld::U32(40, 40),
    fld::Bytes(44, 44, 32),
    fld::Bytes(76, 76, 4),
    fld::Repeat(fld::IpPair(80, 80, false), 6, 28, 148),
    fld::Repeat(fld::U16(104, 224), 6, 28, 148),
    fld::Bytes(248, 968, 16),
    fld::Nested(264, 984, &kLink, 7, 32, 32),
    fld::Bytes(488, 1208, 36),
};
FLK_RECORD(kTrans, kTransFields, 524, 1244, 8, 8);

constexpr FieldDesc k9113Fields[] = {
    fld::Bytes(0, 0, 8), fld::U32(12, 12), fld::U32(16, 16), fld::U16(20, 20), fld::U16(22, 22), fld::Byte(24, 24),
    fld::U32(28, 28),
};
FLK_RECORD(k9113, k9113Fields, 52, 52, 0, 0);
constexpr FieldDesc k9114Fields[] = {fld::Bytes(0, 0, 77), fld::U32(80, 80)};
FLK_RECORD(k9114, k9114Fields, 108, 108, 0, 0);
constexpr FieldDesc k9115Fields[] = {fld::U32(0, 0)};
FLK_RECORD(k9115, k9115Fields, 4, 4, 0, 0);

constexpr RecordPolicy Plain(const char* name)
{
    return RecordPolicy{name, HeadForm::None, HeadCompare::Equal, ApiSizeRule::LeaveZero, ClearRule::Whole, 6, 17,
                        false};
}

// How a count of 0 (and of -1) is read, per record.
enum class Zero : uint8_t { Nothing, One };

struct EntryRule {
    const char* name;
    const char* logName;
    const RecordDesc* desc;
    uint8_t getError, setError;  // 0: fail without an error number
    bool sizeWord;               // the entry's first word is its size
};

int LogWrong(const EntryRule& r, uint64_t index, uint32_t size, uint8_t error)
{
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "%s IDCount[%d] size[%d] is wrong", r.logName, int(index),
                int(size));
    if (error != 0) {
        SetLastErrorNumber(error);
    }
    return -1;
}

// The entries of a wall record: n items after lead bytes on the wire.
int RunEntries(const EntryRule& r, uint64_t n, uint64_t lead, WireSpan wire, ApiSpan api, int direction)
{
    const bool get = direction != 0;
    const uint32_t ws = r.desc->wireSize, as = r.desc->apiSize;
    if (wire.n < lead + n * ws) {
        return ConvFail(r.name, get ? 6 : 17, "size", wire.n);
    }
    if (api.cap < n * as) {
        return ConvFail(r.name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    for (uint64_t i = 0; i < n; ++i) {
        uint8_t* w = wire.p + lead + i * ws;
        uint8_t* a = api.p + i * as;
        if (r.sizeWord) {
            const uint32_t size = get ? GetBe32(w) : GetHost<uint32_t>(a);
            if (size != (get ? ws : as)) {
                return LogWrong(r, i, size, get ? r.getError : r.setError);
            }
        }
        if (get) {
            std::memset(a, 0, as);
            if (r.sizeWord) {
                PutHost<uint32_t>(a, as);
            }
        } else {
            std::memset(w, 0, ws);
            if (r.sizeWord) {
                PutBe32(w, ws);
            }
        }
        if (RunFields(*r.desc, w, a, direction) != 0) {
            return -1;
        }
    }
    return 0;
}

bool Null(const char* name, WireSpan wire, ApiSpan api, bool log)
{
    if (wire.p != nullptr && api.p != nullptr) {
        return false;
    }
    if (log) {
        ConvNullBuffer(name);
    } else {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
    }
    return true;
}

// The item count: count as given, or for -1 on a get what the wire holds.
uint64_t Items(uint32_t count, Zero zero, bool get, WireSpan wire, uint64_t lead, uint32_t wireSize)
{
    if (count == kAll && get) {
        return wire.n > lead ? (wire.n - lead) / wireSize : 0;
    }
    if (count == 0 || count == kAll) {
        return zero == Zero::One ? 1 : 0;
    }
    return count;
}

const EntryRule kWallRule{"ConvertMatrixWall", "ConvertMatrixWall", &kWall, 0, 17, true};
const EntryRule kWallExRule{"ConvertMatrixWallEx", "ConvertMatrixWall", &kWallEx, 6, 17, true};
const EntryRule kSceneRule{"ConvertWallSceneCfg", "ConvertWallSceneCfg", &kScene, 6, 17, true};
const EntryRule kSceneExRule{"ConvertWallSceneCfgEx", "ConvertWallSceneCfg", &kSceneEx, 6, 17, true};
const EntryRule kOutputRule{"ConvertWallOutputParam", "ConvertWallOutputParam", &kOutput, 6, 17, true};
const EntryRule k9113Rule{"ConvertMatrixCfg9113", "ConvertMatrixCfg9113", &k9113, 6, 17, false};
const EntryRule k9114Rule{"ConvertMatrixCfg9114", "ConvertMatrixCfg9114", &k9114, 6, 17, false};
const EntryRule k9115Rule{"ConvertMatrixCfg9115", "ConvertMatrixCfg9115", &k9115, 6, 17, false};

int ReadOnlyBatch(const EntryRule& r, uint32_t allItems, uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    if (direction == 0) {
        return -1;   // these records are only read
    }
    if (Null(r.name, wire, api, false)) {
        return -1;
    }
    const uint64_t lead = allItems == 1 ? 4 : 0;
    return RunEntries(r, Items(count, Zero::One, true, wire, lead, r.desc->wireSize), lead, wire, api, direction);
}

// Fixed records of family B.
constexpr FieldDesc k9104Fields[] = {fld::U32(4, 4), fld::U32(8, 8), fld::Bytes(12, 12, 65), fld::U16Raw(77, 77),
                                     fld::Byte(79, 79)};
FLK_RECORD(k9104, k9104Fields, 80, 80, 4, 4);
constexpr RecordPolicy k9104Policy = Len32Policy("ConvertMatrixCfg9104");
constexpr FieldDesc k9106Fields[] = {fld::U32(4, 4), fld::Byte(8, 8)};
FLK_RECORD(k9106, k9106Fields, 40, 40, 4, 4);
constexpr RecordPolicy k9106Policy{"ConvertMatrixCfg9106", HeadForm::Len32, HeadCompare::Equal, ApiSizeRule::ApiSize,
                                   ClearRule::Whole, 17, 17, true};
constexpr FieldDesc k9108Fields[] = {fld::Bytes(4, 4, 64)};
FLK_RECORD(k9108, k9108Fields, 68, 68, 4, 4);
constexpr RecordPolicy k9108Policy = Len32Policy("ConvertMatrixCfg9108");

constexpr RecordPolicy Versioned16(const char* name)
{
    return RecordPolicy{name, HeadForm::Versioned, HeadCompare::AtLeast16, ApiSizeRule::ApiSize, ClearRule::Whole,
                        6, 17, true};
}
constexpr FieldDesc k3107Fields[] = {fld::Bytes(4, 4, 6)};
FLK_RECORD(k3107, k3107Fields, 72, 72, 4, 4);
constexpr FieldDesc k3109Fields[] = {fld::Byte(4, 4), fld::Bytes(6, 6, 8)};
FLK_RECORD(k3109, k3109Fields, 76, 76, 4, 4);
constexpr FieldDesc k3111Fields[] = {fld::Bytes(4, 4, 2), fld::U16(6, 6), fld::Bytes(8, 8, 7)};
FLK_RECORD(k3111, k3111Fields, 76, 76, 4, 4);
constexpr FieldDesc k3113Fields[] = {fld::Bytes(4, 4, 4)};
FLK_RECORD(k3113, k3113Fields, 72, 72, 4, 4);
constexpr FieldDesc k3259Fields[] = {fld::Byte(4, 4)};
FLK_RECORD(k3259, k3259Fields, 44, 44, 4, 4);
constexpr FieldDesc k3259Mode1Fields[] = {fld::Byte(28, 28), fld::U32(32, 32)};
FLK_RECORD(k3259Mode1, k3259Mode1Fields, 44, 44, 4, 4);
constexpr RecordPolicy k3107Policy = Versioned16("ConvertMatrixCfg3107");
constexpr RecordPolicy k3109Policy = Versioned16("ConvertMatrixCfg3109");
constexpr RecordPolicy k3111Policy = Versioned16("ConvertMatrixCfg3111");
constexpr RecordPolicy k3113Policy = Versioned16("ConvertMatrixCfg3113");
constexpr RecordPolicy k3259Policy = Versioned16("ConvertMatrixCfg3259");

} // namespace

int ConvertMatrixWall(uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    if (Null("ConvertMatrixWall", wire, api, false)) {
        return -1;
    }
    if (direction == 0) {
        return RunEntries(kWallRule, Items(count, Zero::One, false, wire, 0, 56), 0, wire, api, direction);
    }
    if (count == 0) {
        return 0;
    }
    // The reply says how many walls it holds; it must be what was asked for.
    if (wire.n < 4) {
        return ConvFail("ConvertMatrixWall", FLK_ERR_VERSION_MISMATCH, "size", wire.n);
    }
    const uint32_t said = GetBe32(wire.p);
    if (count != kAll && said != count) {
        return ConvFail("ConvertMatrixWall", FLK_ERR_PARAMETER, "count", said);
    }
    return RunEntries(kWallRule, said, 4, wire, api, direction);
}

int ConvertMatrixWallEx(uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    if (Null("ConvertMatrixWallEx", wire, api, false)) {
        return -1;
    }
    const bool get = direction != 0;
    if (get && count == 0) {
        return 0;
    }
    const uint64_t lead = get ? 4 : 0;
    return RunEntries(kWallExRule, Items(count, Zero::One, get, wire, lead, 48), lead, wire, api, direction);
}

int ConvertWallSceneCfg(uint32_t allItems, uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    if (Null("ConvertWallSceneCfg", wire, api, false)) {
        return -1;
    }
    const uint64_t lead = allItems == 1 ? 4 : 0;
    return RunEntries(kSceneRule, Items(count, Zero::One, direction != 0, wire, lead, 116), lead, wire, api,
                      direction);
}

int ConvertWallSceneCfgEx(uint32_t allItems, uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    if (Null("ConvertWallSceneCfgEx", wire, api, false)) {
        return -1;
    }
    const bool get = direction != 0;
    if (get && count == 0) {
        return 0;
    }
    const uint64_t lead = allItems == 1 ? 4 : 0;
    return RunEntries(kSceneExRule, Items(count, Zero::One, get, wire, lead, 116), lead, wire, api, direction);
}

int ConvertWallOutputParam(uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    if (Null("ConvertWallOutputParam", wire, api, false)) {
        return -1;
    }
    // A set of -1 is one record too.
    const uint64_t n = direction == 0 && count == kAll ? 1 : Items(count, Zero::One, direction != 0, wire, 0, 80);
    return RunEntries(kOutputRule, n, 0, wire, api, direction);
}

int ConvertCompressionCfgBatch(uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    if (Null("ConvertCompressionCfgBatch", wire, api, true)) {
        return -1;
    }
    const uint64_t n = count == 0 || count == kAll ? 1 : count;
    if (wire.n < n * 116 || api.cap < n * 116) {
        return ConvFail("ConvertCompressionCfgBatch", direction != 0 ? 6 : 17, "size", wire.n);
    }
    for (uint64_t i = 0; i < n; ++i) {
        if (ConvertCompressionCfg(WireSpan{wire.p + 116 * i, 116}, ApiSpan{api.p + 116 * i, 116}, direction) != 0) {
            return -1;
        }
    }
    return 0;
}

int ConvertTransStatus(uint32_t count, WireSpan wire, ApiSpan api, int direction, uint32_t allItems)
{
    if (Null("ConvertTransStatus", wire, api, true)) {
        return -1;
    }
    if (direction == 0) {
        return -1;
    }
    const uint64_t lead = allItems == 1 ? 4 : 0;
    const uint64_t n = Items(count, Zero::One, true, wire, lead, 524);
    if (wire.n < lead + n * 524) {
        return ConvFail("ConvertTransStatus", FLK_ERR_VERSION_MISMATCH, "size", wire.n);
    }
    if (api.cap < n * 1244) {
        return ConvFail("ConvertTransStatus", FLK_ERR_PARAMETER, "size", api.cap);
    }
    for (uint64_t i = 0; i < n; ++i) {
        uint8_t* w = wire.p + lead + 524 * i;
        uint8_t* a = api.p + 1244 * i;
        if (GetBe32(w) != 524 || GetBe32(w + 4) != 72) {
            return ConvFail("ConvertTransStatus", FLK_ERR_VERSION_MISMATCH, "size", GetBe32(w));
        }
        std::memset(a, 0, 1244);
        PutHost<uint32_t>(a, 1244);
        PutHost<uint32_t>(a + 4, 72);
        RunFields(kTrans, w, a, direction);
    }
    return 0;
}

int ConvertMatrixCfg9111(uint32_t count, WireSpan wire, ApiSpan api, int direction, uint32_t allItems)
{
    if (Null("ConvertMatrixCfg9111", wire, api, false)) {
        return -1;
    }
    const uint64_t lead = allItems == 1 ? 4 : 0;
    const uint64_t n = Items(count, Zero::Nothing, direction != 0, wire, lead, kDisplayCfgV41Size);
    if (wire.n < lead + n * kDisplayCfgV41Size || api.cap < n * kDisplayCfgV41Size) {
        return ConvFail("ConvertMatrixCfg9111", direction != 0 ? 6 : 17, "size", wire.n);
    }
    for (uint64_t i = 0; i < n; ++i) {
        ApiSpan a{api.p + kDisplayCfgV41Size * i, kDisplayCfgV41Size};
        WireSpan w{wire.p + lead + kDisplayCfgV41Size * i, kDisplayCfgV41Size};
        if (ConvertDisplayCfgV41Item(a, w, direction) != 0) {
            return -1;
        }
    }
    return 0;
}

int ConvertMatrixCfg9113(uint32_t allItems, uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    return ReadOnlyBatch(k9113Rule, allItems, count, wire, api, direction);
}

int ConvertMatrixCfg9114(uint32_t allItems, uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    return ReadOnlyBatch(k9114Rule, allItems, count, wire, api, direction);
}

int ConvertMatrixCfg9115(uint32_t allItems, uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    return ReadOnlyBatch(k9115Rule, allItems, count, wire, api, direction);
}

int ConvertMatrixCfg9104(WireSpan wire, ApiSpan api, int direction)
{
    if (direction == 0) {
        return -1;
    }
    return ConvertRecord(k9104, k9104Policy, wire, api, direction);
}

int ConvertMatrixCfg9106(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(k9106, k9106Policy, wire, api, direction);
}

int ConvertMatrixCfg9108(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(k9108, k9108Policy, wire, api, direction);
}

int ConvertMatrixCfg3107(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    return ConvertRecord(k3107, k3107Policy, wire, api, direction, recordVersion);
}

int ConvertMatrixCfg3109(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    return ConvertRecord(k3109, k3109Policy, wire, api, direction, recordVersion);
}

int ConvertMatrixCfg3111(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    return ConvertRecord(k3111, k3111Policy, wire, api, direction, recordVersion);
}

int ConvertMatrixCfg3113(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    return ConvertRecord(k3113, k3113Policy, wire, api, direction, recordVersion);
}

int ConvertMatrixCfg3259(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    if (ConvertRecord(k3259, k3259Policy, wire, api, direction, recordVersion) != 0) {
        return -1;
    }
    // The mode's own fields, only where the record was converted.
    if (recordVersion == 0 && api.p[4] == 1) {
        return RunFields(k3259Mode1, wire.p, api.p, direction);
    }
    return 0;
}
