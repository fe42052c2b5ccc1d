/*
 * Converts one record between its big-endian wire form and its host-order API form by walking a
 * constexpr list of field descriptions. RunFields picks the fields carried in the requested
 * direction, steps through their repeats and hands each item to RunOne, which switches on the
 * field kind; nested records and union arms come back into RunFields with the item as their new
 * base. Bounds are not checked here: the buffers must be at least the record's sizes, and the
 * offsets rely on the compile-time validator. A refused value stops the walk with an error,
 * leaving the fields before it already written.
 */
#include "module/config/engine/FieldKinds.h"

#include <cstring>

#include "base/crypto/ConfigScramble.h"
#include "base/globalcontrol/LastError.h"
#include "module/config/ConvertBaseParam.h"

namespace {

// The keepMask bits bypass the table and are put back at the end. With keepMask 0x80, 0x83 is
// looked up as 0x03, and if that maps to 5 the result is 0x85. A value without a pair becomes the
// direction's default rather than passing through, and the first matching pair wins.
uint8_t RemapByte(const RemapTable* t, uint8_t v, bool decode)
{
    const RemapPair* pairs = decode ? t->decode : t->encode;
    uint8_t n = decode ? t->decodeCount : t->encodeCount;
    uint8_t keep = v & t->keepMask;
    uint8_t low = v & uint8_t(~t->keepMask);
    uint8_t out = decode ? t->decodeDefault : t->encodeDefault;
    for (uint8_t i = 0; i < n; ++i) {
        if (pairs[i].from == low) {
            out = pairs[i].to;
            break;
        }
    }
    return uint8_t(out | keep);
}

uint16_t Limit(uint16_t v, uint32_t limit) { return v >= limit ? uint16_t(limit) : v; }

// Any width other than 1 or 2 writes four bytes, so a field's length must be 1, 2 or 4.
void PutConst(uint8_t* p, uint32_t width, uint32_t value, bool network)
{
    if (width == 1) {
        p[0] = uint8_t(value);
    } else if (width == 2) {
        network ? PutBe16(p, uint16_t(value)) : PutHost<uint16_t>(p, uint16_t(value));
    } else {
        network ? PutBe32(p, value) : PutHost<uint32_t>(p, value);
    }
}

// On a get only the API side is written. A set writes the wire side, and Limit16 and PictureRect
// also change the caller's record. A return of -1 means the value was refused; RunFields then
// makes sure an error number is set.
int RunOne(const FieldDesc& f, uint8_t* w, uint8_t* a, int dir)
{
    const bool get = dir == CONV_WIRE_TO_API;
    switch (f.kind) {
    case FieldKind::Bytes:
    case FieldKind::U16Raw:
    case FieldKind::U32Raw:
        get ? std::memcpy(a, w, f.wireLen) : std::memcpy(w, a, f.wireLen);
        return 0;
    case FieldKind::Scrambled:
        get ? std::memcpy(a, w, f.wireLen) : std::memcpy(w, a, f.wireLen);
        // The scramble runs on the copy just written, so the source buffer keeps its bytes.
        ScrambleConfigBuffer(get ? a : w, f.wireLen);
        return 0;
    case FieldKind::U16:
        get ? PutHost<uint16_t>(a, GetBe16(w)) : PutBe16(w, GetHost<uint16_t>(a));
        return 0;
    case FieldKind::U32:
        get ? PutHost<uint32_t>(a, GetBe32(w)) : PutBe32(w, GetHost<uint32_t>(a));
        return 0;
    case FieldKind::LowByteOfU32:
        // A get drops the upper 24 bits (0x00000105 gives 5); a set sends them as zero.
        get ? void(a[0] = uint8_t(GetBe32(w))) : PutBe32(w, a[0]);
        return 0;
    case FieldKind::Flags:
        for (uint32_t i = 0; i < f.arg; ++i) {
            if (get) {
                a[i] = (w[i / 8] >> (i % 8)) & 1;
            } else {
                // Bits are only ORed in, so the wire bytes must be zero before a set or old bits
                // survive. Flag 10 lands in bit 2 of byte 1.
                w[i / 8] |= uint8_t((a[i] & 1) << (i % 8));
            }
        }
        return 0;
    case FieldKind::FlagsBE32: {
        // The set builds the whole word from zero and stores it once, so unlike Flags it does not
        // depend on a cleared record.
        uint32_t v = get ? GetBe32(w) : 0;
        for (uint32_t i = 0; i < f.arg; ++i) {
            if (get) {
                a[i] = (v >> i) & 1;
            } else if (a[i] & 1) {
                v |= 1u << i;
            }
        }
        if (!get) {
            PutBe32(w, v);
        }
        return 0;
    }
    case FieldKind::FirstSetBit:
        if (get) {
            uint32_t v = GetBe32(w);
            uint32_t idx = 0;
            while (idx < 32 && !(v >> idx & 1)) {
                ++idx;
            }
            // An empty mask and a mask with bit 0 set both read as index 0. Only the lowest bit
            // survives a round trip: 0x0C reads as 2, and 2 is sent as 0x04. An index of 32 or
            // more is sent as an empty mask.
            PutHost<uint32_t>(a, v == 0 ? 0 : idx);
        } else {
            uint32_t idx = GetHost<uint32_t>(a);
            PutBe32(w, idx < 32 ? 1u << idx : 0);
        }
        return 0;
    case FieldKind::Ipv4Net:
    case FieldKind::Ipv4Host:
        ConvertIpv4Addr(w, reinterpret_cast<char*>(a), dir, f.kind == FieldKind::Ipv4Host);
        return 0;
    case FieldKind::Ipv6:
        ConvertIpv6Addr(w, reinterpret_cast<char*>(a), dir);
        return 0;
    case FieldKind::IpPair:
        ConvertIpAddr(w, reinterpret_cast<char*>(a), dir, int(f.arg));
        if (!get && f.wireLen > 20) {
            std::memset(w + 20, 0, f.wireLen - 20);   // also where nothing cleared the record first
        }
        return 0;
    case FieldKind::Milli16:
        get ? PutHost<float>(a, NetShortToFloat(w)) : FloatToNetShort(w, GetHost<float>(a));
        return 0;
    case FieldKind::Milli32:
        get ? PutHost<float>(a, NetLongToFloat(w)) : FloatToNetLong(w, GetHost<float>(a));
        return 0;
    case FieldKind::Milli32Round:
        get ? PutHost<float>(a, NetLongToFloat(w)) : FloatToNetLongRound(w, GetHost<float>(a));
        return 0;
    case FieldKind::PointF: {
        // Local floats give the helper aligned storage, since the API bytes may sit at any offset;
        // RectF and the seconds kinds do the same.
        float p[2];
        std::memcpy(p, a, 8);
        ConvertPointF(w, p, dir);
        if (get) {
            std::memcpy(a, p, 8);
        }
        return 0;
    }
    case FieldKind::RectF: {
        float r[4];
        std::memcpy(r, a, 16);
        if (ConvertRectF(w, r, dir) == 0) {
            return -1;   // a refused rectangle is not sent as zeros
        }
        if (get) {
            std::memcpy(a, r, 16);
        }
        return 0;
    }
    case FieldKind::RectShort:
        ConvertRectShort(w, a, dir);
        return 0;
    case FieldKind::PointShort:
        ConvertPointShort(w, a, dir);
        return 0;
    case FieldKind::TimeBlock:
        for (int i = 0; i < 6; ++i) {
            get ? PutHost<uint32_t>(a + 4 * i, GetBe32(w + 4 * i)) : PutBe32(w + 4 * i, GetHost<uint32_t>(a + 4 * i));
        }
        return 0;
    case FieldKind::Time8:
        get ? PutHost<uint16_t>(a, GetBe16(w)) : PutBe16(w, GetHost<uint16_t>(a));
        get ? std::memcpy(a + 2, w + 2, 6) : std::memcpy(w + 2, a + 2, 6);
        return 0;
    case FieldKind::SecondsLocal:
    case FieldKind::SecondsUtc: {
        uint32_t t[6];
        std::memcpy(t, a, 24);
        ConvertTimeToTimeT(w, t, dir, f.kind == FieldKind::SecondsUtc);
        if (get) {
            std::memcpy(a, t, 24);
        }
        return 0;
    }
    // Wire 6 and wire 9 both read as 6, and 6 is always sent as 9.
    case FieldKind::Schedule96:
        if (get) {
            a[0] = w[0] == 9 ? 6 : w[0];
        } else {
            w[0] = a[0] == 6 ? 9 : a[0];
        }
        return 0;
    case FieldKind::StreamFlag: {
        // With arg set, bit 7 is masked off before the comparison and restored after: wire 0x81
        // reads as 0x80, and API 0x81 is sent as 0x83.
        uint8_t keep = f.arg ? 0x80 : 0;
        if (get) {
            uint8_t v = w[0] & uint8_t(~keep);
            a[0] = uint8_t((v == 1 ? 0 : 1) | (w[0] & keep));
        } else {
            uint8_t v = a[0] & uint8_t(~keep);
            w[0] = uint8_t((v == 0 ? 1 : 3) | (a[0] & keep));
        }
        return 0;
    }
    case FieldKind::Remap:
        if (get) {
            a[0] = RemapByte(f.remap, w[0], true);
        } else {
            w[0] = RemapByte(f.remap, a[0], false);
        }
        return 0;
    case FieldKind::Inverted:
        get ? void(a[0] = w[0] ? 0 : 1) : void(w[0] = a[0] ? 0 : 1);
        return 0;
    case FieldKind::Const:
        get ? PutConst(a, f.apiLen, f.arg, false) : PutConst(w, f.wireLen, f.arg, true);
        return 0;
    case FieldKind::Limit16:
        if (get) {
            PutHost<uint16_t>(a, GetBe16(w));
        } else {
            uint16_t v = Limit(GetHost<uint16_t>(a), f.arg);
            PutHost<uint16_t>(a, v);   // the caller's record holds what was sent
            PutBe16(w, v);
        }
        return 0;
    case FieldKind::PictureRect:
        if (get) {
            for (int i = 0; i < 4; ++i) {
                PutHost<uint16_t>(a + 2 * i, GetBe16(w + 2 * i));
            }
        } else {
            // The origin is limited first so that the subtractions below cannot go negative. With
            // arg 704, x 600 and width 200 reach 800, so the width becomes 104; an x of 900
            // becomes 704 with width 0.
            uint32_t x = Limit(GetHost<uint16_t>(a), f.arg);
            uint32_t y = Limit(GetHost<uint16_t>(a + 2), f.arg2);
            uint32_t wd = GetHost<uint16_t>(a + 4);
            uint32_t ht = GetHost<uint16_t>(a + 6);
            if (x + wd >= f.arg) {
                wd = f.arg - x;
            }
            if (y + ht >= f.arg2) {
                ht = f.arg2 - y;
            }
            const uint16_t v[4] = {uint16_t(x), uint16_t(y), uint16_t(wd), uint16_t(ht)};
            for (int i = 0; i < 4; ++i) {
                PutHost<uint16_t>(a + 2 * i, v[i]);
                PutBe16(w + 2 * i, v[i]);
            }
        }
        return 0;
    case FieldKind::Nested:
        // The sub-record's offsets count from this item's start. An error set inside it is kept by
        // the outer run.
        return RunFields(*f.sub, w, a, dir);
    case FieldKind::Milli32Plus360:
        if (get) {
            // Offset first, then scale: 360000 is exactly 0.0 and 0 exactly -360.0 (a
            // single-precision 0.001 would leave 360000 at 1.7e-5).
            PutHost<float>(a, float(((long double)GetBe32(w) - 360000.0L) / 1000.0L));
        } else {
            // The shift lets an unsigned word carry negative values down to -360.0, which goes out
            // as 0.
            FloatToNetLong(w, GetHost<float>(a) + 360.0f);
        }
        return 0;
    case FieldKind::Union:
        return 0;   // run by RunFields, which knows where the kind byte is
    case FieldKind::Tenths16:
        if (!get) {
            return -1;
        }
        // As the thousandths: the single-precision constant, the product in long double.
        PutHost<float>(a, float((long double)GetBe16(w) * (long double)0.1f));
        return 0;
    case FieldKind::ChannelMask:
        ConvertChannelBitMask(w, a, dir);
        return 0;
    }
    return 0;
}

} // namespace

int RunFields(const RecordDesc& d, uint8_t* wire, uint8_t* api, int direction)
{
    // Any direction other than CONV_WIRE_TO_API is treated as a set.
    const uint8_t want = direction == CONV_WIRE_TO_API ? DIR_GET : DIR_SET;
    for (size_t i = 0; i < d.fieldCount; ++i) {
        const FieldDesc& f = d.fields[i];
        if (!(f.dirs & want)) {
            continue;
        }
        for (uint32_t k = 0; k < f.count; ++k) {
            uint8_t* w = wire + f.wireOff + uint64_t(k) * f.wireStride;
            uint8_t* a = api + f.apiOff + uint64_t(k) * f.apiStride;
            if (f.kind == FieldKind::Union) {
                // The kind byte is found from the start of the record, not of the item, so all
                // repeats of a union share it. When no arm matches, nothing is written and the
                // union keeps what the buffer held, so it is zero only if the record was cleared
                // first.
                const uint8_t kind = direction == CONV_WIRE_TO_API ? wire[f.arg] : api[f.arg2];
                for (uint32_t i = 0; i < f.armCount; ++i) {
                    if (f.arms[i].kind == kind && RunFields(*f.arms[i].desc, w, a, direction) != 0) {
                        return -1;
                    }
                }
                continue;
            }
            if (RunOne(f, w, a, direction) != 0) {
                // An error number that is already set is kept; the general parameter error only
                // fills in when there is none.
                if (GetLastErrorNumber() == 0) {
                    SetLastErrorNumber(FLK_ERR_PARAMETER);
                }
                return -1;
            }
        }
    }
    return 0;
}
