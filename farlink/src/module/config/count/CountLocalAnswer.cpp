// 9113 to 9117 answered without their device commands: the entries are taken
// from the matrix device status record, numbered from the login data (9113,
// 9115, 9116) or from the decoder ability's groups (9114). Every count the
// device gives is bounded by what the status record holds.
#include <cstring>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConfigReentry.h"
#include "module/config/ConfigRoadCalls.h"
#include "module/config/count/CountRoads.h"

namespace {

// As dwCount this asks for all entries; the output then begins with their number.
constexpr uint32_t kAll = 0xFFFFFFFF;
// The areas adjoin: 4 + 32 * 52 = 1668, 1668 + 32 * 108 = 5124, and two runs of 32 bytes lead to
// 5156 and 5188.
constexpr uint32_t kTable1At = 4, kTable1Entry = 52, kTable1Count = 32;
constexpr uint32_t kTable2At = 1668, kTable2Entry = 108, kTable2Count = 32;
constexpr uint32_t kValues9115At = 5124, kValues9116At = 5156, kValuesCount = 32;
constexpr uint32_t kInputBitsAt = 5188;
constexpr uint16_t kDevType624 = 201;

// One item ready to be copied out. bytes points into the status record, so that buffer must
// outlive the entries and must not be resized.
struct Entry {
    uint32_t number;
    const uint8_t* bytes;   // nullptr: a 32-bit value
    uint32_t value;
};

uint32_t Host32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The entries of 9114 over the ability's groups; false with error 6 when
// they do not fit the status record.
bool DecoderGroups(const CONFIG_PARAM* ctx, const uint8_t* status, std::vector<Entry>& out)
{
    const ConfigReentry& r = GetConfigReentry();
    if (r.GetDeviceAbility == nullptr) {
        SetLastErrorNumber(FLK_ERR_NOT_SUPPORT);
        return false;
    }
    const bool six = ctx->wDevType == kDevType624;
    std::vector<uint8_t> ability(six ? kDecoderAbility624Size : kDecoderAbility608Size, 0);
    if (!r.GetDeviceAbility(ctx->lUserID, six ? 624 : 608, nullptr, 0, reinterpret_cast<char*>(ability.data()),
                            uint32_t(ability.size()))) {
        RoadInnerFailed();
        return false;
    }
    struct Group {
        uint32_t count, first;
    };
    std::vector<Group> groups;
    if (six) {
        for (uint32_t g = 0; g < 6; ++g) {
            const uint8_t* grp = &ability[10 + 660 * g];
            // A group's first number is its own byte plus a base shared by all six: 1 with a base
            // of 32 gives 33.
            groups.push_back({grp[0], uint32_t(grp[2]) + ability[5]});
        }
    } else {
        for (uint32_t at : {12u, 144u, 276u, 408u}) {
            groups.push_back({ability[at], ability[at + 1]});
        }
    }
    uint32_t k = 0;
    for (const Group& g : groups) {
        // k never exceeds 32, so the subtraction cannot wrap. With 30 entries placed, a group of 3
        // is refused.
        if (g.count > kTable2Count - k) {
            SetLastErrorNumber(FLK_ERR_VERSION_MISMATCH);
            return false;
        }
        for (uint32_t j = 0; j < g.count; ++j, ++k) {
            // k runs on across the groups while the numbers start anew in each. With groups of 4
            // and 2 starting at 1 and 33, number 33 uses the fifth table entry.
            out.push_back({g.first + j, status + kTable2At + kTable2Entry * k, 0});
        }
    }
    return true;
}

bool Entries(const CONFIG_PARAM* ctx, const uint8_t* info, const uint8_t* status, std::vector<Entry>& out)
{
    const uint32_t start = info[266];
    switch (ctx->dwCommand) {
    case 9113: {
        const uint32_t n = info[265];
        if (n > kTable1Count) {
            return SetLastErrorNumber(FLK_ERR_VERSION_MISMATCH), false;
        }
        for (uint32_t i = 0; i < n; ++i) {
            out.push_back({start + i, status + kTable1At + kTable1Entry * i, 0});
        }
        return true;
    }
    case 9114:
        return DecoderGroups(ctx, status, out);
    // Just 9115 and 9116 arrive here, as the caller refuses other commands and answers 9117 before
    // calling.
    default: {
        const uint32_t n = ctx->dwCommand == 9115 ? info[267] : info[268];
        const uint32_t at = ctx->dwCommand == 9115 ? kValues9115At : kValues9116At;
        if (n > kValuesCount) {
            return SetLastErrorNumber(FLK_ERR_VERSION_MISMATCH), false;
        }
        for (uint32_t i = 0; i < n; ++i) {
            // The status record holds one byte per value; it is widened to 32 bits.
            out.push_back({start + i, nullptr, status[at + i]});
        }
        return true;
    }
    }
}

void PutEntry(uint8_t* dst, const Entry& e, uint32_t size, uint32_t numberAt)
{
    if (e.bytes == nullptr) {
        std::memcpy(dst, &e.value, 4);
        return;
    }
    std::memcpy(dst, e.bytes, size);
    // Must follow the copy, because the number's place lies inside the record and would be
    // overwritten.
    std::memcpy(dst + numberAt, &e.number, 4);
}

void PutStatus(CONFIG_PARAM* ctx, uint32_t i, uint32_t value)
{
    if (ctx->lpStatusList != nullptr) {
        std::memcpy(static_cast<uint8_t*>(ctx->lpStatusList) + 4 * size_t(i), &value, 4);
    }
}

} // namespace

// Checks the request, fetches the device status once and answers from it. A listed request fills
// one slot and one status word per wanted number; a request for all gets a count and the entries,
// without status words.
int AnswerMatrixItemsLocally(CONFIG_PARAM* ctx)
{
    const uint32_t cmd = ctx->dwCommand;
    if (cmd < 9113 || cmd > 9117) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    const uint8_t* cond = static_cast<const uint8_t*>(ctx->lpCondBuffer);
    uint8_t* out = static_cast<uint8_t*>(ctx->lpOutBuffer);
    const bool all = ctx->dwCount == kAll;
    if (out == nullptr || (all && cmd == 9117)) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    // The 64-bit product matters: 0x40000000 numbers would need 0 bytes in 32-bit arithmetic and
    // pass.
    if (!all && (cond == nullptr || ctx->dwCondBufferSize < 4 * uint64_t(ctx->dwCount))) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    uint32_t input = 0;
    if (cmd == 9117) {
        input = Host32(cond);
        if (input == 0 || input > 8 || ctx->dwOutBufferSize < 4) {
            return Refuse(FLK_ERR_PARAMETER);
        }
    }
    USER_LOGIN_DATA login;
    if (GetUserCtrl()->GetUserDataByIndex(ctx->lUserID, &login) != 0) {
        return SEL_FAILED;
    }
    const ConfigReentry& r = GetConfigReentry();
    if (r.MatrixGetDeviceStatus_V41 == nullptr) {
        return Refuse(FLK_ERR_NOT_SUPPORT);
    }
    std::vector<uint8_t> status(kMatrixStatusSize, 0);
    if (!r.MatrixGetDeviceStatus_V41(ctx->lUserID, status.data())) {
        return RoadInnerFailed();
    }
    if (cmd == 9117) {
        // Inputs count from 1, so input 3 is bit 2, and a status byte of 0x04 gives 1. The range
        // check above keeps the shift between 0 and 7.
        const uint32_t bit = (status[kInputBitsAt] >> (input - 1)) & 1;
        std::memcpy(out, &bit, 4);
        PutStatus(ctx, 0, 0);
        return SEL_SERVED;
    }
    // Entries reads the counts and the start number at fixed byte offsets, so it depends on the
    // layout of USER_LOGIN_DATA.
    const uint8_t* info = reinterpret_cast<const uint8_t*>(&login);
    std::vector<Entry> entries;
    if (!Entries(ctx, info, status.data(), entries)) {
        return SEL_FAILED;
    }
    const uint32_t size = cmd == 9113 ? kTable1Entry : cmd == 9114 ? kTable2Entry : 4;
    // For the 4-byte values the 80 has no effect, since PutEntry returns before using it.
    const uint32_t numberAt = cmd == 9113 ? 28 : 80;
    const uint64_t room = ctx->dwOutBufferSize;
    if (all) {
        const uint32_t n = uint32_t(entries.size());
        // Checked before the first write. For 9113 with 32 entries the need is 4 + 32 * 52 = 1668
        // bytes.
        if (room < 4 + uint64_t(n) * size) {
            return Refuse(FLK_ERR_PARAMETER);
        }
        std::memcpy(out, &n, 4);
        for (uint32_t i = 0; i < n; ++i) {
            PutEntry(out + 4 + size_t(i) * size, entries[i], size, numberAt);
        }
        return SEL_SERVED;
    }
    if (room < uint64_t(ctx->dwCount) * size) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    for (uint32_t i = 0; i < ctx->dwCount; ++i) {
        const uint32_t want = Host32(cond + 4 * size_t(i));
        uint32_t result = 17;   // an item the device does not have
        for (const Entry& e : entries) {
            if (e.number == want) {
                // The slot follows the request's order, not the device's. If a number occurs twice
                // among the entries the first one is used.
                PutEntry(out + size_t(i) * size, e, size, numberAt);
                result = 0;
                break;
            }
        }
        // An unknown number fails just its own item: its output slot is left unwritten and the
        // call as a whole still counts as served.
        PutStatus(ctx, i, result);
    }
    return SEL_SERVED;
}
