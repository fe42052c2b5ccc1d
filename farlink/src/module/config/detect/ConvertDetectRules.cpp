/*
 * Converts region, corridor and rule-set detection records whose wire and API sizes may differ.
 * One loop does the common work for each entry: it checks the head or size word, clears the target
 * where the record asks for it, writes the target's head and then calls the record's body function
 * for the fields. A constant descriptor holds the sizes, the checks and the body, so a new record
 * needs a descriptor and a body but no new loop. The Member functions take count and direction
 * from the command and leave the length checks to the loop.
 */
#include "module/config/detect/ConvertDetectRules.h"

#include <cstring>
#include <initializer_list>

#include "module/config/ConvertBaseParam.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/vca/VcaCfg.h"

namespace {

// Reads one side's byte order and writes the other's: big-endian on the wire, host order in the
// API record.
void Word(const uint8_t* src, uint8_t* dst, bool get)
{
    if (get) {
        PutHost<uint32_t>(dst, GetBe32(src));
    } else {
        PutBe32(dst, GetHost<uint32_t>(src));
    }
}

// Fields of one entry, src to dst; false when the entry cannot be written.
typedef bool (*Body)(uint8_t* w, uint8_t* a, bool get);

// The mode in byte 8 decides which bytes follow. Mode 0 has two bytes, 32 raw bytes and a
// rectangle, mode 1 has three bytes at 12, and any other mode carries just the word at 4 and the
// mode itself. The target is not cleared for this record, so bytes outside the mode keep their old
// content.
bool RoiBody(uint8_t* w, uint8_t* a, bool get)
{
    uint8_t* src = get ? w : a;
    uint8_t* dst = get ? a : w;
    Word(src + 4, dst + 4, get);
    const uint8_t mode = src[8];
    dst[8] = mode;
    if (mode == 0) {
        dst[12] = src[12];
        dst[13] = src[13];
        std::memcpy(dst + 16, src + 16, 32);
        // A local array gives the rectangle proper float storage; memcpy moves it to and from the
        // byte buffer without assuming alignment. It is filled from the API side on a set and by
        // ConvertRectF on a get.
        float rect[4];
        if (!get) {
            std::memcpy(rect, a + 48, sizeof rect);
        }
        // ConvertRectF returns 0 for failure, the reverse of the converters in this file.
        if (ConvertRectF(w + 48, rect, get ? 1 : 0) == 0) {
            return false;
        }
        if (get) {
            std::memcpy(a + 48, rect, sizeof rect);
        }
    } else if (mode == 1) {
        std::memcpy(dst + 12, src + 12, 3);
    }
    return true;
}

bool Body3366(uint8_t* w, uint8_t* a, bool get)
{
    uint8_t* src = get ? w : a;
    uint8_t* dst = get ? a : w;
    dst[4] = src[4];
    ConvertVcaSizeParam(w + 8, a + 8, get ? 1 : 0);
    std::memcpy(dst + 68, src + 68, 224);
    for (uint32_t at : {292u, 296u, 300u, 624u, 628u}) {
        Word(src + at, dst + at, get);
    }
    // Two runs of 64 words, from 304 to 560 and from 632 to 888, where the last two single bytes
    // follow.
    for (uint32_t k = 0; k < 64; ++k) {
        Word(src + 304 + 4 * k, dst + 304 + 4 * k, get);
        Word(src + 632 + 4 * k, dst + 632 + 4 * k, get);
    }
    dst[888] = src[888];
    dst[889] = src[889];
    return true;
}

// The rule-set records: API offsets past the rules shift by the rule size.
template <uint32_t kRuleApi, int (*kRule)(uint8_t*, uint8_t*, int)> bool LineBody(uint8_t* w, uint8_t* a, bool get)
{
    // Eight rules of 52 wire bytes end at 8 + 416 = 424. With API rules of 60 bytes the shift is
    // 480 - 416 = 64, so wire 424 is API 488; with 92 bytes it is 736 - 416 = 320.
    constexpr uint32_t shift = 8 * kRuleApi - 8 * 52;
    uint8_t* src = get ? w : a;
    uint8_t* dst = get ? a : w;
    dst[4] = src[4];
    dst[5] = src[5];
    for (uint32_t k = 0; k < 8; ++k) {
        kRule(w + 8 + 52 * k, a + 8 + kRuleApi * k, get ? 1 : 0);
    }
    // wire offset, count of words (0: raw bytes of the length given)
    struct Run {
        uint32_t at, words, raw;
    };
    // Offsets are the wire's, and the shift is added for the API side. The gap from 916 to 980 is
    // in no run and is not copied.
    static const Run kRuns[] = {{424, 0, 224}, {648, 3, 0}, {660, 64, 0}, {980, 2, 0}, {988, 64, 0}, {1244, 0, 32}};
    for (const Run& r : kRuns) {
        uint8_t* wp = w + r.at;
        uint8_t* ap = a + r.at + shift;
        // A raw run has no words, so the word loop below does nothing for it.
        if (r.words == 0) {
            std::memcpy(get ? ap : wp, get ? wp : ap, r.raw);
        }
        for (uint32_t k = 0; k < r.words; ++k) {
            Word(get ? wp + 4 * k : ap + 4 * k, get ? ap + 4 * k : wp + 4 * k, get);
        }
    }
    return true;
}

// Describes one record for the shared loop. The body writes neither head nor size word and may
// rely on both spans being long enough.
struct Entry {
    const char* name;
    uint32_t wireSize, apiSize;
    bool clearApi, clearWire;  // the target entry is cleared before it is filled
    bool versionFirst;   // a get refuses any version but 0
    bool anyOtherVersion;  // a get of another version takes any length
    Body body;
};

const Entry kRoi = {"ConvertRoiDetectCfg", kRoiDetectCfgWire, kRoiDetectCfgApi, false, false, false, false, RoiBody};
const Entry k3366 = {"ConvertCfg3366", kCfg3366Wire, kCfg3366Api, true, true, true, false, Body3366};
// Byte 4 is the only field; the clear flags leave the rest of the target zero. A version other
// than 0 is accepted with any length in the head, but the span must still hold the full record.
const Entry kCorridor = {"ConvertCorridorMode", kCorridorModeSize, kCorridorModeSize, true, true, false, true,
                         [](uint8_t* w, uint8_t* a, bool get) {
                             (get ? a : w)[4] = (get ? w : a)[4];
                             return true;
                         }};

const Entry kLine = {"ConvertLineDetection", kLineDetectionWire, kLineDetectionApi, false, true, false, false,
                     LineBody<60, ConvertVcaLineRule>};
// The same wire size as the line record; the API rules are 92 bytes instead of 60, so only the API
// offsets behind them change.
const Entry k3362 = {"ConvertCfg3362", kLineDetectionWire, kCfg3362Api, false, true, false, false,
                     LineBody<92, ConvertVcaRegionRule>};

// Both spans are checked for all n entries before the first is touched. A failure later on stops
// the loop, and the entries already done stay converted.
int Entries(const Entry& e, uint64_t n, WireSpan wire, ApiSpan api, int direction)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(e.name);
    }
    const bool get = direction != 0;
    // n comes from a 32-bit count, so the product fits in 64 bits.
    if (wire.n < n * e.wireSize) {
        return ConvFail(e.name, get ? 6 : 17, "wire bytes", wire.n);
    }
    if (api.cap < n * e.apiSize) {
        return ConvFail(e.name, FLK_ERR_PARAMETER, "caller bytes", api.cap);
    }
    for (uint64_t i = 0; i < n; ++i) {
        uint8_t* w = wire.p + i * e.wireSize;
        uint8_t* a = api.p + i * e.apiSize;
        if (get) {
            const uint16_t length = GetBe16(w);
            const uint8_t version = w[2];
            if (e.versionFirst && version != 0) {
                return ConvFail(e.name, FLK_ERR_VERSION_MISMATCH, "version", version);
            }
            if (length != e.wireSize && !(e.anyOtherVersion && version != 0)) {
                return ConvFail(e.name, FLK_ERR_VERSION_MISMATCH, "length", length);
            }
            if (e.clearApi) {
                std::memset(a, 0, e.apiSize);
            }
            // Written after the clearing, which would otherwise wipe it.
            PutHost<uint32_t>(a, e.apiSize);
        } else {
            if (GetHost<uint32_t>(a) != e.apiSize) {
                return ConvFail(e.name, FLK_ERR_PARAMETER, "size", GetHost<uint32_t>(a));
            }
            if (e.clearWire) {
                std::memset(w, 0, e.wireSize);
            }
            WriteVersionedHead(w, e.wireSize, 0);
        }
        // The body's failure gives -1 without ConvFail. The entry's head or size word has already
        // been written by then.
        if (!e.body(w, a, get)) {
            return -1;
        }
    }
    return 0;
}

} // namespace

int ConvertRoiDetectCfg(uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    return Entries(kRoi, count == 0 ? 1 : count, wire, api, direction);
}

// The command has no entry count here; exactly one record is converted.
int ConvertCorridorMode(WireSpan wire, ApiSpan api, int direction) { return Entries(kCorridor, 1, wire, api, direction); }

int ConvertCfg3366(uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    return Entries(k3366, count == 0 ? 1 : count, wire, api, direction);
}

int MemberRoiDetectCfg(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return ConvertRoiDetectCfg(ctx->dwCount, wire, api, int(ctx->dwDirection));
}

int MemberCorridorMode(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return ConvertCorridorMode(wire, api, int(ctx->dwDirection));
}

int MemberCfg3366(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return ConvertCfg3366(ctx->dwCount, wire, api, int(ctx->dwDirection));
}

int ConvertLineDetection(uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    return Entries(kLine, count == 0 ? 1 : count, wire, api, direction);
}

int ConvertCfg3362(uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    return Entries(k3362, count == 0 ? 1 : count, wire, api, direction);
}

int MemberLineDetection(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return ConvertLineDetection(ctx->dwCount, wire, api, int(ctx->dwDirection));
}

int MemberCfg3362(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return ConvertCfg3362(ctx->dwCount, wire, api, int(ctx->dwDirection));
}
