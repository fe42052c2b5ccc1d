// The built-in option lists, and the disk-list, discovery and update-condition
// records against the Python vectors in both directions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "VectorFile.h"
#include "base/globalcontrol/LastError.h"
#include "module/ability/EncodeAbility.h"
#include "module/ability/XmlNavigator.h"
#include "module/config/LocalAbilityOptions.h"

namespace {

// Compares the built-in option lists and the list records with fixed values and stored vectors,
// byte by byte. U32 and Entries read the packed lists at their offsets, so the tests depend on the
// byte layout and not on a struct. The compression record is checked twice, first as raw lists and
// then as the XML document made from it, where tags are counted. The record tests convert each
// vector from wire to API form and back, and the last test joins the same wire entries into whole
// replies. Error numbers are read right after the refused call, before another call can replace
// them.
uint32_t U32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// One decoded option: the number that stands for it and the name shown for it.
struct Entry {
    uint32_t value;
    std::string name;
};

// Turns a packed list into entries. The count comes from the list itself, so the loop also stops
// at kMaxEntries and a wrong count cannot lead it past the entry table.
std::vector<Entry> Entries(const uint8_t* list)
{
    std::vector<Entry> out;
    uint32_t n = U32(list + OptionList::kCountOffset);
    for (uint32_t k = 0; k < n && k < OptionList::kMaxEntries; ++k) {
        const uint8_t* e = list + OptionList::kEntries + OptionList::kEntrySize * k;
        // An entry is a 4-byte value followed by a name field of 48 bytes. strnlen ends the name
        // at byte 48 when it fills the field and has no terminator.
        out.push_back({U32(e), std::string(reinterpret_cast<const char*>(e + 4), strnlen(reinterpret_cast<const char*>(e + 4), 48))});
    }
    return out;
}

TEST(LocalAbilityOptions, TheListsHoldTheirValuesAndNames)
{
    // The record starts as zeros so that the loop over the tail can tell a byte the filler wrote
    // from one it left alone.
    std::vector<uint8_t> rec(LocalAbility::kCompressionSize, 0);
    ASSERT_EQ(FillLocalCompressionAbility(rec.data()), 0);
    EXPECT_EQ(U32(&rec[0]), 160232u);
    // The head is two words, the second being the number of lists, so list j starts at 8 + kSize *
    // j and list 0 at byte 8.
    EXPECT_EQ(U32(&rec[4]), 8u);
    // The first word of each list is its kind, and in this record it equals the position of the
    // list.
    for (uint32_t j = 0; j < 8; ++j)
        EXPECT_EQ(U32(&rec[8 + OptionList::kSize * j]), j) << j;
    const uint8_t* streams = &rec[8];
    std::vector<Entry> s = Entries(streams);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[3].name, "Third Stream");
    // Lists 1, 2, 3 and 7 are held to the same resolution entries, so a change to one of them has
    // to be made in all four.
    for (uint32_t j : {1u, 2u, 3u, 7u}) {
        std::vector<Entry> r = Entries(&rec[8 + OptionList::kSize * j]);
        ASSERT_EQ(r.size(), 46u);
        EXPECT_EQ(r[0].name, "DCIF");
        EXPECT_EQ(r[38].value, 49u);
        EXPECT_EQ(r[38].name, "WSXGA+");
        // Entries 39 to 44 have value 0 and no name but still count towards the 46. A reader that
        // stopped at the first empty name would miss entry 45.
        for (int k = 39; k <= 44; ++k) {
            EXPECT_EQ(r[k].value, 0u);
            EXPECT_EQ(r[k].name, "");
        }
        EXPECT_EQ(r[45].value, 56u);
        EXPECT_EQ(r[45].name, "2304*1296");
    }
    std::vector<Entry> fr = Entries(&rec[8 + OptionList::kSize * 4]);
    ASSERT_EQ(fr.size(), 25u);
    EXPECT_EQ(fr[0].name, "25/30");
    EXPECT_EQ(fr[14].name, "15");
    EXPECT_EQ(fr[24].name, "60");
    std::vector<Entry> bt = Entries(&rec[8 + OptionList::kSize * 5]);
    ASSERT_EQ(bt.size(), 2u);
    EXPECT_EQ(bt[1].name, "CBR");
    std::vector<Entry> br = Entries(&rec[8 + OptionList::kSize * 6]);
    ASSERT_EQ(br.size(), 27u);
    EXPECT_EQ(br[0].value, 2u);
    EXPECT_EQ(br[0].name, "32K");
    EXPECT_EQ(br[25].name, "16384K");
    // The value is stored unsigned, so -1 is held as 0xFFFFFFFF and needs the cast to compare as a
    // negative number.
    EXPECT_EQ(static_cast<int32_t>(br[26].value), -1);
    EXPECT_EQ(br[26].name, "SelfDef");
    // Nothing beyond the eight lists.
    for (size_t i = 8 + OptionList::kSize * 8; i < rec.size(); ++i)
        ASSERT_EQ(rec[i], 0) << i;

    // Only the first word keeps the 0xEE pattern, which makes a write to it visible. The rest is
    // zeroed before the filler runs.
    std::vector<uint8_t> res(LocalAbility::kResolutionSize, 0xEE);
    std::memset(res.data() + 4, 0, res.size() - 4);
    ASSERT_EQ(FillLocalResolutionAbility(res.data()), 0);
    EXPECT_EQ(U32(&res[0]), 0xEEEEEEEEu);  // not written
    EXPECT_EQ(U32(&res[4]), 1u);
    // The single list starts at byte 8, and its kind is 1, as for list 1 of the compression
    // record.
    EXPECT_EQ(U32(&res[8]), 1u);
    std::vector<Entry> sh = Entries(&res[8]);
    ASSERT_EQ(sh.size(), 23u);
    EXPECT_EQ(sh[9].name, "HD1080(1920*1080)");
    EXPECT_EQ(sh[22].name, "1920*1920");

    // A filler leaves the kind to its caller.
    std::vector<uint8_t> list(OptionList::kSize, 0);
    FillStreamTypeOptions(list.data());
    EXPECT_EQ(U32(list.data()), 0u);
}

// Returns the whole document as text. The string is built from the length reported in n, not from
// a terminator. EXPECT is used because a fatal ASSERT does not compile in a function that returns
// a value.
std::string Doc(CXmlNavigator& nav)
{
    std::vector<char> out(4 << 20);
    uint32_t n = 0;
    nav.ResetPos();
    EXPECT_EQ(nav.GetDocText(out.data(), static_cast<uint32_t>(out.size()), &n), 0);
    return std::string(out.data(), n);
}

// Counts matches, moving on by one character after each, so overlapping ones count too: "aa" is
// found twice in "aaa". An empty part would match at every position and once more at the end.
size_t Count(const std::string& s, const std::string& part)
{
    size_t n = 0;
    for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1))
        ++n;
    return n;
}

TEST(LocalAbilityOptions, TheCompressionRecordGivesTheDocumentItsListsPredict)
{
    std::vector<uint8_t> rec(LocalAbility::kCompressionSize, 0);
    // The status is not looked at here because the first test already asserts it for the same
    // call.
    FillLocalCompressionAbility(rec.data());
    CXmlNavigator nav;
    ConvertCompressionAbilityToXml(nav, rec.data(), static_cast<uint32_t>(rec.size()),
                                   "<AudioVideoCompressInfo><VideoChannelNumber>1</VideoChannelNumber>"
                                   "</AudioVideoCompressInfo>",
                                   nullptr, 0);
    std::string doc = Doc(nav);
    // Main, Sub and Event announced (the third stream names none of them):
    // three lists of 46 resolutions.
    EXPECT_EQ(Count(doc, "<MainChannel>"), 1u);
    EXPECT_EQ(Count(doc, "<SubChannelEntry>"), 1u);
    EXPECT_EQ(Count(doc, "<EventChannel>"), 1u);
    EXPECT_EQ(Count(doc, "<VideoResolutionEntry>"), 3u * 46u);
    // The six empty entries of each list.
    EXPECT_EQ(Count(doc, "<Name></Name>"), 3u * 6u);
    // This is the last entry of the list, behind the six empty ones, so finding it shows that the
    // conversion does not stop at the gap.
    EXPECT_EQ(Count(doc, "<Name>2304*1296</Name>"), 3u);
    std::string rates;
    // Builds "0,1,2" and so on up to "24", with no comma before the first number. That is 25
    // numbers, as many as the frame rate list has entries.
    for (int v = 0; v <= 24; ++v)
        rates += (v ? "," : "") + std::to_string(v);
    EXPECT_EQ(Count(doc, "<VideoFrameRate>" + rates + "</VideoFrameRate>"), 3u * 46u);
    // The bit rates end in SelfDef (-1): a range from 32K to 16384K, cut before K.
    EXPECT_EQ(Count(doc, "<Min>32</Min>"), 3u * 46u);
    EXPECT_EQ(Count(doc, "<Max>16384</Max>"), 3u * 46u);
    EXPECT_EQ(Count(doc, "<Range>"), 0u);
}

std::vector<uint8_t> Bytes(const cfgtest::VectorCase& c, const char* key)
{
    return c.Bytes(key);
}

TEST(ListRecords, DiskEntriesBothWays)
{
    auto cases = cfgtest::LoadVectors("lists.vec", "disk_");
    // The exact number of vectors is asserted because a loop over an empty set would pass without
    // testing anything.
    ASSERT_EQ(cases.size(), 6u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> wire = Bytes(c, "wire"), api = Bytes(c, "api");
        std::vector<uint8_t> gotApi(DiskList::kEntrySize, 0), gotWire(DiskList::kEntrySize, 0);
        // The wire span comes first in both calls and the last argument sets the direction: 1
        // reads the wire and fills the API record, 0 does the reverse. The output is therefore the
        // second span here and the first one below.
        ASSERT_EQ(ConvertDiskListEntry({wire.data(), wire.size()}, {gotApi.data(), gotApi.size()}, 1), 0);
        EXPECT_EQ(gotApi, api);
        ASSERT_EQ(ConvertDiskListEntry({gotWire.data(), gotWire.size()}, {api.data(), api.size()}, 0), 0);
        EXPECT_EQ(gotWire, wire);
    }
    // A span shorter than an entry is refused unread.
    std::vector<uint8_t> small(51), api(52);
    // The wire span is one byte short of the 52-byte entry, while the API span has its full size.
    EXPECT_EQ(ConvertDiskListEntry({small.data(), small.size()}, {api.data(), api.size()}, 1), -1);
    EXPECT_EQ(GetLastErrorNumber(), 17u);
}

TEST(ListRecords, DiscoveryItemsBothWays)
{
    auto cases = cfgtest::LoadVectors("lists.vec", "wisp_");
    ASSERT_EQ(cases.size(), 6u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> wire = Bytes(c, "wire"), api = Bytes(c, "api");
        // The two forms differ in length, so each output is sized by its own constant.
        std::vector<uint8_t> gotApi(WispInfo::kApiSize, 0), gotWire(WispInfo::kWireSize, 0);
        ASSERT_EQ(ConvertWispInfo({wire.data(), wire.size()}, {gotApi.data(), gotApi.size()}, 1), 0);
        EXPECT_EQ(gotApi, api);
        ASSERT_EQ(ConvertWispInfo({gotWire.data(), gotWire.size()}, {api.data(), api.size()}, 0), 0);
        EXPECT_EQ(gotWire, wire);
    }
    std::vector<uint8_t> wire(256), api(955);
    // The API span is one byte short of 956, the distance between items in the list checked
    // further down.
    EXPECT_EQ(ConvertWispInfo({wire.data(), wire.size()}, {api.data(), api.size()}, 1), -1);
}

// Gives a reference encoding that shares no code with the converter. It needs a POSIX system with
// a writable /tmp and the base64 command on the path.
std::string CoreutilsBase64(const std::vector<uint8_t>& bytes)
{
    // mkstemp replaces the six X characters in place, so the path has to be a writable array and
    // not a pointer to a literal.
    char path[] = "/tmp/flkb64XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    FILE* f = fdopen(fd, "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    // Closing flushes the buffered bytes, which must happen before the command reads the file. It
    // also closes fd, which belongs to the stream since fdopen.
    fclose(f);
    std::string out;
    // The option -w0 turns off line wrapping, so the output is the bare encoding with no newline
    // to strip.
    FILE* p = popen(("base64 -w0 '" + std::string(path) + "'").c_str(), "r");
    char buf[256];
    size_t n;
    // If popen fails, the loop is skipped and an empty string is returned.
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    if (p)
        pclose(p);
    // pclose has waited for the command to end, so the file is no longer being read when it is
    // removed.
    std::remove(path);
    return out;
}

TEST(ListRecords, TheUpdateConditionMatchesCoreutilsBase64)
{
    auto cases = cfgtest::LoadVectors("lists.vec", "cond_");
    ASSERT_EQ(cases.size(), 6u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> wire = Bytes(c, "wire"), api = Bytes(c, "api"), text = Bytes(c, "text");
        // The 0xAA pattern makes a byte that the converter leaves unwritten differ from the
        // vector, unless the vector holds 0xAA there.
        std::vector<uint8_t> got(WispInfo::kCondWireSize, 0xAA);
        ASSERT_EQ(ConvertWispInfoCond({got.data(), got.size()}, {api.data(), api.size()}, 0), 0);
        EXPECT_EQ(got, wire);
        // The first 16 characters of coreutils' Base64 of the same bytes, then
        // the address record.
        std::string b64 = CoreutilsBase64(std::vector<uint8_t>(text.begin(), text.begin() + std::min<size_t>(16, text.size())));
        // The field can fill all 16 bytes without a terminator, hence strnlen. Sixteen input bytes
        // encode to 24 characters, of which the field keeps the first 16, and those cover only the
        // first 12 bytes.
        std::string field(reinterpret_cast<const char*>(got.data()), strnlen(reinterpret_cast<const char*>(got.data()), 16));
        EXPECT_EQ(field, b64.substr(0, 16));
        if (text.size() == 12) {
            // Twelve bytes are four groups of three, and each group gives four characters, so
            // nothing is cut and there is no padding.
            EXPECT_EQ(b64.size(), 16u);  // twelve bytes: the whole form
        }
    }
    std::vector<uint8_t> wire(104), api(162);
    EXPECT_EQ(ConvertWispInfoCond({wire.data(), wire.size()}, {api.data(), api.size()}, 1), -1);
    EXPECT_EQ(GetLastErrorNumber(), 17u);
}

TEST(ListRecords, RepliesBecomeTheListsTheExportsHandBack)
{
    auto disks = cfgtest::LoadVectors("lists.vec", "disk_");
    auto items = cfgtest::LoadVectors("lists.vec", "wisp_");
    auto conds = cfgtest::LoadVectors("lists.vec", "cond_");
    ASSERT_GE(disks.size(), 3u);
    ASSERT_GE(items.size(), 2u);
    // Builds a reply from a count in network order and the wire entries behind it. The count is
    // passed apart from the entries so that the two can disagree on purpose.
    auto reply = [](uint32_t count, const std::vector<const cfgtest::VectorCase*>& entries) {
        std::vector<uint8_t> r = {uint8_t(count >> 24), uint8_t(count >> 16), uint8_t(count >> 8), uint8_t(count)};
        for (const auto* e : entries) {
            std::vector<uint8_t> w = e->Bytes("wire");
            r.insert(r.end(), w.begin(), w.end());
        }
        return r;
    };
    {
        std::vector<uint8_t> r = reply(3, {&disks[0], &disks[1], &disks[2]});
        std::vector<uint8_t> list(DiskList::kApiSize, 0);
        ASSERT_EQ(ConvertDiskListReply(r.data(), r.size(), list.data(), list.size()), 0);
        // 13320 is the 8-byte head plus 256 entries of 52 bytes. The size word gives the full
        // list, however few entries are filled.
        EXPECT_EQ(U32(&list[0]), 13320u);
        EXPECT_EQ(U32(&list[4]), 3u);
        for (int i = 0; i < 3; ++i) {
            std::vector<uint8_t> api = disks[i].Bytes("api");
            // Entries follow each other without gaps, so the third one starts at 8 + 52 * 2 = 112.
            EXPECT_EQ(std::memcmp(&list[8 + 52 * i], api.data(), 52), 0) << i;
        }
        // Three announced, two carried.
        std::vector<uint8_t> shortReply = reply(3, {&disks[0], &disks[1]});
        // Three entries need 4 + 3 * 52 = 160 bytes and the reply has 108.
        EXPECT_EQ(ConvertDiskListReply(shortReply.data(), shortReply.size(), list.data(), list.size()), -1);
        EXPECT_EQ(GetLastErrorNumber(), 6u);
        // A count whose length wraps in 32 bits is still refused.
        std::vector<uint8_t> wrap = reply(0x40000000u, {});  // 2^30 x 52 + 4 is 4 in 32 bits
        // A length worked out in 32 bits would equal the 4 bytes of this reply and let the count
        // through, so the check has to be made in a wider type or by division.
        EXPECT_EQ(ConvertDiskListReply(wrap.data(), wrap.size(), list.data(), list.size()), -1);
        EXPECT_EQ(GetLastErrorNumber(), 6u);
        // More than 256 entries, even with a matching length.
        std::vector<uint8_t> big(4 + 257 * 52, 0);
        // Bytes 2 and 3 make the count 0x0101, which is 257, and the buffer is exactly as long as
        // that count asks for. Only the limit on entries can refuse it.
        big[2] = 1;
        big[3] = 1;
        EXPECT_EQ(ConvertDiskListReply(big.data(), big.size(), list.data(), list.size()), -1);
        // The reply is good here and the output list is one byte short, which gives 17 where a
        // wrong reply length gives 6.
        EXPECT_EQ(ConvertDiskListReply(r.data(), r.size(), list.data(), list.size() - 1), -1);
        EXPECT_EQ(GetLastErrorNumber(), 17u);
        std::vector<uint8_t> none = reply(0, {});
        // An empty list is a valid reply: the four count bytes alone succeed and the list's count
        // becomes 0.
        EXPECT_EQ(ConvertDiskListReply(none.data(), none.size(), list.data(), list.size()), 0);
        EXPECT_EQ(U32(&list[4]), 0u);
    }
    {
        std::vector<uint8_t> r = reply(2, {&items[0], &items[1]});
        std::vector<uint8_t> list(WispInfo::kListApiSize, 0);
        ASSERT_EQ(ConvertWispInfoListReply(r.data(), r.size(), list.data(), list.size()), 0);
        // 244748 is a 12-byte head plus 256 items of 956 bytes.
        EXPECT_EQ(U32(&list[0]), 244748u);
        // The count is read as 16 bits with the low byte first, unlike the 32-bit count of the
        // disk list.
        EXPECT_EQ(list[4] | list[5] << 8, 2);
        for (int i = 0; i < 2; ++i) {
            std::vector<uint8_t> api = items[i].Bytes("api");
            EXPECT_EQ(std::memcmp(&list[12 + 956 * i], api.data(), 956), 0) << i;
        }
        // The reply still announces two items, but the last one now lacks a byte.
        r.pop_back();
        EXPECT_EQ(ConvertWispInfoListReply(r.data(), r.size(), list.data(), list.size()), -1);
        EXPECT_EQ(GetLastErrorNumber(), 6u);
    }
    {
        std::vector<uint8_t> cond = conds[0].Bytes("api"), item = items[0].Bytes("api");
        // The request is the condition's wire form followed directly by the item's. The 0xCC fill
        // would show a gap between them or a tail left unwritten.
        std::vector<uint8_t> req(kWispUpdateRequestSize, 0xCC);
        ASSERT_EQ(BuildWispUpdateRequest(cond.data(), item.data(), req.data()), 0);
        std::vector<uint8_t> want = conds[0].Bytes("wire");
        std::vector<uint8_t> itemWire = items[0].Bytes("wire");
        want.insert(want.end(), itemWire.begin(), itemWire.end());
        EXPECT_EQ(req, want);
        EXPECT_EQ(req.size(), 360u);
    }
}

}  // namespace
