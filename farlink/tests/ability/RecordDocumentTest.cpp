// The documents written from device records (decoder, video platform and its
// sub-systems, compression records) and the encoding and front-parameter
// abilities: every document against its expected print, xmllint and an etree
// check; bad records and a bounded fuzz under ASan.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include <atomic>

#include "AbilityFixture.h"
#include "module/ability/AbilityConverters.h"
#include "module/ability/EncodeAbility.h"
#include "module/ability/LocalXml.h"
#include "module/ability/XmlNavigator.h"

using abilitytest::Ctx;
using abilitytest::PackageDir;

namespace {

// Convert puts this text into the output buffer first, so a conversion that fails without writing
// can be told from one that cleared or filled the buffer.
const char kUntouched[] = "<device>own answer</device>";

// A file that cannot be opened gives an empty string and no error, which is why Record and
// Expected check for empty text.
std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The check is non-fatal because gtest's fatal assertions need a function returning void; the test
// goes on with an empty record after the failure is reported.
std::string Record(const char* name)
{
    std::string data = ReadFile(std::string(SUITE_FIXTURE_DIR) + "/ability/records/" + name);
    EXPECT_FALSE(data.empty()) << name;
    return data;
}

// Expected prints come from the test source directory, while records come from the fixture
// directory. name is given without its ".xml".
std::string Expected(const char* name)
{
    std::string text = ReadFile(std::string(ABILITY_TEST_SOURCE_DIR) + "/expected/" + name + ".xml");
    EXPECT_FALSE(text.empty()) << name;
    return text;
}

// A context with the IP channel part the record path reads: analog channels
// from firstAnalog, IP channels from firstIp with their enable bytes.
Ctx IpCtx(uint8_t type, uint8_t analog, uint8_t firstAnalog, uint32_t ipCount, uint32_t firstIp,
          std::vector<int> enabled)
{
    Ctx c(type);
    c.bytes[124] = analog;
    // The count is set apart from the enabled list, so a test can claim more channels than it has
    // enable bytes for.
    c.bytes[125] = firstAnalog;
    std::memcpy(&c.bytes[192], &ipCount, 4);
    std::memcpy(&c.bytes[196], &firstIp, 4);
    // Enable bytes lie 296 bytes apart, so the third one is at 264 + 296 * 2 = 856. With firstIp
    // 33 and {1, 0, 1}, channels 33 and 35 are enabled and 34 is not.
    for (size_t i = 0; i < enabled.size(); ++i)
        c.bytes[264 + 296 * i] = static_cast<uint8_t>(enabled[i]);
    return c;
}

struct Row {
    const char* name;
    uint32_t type;
    uint32_t status;
    Ctx ctx;
    // Not owned: the text must outlive the row. The rows below use literals; tests that build an
    // input keep its string alive until Convert returns.
    const char* input;
    std::string reply;        // text (lies in the output) or record bytes
    bool record;              // reply is a record handed apart, with structFormat 1
    int result;
    std::string expected;     // expected file, "=text" for a literal, "" for untouched
    // A null leaves the row out of the xmllint and etree test, as for rows that fail or whose
    // output is not XML.
    const char* etree;        // root|attrs|children, or null
};

// Builds a new vector on each call, so a test may change its rows without touching those of
// another.
std::vector<Row> Rows()
{
    const char* v10Reply = nullptr;
    // Static, so the file is read on the first call only; the rows hold their own copies of the
    // text.
    static std::string v10Text = ReadFile(std::string(ABILITY_TEST_SOURCE_DIR) + "/expected/encode-v10-reply.txt");
    v10Reply = v10Text.c_str();
    const char* v20Reply =
        "<AudioVideoCompressInfo version=\"2.0\"><VideoCompressInfo><ChannelList><ChannelEntry>"
        "<ChannelNumber>7</ChannelNumber></ChannelEntry></ChannelList></VideoCompressInfo></AudioVideoCompressInfo>";
    const char* camV10 =
        "<CAMERAPARA version=\"1.0\"><Brightness min=\"0\" max=\"100\"/><Contrast>50</Contrast>"
        "<Sharpness><Level>3</Level></Sharpness></CAMERAPARA>";
    // Two channels, so that the 1.0 conversion has one to leave out: its expected print has Iris
    // and Focus of channel 1 and no Zoom of channel 2.
    const char* camV20Two =
        "<CAMERAPARA version=\"2.0\"><ChannelList><ChannelEntry><ChannelNumber>1</ChannelNumber><Iris>auto</Iris>"
        "<Focus opt=\"auto\"/></ChannelEntry><ChannelEntry><ChannelNumber>2</ChannelNumber><Zoom>4</Zoom>"
        "</ChannelEntry></ChannelList></CAMERAPARA>";
    const char* current =
        "<CurrentCompressInfo><ChannelNumber>2</ChannelNumber><VideoEncodeType>H.265</VideoEncodeType>"
        "<VideoResolution>HD720p</VideoResolution><VideoFrameRate><Range>1,30</Range></VideoFrameRate>"
        "<VideoBitrate><Min>64</Min><Max>8192</Max></VideoBitrate><SubChannelList><SubChannelEntry>"
        "<index>1</index><VideoResolutionList><VideoResolutionEntry><Index>2</Index><VideoFrameRate>"
        "<Range>1,15</Range></VideoFrameRate><VideoBitrate><Min>16</Min><Max>256</Max></VideoBitrate>"
        "</VideoResolutionEntry><VideoResolutionEntry><Index>9</Index></VideoResolutionEntry></VideoResolutionList>"
        "</SubChannelEntry></SubChannelList></CurrentCompressInfo>";
    const std::string dec = Record("decoder.bin");
    const std::string pa = Record("platform_a.bin");
    const std::string pb = Record("platform_b.bin");
    const std::string c4 = Record("compress_a4.bin");
    const std::string c1 = Record("compress_a.bin");
    const char* vp = "<VideoPlatformAbility/>";
    // The requested list is compared with the first IP channel as text, not as a number. Against
    // "33", "1,2,3,4" and "0xff" sort before it and use the device's own template, while "4" sorts
    // after it and leads to NVR_DEFAULT, although 4 is the smaller number.
    const char* avcAll = "<AudioVideoCompressInfo><VideoChannelNumber>1,2,3,4</VideoChannelNumber></AudioVideoCompressInfo>";
    const char* avc4 = "<AudioVideoCompressInfo><VideoChannelNumber>4</VideoChannelNumber></AudioVideoCompressInfo>";
    const char* avcFF = "<AudioVideoCompressInfo><VideoChannelNumber>0xff</VideoChannelNumber></AudioVideoCompressInfo>";
    // Analog channels 1 to 4 and IP channels 33 to 35, of which 34 is disabled.
    Ctx ip = IpCtx(51, 4, 1, 3, 33, {1, 0, 1});
    // Same channels as ip, but for this type no NVR_DEFAULT is found, so the row expects the
    // converted document without a merge.
    Ctx ipDefaultDir = IpCtx(53, 4, 1, 3, 33, {1, 0, 1});
    // The device type selects the template situation: 51 has a full template, 54 names an entry
    // that is missing, 56 has a template without the wanted section and 99 has none. For encoding
    // 2.0 with status 23 these give 0, 1003, 23 and 23. For current encoding with status 0 they
    // give 0, 1003, 1006 and 1002, so where status 23 is returned it is the device's own status
    // passed through.
    return {
        // Decoder, type 609 with status 23.
        {"decoder record", 609, 23, Ctx(51), nullptr, dec, true, 0, "decoder-record",
         "DecoderAbility|version=2.0|SupportAutoReboot,DecodeResource,VoutResource"},
        {"decoder record cut short", 609, 23, Ctx(51), nullptr, dec.substr(0, 1000), true, 1004, "", nullptr},
        {"decoder from the template", 609, 23, Ctx(51), nullptr, "", false, 0, "decoder-template",
         "DecoderAbility|xmlType=local|DecodeResource,VoutResource"},
        {"decoder node asked for", 609, 23, Ctx(51), "<DecoderAbility><VoutResource/></DecoderAbility>", "", false, 0,
         "decoder-template-node", "VoutResource|xmlType=local|videoOutNum"},
        {"decoder node missing", 609, 23, Ctx(51), "<DecoderAbility><Nothing/></DecoderAbility>", "", false, 23, "",
         nullptr},
        {"decoder, no template", 609, 23, Ctx(99), nullptr, "", false, 23, "", nullptr},
        {"decoder, template without the section", 609, 23, Ctx(56), nullptr, "", false, 23, "", nullptr},
        // Video platform, type 17.
        {"platform record", 17, 23, Ctx(0), vp, pa, true, 0, "platform-a",
         "VideoPlatformAbility|version=2.0|decodeSubSystemNum,inputSubSystemNum,codeSpitterSubSystemNum,"
         "alarmHostSubSystemNum,cascadeSubSystemNum,BigScreenAccess"},
        {"platform record, counts 0 and other modes", 17, 23, Ctx(0), vp, pb, true, 0, "platform-b",
         "VideoPlatformAbility|version=2.0|BigScreenAccess"},
        {"platform without struct format", 17, 0, Ctx(0), vp, "", false, 0, "", nullptr},
        {"platform record cut short", 17, 23, Ctx(0), vp, pa.substr(0, 25000), true, 1004, "", nullptr},
        {"input board", 17, 23, Ctx(0), "<VideoPlatformAbility><InputSubSystemEntry/></VideoPlatformAbility>", pa, true,
         0, "subsystem-input", "VideoPlatformAbility|version=2.0|inputSubSystemSlotNo,InputSubSystemEntry"},
        {"output board missing", 17, 23, Ctx(0), "<VideoPlatformAbility><OutputSubSystemEntry/></VideoPlatformAbility>",
         pa, true, 23, "", nullptr},
        {"code splitter in slot 0", 17, 23, Ctx(0),
         "<VideoPlatformAbility><CodeSpitterSubSystemEntry/></VideoPlatformAbility>", pa, true, 0,
         "subsystem-code-spitter", "VideoPlatformAbility|version=2.0|CodeSpitterSubSystemEntry"},
        {"alarm host without contact", 17, 23, Ctx(0),
         "<VideoPlatformAbility><AlarmHostSubSystemEntry/></VideoPlatformAbility>", pa, true, 0, "subsystem-alarm-host",
         "VideoPlatformAbility|version=2.0|alarmHostSubSystemSlotNo,AlarmHostSubSystemEntry"},
        {"alarm host with contact", 17, 23, Ctx(0),
         "<VideoPlatformAbility><AlarmHostSubSystemEntry/></VideoPlatformAbility>", pb, true, 0,
         "subsystem-alarm-contact", "VideoPlatformAbility|version=2.0|AlarmHostSubSystemEntry"},
        {"cascade with 20 fibres", 17, 23, Ctx(0), "<VideoPlatformAbility><cascadeSubSystemEntry/></VideoPlatformAbility>",
         pa, true, 0, "subsystem-cascade-16", "VideoPlatformAbility|version=2.0|cascadeSubSystemSlotNo,CascadeSubSystemEntry"},
        {"cascade without fibres", 17, 23, Ctx(0), "<VideoPlatformAbility><cascadeSubSystemEntry/></VideoPlatformAbility>",
         pb, true, 0, "subsystem-cascade-no-fibre",
         "VideoPlatformAbility|version=2.0|cascadeSubSystemSlotNo,CascadeSubSystemEntry"},
        {"sub-system without struct format", 17, 0, Ctx(0),
         "<VideoPlatformAbility><InputSubSystemEntry/></VideoPlatformAbility>", "", false, 0, "", nullptr},
        // All encoding, version 2.0 (type 8).
        {"encoding, device without it, DEFAULT template", 8, 23, Ctx(50), nullptr, "", false, 0,
         "encode-v20-template-default", "AudioVideoCompressInfo|xmlType=default|AudioCompressInfo,VideoCompressInfo"},
        {"encoding, device without it", 8, 23, Ctx(51), nullptr, "", false, 0, "encode-v20-template-local",
         "AudioVideoCompressInfo|xmlType=local|AudioCompressInfo,VideoCompressInfo"},
        {"encoding, no template", 8, 23, Ctx(99), nullptr, "", false, 23, "", nullptr},
        {"encoding, template entry missing", 8, 23, Ctx(54), nullptr, "", false, 1003, "", nullptr},
        {"encoding, template without the section", 8, 23, Ctx(56), nullptr, "", false, 23, "", nullptr},
        {"encoding, 2.0 answer re-printed", 8, 0, Ctx(51), nullptr, v20Reply, false, 0,
         "=<AudioVideoCompressInfo version=\"2.0\">\n    <VideoCompressInfo>\n        <ChannelList>\n"
         "            <ChannelEntry>\n                <ChannelNumber>7</ChannelNumber>\n            </ChannelEntry>\n"
         "        </ChannelList>\n    </VideoCompressInfo>\n</AudioVideoCompressInfo>\n",
         "AudioVideoCompressInfo|version=2.0|VideoCompressInfo"},
        {"encoding, 1.0 answer converted", 8, 0, Ctx(51), nullptr, v10Reply, false, 0, "encode-v20-from-v10",
         "AudioVideoCompressInfo|version=2.0|AudioCompressInfo,VideoCompressInfo"},
        {"encoding, answer of another root", 8, 0, Ctx(51), nullptr, "<Other/>", false, 0, "encode-v20-other-root",
         "AudioVideoCompressInfo|xmlType=mix|AudioCompressInfo,VideoCompressInfo"},
        {"encoding records, four channels into one template entry", 8, 0, ip, avcAll, c4, true, 0,
         "encode-v20-records-four", "AudioVideoCompressInfo|xmlType=mix|AudioCompressInfo,VideoCompressInfo"},
        {"encoding records, 0xff sorts before 33: own template", 8, 0, IpCtx(51, 0, 1, 1, 33, {1}), avcFF, c1, true, 0,
         "", nullptr},
        {"encoding records, 4 sorts after 33: NVR_DEFAULT", 8, 0, ip, avc4, c1, true, 0, "encode-v20-records-nvr-default",
         "AudioVideoCompressInfo|xmlType=mix|AudioCompressInfo,VideoCompressInfo"},
        {"encoding records, no NVR_DEFAULT: the converted document", 8, 0, ipDefaultDir, avc4, c1, true, 0,
         "compression-channel-4", "AudioVideoCompressInfo|version=2.0|VideoCompressInfo"},
        {"encoding records, no template path: the converted document", 8, 0, IpCtx(99, 4, 1, 3, 33, {1, 0, 1}), avc4,
         c1, true, 0, "compression-channel-4", nullptr},
        {"encoding records, no template to merge into", 8, 0, IpCtx(99, 0, 1, 1, 33, {1}), avcFF, c1, true, 1006, "",
         nullptr},
        // All encoding, version 1.0 (type 3) and current encoding (type 4).
        {"encoding 1.0 from the template", 3, 23, Ctx(51), nullptr, "", false, 0, "encode-v10-template",
         "AudioVideoCompressInfo|version=1.0;xmlType=mix|AudioCompressInfo,VideoCompressInfo"},
        {"encoding 1.0, no template", 3, 23, Ctx(99), nullptr, "", false, 23, "", nullptr},
        {"current encoding merged", 4, 0, Ctx(51), nullptr, current, false, 0, "encode-current-merged",
         "CurrentCompressInfo|xmlType=mix|ChannelNumber,VideoEncodeType,VideoResolution,VideoFrameRate,VideoBitrate,"
         "SubChannelList"},
        {"current encoding, error 9", 4, 9, Ctx(51), nullptr, "", false, 9, "", nullptr},
        {"current encoding, no template", 4, 0, Ctx(99), nullptr, current, false, 1002, "=", nullptr},
        {"current encoding, template entry missing", 4, 0, Ctx(54), nullptr, current, false, 1003, "=", nullptr},
        {"current encoding, template without the section", 4, 0, Ctx(56), nullptr, current, false, 1006, "zeroed",
         nullptr},
        // Front parameters (types 9 and 5).
        {"front 2.0, device without it", 9, 23, Ctx(50), nullptr, "", false, 0, "front-v20-template",
         "CAMERAPARA|xmlType=local|ChannelList"},
        {"front 1.0, device without it", 5, 23, Ctx(51), nullptr, "", false, 0, "front-v10-template",
         "CAMERAPARA|version=1.0;xmlType=mix|PowerLineFrequency,WhiteBalance,Exposure"},
        {"front 2.0 from a 1.0 answer", 9, 0, Ctx(51), nullptr, camV10, false, 0,
         "=<CAMERAPARA version=\"2.0\">\n    <ChannelList>\n        <ChannelEntry>\n"
         "            <ChannelNumber>1</ChannelNumber>\n            <Brightness min=\"0\" max=\"100\" />\n"
         "            <Contrast>50</Contrast>\n            <Sharpness>\n                <Level>3</Level>\n"
         "            </Sharpness>\n        </ChannelEntry>\n    </ChannelList>\n</CAMERAPARA>\n",
         "CAMERAPARA|version=2.0|ChannelList"},
        {"front 1.0 from a two-channel 2.0 answer", 5, 0, Ctx(51), nullptr, camV20Two, false, 0,
         "=<CAMERAPARA version=\"1.0\" xmlType=\"mix\">\n    <Iris>auto</Iris>\n    <Focus opt=\"auto\" />\n</CAMERAPARA>\n",
         "CAMERAPARA|version=1.0;xmlType=mix|Iris,Focus"},
        {"front, answer not XML", 9, 0, Ctx(51), nullptr, "no xml here", false, 0, "=no xml here", nullptr},
        {"front 1.0, answer not XML", 5, 7, Ctx(51), nullptr, "no xml here", false, 7, "=no xml here", nullptr},
        {"front, no template", 9, 23, Ctx(99), nullptr, "", false, 23, "", nullptr},
        {"front, template without the section", 9, 23, Ctx(56), nullptr, "", false, 23, "", nullptr},
        {"front, template entry missing", 9, 23, Ctx(54), nullptr, "", false, 1003, "", nullptr},
    };
}

// output is the text up to the first zero byte of the buffer, whatever the result code is.
struct Outcome {
    int result;
    std::string output;
};

// Runs one row through ConvertDevAbility in the two ways a reply can arrive: a record in a buffer
// of its own, or text already lying in the output buffer. If there is neither, reply stays null
// with length 0 and the conversion has only the status and the template to go by.
Outcome Convert(const Row& r, uint32_t outputLength = 262144)
{
    std::vector<char> out(outputLength, 0);
    // Written before each conversion, also for records, so that untouched output is recognisable.
    // A text reply overwrites it further down.
    std::snprintf(out.data(), out.size(), "%s", kUntouched);
    // Records are handed in buffers of exactly their length.
    std::vector<char> record(r.reply.begin(), r.reply.end());
    // Zeroes the fields that are not set below, among them structFormat for text replies and reply
    // for rows without one.
    AbilityConvertRequest req{};
    req.type = r.type;
    req.deviceStatus = r.status;
    req.input = r.input;
    // The length leaves out the terminator, and a null input goes with length 0.
    req.inputLength = r.input ? static_cast<uint32_t>(std::strlen(r.input)) : 0;
    req.output = out.data();
    req.outputLength = outputLength;
    if (r.record) {
        // An empty record is handed over as null rather than as the data pointer of an empty
        // vector.
        req.reply = record.empty() ? nullptr : record.data();
        req.replyLength = static_cast<uint32_t>(record.size());
        req.structFormat = 1;
    } else if (!r.reply.empty()) {
        // Reply and output are the same memory here, so the converter has to finish reading the
        // answer before it writes its document. A reply longer than the buffer is cut to fit.
        std::snprintf(out.data(), out.size(), "%s", r.reply.c_str());
        req.reply = out.data();
        // The whole buffer size, not the length of the text; the converter has to find the end by
        // the terminator.
        req.replyLength = outputLength;
    }
    Outcome o;
    o.result = ConvertDevAbility(r.ctx.get(), &req, r.ctx.size());
    // strnlen stops at the end of the buffer, so output that fills it without a terminator is
    // still read within bounds.
    o.output.assign(out.data(), strnlen(out.data(), out.size()));
    return o;
}

// Decodes Row::expected. The empty case comes first because the later test looks at the first
// character.
std::string ExpectedOutput(const Row& r)
{
    if (r.expected.empty())
        return kUntouched;
    // The call cleared the buffer: neither the device's answer nor kUntouched is left in it.
    if (r.expected == "zeroed")
        return std::string();
    // "=" with text after it is a literal print. "=" alone means the device's answer must still
    // lie in the buffer as it was sent, as with "no xml here", where Convert put the reply itself.
    if (r.expected[0] == '=')
        return r.expected.size() > 1 ? r.expected.substr(1) : r.reply;
    return Expected(r.expected.c_str());
}

// The setup runs once before the first test of the suite, and the tests share the started module.
// The CompressionRecords and EncodeVersions tests do without it because they call the converters
// directly, with no template.
class RecordDocuments : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Installed before the start, so the module already has its callback when it begins.
        // LogLinesOfTheRecordAndTemplatePaths clears the lines before it compares.
        abilitytest::LogLines::Get().Install();
        ASSERT_TRUE(abilitytest::StartWith("infozip"));
    }
};

TEST_F(RecordDocuments, EveryRowGivesItsDocument)
{
    for (const Row& r : Rows()) {
        SCOPED_TRACE(r.name);
        Outcome o = Convert(r);
        EXPECT_EQ(o.result, r.result);
        // This row has no whole expected print; its empty expected field would otherwise be read
        // as untouched output. It is therefore checked by parts and skips the comparison below.
        if (r.name == std::string("encoding records, 0xff sorts before 33: own template")) {
            // The device's template, not NVR_DEFAULT: its audio and one video entry.
            EXPECT_NE(o.output.find("<Range>G.711ulaw,G.722</Range>"), std::string::npos) << o.output;
            EXPECT_NE(o.output.find("<ChannelNumber>0xff</ChannelNumber>"), std::string::npos);
            // G.726 must be absent, since it would show that the audio part came from the other
            // template.
            EXPECT_EQ(o.output.find("G.726"), std::string::npos);
            continue;
        }
        EXPECT_EQ(o.output, ExpectedOutput(r));
    }
}

TEST_F(RecordDocuments, DocumentsPassXmllintAndTheEtreeCheck)
{
    // A writable array, because mkdtemp replaces the six X characters in place and the result is
    // used as the path afterwards.
    char dir[] = "/tmp/flkrecorddocsXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::ofstream expect(std::string(dir) + "/expect.txt");
    std::string files;
    int n = 0;
    for (const Row& r : Rows()) {
        // Skipping here keeps n in step with the files written, so the names run doc0.xml,
        // doc1.xml and on without gaps.
        if (!r.etree)
            continue;
        Outcome o = Convert(r);
        ASSERT_EQ(o.result, 0) << r.name;
        std::string name = "doc" + std::to_string(n++) + ".xml";
        // The temporary stream closes at the end of the statement, so the file is complete before
        // xmllint opens it.
        std::ofstream(std::string(dir) + "/" + name) << o.output;
        // One line per document for check_docs.py, in the form name|root|attributes|children, for
        // example
        // doc0.xml|DecoderAbility|version=2.0|SupportAutoReboot,DecodeResource,VoutResource.
        expect << name << "|" << r.etree << "\n";
        files += " '" + std::string(dir) + "/" + name + "'";
    }
    // Closed by hand because the stream lives until the end of the test, while the Python check
    // below reads the file before that.
    expect.close();
    // The expected prints too: every document compared whole with one of them.
    EXPECT_EQ(std::system(("xmllint --noout" + files + (std::string(" ") + ABILITY_TEST_SOURCE_DIR + "/expected/*.xml")).c_str()), 0);
    // The script gets only the directory and finds the documents through expect.txt in it. An exit
    // status of 0 means that they passed.
    EXPECT_EQ(std::system(((std::string("python3 ") + ABILITY_TEST_SOURCE_DIR + "/check_docs.py '") + std::string(dir) + "'").c_str()), 0);
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

// Prints the whole document wherever the converter left the position, which is why it goes back to
// the root first. A failed print gives an empty string, which then fails the caller's comparison.
std::string Print(CXmlNavigator& nav)
{
    std::vector<char> out(1 << 20);
    uint32_t written = 0;
    nav.ResetPos();
    if (nav.GetDocText(out.data(), static_cast<uint32_t>(out.size()), &written) != 0)
        return std::string();
    // written counts the text without a terminator, so the string compares equal to a file's
    // content.
    return std::string(out.data(), written);
}

TEST(CompressionRecords, TheVideoPartFromTheRecords)
{
    const std::string ab = Record("compress_ab.bin");
    Ctx ctx = IpCtx(51, 4, 1, 3, 33, {1, 0, 1});
    {
        CXmlNavigator nav;
        // The two listed channels pair with the two records in order: channel 1 gets the first and
        // channel 33 the second.
        ConvertCompressionAbilityToXml(nav, reinterpret_cast<const uint8_t*>(ab.data()), ab.size(),
                                       "<AudioVideoCompressInfo><VideoChannelNumber>1,33</VideoChannelNumber>"
                                       "</AudioVideoCompressInfo>",
                                       ctx.get(), ctx.size());
        EXPECT_EQ(Print(nav), Expected("compression-a-b"));
    }
    // An empty list: the analog channels and the enabled IP channels.
    EXPECT_EQ(CompressionChannelList(nullptr, ctx.get(), ctx.size()), "1,2,3,4,33,35");
    // An empty VideoChannelNumber element counts as no list, with the same result as a null input.
    EXPECT_EQ(CompressionChannelList("<AudioVideoCompressInfo><VideoChannelNumber/></AudioVideoCompressInfo>",
                                     ctx.get(), ctx.size()),
              "1,2,3,4,33,35");
    // A given list comes back as it is. Channel 9 stays although the context has only analog
    // channels 1 to 4 and IP channels 33 to 35.
    EXPECT_EQ(CompressionChannelList("<AudioVideoCompressInfo><VideoChannelNumber>2,9</VideoChannelNumber>"
                                     "</AudioVideoCompressInfo>",
                                     ctx.get(), ctx.size()),
              "2,9");
    const std::string six = Record("compress_a6.bin");
    {
        CXmlNavigator nav;
        // With a null input the channels come from the context. That gives six, 1, 2, 3, 4, 33 and
        // 35, which take the six records in order.
        ConvertCompressionAbilityToXml(nav, reinterpret_cast<const uint8_t*>(six.data()), six.size(), nullptr,
                                       ctx.get(), ctx.size());
        EXPECT_EQ(Print(nav), Expected("compression-six-channels"));
    }
    // Records fewer than the channels listed: the list stops at the last one.
    {
        CXmlNavigator nav;
        // Channels 34 and 35 have no record left, so the print is the same as for the list 1,33
        // above.
        ConvertCompressionAbilityToXml(nav, reinterpret_cast<const uint8_t*>(ab.data()), ab.size(),
                                       "<AudioVideoCompressInfo><VideoChannelNumber>1,33,34,35</VideoChannelNumber>"
                                       "</AudioVideoCompressInfo>",
                                       ctx.get(), ctx.size());
        EXPECT_EQ(Print(nav), Expected("compression-a-b"));
    }
    // An IP channel count beyond the context's room reads no enable byte past it.
    {
        Ctx wide = IpCtx(51, 0, 1, 255, 1, {});
        // Sets each enable byte that fits, so only the bounds check can end the list. With a first
        // channel of 1, entry i is channel i + 1; the last expected channel 172 is entry 171,
        // whose byte is at 264 + 296 * 171 = 50880. The 255 claimed channels would run far beyond
        // that.
        for (size_t i = 0; 264 + 296 * i < wide.bytes.size(); ++i)
            wide.bytes[264 + 296 * i] = 1;
        std::string list = CompressionChannelList(nullptr, wide.get(), wide.size());
        // Takes the text after the last comma. Without a comma rfind gives npos, and adding 1
        // wraps to 0, so the whole string is compared.
        EXPECT_EQ(list.substr(list.rfind(',') + 1), "172");
    }
}

TEST(CompressionRecords, CountsBeyondTheArrays)
{
    // Item counts above 256 and names that fill their field stay inside the record.
    const std::string wild = Record("compress_wild.bin");
    // Copied into a heap buffer of exactly the record's length, so that ASan reports a read beyond
    // its last byte.
    std::vector<uint8_t> exact(wild.begin(), wild.end());
    CXmlNavigator nav;
    // No context is needed here, because the channel is named in the input.
    ConvertCompressionAbilityToXml(nav, exact.data(), static_cast<uint32_t>(exact.size()),
                                   "<AudioVideoCompressInfo><VideoChannelNumber>5</VideoChannelNumber>"
                                   "</AudioVideoCompressInfo>",
                                   nullptr, 0);
    std::string doc = Print(nav);
    // The name fills its 32 bytes and has no terminator, so it must be read by the field's length
    // and come out whole.
    EXPECT_NE(doc.find("<Name>" + std::string(32, 'y') + "</Name>"), std::string::npos);
    // 256 resolution entries, and an empty range from the lone range item.
    size_t entries = 0;
    // Stepping one past each hit makes the next search start behind it; without that the same
    // entry would be found again and the loop would not end.
    for (size_t at = 0; (at = doc.find("<VideoResolutionEntry>", at)) != std::string::npos; ++at)
        ++entries;
    // The record claims more than 256 items, so this number is the cap and not the count in the
    // record.
    EXPECT_EQ(entries, 256u);
    EXPECT_NE(doc.find("<Min></Min>"), std::string::npos);
    // No records at all: the root without entries.
    CXmlNavigator none;
    // A null record with length 0 and no context is valid input: the skeleton of the document is
    // still written, with an empty ChannelList.
    ConvertCompressionAbilityToXml(none, nullptr, 0, nullptr, nullptr, 0);
    EXPECT_EQ(Print(none), "<AudioVideoCompressInfo version=\"2.0\">\n    <VideoCompressInfo>\n"
                           "        <ChannelList />\n    </VideoCompressInfo>\n</AudioVideoCompressInfo>\n");
}

TEST(EncodeVersions, StreamsAndChannelsBetweenVersions)
{
    // Four 2.0 channels become four 1.0 entries; with status 23 all numbered 1.
    std::string four = "<AudioVideoCompressInfo version=\"2.0\"><VideoCompressInfo><ChannelList>";
    // The values are chosen so that their origin shows in the result: numbers 10 to 40 tell the
    // channels apart, rate 25 occurs only in the first channel, and 12 only in the second
    // resolution entries, which must not get through.
    for (int c = 1; c <= 4; ++c)
        four += "<ChannelEntry><ChannelNumber>" + std::to_string(c * 10) +
                "</ChannelNumber><MainChannel><VideoResolutionList><VideoResolutionEntry><Index>1</Index>"
                "<VideoFrameRate>" + std::to_string(c == 1 ? 25 : 5) +
                "</VideoFrameRate></VideoResolutionEntry><VideoResolutionEntry><Index>2</Index>"
                "<VideoFrameRate>12</VideoFrameRate></VideoResolutionEntry></VideoResolutionList></MainChannel>"
                "</ChannelEntry>";
    four += "</ChannelList></VideoCompressInfo></AudioVideoCompressInfo>";
    for (int status : {23, 0}) {
        CXmlNavigator src;
        ASSERT_TRUE(src.Parse(four.c_str()));
        // The converter expects the source on the child below the root, here VideoCompressInfo,
        // and the target on its new root.
        src.ResetPos();
        src.IntoElem();
        CXmlNavigator dst;
        dst.AddRootElem("AudioVideoCompressInfo");
        ConvertVideoAbilityToV10(src, dst, status);
        std::string doc = Print(dst);
        for (int c = 1; c <= 4; ++c) {
            // Status 23 means the device does not have the ability, and then the number is 1 for
            // each entry; with status 0 the numbers 10, 20, 30 and 40 are kept.
            std::string number = status == 23 ? "1" : std::to_string(c * 10);
            size_t at = 0;
            // Walks to the c-th ChannelEntry. Starting at offset 1 loses nothing, since the root
            // element comes before the first entry.
            for (int k = 0; k < c; ++k)
                at = doc.find("<ChannelEntry>", at + 1);
            ASSERT_NE(at, std::string::npos) << doc;
            // 15 is the length of "<ChannelNumber>". The "<" of the closing tag is compared too,
            // so that an expected 1 does not match a 10.
            EXPECT_EQ(doc.compare(doc.find("<ChannelNumber>", at) + 15, number.size() + 1, number + "<"), 0) << doc;
        }
        // Only the first resolution entry's frame rate reaches each stream.
        EXPECT_NE(doc.find("<VideoFrameRate>\n                        <Range>25</Range>"), std::string::npos) << doc;
        // 12 is the rate of the second resolution entries, so finding it would mean that later
        // entries leak into the stream.
        EXPECT_EQ(doc.find("<Range>12</Range>"), std::string::npos);
    }
    // A 1.0 stream range spreads to every 2.0 resolution entry; a stream without
    // rates takes those remembered from the stream before it.
    CXmlNavigator v10;
    ASSERT_TRUE(v10.Parse(ReadFile(std::string(ABILITY_TEST_SOURCE_DIR) + "/expected/encode-v10-reply.txt").c_str()));
    // Both conversions change the same navigator in place, audio first and then video, and neither
    // is given a separate target.
    ConvertAudioAbilityToV20(v10);
    ConvertVideoAbilityToV20(v10);
    v10.ResetPos();
    // The attribute goes to the current element, so the ResetPos before it is needed to reach the
    // root.
    v10.SetAttrib("version", "2.0");
    EXPECT_EQ(Print(v10), Expected("encode-v20-from-v10"));
    // CAMERAPARA of another root is refused; one without parameters gains the channel alone.
    CXmlNavigator other;
    other.Parse("<Other/>");
    // A false result tells the caller that the document was not a CAMERAPARA one.
    EXPECT_FALSE(ConvertCameraParaToV20(other));
    CXmlNavigator bare;
    bare.Parse("<CAMERAPARA/>");
    // The conversion adds the ChannelList and channel 1 but no version attribute, as the print
    // below shows; here nothing sets one afterwards.
    EXPECT_TRUE(ConvertCameraParaToV20(bare));
    EXPECT_EQ(Print(bare), "<CAMERAPARA>\n    <ChannelList>\n        <ChannelEntry>\n"
                           "            <ChannelNumber>1</ChannelNumber>\n        </ChannelEntry>\n"
                           "    </ChannelList>\n</CAMERAPARA>\n");
}

TEST_F(RecordDocuments, ResolutionNamesAndSmallBuffers)
{
    char name[32];
    GetResolutionName(0, name, sizeof name);
    EXPECT_STREQ(name, "NOT_AVALIABLE");
    GetResolutionName(0x0782583C, name, sizeof name);
    EXPECT_STREQ(name, "WUXGA_60HZ");
    // A fixed seed, so the 200 codes are the same on each run.
    std::mt19937 rng(89);
    for (int i = 0; i < 200; ++i) {
        uint32_t code = rng();
        GetResolutionName(code, name, sizeof name);
        // Random codes are expected to be unknown. The second condition lets through the one known
        // code used above, should the generator produce it.
        EXPECT_TRUE(std::strcmp(name, "ERROR") == 0 || code == 0x0782583C) << code;
    }
    // A document that does not fit: 1001 and nothing written.
    Row r = Rows()[0];
    Outcome o = Convert(r, 200);
    EXPECT_EQ(o.result, 1001);
    EXPECT_EQ(o.output, kUntouched);
    // Platform entries of every type byte: each kind finds its first board.
    const std::string types = Record("platform_types.bin");
    for (const char* entry : {"InputSubSystemEntry", "OutputSubSystemEntry", "CodeSpitterSubSystemEntry",
                              "AlarmHostSubSystemEntry", "cascadeSubSystemEntry", "Nothing"}) {
        // The input starts as null and is set two lines below, because its text is built for each
        // entry. That string lives to the end of the loop body and so through Convert.
        Row p{"types", 17, 23, Ctx(0), nullptr, types, true, 0, "", nullptr};
        std::string input = std::string("<VideoPlatformAbility><") + entry + "/></VideoPlatformAbility>";
        p.input = input.c_str();
        Outcome t = Convert(p);
        // The unknown name "Nothing" also gives 0 here, since none of the entry kinds in this loop
        // may be refused.
        EXPECT_EQ(t.result, 0) << entry;
        // rfind with position 0 can only match at the start, so this tests for a prefix. The
        // prefix ends after an open tag, so the root must have content.
        EXPECT_EQ(t.output.rfind("<VideoPlatformAbility version=\"2.0\">\n", 0), 0u) << t.output;
    }
}

TEST_F(RecordDocuments, LogLinesOfTheRecordAndTemplatePaths)
{
    // Drops the lines of the module start and of the tests that ran before.
    abilitytest::LogLines::Get().Take();
    std::vector<Row> rows = Rows();
    // Runs the row with the given name and returns what it logged, emptying the log for the next
    // call. A name that matches no row gives no lines, which then fails the comparison.
    auto linesOf = [&](const char* name) {
        for (const Row& r : rows)
            if (r.name == std::string(name))
                Convert(r);
        return abilitytest::LogLines::Get().Take();
    };
    EXPECT_EQ(linesOf("decoder record"),
              std::vector<std::string>{"3 AbilityAnalyze---Decoder--the ability is struct format"});
    EXPECT_EQ(linesOf("code splitter in slot 0"),
              std::vector<std::string>{"3 AbilityAnalyze---VideoPlatform code spitter sub system--the ability is struct format"});
    EXPECT_EQ(linesOf("alarm host with contact"),
              std::vector<std::string>{"3 AbilityAnalyze---VideoPlatform alarmhost sub system--the ability is struct format"});
    const std::string dir = PackageDir("infozip");
    // The outer parentheses are needed here and below, because the preprocessor would take the
    // commas inside the braces as separate macro arguments.
    EXPECT_EQ(linesOf("decoder node asked for"),
              (std::vector<std::string>{"3 AbilityAnalyze---Decoder--local xml path " + dir + "/L51_v30.xml",
                                        "3 AbilityAnalyze---Decoder--return the special node[VoutResource] ability"}));
    // The order shows how a 1.0 request is served: it runs as a 2.0 request first, which brings in
    // the template, and that result is then reduced to 1.0.
    EXPECT_EQ(linesOf("front 1.0, device without it"),
              (std::vector<std::string>{
                  "3 AbilityAnalyze---FrontParamV10-- process as front param v20 first",
                  "3 AbilityAnalyze---FrontParamV20--local xml path " + dir + "/L51_v30.xml",
                  "3 AbilityAnalyze---FrontParamV20--device not support, return local xml with ChannelNumber 0xff",
                  "3 AbilityAnalyze---FrontParamV10-- process as front param v20 succ",
                  "3 AbilityAnalyze---FrontParamV10--parse over"}));
    // The channel text "4" in the message is the value that sorted after 33 and so selected
    // NVR_DEFAULT. The device's own template path is still looked up first, as the first line
    // shows.
    EXPECT_EQ(linesOf("encoding records, 4 sorts after 33: NVR_DEFAULT"),
              (std::vector<std::string>{
                  "3 AbilityAnalyze---EncodeAllV20--local xml path " + dir + "/L51_v30.xml",
                  "3 AbilityAnalyze---EncodeAllV20--device support struct format, convert struct to xml",
                  "3 AbilityAnalyze---EncodeAllV20--filename[" + dir +
                      "/NVR_DEFAULT.xml], strChan[4], return the converted data with default audio compress info",
                  "3 AbilityAnalyze---EncodeAllV20--parse over"}));
    // The template path is logged here too, although the device's converted answer is returned
    // without a merge.
    EXPECT_EQ(linesOf("encoding, 1.0 answer converted"),
              (std::vector<std::string>{
                  "3 AbilityAnalyze---EncodeAllV20--local xml path " + dir + "/L51_v30.xml",
                  "3 AbilityAnalyze---EncodeAllV20--device suppot EncodeAllV10, change the format",
                  "3 AbilityAnalyze---EncodeAllV20--device support, return device data without parse"}));
}

TEST_F(RecordDocuments, MergeOfADeviceWithoutAudio)
{
    CXmlNavigator local;
    // Reads the template straight from the package, so the merge is tested without the lookup by
    // device type.
    ASSERT_TRUE(LoadLocalXmlFromZip(local, (PackageDir("infozip") + "/L51_v30.xml").c_str()));
    CXmlNavigator device;
    ASSERT_TRUE(device.Parse(
        "<AudioVideoCompressInfo version=\"2.0\"><AudioCompressInfo><VoiceTalk><ChannelList><ChannelEntry>"
        "<ChannelNumber>3</ChannelNumber><VoiceTalkEncodeType><Range>G.726</Range></VoiceTalkEncodeType>"
        "</ChannelEntry></ChannelList></VoiceTalk></AudioCompressInfo><VideoCompressInfo><ChannelList>"
        "<ChannelEntry><ChannelNumber>1</ChannelNumber></ChannelEntry><ChannelEntry><ChannelNumber>2</ChannelNumber>"
        "</ChannelEntry></ChannelList></VideoCompressInfo></AudioVideoCompressInfo>"));
    std::vector<char> out(65536);
    uint32_t written = 0;
    // Fatal, because the text below is built from out and written, which hold a document only on
    // success.
    ASSERT_EQ(MergeEncodeAllAbility(local, device, out.data(), static_cast<uint32_t>(out.size()), &written, "5"), 0);
    EXPECT_EQ(std::string(out.data(), written), Expected("encode-merge-without-audio"));
    // A template without its root: 1006 and nothing written.
    CXmlNavigator empty;
    // Five bytes take the terminator along, so the comparison below ends after "keep" although the
    // document from the merge above still follows it in the buffer.
    std::memcpy(out.data(), "keep", 5);
    EXPECT_EQ(MergeEncodeAllAbility(empty, device, out.data(), static_cast<uint32_t>(out.size()), &written, ""), 1006);
    EXPECT_STREQ(out.data(), "keep");
    // The merge for current encoding gives the same code for a template without a root.
    EXPECT_EQ(MergeCurrentEncodeAbility(empty, device, out.data(), static_cast<uint32_t>(out.size()), &written), 1006);
}

TEST_F(RecordDocuments, FourThreadsAtOnce)
{
    std::vector<Row> rows = Rows();
    std::vector<Outcome> expected;
    // The reference results come from this thread alone, before the others start, so that a
    // difference can only come from running at the same time.
    for (const Row& r : rows)
        expected.push_back(Convert(r));
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run; the rest is
        // captured by reference and stays alive until the join below.
        threads.emplace_back([&, t] {
            for (size_t i = t % 2; i < rows.size(); i += 2) {
                // The shift makes the threads begin at different rows: 0, 6, 10 and 16 for t from
                // 0 to 3. Different kinds of conversion therefore overlap.
                size_t k = (i + t * 5) % rows.size();
                Outcome o = Convert(rows[k]);
                if (o.result != expected[k].result || o.output != expected[k].output)
                    ++mismatches;
            }
        });
    }
    // The join must come before the count is read and before rows and expected go out of scope.
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// Seeded mutations of records, device answers and requests.
TEST_F(RecordDocuments, BoundedMutationFuzz)
{
    // The fixed seed makes a failing run repeatable, as long as the calls to rng keep their order
    // and number and the rows stay the same.
    std::mt19937 rng(8989);
    std::vector<Row> rows = Rows();
    // A fixed count, not a time budget: a loaded machine runs the same cases.
    for (int run = 0; run < 200; ++run) {
        // A copy, since the reply and the input are replaced below and the same row can be drawn
        // again.
        Row r = rows[rng() % rows.size()];
        std::string data = r.reply;
        if (!data.empty()) {
            // Gives 1 to 16 changed bytes, which may fall on the same position twice.
            int edits = 1 + rng() % 16;
            for (int e = 0; e < edits; ++e)
                data[rng() % data.size()] = static_cast<char>(rng() % 256);
            // One time in six the reply is also cut, to a length from 0 to one less than before.
            // An empty record then reaches the converter as null.
            if (rng() % 6 == 0)
                data.resize(rng() % data.size());
        }
        if (!r.record)
            data.erase(std::find(data.begin(), data.end(), '\0'), data.end());
        r.reply = data;
        // Declared inside the loop body but outside the if, because r.input points into it until
        // Convert has returned.
        std::string input = r.input ? r.input : "";
        if (!input.empty() && rng() % 2) {
            // The new byte may be zero, which shortens the input, since Convert measures it with
            // strlen.
            input[rng() % input.size()] = static_cast<char>(rng() % 256);
            r.input = input.c_str();
        }
        // Output sizes from 4096 to 69631 bytes, so some documents fit and others may run into the
        // limit.
        Outcome o = Convert(r, 4096 + rng() % 65536);
        // Mutated data has no predictable document, so only the sign of the result is checked;
        // memory errors are left to ASan.
        ASSERT_GE(o.result, 0);
    }
}

}  // namespace
