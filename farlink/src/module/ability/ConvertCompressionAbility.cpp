// The video part of the version 2.0 encoding ability, written from the
// per-channel compression ability records.
#include <cstring>
#include <string>
#include <vector>

#include "module/ability/AbilityRecords.h"
#include "module/ability/AbilityXmlSteps.h"
#include "module/ability/EncodeAbility.h"
#include "module/ability/XmlNavigator.h"

using abilityxml::AddLeaf;

namespace {

using namespace CompressionRecord;

// The lists sit back to back after the first 8 bytes of the record. Callers loop k below kLists,
// which keeps the pointer on a list.
const uint8_t* List(const uint8_t* record, uint32_t k)
{
    return record + 8 + kListSize * k;
}

// The count comes out of the record itself, so it is capped at kMaxItems before it bounds a loop
// or picks the last item.
uint32_t ItemCount(const uint8_t* list)
{
    uint32_t n = GetHostU32(list + kItemCount);
    return n > kMaxItems ? kMaxItems : n;
}

const uint8_t* Item(const uint8_t* list, uint32_t j)
{
    return list + kItems + kItemSize * j;
}

// A name may fill its whole field without a terminator, so strnlen bounds the read at
// kItemNameSize.
std::string ItemName(const uint8_t* item)
{
    const char* name = reinterpret_cast<const char*>(item + kItemName);
    return std::string(name, strnlen(name, kItemNameSize));
}

// Cut before the first "k", then before the first "K".
std::string CutRate(std::string s)
{
    size_t k = s.find('k');
    if (k != std::string::npos)
        s.resize(k);
    k = s.find('K');
    if (k != std::string::npos)
        s.resize(k);
    // "2048Kbps" comes back as "2048", and "16K-32k" is first cut to "16K-32" and then to "16".
    // Text with neither letter is returned whole.
    return s;
}

// What one pass over a record's lists yields. The three flags decide which stream blocks are
// written; bitrateRange tells whether bitrateMin and bitrateMax or the joined bitrates hold the
// result.
struct ChannelLists {
    bool main = false, sub = false, event = false;
    std::string frameRates;
    bool bitrateRange = false;
    std::string bitrateMin, bitrateMax, bitrates;
};

// Handles list types 0, 4 and 6 only; the resolution lists are looked up later by
// AddResolutionList. Flags from several type 0 lists add up, while a later list of type 4 or 6
// replaces the earlier one.
ChannelLists ScanLists(const uint8_t* record)
{
    ChannelLists c;
    for (uint32_t k = 0; k < kLists; ++k) {
        const uint8_t* list = List(record, k);
        const uint32_t type = GetHostU32(list + kListType);
        const uint32_t n = ItemCount(list);
        if (type == 0) {
            for (uint32_t j = 0; j < n; ++j) {
                std::string name = ItemName(Item(list, j));
                // The match is case-sensitive and takes the first hit, so a name holding both
                // "Main" and "Sub" counts as main only.
                if (name.find("Main") != std::string::npos)
                    c.main = true;
                else if (name.find("Sub") != std::string::npos)
                    c.sub = true;
                else if (name.find("Event") != std::string::npos)
                    c.event = true;
            }
        } else if (type == 4) {
            c.frameRates.clear();
            for (uint32_t j = 0; j < n; ++j) {
                if (j)
                    c.frameRates += ',';
                c.frameRates += std::to_string(GetHostU32(Item(list, j)));
            }
        } else if (type == 6) {
            // A value of -1 in the last item marks the list as a range. The n > 0 test must come
            // first, because n - 1 would wrap on an empty list.
            c.bitrateRange = n > 0 && static_cast<int32_t>(GetHostU32(Item(list, n - 1))) == -1;
            c.bitrateMin.clear();
            c.bitrateMax.clear();
            c.bitrates.clear();
            if (c.bitrateRange) {
                // Items named "32K" and "8192K" followed by the -1 item give a minimum of "32" and
                // a maximum of "8192".
                c.bitrateMin = CutRate(ItemName(Item(list, 0)));
                // The item before the last; a list of the range item alone has none.
                if (n >= 2)
                    c.bitrateMax = CutRate(ItemName(Item(list, n - 2)));
            } else {
                for (uint32_t j = 0; j < n; ++j) {
                    if (j)
                        c.bitrates += ',';
                    c.bitrates += std::to_string(GetHostU32(Item(list, j)));
                }
            }
        }
    }
    return c;
}

// The first match wins here, unlike in ScanLists; null means that the record has no such list.
const uint8_t* FirstListOfType(const uint8_t* record, uint32_t type)
{
    for (uint32_t k = 0; k < kLists; ++k)
        if (GetHostU32(List(record, k) + kListType) == type)
            return List(record, k);
    return nullptr;
}

// A VideoResolutionList below the current element, from the first list of type.
void AddResolutionList(CXmlNavigator& nav, const uint8_t* record, uint32_t type, const ChannelLists& c)
{
    nav.AddChildElem("VideoResolutionList");
    const uint8_t* list = FirstListOfType(record, type);
    // Without a matching list the count is 0 and the VideoResolutionList element is still written,
    // just without entries.
    const uint32_t n = list ? ItemCount(list) : 0;
    for (uint32_t j = 0; j < n; ++j) {
        const uint8_t* item = Item(list, j);
        nav.AddChildElem("VideoResolutionEntry");
        AddLeaf(nav, "Index", std::to_string(GetHostU32(item)).c_str());
        AddLeaf(nav, "Name", ItemName(item).c_str());
        AddLeaf(nav, "VideoFrameRate", c.frameRates.c_str());
        nav.AddChildElem("VideoBitrate");
        if (c.bitrateRange) {
            AddLeaf(nav, "Min", c.bitrateMin.c_str());
            AddLeaf(nav, "Max", c.bitrateMax.c_str());
        } else {
            AddLeaf(nav, "Range", c.bitrates.c_str());
        }
        // The first step leaves VideoBitrate and the second VideoResolutionEntry, so that the next
        // entry becomes a sibling.
        nav.OutOfElem();
        nav.OutOfElem();
    }
    nav.OutOfElem();
}

// The caller must have checked the context's length for this offset. The read goes through memcpy,
// so the offset needs no alignment.
uint32_t ContextU32(const AbilityConvertContext* context, size_t offset)
{
    return GetHostU32(reinterpret_cast<const uint8_t*>(context) + offset);
}

}  // namespace

// Returns channel numbers joined by commas. A VideoChannelNumber in the request is used as it
// stands; a missing, unparsable or empty one counts as "0xff", which is expanded from the context
// to the analog channels and then the enabled IP channels.
std::string CompressionChannelList(const char* input, const AbilityConvertContext* context,
                                   uint32_t contextLength)
{
    std::string list;
    if (input) {
        CXmlNavigator req;
        if (req.Parse(input) && req.FindElem("AudioVideoCompressInfo") && req.IntoElem() &&
            req.FindElem("VideoChannelNumber"))
            list = req.GetData();
    }
    if (list.empty())
        list = "0xff";
    if (list != "0xff")
        return list;
    list.clear();
    if (!context || contextLength < AbilityIpCtx::kFirstIpChan + 4)
        return list;
    const uint8_t* ctx = reinterpret_cast<const uint8_t*>(context);
    const int analog = ctx[AbilityCtx::kAnalogChanNumOffset];
    const int firstAnalog = ctx[AbilityIpCtx::kFirstAnalogChan];
    for (int i = 0; i < analog; ++i) {
        if (!list.empty())
            list += ',';
        list += std::to_string(firstAnalog + i);
    }
    // Only the low byte of the count word is used, so the loop runs at most 255 times.
    const uint32_t ipCount = ContextU32(context, AbilityIpCtx::kIpChanCount) & 0xFF;
    const uint32_t firstIp = ContextU32(context, AbilityIpCtx::kFirstIpChan);
    for (uint32_t i = 0; i < ipCount; ++i) {
        // The offset is computed in 64 bits so that it cannot wrap before it is compared with
        // contextLength.
        const uint64_t at = AbilityIpCtx::kIpChanEnable + uint64_t(AbilityIpCtx::kIpChanStride) * i;
        // The enable bytes of channels beyond the context are not there.
        if (at >= contextLength)
            break;
        // A disabled channel is left out but keeps its number: with firstIp 33 and the second of
        // three channels disabled, the list gets 33 and 35.
        if (!ctx[at])
            continue;
        if (!list.empty())
            list += ',';
        list += std::to_string(firstIp + i);
    }
    return list;
}

// Pairs channels with records by position: the first listed channel takes the first record,
// whatever its number, so the records must come in the order of CompressionChannelList.
void ConvertCompressionAbilityToXml(CXmlNavigator& nav, const uint8_t* records, uint32_t recordsLength,
                                    const char* input, const AbilityConvertContext* context,
                                    uint32_t contextLength)
{
    const std::string channels = CompressionChannelList(input, context, contextLength);
    nav.AddRootElem("AudioVideoCompressInfo");
    nav.SetAttrib("version", "2.0");
    nav.AddChildElem("VideoCompressInfo");
    nav.AddChildElem("ChannelList");
    // The division drops an incomplete record at the end, and null records count as none.
    const uint32_t recordCount = records ? recordsLength / kSize : 0;
    uint32_t r = 0;
    size_t start = 0;
    // After the last number, start is set past size() to end the loop. The empty test is needed
    // because an empty list would otherwise pass once and yield an entry without a number.
    while (start <= channels.size() && !channels.empty()) {
        size_t comma = channels.find(',', start);
        std::string chan = channels.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? channels.size() + 1 : comma + 1;
        // One record per channel; a list longer than the records stops here.
        if (r >= recordCount)
            break;
        const uint8_t* record = records + uint64_t(kSize) * r++;
        nav.AddChildElem("ChannelEntry");
        AddLeaf(nav, "ChannelNumber", chan.c_str());
        ChannelLists c = ScanLists(record);
        if (c.main) {
            nav.AddChildElem("MainChannel");
            AddResolutionList(nav, record, 1, c);
            nav.OutOfElem();
        }
        if (c.sub) {
            nav.AddChildElem("SubChannelList");
            nav.AddChildElem("SubChannelEntry");
            AddLeaf(nav, "Index", "1");
            AddResolutionList(nav, record, 2, c);
            nav.OutOfElem();
            nav.OutOfElem();
        }
        if (c.event) {
            nav.AddChildElem("EventChannel");
            AddResolutionList(nav, record, 3, c);
            nav.OutOfElem();
        }
        nav.OutOfElem();
    }
    nav.ResetPos();
}
