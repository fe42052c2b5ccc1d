/*
 * Fills option lists from built-in tables and converts disk and discovery records between
 * big-endian wire bytes and host-order API bytes. Each table goes through PutEntry into a list
 * that the caller has zeroed, and the two ability functions place such lists behind a head and
 * number them. The reply converters check the whole length through CountedEntries before they
 * write, then run the single-entry converter once per entry. The update request is built the other
 * way, a condition followed by one item. API records are plain byte buffers here, so their numbers
 * go through the host-order helpers.
 */
#include "module/config/LocalAbilityOptions.h"

#include <cstring>

#include "base/crypto/LoginBase64.h"
#include "base/globalcontrol/LastError.h"
#include "module/config/ConvertBaseParam.h"

namespace {

// One table row: the number stored in the entry and the text shown for it. The number is a code of
// its own and need not equal the row's position.
struct Option {
    uint32_t value;
    const char* name;
};

// The copy lets p have any alignment, which a cast to a uint32_t pointer would not.
void PutHost32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

uint32_t GetHost32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint16_t GetHost16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void PutHost16(uint8_t* p, uint16_t v)
{
    std::memcpy(p, &v, 2);
}

// Entry k starts at 40 + 52 * k, so entry 45 is at 2380. k is not checked here; it must stay below
// 256.
void PutEntry(uint8_t* list, uint32_t k, uint32_t value, const char* name)
{
    uint8_t* e = list + OptionList::kEntries + OptionList::kEntrySize * k;
    PutHost32(e, value);
    std::memset(e + 4, 0, OptionList::kNameSize);
    // At most 47 characters are copied over the zeroed field, so the 48th byte always ends the
    // name.
    std::strncpy(reinterpret_cast<char*>(e + 4), name, OptionList::kNameSize - 1);
}

// N comes from the table itself, so the stored count follows when a row is added. The word at
// offset 0, the list kind, is left to the caller.
template <size_t N>
int FillFrom(uint8_t* list, const Option (&options)[N])
{
    static_assert(N <= OptionList::kMaxEntries, "an option list holds at most 256 entries");
    for (uint32_t k = 0; k < N; ++k)
        PutEntry(list, k, options[k].value, options[k].name);
    PutHost32(list + OptionList::kCountOffset, N);
    return 0;
}

int Fail17()
{
    SetLastErrorNumber(FLK_ERR_PARAMETER);
    return -1;
}

}  // namespace

// The codes have gaps: row 5 holds code 6 (QVGA) and row 6 holds code 13. Look a resolution up by
// its code, never by its position.
int FillResolutionOptions(uint8_t* list)
{
    static const Option kFilled[] = {
        {0, "DCIF"},       {1, "CIF"},        {2, "QCIF"},       {3, "4CIF"},       {4, "2CIF"},
        {6, "QVGA"},       {13, "576*576"},   {16, "VGA"},       {17, "UXGA"},      {18, "SVGA"},
        {19, "HD720p"},    {20, "XVGA"},      {21, "HD900p"},    {22, "SXGAp"},     {23, "1536*1536"},
        {24, "1920*1920"}, {27, "1920*1080"}, {28, "2560*1920"}, {29, "1600*304"},  {30, "2048*1536"},
        {31, "2448*2048"}, {32, "2448*1200"}, {33, "2448*800"},  {34, "XGA"},       {35, "SXGA"},
        {36, "WD1"},       {37, "1080i"},     {38, "WXGA+"},     {39, "HD_F"},      {40, "HD_H"},
        {41, "HD_Q"},      {42, "2336*1744"}, {43, "1920*1456"}, {44, "2592*2048"}, {45, "3296*2472"},
        {46, "1376*768"},  {47, "1366*768"},  {48, "1360*768"},  {49, "WSXGA+"},
    };
    static_assert(sizeof kFilled / sizeof kFilled[0] == 39, "entries 0 to 38");
    FillFrom(list, kFilled);
    // Entries 39 to 44 stay empty; the last one stands in entry 45.
    PutEntry(list, 45, 56, "2304*1296");
    // Replaces the 39 that FillFrom stored, so it must come after that call. With 46, a reader
    // reaches entry 45 and passes six entries that hold code 0 and an empty name, provided the
    // list was zeroed.
    PutHost32(list + OptionList::kCountOffset, 46);
    return 0;
}

// A separate numbering from the long list: 0 is CIF here but DCIF there, and 3 is UXGA here but
// 4CIF there. Codes must not be carried from one to the other.
int FillResolutionOptionsShort(uint8_t* list)
{
    static const Option kOptions[] = {
        {0, "CIF"},          {1, "QCIF"},           {2, "D1"},
        {3, "UXGA(1600x1200)"}, {4, "SVGA(800x600)"}, {5, "HD720p(1280x720)"},
        {6, "VGA"},          {7, "XVGA"},           {8, "HD900p"},
        {9, "HD1080(1920*1080)"}, {10, "2560*1920"}, {11, "1600*304"},
        {12, "2048*1536"},   {13, "2448*2048"},     {14, "2448*1200"},
        {15, "2448*800"},    {16, "XGA(1024*768)"}, {17, "SXGA(1280*1024)"},
        {18, "WD1"},         {19, "1080i"},         {20, "576*576"},
        {21, "1536*1536"},   {22, "1920*1920"},
    };
    static_assert(sizeof kOptions / sizeof kOptions[0] == 23, "23 short resolutions");
    return FillFrom(list, kOptions);
}

// The codes run from 0 to 24 but the rates do not rise with them: 12 is "16", 13 is "20" and 14 is
// "15".
int FillFrameRateOptions(uint8_t* list)
{
    static const Option kOptions[] = {
        {0, "25/30"}, {1, "1/16"}, {2, "1/8"}, {3, "1/4"}, {4, "1/2"}, {5, "1"},   {6, "2"},
        {7, "4"},     {8, "6"},    {9, "8"},   {10, "10"}, {11, "12"}, {12, "16"}, {13, "20"},
        {14, "15"},   {15, "18"},  {16, "22"}, {17, "25"}, {18, "30"}, {19, "35"}, {20, "40"},
        {21, "45"},   {22, "50"},  {23, "55"}, {24, "60"},
    };
    static_assert(sizeof kOptions / sizeof kOptions[0] == 25, "25 frame rates");
    return FillFrom(list, kOptions);
}

// Codes start at 2, so row k holds k + 2 up to "16384K" in row 25; the last row breaks the pattern
// with all bits set for a self-defined rate.
int FillBitRateOptions(uint8_t* list)
{
    static const Option kOptions[] = {
        {2, "32K"},    {3, "48K"},    {4, "64K"},    {5, "80K"},    {6, "96K"},    {7, "128K"},
        {8, "160K"},   {9, "192K"},   {10, "224K"},  {11, "256K"},  {12, "320K"},  {13, "384K"},
        {14, "448K"},  {15, "512K"},  {16, "640K"},  {17, "768K"},  {18, "896K"},  {19, "1024K"},
        {20, "1280K"}, {21, "1536K"}, {22, "1792K"}, {23, "2048K"}, {24, "3072K"}, {25, "4096K"},
        {26, "8192K"}, {27, "16384K"}, {0xFFFFFFFFu, "SelfDef"},
    };
    static_assert(sizeof kOptions / sizeof kOptions[0] == 27, "27 bit rates");
    return FillFrom(list, kOptions);
}

int FillBitRateTypeOptions(uint8_t* list)
{
    static const Option kOptions[] = {{0, "VBR"}, {1, "CBR"}};
    return FillFrom(list, kOptions);
}

int FillStreamTypeOptions(uint8_t* list)
{
    static const Option kOptions[] = {{0, "Main Stream"}, {1, "Sub Stream"}, {2, "Event"}, {3, "Third Stream"}};
    return FillFrom(list, kOptions);
}

// List j starts at 8 + 13352 * j, the last one at 93472. The record has room for twelve lists but
// eight are filled, so the bytes from 106824 on stay as the caller zeroed them.
int FillLocalCompressionAbility(uint8_t* record)
{
    PutHost32(record, LocalAbility::kCompressionSize);
    PutHost32(record + 4, LocalAbility::kLists);
    typedef int (*Filler)(uint8_t*);
    // The position in this array is the list kind written below, so reordering it changes what a
    // list means. Kinds 1, 2, 3 and 7 share the long resolution table.
    static const Filler kFillers[LocalAbility::kLists] = {
        FillStreamTypeOptions, FillResolutionOptions, FillResolutionOptions, FillResolutionOptions,
        FillFrameRateOptions,  FillBitRateTypeOptions, FillBitRateOptions,   FillResolutionOptions,
    };
    for (uint32_t j = 0; j < LocalAbility::kLists; ++j) {
        uint8_t* list = record + 8 + OptionList::kSize * j;
        PutHost32(list, j);
        kFillers[j](list);
    }
    return 0;
}

// A single list, marked as kind 1 and using the short numbering instead of the long one that kind
// 1 has in the compression record.
int FillLocalResolutionAbility(uint8_t* record)
{
    PutHost32(record + 4, 1);
    uint8_t* list = record + 8;
    PutHost32(list, 1);
    return FillResolutionOptionsShort(list);
}

// Two words change byte order and the 32 bytes between them are copied. Bytes 40 to 51 of the
// target are not written and keep what they held.
int ConvertDiskListEntry(WireSpan wire, ApiSpan api, int direction)
{
    if (!wire.p || !api.p || wire.n < DiskList::kEntrySize || api.cap < DiskList::kEntrySize)
        return Fail17();
    if (direction) {
        PutHost32(api.p, GetBe32(wire.p));
        std::memcpy(api.p + 4, wire.p + 4, 32);
        PutHost32(api.p + 36, GetBe32(wire.p + 36));
    } else {
        PutBe32(wire.p, GetHost32(api.p));
        std::memcpy(wire.p + 4, api.p + 4, 32);
        PutBe32(wire.p + 36, GetHost32(api.p + 36));
    }
    return 0;
}

// Each address takes 24 bytes on the wire and 144 in the API record. The four in a row start at
// wire 100 and API 220, so the last is at wire 172 and API 652, and the two single bytes follow at
// 196 and 796. Bytes behind those two are not written on either side; BuildWispUpdateRequest
// clears its buffer beforehand for that reason.
int ConvertWispInfo(WireSpan wire, ApiSpan api, int direction)
{
    if (!wire.p || !api.p || wire.n < WispInfo::kWireSize || api.cap < WispInfo::kApiSize)
        return Fail17();
    uint8_t* w = wire.p;
    uint8_t* a = api.p;
    char* text = reinterpret_cast<char*>(a);
    ConvertIpAddr(w, text, direction, 1);
    if (direction) {
        PutHost16(a + 144, GetBe16(w + 24));
        PutHost16(a + 146, GetBe16(w + 26));
        std::memcpy(a + 148, w + 28, 48);
        std::memcpy(a + 196, w + 76, 16);  // four words, kept as they come
        PutHost16(a + 212, GetBe16(w + 92));
        std::memcpy(a + 214, w + 94, 4);
        std::memcpy(a + 218, w + 98, 2);
        for (int i = 0; i < 4; ++i)
            ConvertIpAddr(w + 100 + 24 * i, text + 220 + 144 * i, 1, 1);
        a[796] = w[196];
        a[797] = w[197];
    } else {
        // The whole target is not cleared here, so the last four bytes of each 24-byte address
        // slot are zeroed one by one.
        std::memset(w + 20, 0, 4);
        PutBe16(w + 24, GetHost16(a + 144));
        PutBe16(w + 26, GetHost16(a + 146));
        std::memcpy(w + 28, a + 148, 48);
        std::memcpy(w + 76, a + 196, 16);
        PutBe16(w + 92, GetHost16(a + 212));
        std::memcpy(w + 94, a + 214, 4);
        std::memcpy(w + 98, a + 218, 2);
        for (int i = 0; i < 4; ++i) {
            ConvertIpAddr(w + 100 + 24 * i, text + 220 + 144 * i, 0, 1);
            std::memset(w + 100 + 24 * i + 20, 0, 4);
        }
        w[196] = a[796];
        w[197] = a[797];
    }
    return 0;
}

int ConvertWispInfoCond(WireSpan wire, ApiSpan api, int direction)
{
    if (direction != 0 || !wire.p || !api.p || wire.n < WispInfo::kCondWireSize ||
        api.cap < WispInfo::kCondApiSize) {
        return Fail17();
    }
    uint8_t* w = wire.p;
    uint8_t* a = api.p;
    std::memset(w, 0, WispInfo::kCondWireSize);
    // At most the first 16 bytes of the text; its Base64 form is cut to the
    // 16 characters before the address record.
    size_t len = strnlen(reinterpret_cast<const char*>(a), 16);
    // Sixteen input bytes give 24 Base64 characters, which fit in this buffer. Starting from zeros
    // pads a short result, and an empty text leaves the 16-byte slot zero.
    char encoded[32] = {0};
    if (len > 0)
        Base64EncodeWrapped(a, static_cast<uint32_t>(len), encoded);
    std::memcpy(w, encoded, 16);
    ConvertIpAddr(w + 16, reinterpret_cast<char*>(a + 16), 0, 1);
    std::memset(w + 36, 0, 4);
    PutBe16(w + 40, GetHost16(a + 160));
    return 0;
}

namespace {

// The entry count of a counted reply, or -1 (error 6) when the length does
// not match it.
int64_t CountedEntries(const uint8_t* reply, uint64_t replyLength, uint64_t entrySize, uint64_t maxEntries)
{
    // A missing or short reply counts as a bad reply, error 6, and not as a bad argument.
    if (!reply || replyLength < 4) {
        SetLastErrorNumber(FLK_ERR_VERSION_MISMATCH);
        return -1;
    }
    const uint64_t count = GetBe32(reply);
    // Three disk entries need exactly 3 * 52 + 4 = 160 bytes, and an empty list exactly 4. The
    // limit on the count also keeps the entries inside the fixed API list.
    if (count > maxEntries || count * entrySize + 4 != replyLength) {
        SetLastErrorNumber(FLK_ERR_VERSION_MISMATCH);
        return -1;
    }
    return static_cast<int64_t>(count);
}

}  // namespace

// The API list must have its full 13320 bytes even for an empty reply. Both checks come before the
// first write, so a failure leaves the list untouched, and entries beyond the count are never
// written.
int ConvertDiskListReply(const uint8_t* reply, uint64_t replyLength, uint8_t* apiList, uint64_t apiCapacity)
{
    if (!apiList || apiCapacity < DiskList::kApiSize)
        return Fail17();
    const int64_t count = CountedEntries(reply, replyLength, DiskList::kEntrySize, DiskList::kMaxEntries);
    if (count < 0)
        return -1;
    PutHost32(apiList, DiskList::kApiSize);
    PutHost32(apiList + 4, static_cast<uint32_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        // The cast only satisfies the span type: with direction 1 the entry converter reads the
        // wire side and does not write it.
        WireSpan w{const_cast<uint8_t*>(reply) + 4 + DiskList::kEntrySize * i, DiskList::kEntrySize};
        ApiSpan a{apiList + DiskList::kApiEntries + DiskList::kEntrySize * i, DiskList::kEntrySize};
        // The result can be ignored, since both spans are non-null and exactly one entry long.
        ConvertDiskListEntry(w, a, 1);
    }
    return 0;
}

int ConvertWispInfoListReply(const uint8_t* reply, uint64_t replyLength, uint8_t* apiList, uint64_t apiCapacity)
{
    if (!apiList || apiCapacity < WispInfo::kListApiSize)
        return Fail17();
    const int64_t count = CountedEntries(reply, replyLength, WispInfo::kWireSize, WispInfo::kMaxItems);
    if (count < 0)
        return -1;
    PutHost32(apiList, WispInfo::kListApiSize);
    // The count field has 16 bits here, and the limit of 256 fits. Item i goes from 4 + 256 * i to
    // 12 + 956 * i, so item 2 moves from 516 to 1924.
    PutHost16(apiList + 4, static_cast<uint16_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        WireSpan w{const_cast<uint8_t*>(reply) + 4 + WispInfo::kWireSize * i, WispInfo::kWireSize};
        ApiSpan a{apiList + WispInfo::kListApiItems + WispInfo::kApiSize * i, WispInfo::kApiSize};
        ConvertWispInfo(w, a, 1);
    }
    return 0;
}

// The spans below state fixed sizes, so the caller must supply 162 bytes of condition and 956
// bytes of item. If the condition fails, the request is already cleared and must not be sent.
int BuildWispUpdateRequest(uint8_t* condApi, uint8_t* itemApi, uint8_t* request)
{
    if (!condApi || !itemApi || !request)
        return Fail17();
    std::memset(request, 0, kWispUpdateRequestSize);
    if (ConvertWispInfoCond({request, WispInfo::kCondWireSize}, {condApi, WispInfo::kCondApiSize}, 0) != 0)
        return -1;
    return ConvertWispInfo({request + WispInfo::kCondWireSize, WispInfo::kWireSize}, {itemApi, WispInfo::kApiSize}, 0);
}
