#include "../XmlParsePadded.h"
#include "XmlTreeDepth.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    out.reserve(s.size() * size_t(n));
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

struct Outcome {
    const char* refused;
    int depth;
    bool error;
};

Outcome ParseOnce(const std::string& text, TiXmlEncoding encoding)
{
    TiXmlDocument doc;
    const char* refused = ParseXmlGuarded(doc, text.data(), text.size(), encoding);
    return {refused, XmlTreeDepth(&doc), doc.Error()};
}

const TiXmlEncoding kEncodings[] = {TIXML_ENCODING_UNKNOWN, TIXML_ENCODING_UTF8, TIXML_ENCODING_LEGACY};

} // namespace

TEST(XmlParseGuarded, DeepAndLargeTextsAreRefusedWithAReason)
{
    const std::string open40k = Repeat("<a>", 40000);
    const std::string closed40k = open40k + Repeat("</a>", 40000);
    const std::string at = Repeat("<a>", kXmlMaxDepth) + Repeat("</a>", kXmlMaxDepth);
    const std::string over = Repeat("<a>", kXmlMaxDepth + 1) + Repeat("</a>", kXmlMaxDepth + 1);
    const std::string huge = "<a v=\"" + std::string(kXmlMaxBytes, 'v') + "\"/>";
    for (TiXmlEncoding e : kEncodings) {
        SCOPED_TRACE(int(e));
        for (const std::string* deep : {&open40k, &closed40k, &over}) {
            Outcome o = ParseOnce(*deep, e);
            ASSERT_NE(o.refused, nullptr);
            EXPECT_STREQ(o.refused, "the XML elements nest deeper than 256 levels");
            EXPECT_TRUE(o.error);
            EXPECT_EQ(o.depth, 0);
        }
        Outcome ok = ParseOnce(at, e);
        EXPECT_EQ(ok.refused, nullptr);
        EXPECT_FALSE(ok.error);
        EXPECT_EQ(ok.depth, kXmlMaxDepth);
        // A self-closed leaf at the bound costs TinyXML no further level of content.
        Outcome leaf = ParseOnce(Repeat("<a>", kXmlMaxDepth) + "<b/>" + Repeat("</a>", kXmlMaxDepth), e);
        EXPECT_EQ(leaf.refused, nullptr);
        EXPECT_EQ(leaf.depth, kXmlMaxDepth + 1);

        Outcome big = ParseOnce(huge, e);
        EXPECT_STREQ(big.refused, "the XML text is larger than 16 MiB");
        EXPECT_TRUE(big.error);
    }
    // Just under the size bound it is read.
    const std::string under = "<a v=\"" + std::string(kXmlMaxBytes - 16, 'v') + "\"/>";
    EXPECT_EQ(ParseOnce(under, TIXML_ENCODING_UTF8).refused, nullptr);
}

// What a real file holds is read as it was: siblings, comments and sections
// holding tags, quoted '>' and '<', declarations, a byte-order mark, legacy
// bytes; a refused text leaves a document that was in use empty.
TEST(XmlParseGuarded, OrdinaryTextsReadAsBefore)
{
    const struct {
        const char* name;
        std::string text;
        TiXmlEncoding encoding;
        int depth;
    } rows[] = {
        {"many siblings", "<r>" + Repeat("<a x='1'/><b>t</b>", 50000) + "</r>", TIXML_ENCODING_UTF8, 2},
        {"tags in comments", "<r>" + Repeat("<!-- <a><b> --><![CDATA[<c><d>]]>", 1000) + "</r>",
         TIXML_ENCODING_UNKNOWN, 1},
        {"quoted brackets", "<r>" + Repeat("<a v=\"<x>\" w='>'>", 200) + Repeat("</a>", 200) + "</r>",
         TIXML_ENCODING_LEGACY, 201},
        {"declaration and doctype", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE r><r><s/></r>",
         TIXML_ENCODING_UNKNOWN, 2},
        {"byte-order mark", "\xEF\xBB\xBF<r>\xE4\xB8\xAD</r>", TIXML_ENCODING_UNKNOWN, 1},
        {"legacy bytes before quotes", "<a n=\"\xD6\xD0\xCE\xC4\">\xB2\xE2\xCA\xD4</a>", TIXML_ENCODING_UNKNOWN, 1},
        {"GB2312 declared", "<?xml version=\"1.0\" encoding=\"GB2312\"?><a n=\"\xCE\xC4\">\xCE\xC4</a>",
         TIXML_ENCODING_UNKNOWN, 1},
        {"entities", "<r a=\"&#x41;&lt;\">&#65;&amp;&quot;</r>", TIXML_ENCODING_UTF8, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TiXmlDocument doc;
        ASSERT_EQ(ParseXmlGuarded(doc, row.text.data(), row.text.size(), row.encoding), nullptr);
        EXPECT_FALSE(doc.Error()) << doc.ErrorDesc();
        EXPECT_EQ(XmlTreeDepth(&doc), row.depth);
    }
    // Legacy bytes come back as they were written.
    TiXmlDocument doc;
    const std::string gb = "<a n=\"\xD6\xD0\xCE\xC4\">\xB2\xE2\xCA\xD4</a>";
    ASSERT_EQ(ParseXmlGuarded(doc, gb.data(), gb.size(), TIXML_ENCODING_UNKNOWN), nullptr);
    EXPECT_STREQ(doc.RootElement()->Attribute("n"), "\xD6\xD0\xCE\xC4");
    EXPECT_STREQ(doc.RootElement()->GetText(), "\xB2\xE2\xCA\xD4");

    const std::string deep = Repeat("<a>", 1000);
    EXPECT_NE(ParseXmlGuarded(doc, deep.data(), deep.size(), TIXML_ENCODING_UNKNOWN), nullptr);
    EXPECT_EQ(doc.RootElement(), nullptr);
    EXPECT_TRUE(doc.Error());
}

// Places where a scan that reads differently from TinyXML would lose count:
// each hides deep nesting from a naive reading. All are refused.
TEST(XmlParseGuarded, TextsThatHideTheirNestingAreRefused)
{
    const std::string deep = Repeat("<a>", 2000);
    const struct {
        const char* name;
        std::string text;
        TiXmlEncoding encoding;
    } rows[] = {
        // TinyXML ends the declaration after its quoted values, so the comment is none.
        {"quoted '>' in the declaration", "<?xml version=\"><!--\"?>" + deep + "-->", TIXML_ENCODING_UNKNOWN},
        // In UTF-8 a lead byte takes the "<!-" after it into its character.
        {"UTF-8 step over a comment start", "<?xml version=\"1.0\"?><r>\xF0<!--" + deep + "-->",
         TIXML_ENCODING_UNKNOWN},
        {"UTF-8 step over a closing quote", "<r a=\"\xE0\" b\">" + deep + "\"", TIXML_ENCODING_UTF8},
        {"byte-order mark then a step", "\xEF\xBB\xBF<r>\xF0<!--" + deep + "-->", TIXML_ENCODING_UNKNOWN},
        {"closings in a comment", "<r>" + Repeat("<a><!--</a>-->", 2000), TIXML_ENCODING_LEGACY},
        {"closings in quotes", Repeat("<a b=\"</a>\" c='/>'>", 2000), TIXML_ENCODING_LEGACY},
        {"self-closing text", Repeat("<a>/>", 2000), TIXML_ENCODING_UTF8},
        {"unquoted values", Repeat("<a b=c>", 2000), TIXML_ENCODING_LEGACY},
        {"space before names", Repeat("<a\t\n>", 2000), TIXML_ENCODING_LEGACY},
        {"numeric entities", Repeat("<a>&#x1F;&#12;", 2000), TIXML_ENCODING_UTF8},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Outcome o = ParseOnce(row.text, row.encoding);
        EXPECT_NE(o.refused, nullptr);
        EXPECT_EQ(o.depth, 0);
    }
    // Read in the legacy way the same bytes are a comment, and harmless.
    Outcome legacy = ParseOnce("<r>\xF0<!--" + deep + "--></r>", TIXML_ENCODING_LEGACY);
    EXPECT_EQ(legacy.refused, nullptr);
    EXPECT_EQ(legacy.depth, 1);
    // The text ends at its first zero byte, as TinyXML reads it.
    const std::string zero = std::string("<r/>") + '\0' + deep;
    Outcome z = ParseOnce(zero, TIXML_ENCODING_UTF8);
    EXPECT_EQ(z.refused, nullptr);
    EXPECT_EQ(z.depth, 1);
}

// Texts made of the pieces the scan must read as TinyXML does, at random:
// whatever the scan lets through, TinyXML nests no deeper than the bound.
TEST(XmlParseGuarded, NothingLetThroughGoesDeeperThanTheBound)
{
    // Mostly well-formed nesting, with now and then a piece that reads
    // differently in one place or encoding than in another.
    static const char* const plain[] = {"<a>", "<a>", "<a>", "</a>", "<b/>", "t", "<!-- c -->", "<a x='1'>",
                                        "<![CDATA[d]]>", "\n"};
    static const char* const hazards[] = {
        "<!--", "-->", "<![CDATA[", "]]>", "\"", "'", "\xF0", "\xE0", "\xC3", "\xEF\xBB\xBF",
        "<?xml version=\"", "<?xml encoding='UTF-8'?>", "?>", ">", "<", "/>", " b=", "=", "&#x", "&#", ";",
        "&amp;", "<!DOCTYPE", "< a>", "</a >", "<a b=\"", "<a b='", "\xF0\"", "\xE0<", "</a",
    };
    const int plainCount = int(sizeof plain / sizeof *plain);
    const int hazardCount = int(sizeof hazards / sizeof *hazards);
    std::mt19937 rng(144);
    int refused = 0, deepest = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const unsigned rate = rng() % 30;  // hazards per hundred pieces
        const int count = 200 + int(rng() % 1500);
        for (int i = 0; i < count; ++i)
            text += rng() % 100 < rate ? hazards[rng() % hazardCount] : plain[rng() % plainCount];
        for (TiXmlEncoding e : kEncodings) {
            Outcome o = ParseOnce(text, e);
            if (o.refused) {
                ++refused;
                EXPECT_EQ(o.depth, 0);
            } else {
                // A leaf may hang below the deepest content (XmlTreeWithinBound).
                ASSERT_LE(o.depth, kXmlMaxDepth + 1) << int(e) << " " << text;
                deepest = std::max(deepest, o.depth);
            }
        }
    }
    // The mix reaches both sides of the bound.
    EXPECT_GT(refused, 100);
    EXPECT_GT(deepest, 100);
}
