// The network records. IPv4 words travel unswapped (host-order integers), so
// every address here uses the host-order forms.
#include "module/config/device/NetworkCfg.h"

#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

// One interface of the two-interface record: wire 64, API 304.
constexpr FieldDesc kNetIfFields[] = {
    fld::Ipv4Host(0, 0),   fld::Ipv6(4, 16),   fld::Ipv4Host(24, 144), fld::Ipv6(28, 160),
    fld::U32(48, 288),     fld::U16(52, 292),  fld::U16(54, 294),      fld::Bytes(56, 296, 6),
};
// The two trailing zeros mean neither side of an interface has a size word, as kNetCfg carries one
// for the whole record.
FLK_RECORD(kNetIf, kNetIfFields, 64, 304, 0, 0);

// Each side has its own offsets, which drift apart because an address pair takes 24 wire bytes but
// 144 API bytes. The two interfaces end at 4 + 2*64 = 132 and 4 + 2*304 = 612, where the next
// field starts, so resizing kNetIf moves everything after it.
constexpr FieldDesc kNetCfgFields[] = {
    fld::Nested(4, 4, &kNetIf, 2, 64, 304),
    fld::Repeat(fld::IpPair(132, 612, true), 3, 24, 144),
    fld::Repeat(fld::U16(204, 1044), 3, 2, 2),
    fld::Bytes(210, 1050, 2),
    fld::Repeat(fld::IpPair(220, 1052, true), 2, 24, 144),
    fld::Bytes(268, 1340, 64),
    fld::U16(334, 1406),
    fld::Repeat(fld::IpPair(340, 1408, true), 2, 24, 144),
    fld::U32(388, 1696),
    fld::Bytes(392, 1700, 32),
    fld::Bytes(424, 1732, 16),   // four words, carried as they are
    fld::IpPair(444, 1748, true),
};
FLK_RECORD(kNetCfg, kNetCfgFields, 492, 1956, 4, 4);
constexpr RecordPolicy kNetCfgPolicy = Len32Policy("ConvertNetCfg");

// One interface of the four-interface record: wire 140, API 740.
constexpr FieldDesc kNetIfExFields[] = {
    fld::Ipv4Host(0, 0),
    fld::Ipv6(4, 16),
    fld::Ipv4Host(24, 144),
    fld::Ipv6(28, 160),
    fld::U32(48, 288),
    fld::Byte(52, 292),
    fld::U16(54, 294),
    fld::Bytes(56, 296, 6),
    fld::Byte(64, 304),
    fld::Repeat(fld::IpPair(68, 308, true), 3, 24, 144),
};
// The three pairs end at 68 + 3*24 = 140 and 308 + 3*144 = 740. These sizes must equal the strides
// given to Nested in kNetCfgEx.
FLK_RECORD(kNetIfEx, kNetIfExFields, 140, 740, 0, 0);

// Four interfaces run from 8 to 8 + 4*140 = 568 on the wire and 8 + 4*740 = 2968 in the API
// record. Gaps differ by side: the pair at API 3482 ends at 3626, and the next field waits until
// 3628.
constexpr FieldDesc kNetCfgExFields[] = {
    fld::Bytes(4, 4, 3),
    fld::Nested(8, 8, &kNetIfEx, 4, 140, 740),
    fld::Repeat(fld::IpPair(568, 2968, true), 3, 24, 144),
    fld::Repeat(fld::U16(640, 3400), 3, 2, 2),
    fld::Bytes(646, 3406, 64),
    fld::Repeat(fld::U16(710, 3470), 3, 2, 2),
    fld::IpPair(724, 3482, true),
    fld::U32(748, 3628),
    fld::Bytes(752, 3632, 32),
    fld::Bytes(784, 3664, 16),
    fld::IpPair(804, 3680, true),
};
FLK_RECORD(kNetCfgEx, kNetCfgExFields, 852, 3848, 4, 4);
constexpr RecordPolicy kNetCfgExPolicy = Len32Policy("ConvertNetCfgEx");

} // namespace

int ConvertNetCfg(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kNetCfg, kNetCfgPolicy, wire, api, direction);
}

int ConvertNetCfgEx(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kNetCfgEx, kNetCfgExPolicy, wire, api, direction);
}
