/*
 * Moves configuration records between the device's big-endian wire layout and the host-order API
 * layout, with a RecordPolicy deciding how the head, clearing and size word are treated around the
 * field list. ConvertRecord drives one record: it checks the spans, has the head checked or
 * written, and hands the field list to RunFields. ConvertBatch works out an item count, checks
 * both buffers for the whole run and then calls ConvertRecord item by item. Refusals found here
 * end in ConvFail or ConvNullBuffer, which set the last error and return -1, so callers pass that
 * value straight on.
 */
#include "module/config/engine/RecordPolicy.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"

// The high byte counts units of 65535, not 65536, so the four bytes can't be read as one shifted
// integer. A low word of 4465 with a high byte of 1 gives 4465 + 65535 = 70000.
VersionedHead ReadVersionedHead(const uint8_t* wire)
{
    return VersionedHead{uint64_t(GetBe16(wire)) + uint64_t(wire[3]) * 65535u, wire[2]};
}

// Inverse of ReadVersionedHead: 70000 is stored as low word 4465 and high byte 1. The quotient
// must fit one byte, so total has to stay below 256 * 65535 = 16776960.
void WriteVersionedHead(uint8_t* wire, uint64_t total, uint8_t version)
{
    PutBe16(wire, uint16_t(total % 65535u));
    wire[2] = version;
    wire[3] = uint8_t(total / 65535u);
}

int ConvFail(const char* name, uint32_t error, const char* what, uint64_t value)
{
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "%s %s[%llu] is wrong", name, what, (unsigned long long)value);
    SetLastErrorNumber(error);
    return -1;
}

int ConvNullBuffer(const char* name)
{
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "%s buffer is NULL", name);
    SetLastErrorNumber(FLK_ERR_PARAMETER);
    return -1;
}

namespace {

// CheckWireHead reads up to byte 3 with no bounds check of its own, so ConvertRecord uses this to
// demand four bytes even where wireSize is smaller.
uint32_t HeadLen(HeadForm h) { return h == HeadForm::None ? 0 : 4; }

// Returns 0 when the head fits, or -1 with the error already set. The caller must have checked
// that the span holds wireSize bytes and the head. *skip means the head is accepted but this
// record is not to be converted.
int CheckWireHead(const RecordDesc& d, const RecordPolicy& pol, WireSpan wire, uint8_t recordVersion, bool* skip)
{
    const uint8_t* w = wire.p;
    *skip = false;
    switch (pol.head) {
    case HeadForm::None:
        return 0;
    case HeadForm::Len32: {
        uint32_t len = GetBe32(w);
        return len == d.wireSize ? 0 : ConvFail(pol.name, pol.getError, "size", len);
    }
    case HeadForm::Len16V0:
    case HeadForm::Len16Any:
    case HeadForm::Len16V1: {
        uint16_t len = GetBe16(w);
        uint8_t ver = w[2];
        // Len16Any shares this branch but matches neither test, so its version byte may hold any
        // value.
        if ((pol.head == HeadForm::Len16V0 && ver != 0) || (pol.head == HeadForm::Len16V1 && ver != 1)) {
            return ConvFail(pol.name, pol.getError, "version", ver);
        }
        return len == d.wireSize ? 0 : ConvFail(pol.name, pol.getError, "size", len);
    }
    case HeadForm::Versioned: {
        VersionedHead h = ReadVersionedHead(w);
        // When both the device and the caller use a non-zero version, the length is not compared
        // and ConvertRecord returns success with the API record untouched.
        if (h.version != 0 && recordVersion != 0) {
            *skip = true;
            return 0;
        }
        bool ok;
        // A version 0 head must give exactly wireSize; the policy's compare rule matters only for
        // later versions.
        if (h.version == 0) {
            ok = h.total == d.wireSize;
        } else if (pol.compare == HeadCompare::AtLeast16) {
            // Looks at the low word alone and ignores the high byte, so a total of 70000 is
            // compared as 4465.
            ok = GetBe16(w) >= d.wireSize;
        } else if (pol.compare == HeadCompare::MoreThanTotal) {
            ok = h.total > d.wireSize;
        } else if (pol.compare == HeadCompare::AtLeastTotal) {
            ok = h.total >= d.wireSize;
        } else {
            ok = h.total == d.wireSize;
        }
        return ok ? 0 : ConvFail(pol.name, pol.getError, "size", h.total);
    }
    case HeadForm::VersionedTail: {
        // The index is within the record only because ConvertRecord runs ValidatePolicy before
        // this function.
        const uint32_t tail = w[pol.tailLenOff];
        if (tail > kTrailingTextMax) {
            return ConvFail(pol.name, FLK_ERR_PARAMETER, "trailing length", tail);
        }
        // The text lies behind the fixed part: a 40-byte record with a 10-byte text needs 50
        // bytes. The sum is made in 64 bits so that it cannot wrap.
        if (wire.n < uint64_t(d.wireSize) + tail) {
            return ConvFail(pol.name, pol.getError, "size", wire.n);
        }
        // Only a record of version 1 says its length.
        if (w[2] == 1 && GetBe16(w) != uint64_t(d.wireSize) + tail) {
            return ConvFail(pol.name, pol.getError, "size", GetBe16(w));
        }
        return 0;
    }
    }
    return 0;
}

// Must run after the wire record is cleared, or the clear would wipe the head. The 16-bit forms
// don't write byte 3, so it keeps whatever the clear left there.
void WriteWireHead(const RecordDesc& d, const RecordPolicy& pol, uint8_t* w, uint8_t recordVersion)
{
    switch (pol.head) {
    case HeadForm::None:
        break;
    case HeadForm::Len32:
        PutBe32(w, d.wireSize);
        break;
    case HeadForm::Len16V0:
    case HeadForm::Len16Any:
        PutBe16(w, uint16_t(d.wireSize));
        w[2] = 0;
        break;
    case HeadForm::Len16V1:
        PutBe16(w, uint16_t(d.wireSize));
        w[2] = 1;
        break;
    case HeadForm::Versioned:
        WriteVersionedHead(w, d.wireSize, recordVersion);
        break;
    case HeadForm::VersionedTail:
        break;   // never sent
    }
}

} // namespace

// Any direction other than CONV_WIRE_TO_API is handled as a set. On a get, all head checks come
// before the first write, so a refused head leaves the API record as it was.
int ConvertRecord(const RecordDesc& d, const RecordPolicy& pol, WireSpan wire, ApiSpan api, int direction,
                  uint8_t recordVersion)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(pol.name);
    }
    if (direction == CONV_WIRE_TO_API) {
        if (wire.n < d.wireSize || wire.n < HeadLen(pol.head)) {
            return ConvFail(pol.name, pol.getError, "size", wire.n);
        }
        if (api.cap < d.apiSize) {
            return ConvFail(pol.name, FLK_ERR_PARAMETER, "size", api.cap);
        }
        bool skip = false;
        // Has to come before CheckWireHead, which uses tailLenOff as an index, and before the tail
        // copy, which relies on 32 free bytes at tailApiOff.
        if (pol.head == HeadForm::VersionedTail && !ValidatePolicy(d, pol)) {
            return ConvFail(pol.name, FLK_ERR_PARAMETER, "trailing place", pol.tailApiOff);
        }
        if (CheckWireHead(d, pol, wire, recordVersion, &skip) != 0) {
            return -1;
        }
        if (skip) {
            return 0;
        }
        // With a non-zero recordVersion both the clear and the size word are left out, so bytes
        // outside the field list keep what the caller put there.
        if (pol.clear == ClearRule::Whole && recordVersion == 0) {
            std::memset(api.p, 0, d.apiSize);
        }
        if (pol.head != HeadForm::None && recordVersion == 0) {
            // Written after the clear, which would otherwise erase it. LeaveZero stores 0
            // explicitly, so the word is zero even under ClearRule::Nothing.
            uint32_t v = pol.apiSizeRule == ApiSizeRule::ApiSize      ? d.apiSize
                         : pol.apiSizeRule == ApiSizeRule::WireLength ? d.wireSize
                                                                      : 0;
            PutHost<uint32_t>(api.p, v);
        }
        if (RunFields(d, wire.p, api.p, direction) != 0) {
            return -1;
        }
        if (pol.head == HeadForm::VersionedTail) {
            // CheckWireHead has limited the length to 32. No terminator is added, so a full
            // 32-byte text fills its place to the last byte.
            std::memcpy(api.p + pol.tailApiOff, wire.p + d.wireSize, wire.p[pol.tailLenOff]);
        }
        return 0;
    }
    if (pol.head == HeadForm::VersionedTail) {
        return ConvFail(pol.name, FLK_ERR_PARAMETER, "direction", uint64_t(direction));   // these records only come in
    }
    if (api.cap < d.apiSize) {
        return ConvFail(pol.name, pol.setError, "size", api.cap);
    }
    if (wire.n < d.wireSize) {
        return ConvFail(pol.name, FLK_ERR_PARAMETER, "size", wire.n);
    }
    // For a non-zero version only the version byte is set here; length, clearing and fields are
    // left to the caller, and the API record is not read.
    if (pol.head == HeadForm::Versioned) {
        wire.p[2] = recordVersion;
        if (recordVersion != 0) {
            return 0;
        }
    }
    if (pol.checkApiSizeOnSet && pol.head != HeadForm::None) {
        uint32_t sz = GetHost<uint32_t>(api.p);
        if (sz != d.apiSize) {
            return ConvFail(pol.name, pol.setError, "size", sz);
        }
    }
    // Bytes that no field covers go out as zero. The order is clear, head, fields, since each step
    // writes over the one before.
    if (pol.clear == ClearRule::Whole) {
        std::memset(wire.p, 0, d.wireSize);
    }
    WriteWireHead(d, pol, wire.p, recordVersion);
    return RunFields(d, wire.p, api.p, direction);
}

int ConvertBatch(const RecordDesc& d, const RecordPolicy& pol, const BatchRule& rule, uint32_t count, WireSpan wire,
                 ApiSpan api, int direction, uint32_t* converted)
{
    // Set before any check, so a call refused early reports 0 items.
    if (converted != nullptr) {
        *converted = 0;
    }
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(pol.name);
    }
    const bool get = direction == CONV_WIRE_TO_API;
    const uint64_t lead = rule.leadingCount ? 4 : 0;
    uint64_t n = count;
    // This is -1 as a signed count. It is accepted only on a get, where the reply itself can tell
    // how many items there are.
    if (count == 0xFFFFFFFFu) {
        if (!rule.allowAll || !get) {
            return ConvFail(pol.name, FLK_ERR_PARAMETER, "count", count);
        }
        if (rule.leadingCount) {
            if (wire.n < 4) {
                return ConvFail(pol.name, FLK_ERR_VERSION_MISMATCH, "size", wire.n);
            }
            n = GetBe32(wire.p);
        } else {
            // Division rounds down: 200 bytes of 76-byte records give 2 items and the last 48
            // bytes are ignored.
            n = d.wireSize == 0 ? 0 : wire.n / d.wireSize;
        }
    } else if (count == 0) {
        n = rule.zero == BatchZero::OneItem ? 1 : 0;
    }
    // Three 76-byte items behind a leading count need 4 + 228 = 232 bytes. A count taken from the
    // reply passes through the same check, so one larger than the data is refused before any item
    // is read.
    const uint64_t wireNeed = lead + n * d.wireSize;
    const uint64_t apiNeed = n * d.apiSize;
    if (get && wire.n < wireNeed) {
        return ConvFail(pol.name, FLK_ERR_VERSION_MISMATCH, "size", wire.n);
    }
    if (!get && wire.n < wireNeed) {
        return ConvFail(pol.name, FLK_ERR_PARAMETER, "size", wire.n);
    }
    if (api.cap < apiNeed) {
        return ConvFail(pol.name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    if (!get && rule.leadingCount) {
        PutBe32(wire.p, uint32_t(n));
    }
    int result = 0;
    uint32_t done = 0;
    for (uint64_t i = 0; i < n; ++i) {
        // Each item sees only its own bytes. A record with a non-empty trailing text therefore
        // fails its size check in a batch, as the span ends at wireSize.
        WireSpan w{wire.p + lead + i * d.wireSize, d.wireSize};
        ApiSpan a{api.p + i * d.apiSize, d.apiSize};
        if (ConvertRecord(d, pol, w, a, direction) != 0) {
            result = -1;
            // If the second of three items fails, stopping gives 1 item done and going on can give
            // 2; the result is -1 either way. When going on, the done count does not tell which
            // items succeeded.
            if (rule.stopAtFirstFailure) {
                break;
            }
            continue;
        }
        ++done;
    }
    if (converted != nullptr) {
        *converted = done;
    }
    return result;
}
