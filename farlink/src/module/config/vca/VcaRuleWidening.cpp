// The older devices' rule records widened into the newer ones and narrowed back:
// plain copies of the common fields, no byte order. Each older 8-byte group goes
// to the first 8 bytes of the matching 32-byte group; fields only the newer record
// has are zero when widening and dropped when narrowing.
#include <cstring>

#include "module/config/engine/RecordPolicy.h"
#include "module/config/vca/VcaCfg.h"

namespace {

// len bytes at newOff/oldOff, count times with a stride on each side.
struct CopyRun {
    uint32_t newOff, oldOff, len, count, newStride, oldStride;
};

struct Widening {
    const char* name;
    uint32_t newSize, oldSize;
    const CopyRun* runs;
    size_t runCount;
    // Rules inside the record: count, where the first starts, sizes on each side.
    uint32_t rules, newFrom, oldFrom, newRule, oldRule;
    bool newSizeWord, oldSizeWord;
};

// Offsets inside one rule (rules = 0: inside the record).
constexpr CopyRun k8240Rule[] = {
    {0, 0, 1, 1, 0, 0}, {8, 8, 36, 1, 0, 0}, {44, 44, 92, 1, 0, 0}, {136, 136, 36, 1, 0, 0},
    {172, 172, 8, 7, 32, 8}, {396, 228, 100, 1, 0, 0}, {496, 328, 64, 1, 0, 0},
};
constexpr CopyRun k8245Rule[] = {
    {0, 0, 1, 1, 0, 0}, {4, 4, 36, 1, 0, 0}, {40, 40, 141, 1, 0, 0},   // size filter, polygon, ten u16 and a byte
    {204, 204, 8, 7, 32, 8}, {428, 260, 100, 1, 0, 0},
};
constexpr CopyRun k8246Rule[] = {
    {0, 0, 2, 1, 0, 0}, {4, 4, 124, 1, 0, 0}, {128, 128, 8, 7, 32, 8}, {352, 184, 100, 1, 0, 0},
};
constexpr CopyRun k8241[] = {
    {4, 4, 164, 1, 0, 0}, {168, 168, 8, 7, 32, 8}, {392, 224, 100, 1, 0, 0}, {492, 324, 64, 1, 0, 0},
    {556, 388, 1, 1, 0, 0},
};
constexpr CopyRun k8242[] = {
    {4, 4, 1, 1, 0, 0}, {28, 28, 84, 1, 0, 0}, {112, 112, 16, 1, 0, 0},
};
// The rule sets' heads: the bytes at 4 to 6 and the small point.
constexpr CopyRun kSetHead[] = {{4, 4, 3, 1, 0, 0}, {8, 8, 4, 1, 0, 0}};
constexpr CopyRun kSetHead1[] = {{4, 4, 1, 1, 0, 0}, {8, 8, 4, 1, 0, 0}};

#define RUNS(r) r, sizeof(r) / sizeof(r[0])
constexpr Widening k8240{"Widen8240", 5004, 3148, RUNS(k8240Rule), 8, 12, 12, 620, 392, true, true};
constexpr Widening k8245{"Widen8245", 5868, 3596, RUNS(k8245Rule), 8, 12, 12, 716, 444, true, true};
constexpr Widening k8246{"Widen8246", 4228, 2476, RUNS(k8246Rule), 8, 4, 4, 512, 304, true, true};
// The older records of these two carry no size word of their own on the way back.
constexpr Widening k8241w{"Widen8241", 596, 428, RUNS(k8241), 0, 0, 0, 0, 0, true, false};
constexpr Widening k8242w{"Widen8242", 468, 128, RUNS(k8242), 0, 0, 0, 0, 0, true, false};
#undef RUNS

constexpr bool RunsFit(const CopyRun* r, size_t n, uint32_t newSize, uint32_t oldSize)
{
    for (size_t i = 0; i < n; ++i) {
        if (uint64_t(r[i].newOff) + uint64_t(r[i].count - 1) * r[i].newStride + r[i].len > newSize ||
            uint64_t(r[i].oldOff) + uint64_t(r[i].count - 1) * r[i].oldStride + r[i].len > oldSize) {
            return false;
        }
    }
    return true;
}
static_assert(RunsFit(k8240Rule, 7, 620, 392) && RunsFit(k8245Rule, 5, 716, 444) && RunsFit(k8246Rule, 4, 512, 304),
              "rule copies");
static_assert(RunsFit(k8241, 5, 596, 428) && RunsFit(k8242, 3, 468, 128), "record copies");
static_assert(12 + 8 * 620 <= 5004 && 12 + 8 * 392 <= 3148 && 12 + 8 * 716 <= 5868 && 12 + 8 * 444 <= 3596 &&
                  4 + 8 * 512 <= 4228 && 4 + 8 * 304 <= 2476,
              "rules inside their sets");

void Copy(const CopyRun* runs, size_t n, uint8_t* nw, uint8_t* old, bool widen)
{
    for (size_t i = 0; i < n; ++i) {
        const CopyRun& r = runs[i];
        for (uint32_t k = 0; k < r.count; ++k) {
            uint8_t* a = nw + r.newOff + k * r.newStride;
            uint8_t* b = old + r.oldOff + k * r.oldStride;
            if (widen) {
                std::memcpy(a, b, r.len);
            } else {
                std::memcpy(b, a, r.len);
            }
        }
    }
}

int Run(const Widening& w, ApiSpan newer, ApiSpan older, bool widen)
{
    if (newer.p == nullptr || older.p == nullptr) {
        return ConvNullBuffer(w.name);
    }
    if (newer.cap < w.newSize || older.cap < w.oldSize) {
        return ConvFail(w.name, FLK_ERR_PARAMETER, "size", widen ? newer.cap : older.cap);
    }
    std::memset(widen ? newer.p : older.p, 0, widen ? w.newSize : w.oldSize);
    if (w.rules == 0) {
        Copy(w.runs, w.runCount, newer.p, older.p, widen);
    } else {
        if (w.newFrom == 12) {
            const bool one = w.runs == k8245Rule;
            Copy(one ? kSetHead1 : kSetHead, 2, newer.p, older.p, widen);
        }
        for (uint32_t i = 0; i < w.rules; ++i) {
            Copy(w.runs, w.runCount, newer.p + w.newFrom + i * w.newRule, older.p + w.oldFrom + i * w.oldRule, widen);
        }
    }
    if (widen && w.newSizeWord) {
        PutHost<uint32_t>(newer.p, w.newSize);
    }
    if (!widen && w.oldSizeWord) {
        PutHost<uint32_t>(older.p, w.oldSize);
    }
    return 0;
}

} // namespace

int WidenVcaRuleCfg153(ApiSpan old3148, ApiSpan new5004) { return Run(k8240, new5004, old3148, true); }

int NarrowVcaRuleCfgTo153(ApiSpan new5004, ApiSpan old3148)
{
    if (Run(k8240, new5004, old3148, false) != 0) {
        return -1;
    }
    // A rule that names its event by number goes to the older device as the bit value.
    for (uint32_t i = 0; i < 8; ++i) {
        const uint8_t* nr = new5004.p + 12 + i * kVcaRuleV41Api;
        if (nr[5] == 1) {
            uint8_t* orule = old3148.p + 12 + i * kVcaRuleApi;
            uint32_t bit = GetHost<uint32_t>(orule + 40);
            uint16_t number = GetHost<uint16_t>(nr + 6);
            ConvertVcaEventTypeV41(&bit, &number, CONV_API_TO_WIRE);
            PutHost<uint32_t>(orule + 40, bit);
        }
    }
    return 0;
}

int WidenVcaCfg405(ApiSpan old3596, ApiSpan new5868) { return Run(k8245, new5868, old3596, true); }
int NarrowVcaCfgTo405(ApiSpan new5868, ApiSpan old3596) { return Run(k8245, new5868, old3596, false); }
int WidenVcaCfg407(ApiSpan old2476, ApiSpan new4228) { return Run(k8246, new4228, old2476, true); }
int NarrowVcaCfgTo407(ApiSpan new4228, ApiSpan old2476) { return Run(k8246, new4228, old2476, false); }
int WidenVcaCfg421(ApiSpan old428, ApiSpan new596) { return Run(k8241w, new596, old428, true); }
int NarrowVcaCfgTo421(ApiSpan new596, ApiSpan old428) { return Run(k8241w, new596, old428, false); }
int WidenVcaCfg185(ApiSpan old128, ApiSpan new468) { return Run(k8242w, new468, old128, true); }
int NarrowVcaCfgTo185(ApiSpan new468, ApiSpan old128) { return Run(k8242w, new468, old128, false); }
