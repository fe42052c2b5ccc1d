// The navigator: positioning, reading, building, removing, and what it does
// with text that is not a sound document.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "module/ability/XmlNavigator.h"

namespace {

// The cases rely on this shape: root has two attributes and the children x, y, w in that order, x
// and w hold text, and z inside y is empty. Changing the order or the texts breaks the indexes and
// expected strings below.
const char kDoc[] = "<root a=\"1\" b=\"2\"><x>1</x><y><z/></y><w>3</w></root>";

// The check gets the navigator by reference, already standing on the root, and may alter or empty
// it, because the loop at the end of the test builds a new one for each case.
struct NavCase {
    const char* name;
    std::function<void(CXmlNavigator&)> check;
};

TEST(XmlNavigator, CasesOfThePositioningAndReadingRules)
{
    const std::vector<NavCase> cases = {
        {"FindElem never looks back; after IntoElem it finds",
         [](CXmlNavigator& n) {
             ASSERT_TRUE(n.IntoElem());
             ASSERT_TRUE(n.FindElem("w"));
             // The search runs forward from w, so x is out of reach. The failed call leaves the
             // position on w.
             EXPECT_FALSE(n.FindElem("x"));
             EXPECT_EQ(n.GetTagName(), "w");
             n.OutOfElem();
             ASSERT_TRUE(n.IntoElem());
             // IntoElem has just landed on x, so FindElem must also test the element it stands on,
             // not only those after it.
             EXPECT_TRUE(n.FindElem("x"));
         }},
        {"OutOfElem at the root leaves no element; FindElem starts at the root again",
         [](CXmlNavigator& n) {
             ASSERT_TRUE(n.ResetPos());
             // False here does not mean the position was kept: the step out still happens, and the
             // getters then answer with empty strings.
             EXPECT_FALSE(n.OutOfElem());
             EXPECT_EQ(n.GetTagName(), "");
             EXPECT_EQ(n.GetFirstAttrib(), "");
             EXPECT_TRUE(n.FindElem("root"));
         }},
        {"GetData of an element whose first child is an element",
         [](CXmlNavigator& n) {
             n.IntoElem();
             ASSERT_TRUE(n.FindElem("y"));
             EXPECT_EQ(n.GetData(), "");
             n.ResetPos();
             n.IntoElem();
             EXPECT_EQ(n.GetData(), "1");
         }},
        {"attributes: by name and first",
         [](CXmlNavigator& n) {
             EXPECT_EQ(n.GetAttrib("b"), "2");
             EXPECT_EQ(n.GetAttrib("c"), "");
             EXPECT_EQ(n.GetFirstAttrib(), "1");
         }},
        {"RemoveChildElemAt(0) removes the first child element",
         [](CXmlNavigator& n) {
             EXPECT_TRUE(n.RemoveChildElemAt(0));
             n.IntoElem();
             EXPECT_EQ(n.GetTagName(), "y");
             n.OutOfElem();
             // Two children are left, so index 9 matches none. The result therefore cannot tell a
             // caller whether something was removed.
             EXPECT_TRUE(n.RemoveChildElemAt(9));  // fewer children: nothing, still true
             EXPECT_EQ(n.GetSubDocText(), "<root a=\"1\" b=\"2\">\n    <y>\n        <z />\n    </y>\n    <w>3</w>\n</root>\n");
         }},
        {"RemoveElem goes to the parent; at root level to none",
         [](CXmlNavigator& n) {
             n.IntoElem();
             // This steps from x to y, so the first RemoveElem drops y together with z, and the
             // second drops the root and leaves the document empty.
             n.NextElem();
             ASSERT_TRUE(n.RemoveElem());
             EXPECT_EQ(n.GetTagName(), "root");
             ASSERT_TRUE(n.RemoveElem());
             EXPECT_EQ(n.GetTagName(), "");
             EXPECT_FALSE(n.ResetPos());
         }},
        {"PrevElem, RemovePrevElem, RemoveNextElem, RemoveChildElemByData",
         [](CXmlNavigator& n) {
             n.IntoElem();
             n.FindElem("y");
             EXPECT_TRUE(n.PrevElem());
             EXPECT_EQ(n.GetTagName(), "x");
             EXPECT_FALSE(n.PrevElem());
             // The failed PrevElem kept the position on x, so the element removed here is y, and
             // the next step lands on w.
             EXPECT_TRUE(n.RemoveNextElem());
             EXPECT_TRUE(n.NextElem());
             EXPECT_EQ(n.GetTagName(), "w");
             EXPECT_TRUE(n.RemovePrevElem());
             EXPECT_FALSE(n.PrevElem());
             n.OutOfElem();
             // Name and text must both match: a w exists, but it holds 3.
             EXPECT_FALSE(n.RemoveChildElemByData("w", "4"));
             EXPECT_TRUE(n.RemoveChildElemByData("w", "3"));
             EXPECT_FALSE(n.IntoElem());
         }},
        {"SetChildData replaces the text; an empty element gains one",
         [](CXmlNavigator& n) {
             n.IntoElem();
             // The position is on x itself, not on its parent: the name is looked up at the
             // current level. The same holds for z further down.
             ASSERT_TRUE(n.SetChildData("x", "9"));
             EXPECT_EQ(n.GetData(), "9");
             ASSERT_TRUE(n.FindElem("y"));
             n.IntoElem();
             ASSERT_TRUE(n.SetChildData("z", "new"));
             EXPECT_EQ(n.GetSubDocText(), "<z>new</z>\n");
             EXPECT_FALSE(n.SetChildData("q", "1"));
         }},
        {"AddNumberElem: 0 adds nothing, 12 adds and stays",
         [](CXmlNavigator& n) {
             EXPECT_EQ(AddNumberElem(n, "n", 0), 0);
             // The result is the number of elements added. The position returns to the parent, so
             // several calls can follow each other without OutOfElem.
             EXPECT_EQ(AddNumberElem(n, "n", 12), 1);
             EXPECT_EQ(n.GetTagName(), "root");
             EXPECT_EQ(n.RemoveChildElemByData("n", "12"), true);
             EXPECT_FALSE(n.RemoveChildElem("n"));
         }},
        {"Parse of text without an element: false, no root",
         [](CXmlNavigator& n) {
             for (const char* t : {"", "just text", "<!-- only a comment -->", "<a><b></a>", "<a"}) {
                 EXPECT_FALSE(n.Parse(t)) << t;
                 // The navigator arrives holding kDoc, so having no root here shows that a failed
                 // Parse also drops the earlier document.
                 EXPECT_FALSE(n.ResetPos()) << t;
             }
         }},
        {"the copy is deep and stands on the root",
         [](CXmlNavigator& n) {
             n.IntoElem();
             CXmlNavigator copy(n);
             EXPECT_EQ(copy.GetTagName(), "root");
             // Index 1 is y in the copy. The original stays on x, where it stood before the copy
             // was made.
             copy.RemoveChildElemAt(1);
             EXPECT_EQ(n.GetTagName(), "x");
         }},
    };
    for (const NavCase& c : cases) {
        SCOPED_TRACE(c.name);
        CXmlNavigator n;
        ASSERT_TRUE(n.Parse(kDoc));
        ASSERT_TRUE(n.ResetPos());
        // A failed ASSERT inside a check returns only from that lambda, so the remaining cases
        // still run.
        c.check(n);
    }
}

TEST(XmlNavigator, GetDocTextCapacityAndZeroFill)
{
    CXmlNavigator n;
    // 77 is a marker: both failing calls below must leave the length as it was.
    uint32_t len = 77;
    char buf[64];
    EXPECT_EQ(n.GetDocText(buf, sizeof buf, &len), 1006);
    ASSERT_TRUE(n.Parse("<a><b>t</b></a>"));
    n.ResetPos();
    const std::string text = "<a>\n    <b>t</b>\n</a>\n";
    std::memset(buf, 'Q', sizeof buf);
    // The text has 22 bytes, and a capacity of 22 is refused because the terminator needs one
    // more. Nothing is written, so the fill byte survives; 23 is enough.
    EXPECT_EQ(n.GetDocText(buf, static_cast<uint32_t>(text.size()), &len), 1001);
    EXPECT_EQ(buf[0], 'Q');
    EXPECT_EQ(len, 77u);
    EXPECT_EQ(n.GetDocText(buf, static_cast<uint32_t>(text.size() + 1), &len), 0);
    EXPECT_EQ(std::string(buf), text);
    EXPECT_EQ(len, text.size());
    EXPECT_EQ(buf[text.size()], '\0');
    EXPECT_EQ(buf[text.size() + 1], 'Q');  // beyond the capacity: untouched
    std::memset(buf, 'Q', sizeof buf);
    EXPECT_EQ(n.GetDocText(buf, sizeof buf, &len), 0);
    // With all 64 bytes offered, everything from index 22 to 63 is zeroed, not just one
    // terminator.
    for (size_t i = text.size(); i < sizeof buf; ++i)
        ASSERT_EQ(buf[i], '\0') << i;
}

TEST(XmlNavigator, TheBuildingIdiomPrintsByteExact)
{
    CXmlNavigator n;
    ASSERT_NE(n.AddRootElem("Ability"), nullptr);
    n.SetAttrib("version", "2.0");
    n.AddChildElem("Group");
    // AddElem also moves onto the new element, so it needs its own OutOfElem before Flags can
    // become a sibling of Leaf. The ampersand is passed raw and escaped on output.
    n.AddElem("Leaf", "a&b");
    n.OutOfElem();
    n.AddChildElem("Flags");
    n.SetAttrib("opt", "x,y");
    n.OutOfElem();
    AddNumberElem(n, "Count", 3);
    // AddNumberElem left the position on Group, so this single step leads back to Ability.
    n.OutOfElem();
    CXmlNavigator part;
    ASSERT_TRUE(part.Parse("<Copied k=\"v\"><In>1</In></Copied>"));
    part.ResetPos();
    CXmlNavigator scratch;
    ASSERT_TRUE(scratch.Parse(part.GetSubDocText().c_str()));
    scratch.ResetPos();
    ASSERT_TRUE(n.AddSubDoc(scratch));
    // AddSubDoc stands on the inserted Copied element afterwards; without this step the name below
    // would be Copied.
    n.OutOfElem();
    EXPECT_EQ(n.GetTagName(), "Ability");
    char buf[512];
    uint32_t len = 0;
    ASSERT_EQ(n.GetDocText(buf, sizeof buf, &len), 0);
    EXPECT_EQ(std::string(buf),
              "<Ability version=\"2.0\">\n"
              "    <Group>\n"
              "        <Leaf>a&amp;b</Leaf>\n"
              "        <Flags opt=\"x,y\" />\n"
              "        <Count>3</Count>\n"
              "    </Group>\n"
              "    <Copied k=\"v\">\n"
              "        <In>1</In>\n"
              "    </Copied>\n"
              "</Ability>\n");
    // Nothing current: the building calls fail without change.
    CXmlNavigator empty;
    EXPECT_FALSE(empty.AddChildElem("a"));
    EXPECT_FALSE(empty.AddElem("a", "b"));
    EXPECT_FALSE(empty.SetAttrib("a", "b"));
    EXPECT_FALSE(empty.AddSubDoc(n));
    EXPECT_FALSE(empty.RemoveChildElemAt(1));
}

TEST(XmlNavigator, LoadFileFoldsLineEndsAndSaveFileKeepsTheMark)
{
    char dir[] = "/tmp/flknavXXXXXX";
    // mkdtemp writes the generated name into the array, which is why dir is not a pointer to a
    // literal.
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string in = std::string(dir) + "/in.xml";
    const std::string out = std::string(dir) + "/out.xml";
    {
        std::ofstream f(in, std::ios::binary);
        // The value mixes a lone CR, a CR LF pair and a CR followed by CR LF. Each folds to one LF
        // per line end, so the last group gives two.
        f << "\xEF\xBB\xBF<a>\r\n<b v=\"one\rtwo\r\nthree\r\r\n\">t</b>\r</a>";
    }
    CXmlNavigator n;
    ASSERT_TRUE(n.LoadFile(in.c_str()));
    n.ResetPos();
    n.IntoElem();
    // Attribute values keep their line ends as the parser hands them on.
    EXPECT_EQ(n.GetAttrib("v"), "one\ntwo\nthree\n\n");
    // The position is on b, yet the whole document is written, as the search for the outer tag
    // shows.
    ASSERT_TRUE(n.SaveFile(out.c_str()));
    std::ifstream g(out, std::ios::binary);
    std::stringstream s;
    s << g.rdbuf();
    EXPECT_EQ(s.str().substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(s.str().find("<a>"), std::string::npos);

    // Without a mark in the text none is written.
    CXmlNavigator plain;
    ASSERT_TRUE(plain.Parse("<a/>"));
    ASSERT_TRUE(plain.SaveFile(out.c_str()));
    std::ifstream h(out, std::ios::binary);
    EXPECT_EQ(h.get(), '<');

    {
        // Opening for output and writing nothing cuts the file to zero length, so the next load
        // meets an empty file.
        std::ofstream f(in, std::ios::binary);
    }
    EXPECT_FALSE(n.LoadFile(in.c_str()));
    EXPECT_FALSE(n.LoadFile((std::string(dir) + "/none.xml").c_str()));
    EXPECT_FALSE(n.SaveFile((std::string(dir) + "/no/such/dir.xml").c_str()));
    std::remove(in.c_str());
    std::remove(out.c_str());
    // rmdir removes only an empty directory, so both files have to go first.
    rmdir(dir);
}

TEST(XmlNavigator, HostileTextIsRefusedOrReadWithoutHarm)
{
    CXmlNavigator n;
    std::string deep;
    for (int i = 0; i < 20000; ++i)
        deep += "<a>";
    EXPECT_FALSE(n.Parse(deep.c_str()));
    std::string closed = deep;
    for (int i = 0; i < 20000; ++i)
        closed += "</a>";
    // This text is balanced, unlike the one before, so depth alone is the reason for the refusal.
    EXPECT_FALSE(n.Parse(closed.c_str()));
    EXPECT_FALSE(n.ResetPos());

    // At the limit it parses; self-closed and commented tags do not count.
    std::string ok;
    // Nesting is exactly kMaxDepth. Counting b or the commented c as opened would push each level
    // past one and make the parse fail.
    for (int i = 0; i < CXmlNavigator::kMaxDepth; ++i)
        ok += "<a><b/><!-- <c> -->";
    for (int i = 0; i < CXmlNavigator::kMaxDepth; ++i)
        ok += "</a>";
    EXPECT_TRUE(n.Parse(ok.c_str()));

    std::string huge = "<a v=\"" + std::string(3 << 20, 'v') + "\">t</a>";
    ASSERT_TRUE(n.Parse(huge.c_str()));
    n.ResetPos();
    EXPECT_EQ(n.GetFirstAttrib().size(), 3u << 20);
    char small[16];
    uint32_t len;
    // The document of over three million bytes meets a buffer of 16 and gets the same code as the
    // one-byte shortfall above.
    EXPECT_EQ(n.GetDocText(small, sizeof small, &len), 1001);

    // Names and texts are bytes: nothing is re-coded.
    ASSERT_TRUE(n.Parse("<a n=\"\xD6\xD0\xCE\xC4\">\xB2\xE2\xCA\xD4</a>"));
    n.ResetPos();
    // These bytes are not valid UTF-8, so a parser that checked or converted the encoding would
    // fail here.
    EXPECT_EQ(n.GetData(), "\xB2\xE2\xCA\xD4");
    EXPECT_EQ(n.GetFirstAttrib(), "\xD6\xD0\xCE\xC4");
}

}  // namespace
