// The XML class over TinyXML: searches that go on after the element found
// last, the text it writes, and its save.
#include "Markup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

std::string TempFile(const std::string& name)
{
    return "/tmp/cmarkup_" + std::to_string(static_cast<long>(getpid())) + "_" + name;
}

void Write(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}

} // namespace

TEST(Markup, FindsInOrderAfterTheLastFound)
{
    std::string path = TempFile("in.xml");
    Write(path, "<?xml version=\"1.0\"?>\n<DASH><MPD><a>1</a><b>2</b><a>3</a><c/></MPD><Other/></DASH>");
    CMarkup m;
    ASSERT_TRUE(m.Load(path));
    ASSERT_TRUE(m.FindElem("DASH"));
    ASSERT_TRUE(m.IntoElem());
    ASSERT_TRUE(m.FindElem("MPD"));
    ASSERT_TRUE(m.IntoElem());
    ASSERT_TRUE(m.FindElem("b"));
    EXPECT_EQ("2", m.GetData());
    // The search goes on after b: the second a, then no b again.
    ASSERT_TRUE(m.FindElem("a"));
    EXPECT_EQ("3", m.GetData());
    EXPECT_FALSE(m.FindElem("b"));
    // A failed search keeps the position.
    ASSERT_TRUE(m.FindElem("c"));
    EXPECT_EQ("", m.GetData());
    ASSERT_TRUE(m.OutOfElem());
    EXPECT_TRUE(m.FindElem("Other"));
    ASSERT_TRUE(m.OutOfElem());
    EXPECT_FALSE(m.OutOfElem());
    std::remove(path.c_str());
}

TEST(Markup, LoadFailures)
{
    CMarkup m;
    EXPECT_FALSE(m.Load(TempFile("missing.xml")));
    EXPECT_FALSE(m.FindElem());
    std::string path = TempFile("bad.xml");
    Write(path, "<DASH><MPD></DASH>");
    EXPECT_FALSE(m.Load(path));
    EXPECT_FALSE(m.FindElem("DASH"));
    std::remove(path.c_str());
}

// The declaration with CR LF, each element on its own line, attributes in
// the order they were added, text kept inline.
TEST(Markup, WritesTheDocumentText)
{
    CMarkup m;
    ASSERT_TRUE(m.SetDoc("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    ASSERT_TRUE(m.AddElem("Root"));
    ASSERT_TRUE(m.AddAttrib("z", "1"));
    ASSERT_TRUE(m.AddAttrib("a", "x<y&q"));
    ASSERT_TRUE(m.IntoElem());
    ASSERT_TRUE(m.AddElem("First"));
    ASSERT_TRUE(m.AddChildElem("Leaf", "text"));
    ASSERT_TRUE(m.AddChildAttrib("k", "v"));
    ASSERT_TRUE(m.AddElem("Second"));
    ASSERT_TRUE(m.OutOfElem());
    EXPECT_FALSE(m.AddChildAttrib("k", "v")); // no current child after leaving
    const std::string want = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
                             "<Root z=\"1\" a=\"x&lt;y&amp;q\">\r\n"
                             "<First>\r\n<Leaf k=\"v\">text</Leaf>\r\n</First>\r\n"
                             "<Second />\r\n"
                             "</Root>\r\n";
    EXPECT_EQ(want, m.GetDoc());
    std::string path = TempFile("out.xml");
    ASSERT_TRUE(m.Save(path));
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_EQ(want, ss.str());
    // Read back, the same text.
    CMarkup back;
    ASSERT_TRUE(back.Load(path));
    EXPECT_EQ(want, back.GetDoc());
    std::remove(path.c_str());
    // A folder that does not exist: refused, nothing left behind.
    EXPECT_FALSE(m.Save("/nonexistent-folder/x.xml"));
}

// The shared library exports the class and nothing of TinyXML or anything
// else it is made of.
TEST(Markup, ExportsOnlyTheClass)
{
    std::string cmd = std::string("nm -D --defined-only -C ") + SUITE_BIN_DIR + "/libCMarkup.so";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(nullptr, p);
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ASSERT_EQ(0, pclose(p)) << out;
    std::istringstream in(out);
    std::string line;
    std::vector<std::string> members, others;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string addr, kind, name;
        f >> addr >> kind;
        std::getline(f, name);
        if (!name.empty() && name[0] == ' ')
            name.erase(0, 1);
        // Code and data the library defines (weak template copies aside).
        if (kind != "T" && kind != "D" && kind != "B" && kind != "R")
            continue;
        if (name.rfind("_", 0) == 0)
            continue;
        size_t tag = name.find("[abi:cxx11]");
        if (tag != std::string::npos)
            name.erase(tag, 11);
        (name.rfind("CMarkup::", 0) == 0 ? members : others).push_back(name);
    }
    EXPECT_TRUE(others.empty()) << out;
    for (const char* call : {"CMarkup::Load(", "CMarkup::FindElem(", "CMarkup::IntoElem(", "CMarkup::OutOfElem(",
                             "CMarkup::GetData(", "CMarkup::SetDoc(", "CMarkup::AddElem(", "CMarkup::AddAttrib(",
                             "CMarkup::AddChildElem(", "CMarkup::GetDoc(", "CMarkup::Save("}) {
        bool found = false;
        for (const std::string& m : members)
            found = found || m.rfind(call, 0) == 0;
        EXPECT_TRUE(found) << call << "\n" << out;
    }
}
