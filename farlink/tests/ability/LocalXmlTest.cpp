// The template package: reading one entry from archives made by other
// tools, the device list's branches and the merge helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AbilityFixture.h"
#include "module/ability/LocalXml.h"
#include "module/ability/XmlNavigator.h"

using abilitytest::Ctx;
using abilitytest::LogLines;
using abilitytest::PackageDir;

namespace {

TEST(LocalXmlPackage, EntriesFromInfoZipAndPythonArchives)
{
    LogLines::Get().Install();
    struct Row {
        const char* package;
        const char* entry;
        bool result;
        const char* root;  // root element on success
        std::string log;   // the one line expected, or empty
    };
    const std::string p = PackageDir("");
    const std::vector<Row> rows = {
        {"infozip", "DeviceList.xml", true, "DeviceList", ""},
        {"infozip", "L51_v30.xml", true, "DecviceAbility", ""},
        {"pyzip", "DeviceList.xml", true, "DeviceList", ""},        // stored, at the top
        {"pyzip", "L51_v30.xml", true, "DecviceAbility", ""},       // deflated, nested
        {"pyzip", "NoSection_v30.xml", true, "DecviceAbility", ""},
        {"pyzip", "Missing_v30.xml", false, nullptr, ""},           // no entry: no message
        {"pyzip", "devicelist.xml", false, nullptr, ""},            // names are case-sensitive
        {"infozip", "Big_v30.xml", false, nullptr, ""},             // cut at 1 MiB - 1, no parse
        {"nowhere", "DeviceList.xml", false, nullptr,
         "1 AbilityAnalyze---open zip package error, package path " + p + "nowhere/LocalXml.zip"},
        {"cut", "DeviceList.xml", false, nullptr,
         "1 AbilityAnalyze---open zip package error, package path " + p + "cut/LocalXml.zip"},
        {"junk", "DeviceList.xml", false, nullptr,
         "1 AbilityAnalyze---open zip package error, package path " + p + "junk/LocalXml.zip"},
        {"baddata", "L51_v30.xml", false, nullptr,
         "1 AbilityAnalyze---read single file in zip package error[-3], filename L51_v30.xml"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.package) + "/" + r.entry);
        // Drops lines left from earlier work, so the lines counted below belong to this load
        // alone.
        LogLines::Get().Take();
        CXmlNavigator nav;
        // The path names the entry as if it were a file in the package directory; the expected
        // messages show that LocalXml.zip in that directory is what gets opened.
        std::string path = PackageDir(r.package) + "/" + r.entry;
        EXPECT_EQ(LoadLocalXmlFromZip(nav, path.c_str()), r.result);
        if (r.root)
            EXPECT_EQ(nav.GetTagName(), r.root);
        std::vector<std::string> lines = LogLines::Get().Take();
        if (r.log.empty()) {
            // The streamed lines[0] is evaluated only when the check fails, so an empty vector is
            // not indexed.
            EXPECT_TRUE(lines.empty()) << lines[0];
        } else {
            // Fatal, because lines[0] below needs one element; a failure ends the test and the
            // later rows do not run.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], r.log);
        }
    }
}

TEST(LocalXmlPackage, VersionTexts)
{
    // Two forms of version number are covered. With a non-zero top byte, that byte and the next
    // one are the text: 0x020A1234 has 2 and 0x0A, which is 10, giving "v210", and the low half is
    // ignored. With a zero top byte the two halves are used: 0x00020003 gives "v23", and
    // 0x00FFFFFF has 0x00FF and 0xFFFF, giving "v25565535". The numbers are printed in decimal
    // without a separator.
    struct Row {
        uint32_t version;
        const char* text;
    } rows[] = {{0x03010000, "v31"}, {0x00020003, "v23"}, {0x0400005A, "v40"},
                {0x00000000, "v00"}, {0x00FFFFFF, "v25565535"}, {0x020A1234, "v210"}};
    for (const Row& r : rows) {
        char text[32];
        FormatAbilityVersion(r.version, text, sizeof text);
        EXPECT_STREQ(text, r.text) << std::hex << r.version;
    }
}

TEST(LocalXmlPackage, DeviceListBranches)
{
    // The expected paths are built from this package's directory, so the module must be started
    // there before the lookups.
    ASSERT_TRUE(abilitytest::StartWith("infozip"));
    const std::string folder = PackageDir("infozip") + "/";
    // Children are tried in document order and a matching group is final: what follows it in its
    // parent is not tried, even if the group yields no file. Group 41 shows this: version v30
    // enters the version group, finds Other and gives nothing, while v32 passes the group by and
    // reaches later.xml. The File at the end serves only types that no group lists.
    const char* list =
        "<DeviceList>"
        "<G type=\"123,23\"><V ver=\"v31\"><File>t23.xml</File></V></G>"
        "<G type=\"40\"><File>first.xml</File><V ver=\"v30\"><File>never.xml</File></V></G>"
        "<G type=\"41\"><V ver=\"v30\"><Other/></V><File>later.xml</File></G>"
        "<G type=\"42\"><V ver=\"v30\"><SerialNumber sn=\"AB12,CD34\"><File>serial.xml</File></SerialNumber>"
        "<File>plain42.xml</File></V></G>"
        "<G type=\"43\"><V ver=\"v30,v23\"><BuildDate d=\"130101,130202\">"
        "<SerialNumber sn=\"ZZ\"><File>zz.xml</File></SerialNumber><File>date.xml</File></BuildDate>"
        "<File>nodate.xml</File></V></G>"
        "<G type=\"44\"><V ver=\"v30\"><SerialNumber sn=\"XY\"/></V></G>"
        "<G type=\"300\"><File>ext.xml</File></G>"
        "<File>fallback_DEFAULT.xml</File>"
        "</DeviceList>";
    CXmlNavigator nav;
    ASSERT_TRUE(nav.Parse(list));
    struct Row {
        const char* name;
        Ctx ctx;
        const char* file;  // empty: no template
    };
    // Dates are compared as decimal year, month and day: 0x000D0202 has the bytes 13, 2 and 2 and
    // matches "130202". A serial matches if it contains one of the listed fragments, as
    // "DS-77CD34-X" contains "CD34". Types are compared as whole items, so 2 does not match
    // "123,23". A type that is listed but whose version is not, such as 23 with v30, gives an
    // empty path and not the fallback.
    const std::vector<Row> rows = {
        {"items 123,23 match 23", Ctx(23, 0, 0x03010000), "t23.xml"},
        {"... and not 2: the fallback", Ctx(2, 0, 0x03010000), "fallback_DEFAULT.xml"},
        {"old version form 0x00030001 is v31", Ctx(23, 0, 0x00030001), "t23.xml"},
        {"version group without match", Ctx(23, 0, 0x03000000), ""},
        {"File before the version groups", Ctx(40, 0, 0x09090000), "first.xml"},
        {"version group ends on another element although a File follows", Ctx(41, 0, 0x03000000), ""},
        {"version not listed in group 41: the File after it", Ctx(41, 0, 0x03020000), "later.xml"},
        {"serial fragment", Ctx(42, 0, 0x03000000, 0, "DS-77CD34-X"), "serial.xml"},
        {"serial without fragment: next child", Ctx(42, 0, 0x03000000, 0, "QQQ"), "plain42.xml"},
        {"build date group", Ctx(43, 0, 0x03000000, 0x000D0202), "date.xml"},
        {"build date group with serial", Ctx(43, 0, 0x00020003, 0x000D0101, "aZZa"), "zz.xml"},
        {"build date not listed", Ctx(43, 0, 0x03000000, 0x000D0303), "nodate.xml"},
        {"serial group without a child element", Ctx(44, 0, 0x03000000, 0, "XY"), ""},
        {"extended type when the short one is 0", Ctx(0, 300), "ext.xml"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // An empty file stands for an empty path, not for the bare folder.
        std::string expect = r.file[0] ? folder + r.file : std::string();
        // One parsed list serves the rows in turn, so a result must not depend on where an earlier
        // lookup ended.
        EXPECT_EQ(GetLocalXmlPath(r.ctx.get(), nav), expect);
    }
    // No list element, an empty list, no context.
    CXmlNavigator other;
    ASSERT_TRUE(other.Parse("<Devices><File>x.xml</File></Devices>"));
    EXPECT_EQ(GetLocalXmlPath(Ctx(1).get(), other), "");
    EXPECT_EQ(GetLocalXmlPath(Ctx(1).get(), CXmlNavigator()), "");
    EXPECT_EQ(GetLocalXmlPath(nullptr, nav), "");
}

// Target and source stand on the first child of their root.
struct MergeRow {
    const char* name;
    const char* target;
    const char* source;
    std::function<bool(CXmlNavigator&, CXmlNavigator&)> op;
    bool result;
    const char* printed;  // the target's root afterwards
    // Checked because callers go on from this position. After a removal it is the next sibling, or
    // the previous one if none follows: removing g from a, g, h leaves h, and removing b from a, b
    // leaves a.
    const char* current;  // the target's current element afterwards
};

TEST(LocalXmlPackage, MergeHelpers)
{
    // The return values differ between helpers when the target lacks the element:
    // CopyChildrenDataOrRemove gives true, CopyDataOrRemove gives false. An element that is the
    // only child stays even if the source lacks it. CopyChildrenData skips a child missing in the
    // source, so y keeps 2 while x and z are replaced, and still gives true.
    // CopyDataOrRemoveIfZero compares text, so "0" removes and "00" is copied.
    const std::vector<MergeRow> rows = {
        {"CopyChildData both", "<r><a>1</a><b>2</b></r>", "<r><b>9</b></r>",
         [](CXmlNavigator& t, CXmlNavigator& s) { return CopyChildData(t, s, "b"); }, true,
         "<r>\n    <a>1</a>\n    <b>9</b>\n</r>\n", "b"},
        {"CopyChildData source lacks", "<r><a>1</a><b>2</b></r>", "<r><c>9</c></r>",
         [](CXmlNavigator& t, CXmlNavigator& s) { return CopyChildData(t, s, "b"); }, false,
         "<r>\n    <a>1</a>\n    <b>2</b>\n</r>\n", "b"},
        {"CopyChildrenData", "<r><g><x>1</x><y>2</y><z>3</z></g></r>", "<r><g><x>7</x><z>8</z></g></r>",
         [](CXmlNavigator& t, CXmlNavigator& s) { return CopyChildrenData(t, s, "g", "x", "y", "z"); },
         true, "<r>\n    <g>\n        <x>7</x>\n        <y>2</y>\n        <z>8</z>\n    </g>\n</r>\n", "g"},
        {"OrRemove: only child stays", "<r><g><x>1</x></g></r>", "<r><h/></r>",
         [](CXmlNavigator& t, CXmlNavigator& s) { return CopyChildrenDataOrRemove(t, s, "g", "x", nullptr, nullptr); },
         true, "<r>\n    <g>\n        <x>1</x>\n    </g>\n</r>\n", "g"},
        {"OrRemove: first of two", "<r><g><x>1</x></g><h/></r>", "<r><q/></r>",
         [](CXmlNavigator& t, CXmlNavigator& s) { return CopyChildrenDataOrRemove(t, s, "g", "x", nullptr, nullptr); },
         true, "<r>\n    <h />\n</r>\n", "h"},
        {"OrRemove: with a previous sibling", "<r><a/><g/><h/></r>", "<r><q/></r>",
         [](CXmlNavigator& t, CXmlNavigator& s) { t.NextElem(); return CopyChildrenDataOrRemove(t, s, "g", nullptr, nullptr, nullptr); },
         true, "<r>\n    <a />\n    <h />\n</r>\n", "h"},
        {"OrRemove: target lacks", "<r><a/></r>", "<r><g/></r>",
         [](CXmlNavigator& t, CXmlNavigator& s) { return CopyChildrenDataOrRemove(t, s, "g", nullptr, nullptr, nullptr); },
         true, "<r>\n    <a />\n</r>\n", "a"},
        {"IfZero: 0 removes", "<r><a>1</a><b>5</b></r>", "<r><b>0</b></r>",
         [](CXmlNavigator& t, CXmlNavigator& s) { return CopyDataOrRemoveIfZero(t, s, "b"); }, true,
         "<r>\n    <a>1</a>\n</r>\n", "a"},
        {"IfZero: 00 is copied", "<r><a>1</a><b>5</b></r>", "<r><b>00</b></r>",
         [](CXmlNavigator& t, CXmlNavigator& s) { return CopyDataOrRemoveIfZero(t, s, "b"); }, true,
         "<r>\n    <a>1</a>\n    <b>00</b>\n</r>\n", "b"},
        {"IfZero: source lacks", "<r><b>5</b></r>", "<r><c>0</c></r>",
         [](CXmlNavigator& t, CXmlNavigator& s) { return CopyDataOrRemoveIfZero(t, s, "b"); }, false,
         "<r>\n    <b>5</b>\n</r>\n", "b"},
        {"OrRemove data: copied", "<r><b>5</b></r>", "<r><b>6</b></r>",
         [](CXmlNavigator& t, CXmlNavigator& s) { return CopyDataOrRemove(t, s, "b"); }, true,
         "<r>\n    <b>6</b>\n</r>\n", "b"},
        {"OrRemove data: removed", "<r><a/><b>5</b></r>", "<r><c/></r>",
         [](CXmlNavigator& t, CXmlNavigator& s) { return CopyDataOrRemove(t, s, "b"); }, true,
         "<r>\n    <a />\n</r>\n", "a"},
        {"OrRemove data: target lacks", "<r><a/></r>", "<r><b/></r>",
         [](CXmlNavigator& t, CXmlNavigator& s) { return CopyDataOrRemove(t, s, "b"); }, false,
         "<r>\n    <a />\n</r>\n", "a"},
    };
    for (const MergeRow& r : rows) {
        SCOPED_TRACE(r.name);
        CXmlNavigator t, s;
        ASSERT_TRUE(t.Parse(r.target));
        ASSERT_TRUE(s.Parse(r.source));
        // Both go to the root first and then one level down, so each op starts on the first child
        // whatever position Parse left.
        t.ResetPos();
        s.ResetPos();
        t.IntoElem();
        s.IntoElem();
        EXPECT_EQ(r.op(t, s), r.result);
        // Must be read before ResetPos below, which moves the target back to its root for
        // printing.
        EXPECT_EQ(t.GetTagName(), r.current);
        t.ResetPos();
        EXPECT_EQ(t.GetSubDocText(), r.printed);
    }
}

}  // namespace
