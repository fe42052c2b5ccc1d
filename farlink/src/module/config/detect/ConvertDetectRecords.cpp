/*
 * Converts detection conditions and records between host structs and big-endian wire structs that
 * use the same offsets on both sides. Conditions go from caller to device only: a shared loop
 * checks each entry's size word and hands the entry to a fill function. Records are described by
 * layout tables, and one loop checks the head or size word, writes the target's head and moves the
 * listed fields in either direction. The Member functions check the spans against the command's
 * count before they pass bare pointers on, because the converters themselves cannot check lengths.
 */
#include "module/config/detect/ConvertDetectRecords.h"
#include "module/config/engine/ConvSpan.h"
#include "module/config/ConfigBaseFun.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"

namespace {

int NullBuffer(const char* name)
{
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "%s buffer is NULL", name);
    return Refuse(FLK_ERR_PARAMETER);
}

// Writes the size big-endian in two bytes, then a zero version and a zero byte 3. A size of 892
// goes out as 03 7C 00 00.
void PutHead(uint8_t* w, uint32_t size)
{
    wire::PutBe16(w, uint16_t(size));
    w[2] = 0;
    w[3] = 0;
}

typedef bool (*CondFill)(uint8_t* w, const uint8_t* a);

// A count of 0 converts nothing and returns 0, while the record loop below takes it as one entry.
// The reading direction returns -1 with no error set here. Entries before a failing one stay
// written.
int Conditions(uint32_t count, uint8_t* wire, const uint8_t* api, int direction, uint32_t size, CondFill fill,
               const char* name)
{
    if (wire == nullptr || api == nullptr) {
        return NullBuffer(name);
    }
    if (direction != 0) {
        return -1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* a = api + size_t(i) * size;
        // Checked before the fill, so an entry with a wrong size leaves its wire bytes untouched.
        if (GetHost<uint32_t>(a) != size) {
            return Refuse(FLK_ERR_PARAMETER);
        }
        if (!fill(wire + size_t(i) * size, a)) {
            return -1;
        }
    }
    return 0;
}

bool FillChannelGroup(uint8_t* w, const uint8_t* a)
{
    PutHead(w, kChannelGroupSize);
    wire::PutBe32(w + 4, GetHost<uint32_t>(a + 4));
    wire::PutBe32(w + 8, GetHost<uint32_t>(a + 8));
    w[12] = a[12];
    return true;
}

bool FillIoOut(uint8_t* w, const uint8_t* a)
{
    PutHead(w, kIoOutCondSize);
    w[4] = a[4];
    return true;
}

// The nested block's own sizes go out as constants.
bool FillMulStreamGroup(uint8_t* w, const uint8_t* a)
{
    PutHead(w, kMulStreamGroupSize);
    wire::PutBe32(w + 4, GetHost<uint32_t>(a + 4));
    // The block at 8 is 112 bytes long and ends at 120. The one inside it at 12 is 72 long and
    // ends at 84, where the next word is written. The caller's own values at 8 and 12 are not
    // read.
    wire::PutBe32(w + 8, 112);
    wire::PutBe32(w + 12, 72);
    std::memcpy(w + 16, a + 16, 32);
    wire::PutBe32(w + 48, GetHost<uint32_t>(a + 48));
    wire::PutBe32(w + 84, GetHost<uint32_t>(a + 84));
    return true;
}

bool FillRoiDetect(uint8_t* w, const uint8_t* a)
{
    // Tested before the head is written. False makes the whole call return -1, and the log line is
    // the only trace of the cause.
    if (GetHost<uint32_t>(a + 8) != 112) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "ConvertRoiDetectMultiStreamCfg size[%d] is wrong",
                    int(GetHost<uint32_t>(a + 8)));
        return false;
    }
    PutHead(w, kRoiDetectCondSize);
    wire::PutBe32(w + 4, GetHost<uint32_t>(a + 4));
    wire::PutBe32(w + 8, 112);
    // This inner size is passed on from the caller, unlike the constant in the stream group above.
    wire::PutBe32(w + 12, GetHost<uint32_t>(a + 12));
    std::memcpy(w + 16, a + 16, 32);
    wire::PutBe32(w + 48, GetHost<uint32_t>(a + 48));
    wire::PutBe32(w + 84, GetHost<uint32_t>(a + 84));
    w[120] = a[120];
    w[121] = a[121];
    return true;
}

// A record of single bytes, u32 words and raw runs at the same offsets on both sides.
struct Run {
    uint32_t at, len;
};
// The offsets hold for both sides. Each count must match its list: the unused places are zero, so
// a count too high would convert offset 0 and overwrite the head or size word.
struct Layout {
    uint32_t size;
    const uint32_t* bytes;
    size_t nBytes;
    uint32_t words[3 + 2 + 8];   // the single words
    size_t nWords;
    Run arrays[3];               // runs of u32 words: (offset, count)
    size_t nArrays;
    Run raws[2];
    size_t nRaws;
    // The two clear flags apply to the target entry, the API one on a get and the wire one on a
    // set. Without the flag, bytes that no list names keep what the buffer held. versionFirst
    // makes a get refuse any version but 0.
    bool clearGet, clearSet, versionFirst;
    const char* name;
};

const uint32_t kFaceBytes[] = {4, 5, 6};
const uint32_t kTwoBytes[] = {4, 5};
// The runs fit together: 64 words from 20 end at 276, the raw 224 bytes from 340 end at 564, where
// two single words follow, and the second 64 words run from 572 to 828.
const Layout kFace = {kFaceDetectSize, kFaceBytes, 3, {8, 12, 16, 564, 568}, 5, {{20, 64}, {572, 64}}, 2,
                      {{340, 224}}, 1, false, false, false, "ConvertFaceDetect"};
const Layout kRoiNum = {kRoiDetectNumSize, nullptr, 0, {4, 8, 12, 304}, 4, {{16, 8}, {308, 8}}, 2, {{48, 256}}, 1,
                        false, false, false, "ConvertRoiDetectNum"};
const Layout k3356 = {kCfg3356Size, kTwoBytes, 2, {232, 236, 240, 564, 568}, 5, {{244, 64}, {572, 64}}, 2,
                      {{8, 224}}, 1, true, true, false, "ConvertCfg3356"};
const Layout k3364 = {kCfg3364Size, kTwoBytes, 2, {8, 12, 16}, 3, {{20, 64}}, 1, {}, 0, true, true, true,
                      "ConvertCfg3364"};

// Copies what the layout lists and leaves offsets 0 to 3 to the caller, since the head differs
// between the two sides. Source and target must be different buffers.
void Move(const Layout& l, uint8_t* dst, const uint8_t* src, bool toHost)
{
    for (size_t i = 0; i < l.nBytes; ++i) {
        dst[l.bytes[i]] = src[l.bytes[i]];
    }
    // Converts one 32-bit value at the same offset on both sides; single words and word runs both
    // go through it.
    auto word = [&](uint32_t o) {
        if (toHost) {
            PutHost<uint32_t>(dst + o, wire::GetBe32(src + o));
        } else {
            wire::PutBe32(dst + o, GetHost<uint32_t>(src + o));
        }
    };
    for (size_t i = 0; i < l.nWords; ++i) {
        word(l.words[i]);
    }
    for (size_t i = 0; i < l.nArrays; ++i) {
        for (uint32_t k = 0; k < l.arrays[i].len; ++k) {
            word(l.arrays[i].at + 4 * k);
        }
    }
    for (size_t i = 0; i < l.nRaws; ++i) {
        std::memcpy(dst + l.raws[i].at, src + l.raws[i].at, l.raws[i].len);
    }
}

int Records(const Layout& l, uint32_t count, uint8_t* wire, uint8_t* api, int direction)
{
    if (wire == nullptr || api == nullptr) {
        return NullBuffer(l.name);
    }
    // The count is widened to one here, so callers must provide room for one entry even when they
    // pass 0.
    for (uint32_t i = 0, n = count == 0 ? 1 : count; i < n; ++i) {
        uint8_t* w = wire + size_t(i) * l.size;
        uint8_t* a = api + size_t(i) * l.size;
        if (direction != 0) {
            // Byte 3 counts multiples of 65535 on top of the 16-bit length. The sizes used here
            // are all below 65535, so a nonzero byte 3 always fails the comparison.
            const uint32_t length = wire::GetBe16(w) + 65535u * w[3];
            if ((l.versionFirst && w[2] != 0) || length != l.size) {
                return Refuse(FLK_ERR_VERSION_MISMATCH);
            }
            if (l.clearGet) {
                // Must come before the size word is written, or it would be wiped again.
                std::memset(a, 0, l.size);
            }
            PutHost<uint32_t>(a, l.size);
            Move(l, a, w, true);
        } else {
            // The caller's size word is tested before the wire entry is cleared or written.
            if (GetHost<uint32_t>(a) != l.size) {
                return Refuse(FLK_ERR_PARAMETER);
            }
            if (l.clearSet) {
                std::memset(w, 0, l.size);
            }
            PutHead(w, l.size);
            Move(l, w, a, false);
        }
    }
    return 0;
}

// Checks both spans for a command and then runs the converter. The products are 64-bit and cannot
// overflow. With a count of 2, face records need 2 x 892 = 1784 bytes on each side.
int Member(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api, uint32_t size,
           int (*fn)(uint32_t, uint8_t*, uint8_t*, int))
{
    const uint64_t n = ctx->dwCount == 0 ? 1 : ctx->dwCount;
    // A count of 0xFFFFFFFF is refused outright and is not treated as a number of entries.
    if (ctx->dwCount == 0xFFFFFFFF || wire.p == nullptr || api.p == nullptr || api.cap < n * size) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    if (wire.n < n * size) {
        return Refuse(ctx->dwDirection != 0 ? 6 : 17);
    }
    // The original count is passed, not n; the record loop turns 0 into 1 by the same rule, so the
    // checked and the converted lengths agree.
    return fn(ctx->dwCount, wire.p, api.p, int(ctx->dwDirection));
}

} // namespace

int ConvertChannelGroup(uint32_t count, uint8_t* wire, const uint8_t* api, int direction)
{
    return Conditions(count, wire, api, direction, kChannelGroupSize, FillChannelGroup, "ConvertChannelGroup");
}

int ConvertIOOutCondCfg(uint32_t count, uint8_t* wire, const uint8_t* api, int direction)
{
    return Conditions(count, wire, api, direction, kIoOutCondSize, FillIoOut, "ConvertIOOutCondCfg");
}

int ConvertMulStreamChannelGroup(uint32_t count, uint8_t* wire, const uint8_t* api, int direction)
{
    return Conditions(count, wire, api, direction, kMulStreamGroupSize, FillMulStreamGroup,
                      "ConvertMulStreamChannelGroup");
}

int ConvertRoiDetect(uint32_t count, uint8_t* wire, const uint8_t* api, int direction)
{
    // This pass only logs the first wrong entry size; the refusal comes from the shared loop
    // below, which meets the same entry again. The null test is needed because the loop reads the
    // entries first.
    if (wire != nullptr && api != nullptr && direction == 0) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t size = GetHost<uint32_t>(api + size_t(i) * kRoiDetectCondSize);
            if (size != kRoiDetectCondSize) {
                WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "ConvertRoiDetect size[%d] is wrong", int(size));
                break;
            }
        }
    }
    return Conditions(count, wire, api, direction, kRoiDetectCondSize, FillRoiDetect, "ConvertRoiDetect");
}

int ConvertFaceDetect(uint32_t count, uint8_t* wire, uint8_t* api, int direction)
{
    return Records(kFace, count, wire, api, direction);
}

int ConvertRoiDetectNum(uint32_t count, uint8_t* wire, uint8_t* api, int direction)
{
    // Returned before the null test, so null buffers also give 0 in this direction.
    if (direction == 0) {
        return 0;
    }
    return Records(kRoiNum, count, wire, api, direction);
}

int ConvertCfg3356(uint32_t count, uint8_t* wire, uint8_t* api, int direction)
{
    return Records(k3356, count, wire, api, direction);
}

int ConvertCfg3364(uint32_t count, uint8_t* wire, uint8_t* api, int direction)
{
    return Records(k3364, count, wire, api, direction);
}

int MemberFaceDetect(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return Member(ctx, w, a, kFaceDetectSize, ConvertFaceDetect); }
int MemberRoiDetectNum(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a)
{
    return Member(ctx, w, a, kRoiDetectNumSize, ConvertRoiDetectNum);
}
int MemberCfg3356(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return Member(ctx, w, a, kCfg3356Size, ConvertCfg3356); }
int MemberCfg3364(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return Member(ctx, w, a, kCfg3364Size, ConvertCfg3364); }
