// The dispatch and the converters, against the test packages: every
// document byte-exact against its expected print, then xmllint and an etree
// check over all of them; threads, restarts, hostile input and a bounded fuzz.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "AbilityFixture.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "xrt/XrtFile.h"
#include "module/ability/LocalXml.h"
#include "module/ability/XmlNavigator.h"

using abilitytest::Ctx;
using abilitytest::LogLines;
using abilitytest::PackageDir;

namespace {

// Fills the output before a conversion, in place of an answer the device left there. A row that
// expects this text back shows that the converter left the buffer alone, be it a kept answer with
// result 0 or a failure.
const char kUntouched[] = "<device>own answer</device>";

// One conversion: what goes in and what must come out. The row test compares the output, the
// xmllint test takes the rows with an etree text, and the thread and fuzz tests reuse the rows for
// load. The default on the last field lets a row leave it out, as all but three record rows do.
struct Row {
    const char* name;
    uint32_t type;
    // With 23 the rows answer from a local template where one is found. Where none is, the status
    // itself comes back as the result, as in the serial and network rows for context 99.
    uint32_t status;
    Ctx ctx;
    const char* input;      // request text or null
    const char* reply;      // device text or null; for 7 and 2 it lies in the output
    // 0 is an answer, even when the device's text was simply kept. In these rows 17 stands for a
    // request that is missing, unreadable, of an unknown root or without a needed channel, 1003
    // for a template entry that is missing or too large, 1004 for an empty reply, 1005 for types 6
    // and 10, and 1006 for a merge whose section is missing. Without a template the device status
    // is mostly handed back, but the network type turns 9 into 1002.
    int result;
    // When this is null the whole output is still compared, with the file ExpectedPrint finds for
    // the row's name. A new row needs either this text or an entry and a file there.
    const char* exact;      // whole output, or null
    std::vector<std::string> contains;     // parts that must be in the output
    // Checked besides the whole comparison, so that a failure names the part. In the fixed-list
    // merge the reply's PtzSupport and SDNum are 0 and must vanish, while WISPVersion, also 0,
    // stays.
    std::vector<std::string> lacks;        // parts that must not
    // Attributes are name=value pairs parted by semicolons, children are parted by commas. The
    // attributes may be a partial list: the user manager row gives xmlType alone although its
    // document also carries version. Set this just on rows with result 0, as the xmllint test
    // stops at any other.
    const char* etree;      // root|attrs|children for the etree check, or null
    const char* outputIn = nullptr;  // output's content on entry (default kUntouched)
};

// The merge row for 2406 shows what becomes of this text: the version goes from 1.0 to 2.0,
// xmlType is added as mix, findRecordByCard is put in front, and the three children follow in
// their old order.
const char kRecordReply[] =
    "<RecordAbility version=\"1.0\"><RecordType opt=\"a,b\"/><Lock>true</Lock><Stream><Main/></Stream></RecordAbility>";

// The declaration takes 39 characters, the newline 1 and the root's start tag 30, so the first 70
// end exactly with that tag. Blanks up to there survive; spaces, newlines and tabs after it are
// dropped, even inside text, so that two words becomes twowords. Changing the declaration or the
// tag moves this boundary and with it the expected output.
const char kNetReply[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<NetworkSetting version=\"2.0\">  <Name>two words</Name>\n\t<B> 1 </B></NetworkSetting>\n";

// Builds a new table on each call. Other tests pick rows by position: 4 is the user manager, 5 the
// net app and 14 the RAID error. Add new rows at the end, since one put before these shifts them.
// An added row also changes which cases the fuzz test draws, because it picks rows modulo their
// count.
std::vector<Row> Rows()
{
    const uint32_t kLong = 8;  // context tail of two words
    // The soft/hard rows show where the counts come from. Without a reply, 8 disks and 6 analog
    // channels in the context give HardDiskNum 8 and 6 for VideoInNum, AudioInNum and
    // AnalogChannelNum, while zeros leave these elements out. With a reply, the template for
    // context 52 keeps the reply's VideoInNum of 2, but the one for 51 replaces the same 2 with
    // the context's 6. The network text of exactly 70 characters comes back with its blanks,
    // because stripping starts after it.
    std::vector<Row> rows = {
        {"type 6 is none", 6, 0, Ctx(50), nullptr, nullptr, 1005, kUntouched, {}, {}, nullptr},
        {"type 10 is none", 10, 0, Ctx(50), nullptr, nullptr, 1005, kUntouched, {}, {}, nullptr},
        {"609 with status 0 keeps the device's answer", 609, 0, Ctx(50), nullptr, nullptr, 0, kUntouched, {}, {}, nullptr},
        {"12 with status 9 keeps the device's answer", 12, 9, Ctx(50), nullptr, nullptr, 0, kUntouched, {}, {}, nullptr},
        {"user manager from a DEFAULT template", 12, 23, Ctx(50), nullptr, nullptr, 0,
         "<UserAbility version=\"3.0\" xmlType=\"default\">\n    <MaxUserNum>32</MaxUserNum>\n"
         "    <UserType opt=\"admin,operator,viewer\" />\n</UserAbility>\n",
         {}, {}, "UserAbility|xmlType=default|MaxUserNum,UserType"},
        {"net app, local", 13, 23, Ctx(51), nullptr, nullptr, 0,
         "<NetAppAbility version=\"3.0\" xmlType=\"local\">\n    <Email>true</Email>\n    <FTP>true</FTP>\n"
         "    <SNMP>true</SNMP>\n</NetAppAbility>\n",
         {}, {}, "NetAppAbility|xmlType=local|Email,FTP,SNMP"},
        {"JPEG, DEFAULT only in the folder", 15, 23, Ctx(53), nullptr, nullptr, 0,
         "<JpegCaptureAbility version=\"3.0\" xmlType=\"default\">\n    <ResolutionList opt=\"CIF,4CIF,720P,1080P\" />\n"
         "    <Quality opt=\"best,better,normal\" />\n</JpegCaptureAbility>\n",
         {}, {}, "JpegCaptureAbility|xmlType=default|ResolutionList,Quality"},
        {"serial, no template", 16, 23, Ctx(99), nullptr, nullptr, 23, kUntouched, {}, {}, nullptr},
        {"serial, entry missing", 16, 23, Ctx(54), nullptr, nullptr, 1003, kUntouched, {}, {}, nullptr},
        {"serial, section missing", 16, 23, Ctx(56), nullptr, nullptr, 23, kUntouched, {}, {}, nullptr},
        {"serial, template over 1 MiB", 16, 23, Ctx(57), nullptr, nullptr, 1003, kUntouched, {}, {}, nullptr},
        {"video picture channel 3", 14, 23, Ctx(51), "<VideoPicAbility><channelNO>3</channelNO></VideoPicAbility>", nullptr, 0,
         "<VideoPicAbility version=\"3.0\" xmlType=\"local\">\n    <channelNO>3</channelNO>\n    <OSD>true</OSD>\n"
         "    <PrivacyMask>4</PrivacyMask>\n</VideoPicAbility>\n",
         {}, {}, "VideoPicAbility|xmlType=local|channelNO,OSD,PrivacyMask"},
        {"video picture without channel", 14, 23, Ctx(51), "<VideoPicAbility><x/></VideoPicAbility>", nullptr, 17, kUntouched, {}, {}, nullptr},
        {"RAID answered", 7, 0, Ctx(51), nullptr, nullptr, 0, kUntouched, {}, {}, nullptr},
        {"RAID error 9 still from the template", 7, 9, Ctx(51), nullptr, nullptr, 0,
         "<RAID version=\"3.0\" xmlType=\"local\">\n    <Support>false</Support>\n    <ArrayNum>0</ArrayNum>\n</RAID>\n",
         {}, {}, "RAID|xmlType=local|Support,ArrayNum"},
        {"RAID, no template", 7, 9, Ctx(99), nullptr, nullptr, 9, kUntouched, {}, {}, nullptr},
        {"network stripped from 70 on", 2, 0, Ctx(51), nullptr, kNetReply, 0,
         "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<NetworkSetting version=\"2.0\"><Name>twowords</Name><B>1</B></NetworkSetting>",
         {}, {}, "NetworkSetting|version=2.0|Name,B"},
        {"network of 70 characters unchanged", 2, 0, Ctx(51), nullptr,
         "<N> a b c d e f g h i j k l m n o p q r s t u v w x y z 0 1 2 3 4 </N>", 0,
         "<N> a b c d e f g h i j k l m n o p q r s t u v w x y z 0 1 2 3 4 </N>", {}, {}, "N||"},
        {"network empty reply", 2, 0, Ctx(51), nullptr, "", 1004, "", {}, {}, nullptr},
        {"network, no template, error 9", 2, 9, Ctx(99), nullptr, nullptr, 1002, kUntouched, {}, {}, nullptr},
        {"network, no template, 23", 2, 23, Ctx(99), nullptr, nullptr, 23, kUntouched, {}, {}, nullptr},
        {"network, error 9 with a template", 2, 9, Ctx(51), nullptr, nullptr, 9, kUntouched, {}, {}, nullptr},
        {"network, missing entry", 2, 9, Ctx(54), nullptr, nullptr, 1003, kUntouched, {}, {}, nullptr},
        {"network from the template", 2, 23, Ctx(51), nullptr, nullptr, 0,
         "<NetworkSetting version=\"3.0\" xmlType=\"local\">\n    <NetworkPort>1</NetworkPort>\n    <IPv6>true</IPv6>\n"
         "    <DHCP>true</DHCP>\n    <PPPoE>true</PPPoE>\n    <NTP>true</NTP>\n</NetworkSetting>\n",
         {}, {}, "NetworkSetting|xmlType=local|NetworkPort,IPv6,DHCP,PPPoE,NTP"},
        {"17 without request", 17, 0, Ctx(50), nullptr, nullptr, 17, kUntouched, {}, {}, nullptr},
        {"17 not XML", 17, 0, Ctx(50), "not xml", nullptr, 17, kUntouched, {}, {}, nullptr},
        {"17 unknown root", 17, 0, Ctx(50), "<Unknown/>", nullptr, 17, kUntouched, {}, {}, nullptr},
        {"17 decode sub-system", 17, 23, Ctx(50),
         "<VideoPlatformAbility><InputSubSystemEntry/><DecodeSubSystemEntry/></VideoPlatformAbility>", nullptr, 23,
         kUntouched, {}, {}, nullptr},
        {"VcaCtrlAbility reaches the named converter", 17, 23, Ctx(50), "<VcaCtrlAbility/>", nullptr, 0,
         "<VcaCtrlAbility version=\"2.0\" xmlType=\"default\">\n    <VcaType opt=\"behavior,face,traffic\" />\n</VcaCtrlAbility>\n",
         {}, {}, "VcaCtrlAbility|xmlType=default|VcaType"},
        {"EventAbility under a DEFAULT folder", 17, 0, Ctx(53), "<EventAbility version=\"2.0\"/>", nullptr, 0, nullptr,
         {"<EventAbility version=\"2.0\" xmlType=\"default\">"}, {}, "EventAbility|xmlType=default|MotionDetect,VideoLoss,Tamper"},
        {"record merge for 2406", 17, 0, Ctx(0, 2406), "<RecordAbility/>", nullptr, 0,
         "<RecordAbility version=\"2.0\" xmlType=\"mix\">\n    <findRecordByCard>true</findRecordByCard>\n"
         "    <RecordType opt=\"a,b\" />\n    <Lock>true</Lock>\n    <Stream>\n        <Main />\n    </Stream>\n</RecordAbility>\n",
         {}, {}, "RecordAbility|xmlType=mix;version=2.0|findRecordByCard,RecordType,Lock,Stream", kRecordReply},
        {"record merge, device answer not XML", 17, 0, Ctx(0, 2406), "<RecordAbility/>", nullptr, 0, "garbage",
         {}, {}, nullptr, "garbage"},
        {"record for 2409 from the template", 17, 0, Ctx(51, 2409), "<RecordAbility/>", nullptr, 0, nullptr,
         {"<RecordAbility version=\"2.0\" xmlType=\"local\">", "<findRecordByCard>false</findRecordByCard>"}, {},
         "RecordAbility|xmlType=local|RecordType,findRecordByCard", kRecordReply},
        {"record, no template", 17, 11, Ctx(99, 2409), "<RecordAbility/>", nullptr, 11, kUntouched, {}, {}, nullptr},
        {"channel input 5", 17, 23, Ctx(51), "<ChannelInputAbility><channelNO>5</channelNO></ChannelInputAbility>", nullptr, 0,
         "<ChannelInputAbility version=\"2.0\" xmlType=\"local\">\n    <channelNO>5</channelNO>\n"
         "    <InputType opt=\"analog,ip\" />\n</ChannelInputAbility>\n",
         {}, {}, "ChannelInputAbility|xmlType=local|channelNO,InputType"},
        {"channel input without channel", 17, 23, Ctx(51), "<ChannelInputAbility/>", nullptr, 0, nullptr,
         {"<channelNO>1</channelNO>"}, {}, "ChannelInputAbility|xmlType=local|channelNO,InputType"},
        {"VCA kind 6", 17, 23, Ctx(58, 0, 0x03000000, 0, "", kLong).Tail(6, 0), "<VcaChanAbility/>", nullptr, 0,
         "<VcaChanAbility version=\"2.0\" xmlType=\"local\">\n    <restartLib>true</restartLib>\n    <vcaVersion>2.0</vcaVersion>\n"
         "    <PDC>\n        <EnterDirection>true</EnterDirection>\n    </PDC>\n</VcaChanAbility>\n",
         {}, {}, "VcaChanAbility|xmlType=local;version=2.0|restartLib,vcaVersion,PDC"},
        {"VCA kind 9: Face with FaceSnap only, no attributes", 17, 23, Ctx(58, 0, 0x03000000, 0, "", kLong).Tail(9, 0),
         "<VcaChanAbility/>", nullptr, 0,
         "<VcaChanAbility version=\"2.0\" xmlType=\"local\">\n    <restartLib>true</restartLib>\n    <vcaVersion>2.0</vcaVersion>\n"
         "    <Face>\n        <FaceSnap>true</FaceSnap>\n    </Face>\n</VcaChanAbility>\n",
         {}, {}, "VcaChanAbility|xmlType=local|restartLib,vcaVersion,Face"},
        {"VCA kind 5: Behavior whole, Face with FaceDetect", 17, 23, Ctx(58, 0, 0x03000000, 0, "", kLong).Tail(5, 0),
         "<VcaChanAbility/>", nullptr, 0,
         "<VcaChanAbility version=\"2.0\" xmlType=\"local\">\n    <restartLib>true</restartLib>\n    <vcaVersion>2.0</vcaVersion>\n"
         "    <Behavior>\n        <RuleNum>8</RuleNum>\n    </Behavior>\n    <Face>\n        <FaceDetect>true</FaceDetect>\n    </Face>\n"
         "</VcaChanAbility>\n",
         {}, {}, "VcaChanAbility|xmlType=local|restartLib,vcaVersion,Behavior,Face"},
        {"VCA: an export-sized context reads no kind", 17, 23, Ctx(58), "<VcaChanAbility/>", nullptr, 0,
         "<VcaChanAbility version=\"2.0\" xmlType=\"local\">\n    <restartLib>true</restartLib>\n    <vcaVersion>2.0</vcaVersion>\n"
         "</VcaChanAbility>\n",
         {}, {}, "VcaChanAbility|xmlType=local|restartLib,vcaVersion"},
        {"VCA: GlobalSizeFilter before VcaDrawMode is lost", 17, 23, Ctx(55), "<VcaChanAbility/>", nullptr, 0, nullptr,
         {"<VcaDrawMode"}, {"GlobalSizeFilter"},
         "VcaChanAbility|xmlType=local|restartLib,vcaVersion,syncChannelName,VcaDrawMode,AlarmPicResolutionList"},
        {"VCA: in list order all six", 17, 23, Ctx(50), "<VcaChanAbility/>", nullptr, 0, nullptr, {"GlobalSizeFilter"}, {},
         "VcaChanAbility|xmlType=default|restartLib,vcaVersion,syncChannelName,VcaDrawMode,AlarmPicResolutionList,GlobalSizeFilter"},
        {"VCA kind 15 with the rule flag", 17, 23, Ctx(50, 0, 0x03000000, 0, "", kLong).Tail(15, 1), "<VcaChanAbility/>", nullptr, 0,
         // The rules stand before forensicsMode and Scene in the template: the
         // forward search passes them by.
         nullptr, {"<Traffic>\n        <MaskRegion>4</MaskRegion>", "<forensicsMode", "<Scene>4</Scene>"},
         {"trafficSceneMode", "AidRule", "TpsRule"}, "VcaChanAbility|xmlType=default|restartLib,vcaVersion,syncChannelName,VcaDrawMode,AlarmPicResolutionList,GlobalSizeFilter,Traffic"},
        {"VCA kind 7", 17, 23, Ctx(50, 0, 0x03000000, 0, "", kLong).Tail(7, 1), "<VcaChanAbility/>", nullptr, 0,
         nullptr, {"<AidRule>8</AidRule>\n        <TpsRule>8</TpsRule>\n        <trafficSceneMode"}, {"forensicsMode", "<Scene>"},
         "VcaChanAbility|xmlType=default|restartLib,vcaVersion,syncChannelName,VcaDrawMode,AlarmPicResolutionList,GlobalSizeFilter,Traffic"},
        {"VCA kind 2 on Quvo6200 2.3", 17, 23, Ctx(50, 0, 0x02030000, 0, "xQuvo6200y", kLong).Tail(2, 0), "<VcaChanAbility/>",
         nullptr, 0, nullptr, {"<Behavior>", "<VQD>", "<SlaveChannel>"}, {"<Face"},
         "VcaChanAbility|xmlType=default|restartLib,vcaVersion,syncChannelName,VcaDrawMode,AlarmPicResolutionList,GlobalSizeFilter,"
         "Behavior,VQD,ObjectColor,AuxArea,BaselineScene,channelWorkMode,SlaveChannel"},
        {"VCA, no template", 17, 7, Ctx(99), "<VcaChanAbility/>", nullptr, 7, kUntouched, {}, {}, nullptr},
        {"soft/hard, no disks, no analog channels", 1, 23, Ctx(51).Disks(0).Analog(0), nullptr, nullptr, 0, nullptr,
         {"<BasicCapability version=\"3.0\" xmlType=\"local\">", "<AlarmInPortNum>4</AlarmInPortNum>"},
         {"HardDiskNum", "VideoInNum", "AudioInNum", "AnalogChannelNum"}, "BasicCapability|xmlType=local|HardwareCapability,SoftwareCapability"},
        {"soft/hard, 8 disks, 6 channels", 1, 23, Ctx(51).Disks(8).Analog(6), nullptr, nullptr, 0, nullptr,
         {"<HardDiskNum>8</HardDiskNum>", "<VideoInNum>6</VideoInNum>", "<AudioInNum>6</AudioInNum>",
          "<AnalogChannelNum>6</AnalogChannelNum>"}, {}, "BasicCapability|xmlType=local|HardwareCapability,SoftwareCapability"},
        {"soft/hard under a DEFAULT folder is local", 1, 23, Ctx(53).Disks(1), nullptr, nullptr, 0, nullptr,
         {"xmlType=\"local\""}, {}, "BasicCapability|xmlType=local|HardwareCapability,SoftwareCapability"},
        {"soft/hard from a DEFAULT file", 1, 23, Ctx(50).Disks(1), nullptr, nullptr, 0, nullptr, {"xmlType=\"default\""}, {}, "BasicCapability|xmlType=default|HardwareCapability,SoftwareCapability"},
        {"soft/hard merge, fixed-list template", 1, 0, Ctx(52).Disks(2).Analog(6), nullptr,
         "<BasicCapability><HardwareCapability><AlarmInPortNum>16</AlarmInPortNum><SDNum>0</SDNum><VideoInNum>2</VideoInNum>"
         "</HardwareCapability><SoftwareCapability><PtzSupport>0</PtzSupport><WISPVersion>0</WISPVersion>"
         "<LocalVout><T opt=\"CVBS\"/></LocalVout><NeedReboot><RestoreConfig>false</RestoreConfig></NeedReboot>"
         "</SoftwareCapability></BasicCapability>", 0, nullptr,
         {"xmlType=\"mix\"", "<AlarmInPortNum>16</AlarmInPortNum>", "<VideoInNum>2</VideoInNum>", "<AudioInNum>16</AudioInNum>",
          "<WISPVersion>0</WISPVersion>", "<VoutType opt=\"CVBS\" />", "<RestoreConfig>false</RestoreConfig>",
          "<HardDiskNum>2</HardDiskNum>"},
         {"PtzSupport", "<SDNum>"}, "BasicCapability|xmlType=mix|HardwareCapability,SoftwareCapability"},
        {"soft/hard merge, other template: counts from the context", 1, 0, Ctx(51).Analog(6), nullptr,
         "<BasicCapability><HardwareCapability><VideoInNum>2</VideoInNum><AnalogChannelNum>0</AnalogChannelNum></HardwareCapability>"
         "</BasicCapability>", 0, nullptr, {"<VideoInNum>6</VideoInNum>", "<AnalogChannelNum>6</AnalogChannelNum>"}, {"HardDiskNum"},
         "BasicCapability|xmlType=mix|HardwareCapability,SoftwareCapability"},
        {"soft/hard merge, reply of another root", 1, 0, Ctx(51).Analog(6), nullptr, "<Other/>", 0, nullptr,
         {"<BasicCapability version=\"3.0\" xmlType=\"mix\">"}, {}, "BasicCapability|xmlType=mix|HardwareCapability,SoftwareCapability"},
        {"soft/hard merge, reply not XML", 1, 0, Ctx(51).Analog(6), nullptr, "<<<", 0, nullptr, {"xmlType=\"mix\""}, {}, "BasicCapability|xmlType=mix|HardwareCapability,SoftwareCapability"},
        {"soft/hard, no template", 1, 9, Ctx(99), nullptr, nullptr, 9, kUntouched, {}, {}, nullptr},
        {"soft/hard, section missing, 23", 1, 23, Ctx(56), nullptr, nullptr, 23, kUntouched, {}, {}, nullptr},
        {"soft/hard merge, section missing: zeroed", 1, 0, Ctx(56), nullptr, "<BasicCapability/>", 1006, "", {}, {}, nullptr},
    };
    return rows;
}

// The expected prints of the larger documents, kept beside the tests
// (expected/make_expected.py writes them from the templates).
std::string ExpectedPrint(const char* rowName)
{
    // Keyed by the row's full name, so a renamed row needs its key renamed here as well. There is
    // an entry for each row whose exact text is null.
    static const std::map<std::string, std::string> files = {
        {"EventAbility under a DEFAULT folder", "event-default-folder"},
        {"record for 2409 from the template", "record-2409-template"},
        {"channel input without channel", "channel-input-no-channel"},
        {"VCA: GlobalSizeFilter before VcaDrawMode is lost", "vca-order-loses-global-size-filter"},
        {"VCA: in list order all six", "vca-list-order-all-six"},
        {"VCA kind 15 with the rule flag", "vca-kind-15-rule"},
        {"VCA kind 7", "vca-kind-7"},
        {"VCA kind 2 on Quvo6200 2.3", "vca-kind-2-quvo-2-3"},
        {"soft/hard, no disks, no analog channels", "softhard-no-disks-no-analog"},
        {"soft/hard, 8 disks, 6 channels", "softhard-8-disks-6-channels"},
        {"soft/hard under a DEFAULT folder is local", "softhard-default-folder"},
        {"soft/hard from a DEFAULT file", "softhard-default-file"},
        {"soft/hard merge, fixed-list template", "softhard-merge-fixed-list"},
        {"soft/hard merge, other template: counts from the context", "softhard-merge-counts-from-context"},
        {"soft/hard merge, reply of another root", "softhard-merge-other-root"},
        {"soft/hard merge, reply not XML", "softhard-merge-not-xml"},
    };
    auto it = files.find(rowName);
    // An unknown name gives an empty string, which the row test reports as a missing expected
    // print.
    if (it == files.end())
        return std::string();
    std::ifstream f(std::string(ABILITY_TEST_SOURCE_DIR) + "/expected/" + it->second + ".xml", std::ios::binary);
    // The extra parentheses round the first iterator keep this from being read as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // A file that can't be opened also reads as empty, so the failure gives its name.
    EXPECT_FALSE(text.empty()) << it->second;
    return text;
}

struct Outcome {
    int result;
    std::string output;
};

// Runs one row in a buffer of its own, so several threads can call it at once. The buffer first
// gets the starting text, and a reply is then written over it. Reply and output are the same
// memory, so the converter must not lose reply text it still needs when it writes. The reply's
// length is that of the whole buffer, so the NUL is what marks the end of the text.
Outcome Convert(const Row& r, uint32_t outputLength = 65536)
{
    std::vector<char> out(outputLength, 0);
    const char* start = r.outputIn ? r.outputIn : kUntouched;
    std::snprintf(out.data(), out.size(), "%s", start);
    AbilityConvertRequest req{};
    req.type = r.type;
    req.deviceStatus = r.status;
    req.input = r.input;
    req.inputLength = r.input ? static_cast<uint32_t>(std::strlen(r.input)) : 0;
    req.output = out.data();
    req.outputLength = outputLength;
    if (r.reply) {
        std::snprintf(out.data(), out.size(), "%s", r.reply);  // the reply lies in the output
        req.reply = out.data();
        req.replyLength = outputLength;
    }
    Outcome o;
    o.result = ConvertDevAbility(r.ctx.get(), &req, r.ctx.size());
    // strnlen stops at the buffer's end, so an output without a NUL isn't read past it.
    o.output.assign(out.data(), strnlen(out.data(), out.size()));
    return o;
}

class AbilityConvert : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, not before each. The tests share the loaded
    // package and the log sink, so a test that starts another package or damages one has to start
    // infozip again before it ends.
    static void SetUpTestSuite()
    {
        LogLines::Get().Install();
        ASSERT_TRUE(abilitytest::StartWith("infozip"));
    }
};

TEST_F(AbilityConvert, EveryRowGivesThePartsResult)
{
    for (const Row& r : Rows()) {
        // Puts the row's name on each failure below. The checks are EXPECTs, so one bad row
        // doesn't hide those after it.
        SCOPED_TRACE(r.name);
        Outcome o = Convert(r);
        EXPECT_EQ(o.result, r.result);
        if (r.exact) {
            EXPECT_EQ(o.output, r.exact);
        } else {
            // Every other document is compared whole with its expected print.
            std::string expected = ExpectedPrint(r.name);
            EXPECT_FALSE(expected.empty()) << "no expected print";
            EXPECT_EQ(o.output, expected);
        }
        for (const std::string& part : r.contains)
            EXPECT_NE(o.output.find(part), std::string::npos) << part << "\n" << o.output;
        for (const std::string& part : r.lacks)
            EXPECT_EQ(o.output.find(part), std::string::npos) << part << "\n" << o.output;
    }
}

TEST_F(AbilityConvert, DocumentsPassXmllintAndTheEtreeCheck)
{
    // mkdtemp writes the real name over the six X's, so this has to be a writable array.
    char dir[] = "/tmp/flkabilitydocsXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::ofstream expect(std::string(dir) + "/expect.txt");
    int n = 0;
    std::string files;
    for (const Row& r : Rows()) {
        if (!r.etree)
            continue;
        Outcome o = Convert(r);
        ASSERT_EQ(o.result, 0) << r.name;
        std::string name = "doc" + std::to_string(n++) + ".xml";
        std::ofstream(std::string(dir) + "/" + name) << o.output;
        expect << name << "|" << r.etree << "\n";
        files += " '" + std::string(dir) + "/" + name + "'";
    }
    // Closed by hand because the Python check reads this file while the stream is still in scope.
    expect.close();
    // xmllint gets the files in one command and ends with 0 when each of them parses. Both it and
    // python3 have to be on the path, or the test fails.
    EXPECT_EQ(std::system(("xmllint --noout" + files).c_str()), 0);
    EXPECT_EQ(std::system(((std::string("python3 ") + ABILITY_TEST_SOURCE_DIR + "/check_docs.py '") + std::string(dir) + "'").c_str()), 0);
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

TEST_F(AbilityConvert, LogLinesOfTheTemplateAnswer)
{
    // Take hands over the collected lines and empties the list, so lines from earlier tests don't
    // count in the sizes checked below.
    LogLines::Get().Take();
    Row r = Rows()[4];  // user manager, DEFAULT template
    ASSERT_EQ(Convert(r).result, 0);
    std::vector<std::string> lines = LogLines::Get().Take();
    ASSERT_EQ(lines.size(), 2u);
    // A captured line is the level, a space and the text: here 3, then the prefix, the converter's
    // name and the message.
    EXPECT_EQ(lines[0], "3 AbilityAnalyze---UserManager--local xml path " + PackageDir("infozip") + "/TEST_DEFAULT_v30.xml");
    EXPECT_EQ(lines[1], "3 AbilityAnalyze---UserManager--device not support, return local xml immediately");

    Row vp{"", 14, 23, Ctx(51), "<VideoPicAbility/>", nullptr, 17, nullptr, {}, {}, nullptr};
    ASSERT_EQ(Convert(vp).result, 17);
    lines = LogLines::Get().Take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "1 AbilityAnalyze---VideoPic--channel is null");

    // The log text is cut at 1023 characters.
    std::string longText(3000, 'x');
    AbilityLog(3, "%s", longText.c_str());
    lines = LogLines::Get().Take();
    ASSERT_EQ(lines.size(), 1u);
    // 2 for the level and the space, then 1023 of text. The prefix counts towards that limit: its
    // 17 characters leave room for 1006 of the 3000 x's.
    EXPECT_EQ(lines[0].size(), 2u + 1023u);
    EXPECT_EQ(lines[0].substr(2, 17), "AbilityAnalyze---");
    // A null callback is refused and the old one stays.
    EXPECT_EQ(SetAbilityLogCallback(nullptr), -1);
    AbilityLog(3, "still");
    EXPECT_EQ(LogLines::Get().Take().size(), 1u);
}

TEST_F(AbilityConvert, SmallOutputBuffersAndUnterminatedReplies)
{
    Row raid = Rows()[14];
    // The RAID document's first line is 36 characters and a newline, so 40 bytes can't hold the
    // rest. The result is then 1001, not a success with a shortened document.
    EXPECT_EQ(Convert(raid, 40).result, 1001);
    {
        // A reply apart from the output: the stripped text must fit it.
        char out[20];
        AbilityConvertRequest req{};
        req.type = 2;
        req.reply = kNetReply;
        // sizeof counts the closing NUL, so this reply is properly ended. Its declaration alone
        // has 39 characters, more than the 20 bytes of output.
        req.replyLength = sizeof kNetReply;
        req.output = out;
        req.outputLength = sizeof out;
        Ctx ctx(51);
        EXPECT_EQ(ConvertDevAbility(ctx.get(), &req, ctx.size()), 1001);
    }

    // A reply that fills its buffer without a NUL is refused unread.
    for (uint32_t type : {1u, 2u}) {
        // 64 letters and no NUL, with both lengths set to 64, so nothing within the stated range
        // marks the reply's end.
        std::vector<char> out(64, 'A');
        AbilityConvertRequest req{};
        req.type = type;
        req.deviceStatus = 0;
        req.reply = out.data();
        req.replyLength = static_cast<uint32_t>(out.size());
        req.output = out.data();
        req.outputLength = static_cast<uint32_t>(out.size());
        Ctx ctx(51);
        EXPECT_EQ(ConvertDevAbility(ctx.get(), &req, ctx.size()), 1004) << type;
    }
    // The record merge reads the output buffer only when it ends there.
    std::vector<char> out(64, '<');
    AbilityConvertRequest req{};
    req.type = 17;
    req.input = "<RecordAbility/>";
    req.output = out.data();
    req.outputLength = static_cast<uint32_t>(out.size());
    Ctx ctx(0, 2406);
    // An output without a NUL is no error for this merge: the result is 0, where types 1 and 2
    // gave 1004 above.
    EXPECT_EQ(ConvertDevAbility(ctx.get(), &req, ctx.size()), 0);
    EXPECT_EQ(ConvertDevAbility(ctx.get(), nullptr), 17);
}

TEST_F(AbilityConvert, ManyThreadsOnOneDeviceList)
{
    std::vector<Row> rows = Rows();
    std::vector<Outcome> expected;
    for (const Row& r : rows)
        expected.push_back(Convert(r));
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is copied because the loop changes it. The rest is captured by reference and outlives
        // the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (size_t i = 0; i < rows.size(); ++i) {
                // Each thread starts 7 rows further on than the one before, thread 0 at row 0 and
                // thread 1 at row 7, so that different converters run side by side. As i goes
                // through the whole range, each thread still covers each row once.
                size_t k = (i + t * 7) % rows.size();
                Outcome o = Convert(rows[k]);
                if (o.result != expected[k].result || o.output != expected[k].output)
                    ++mismatches;
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(AbilityConvert, RestartsReloadTheList)
{
    Row r = Rows()[5];  // net app for type 51
    ASSERT_EQ(Convert(r).result, 0);
    // Another package: its list has no group for 51.
    EXPECT_FALSE(abilitytest::StartWith("nowhere"));
    // Without a list entry for the context's type there is no template, so the device status 23
    // comes back. This also shows that the earlier list is not kept after a failed start.
    EXPECT_EQ(Convert(r).result, 23);
    EXPECT_TRUE(abilitytest::StartWith("pyzip"));
    EXPECT_EQ(Convert(r).result, 0);
    // Restarts while other threads convert.
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        while (!stop.load()) {
            int res = Convert(r).result;
            // 0 is the normal answer, 23 means that no template was found and 1003 that it
            // couldn't be loaded. The test accepts these three while a restart is under way and
            // fails on anything else.
            if (res != 0 && res != 23 && res != 1003)
                ADD_FAILURE() << res;
        }
    });
    // The last round has i at 19 and so ends with pyzip; infozip is started again once the worker
    // is joined.
    for (int i = 0; i < 20; ++i)
        abilitytest::StartWith(i % 2 ? "pyzip" : "infozip");
    stop = true;
    worker.join();
    ASSERT_TRUE(abilitytest::StartWith("infozip"));
}

TEST_F(AbilityConvert, TheCoreStartLoadsAndTheSecondStartReloads)
{
    GlobalCtrl* g = GetGlobalCtrl();
    ASSERT_EQ(g->InitSDK(), 0);
    // The tests link the SDK in: the module path is the program's own.
    char exe[1024];
    ASSERT_EQ(XRT_GetCurExePath(exe, sizeof exe), 0);
    EXPECT_EQ(GetAbilityModulePath(), exe);
    ASSERT_EQ(g->FiniSDK(), 0);
    // A test package is loaded between the two starts, so the path checked after the second
    // InitSDK has to come from that start and can't be left over from the first.
    ASSERT_TRUE(abilitytest::StartWith("infozip"));
    ASSERT_EQ(g->InitSDK(), 0);
    EXPECT_EQ(GetAbilityModulePath(), exe);
    ASSERT_EQ(g->InitSDK(), 0);  // nested: only counts
    // Two InitSDK calls are open at this point, so two FiniSDK calls are needed to bring the count
    // back to zero.
    ASSERT_EQ(g->FiniSDK(), 0);
    ASSERT_EQ(g->FiniSDK(), 0);
    LogLines::Get().Install();
    ASSERT_TRUE(abilitytest::StartWith("infozip"));
}

// Seeded mutations of device replies, request texts and package bytes.
TEST_F(AbilityConvert, BoundedMutationFuzz)
{
    // The fixed seed makes a failing case come back when the same build runs again. Adding or
    // removing a draw changes the cases after it.
    std::mt19937 rng(20261216);
    std::vector<Row> rows = Rows();
    std::vector<std::string> seeds = {kRecordReply, kNetReply,
                                      "<BasicCapability><HardwareCapability><SDNum>0</SDNum></HardwareCapability></BasicCapability>",
                                      "<VideoPicAbility><channelNO>3</channelNO></VideoPicAbility>",
                                      "<ChannelInputAbility><channelNO>5</channelNO></ChannelInputAbility>",
                                      "<VideoPlatformAbility><InputSubSystemEntry/></VideoPlatformAbility>"};
    auto mutate = [&](std::string s) {
        int edits = 1 + rng() % 8;
        // One to eight edits. The loop ends early once the text is empty, because rng() % 0 would
        // be undefined.
        for (int e = 0; e < edits && !s.empty(); ++e) {
            size_t at = rng() % s.size();
            // Overwrites a byte, possibly with a NUL that ends the text early, cuts out up to 8
            // bytes, copies a piece of up to 16 bytes to another place, or puts in a stray opening
            // bracket. erase and substr stop at the text's end by themselves.
            switch (rng() % 4) {
            case 0: s[at] = static_cast<char>(rng() % 256); break;
            case 1: s.erase(at, 1 + rng() % 8); break;
            case 2: s.insert(at, s.substr(rng() % s.size(), 1 + rng() % 16)); break;
            default: s.insert(at, "<"); break;
            }
        }
        return s;
    };
    // A fixed count, not a time budget: a loaded machine runs the same cases.
    for (int run = 0; run < 200; ++run) {
        // The row gives the type, status and context, while the text is drawn apart from it, so a
        // converter can get a reply meant for another type.
        const Row& base = rows[rng() % rows.size()];
        std::string text = mutate(seeds[rng() % seeds.size()]);
        // An exactly-sized heap buffer: ASan sees any read past it.
        std::vector<char> out(text.size() + 1 + rng() % 2048);
        // A byte copy, because the mutated text may hold NULs in its middle; the + 1 takes the
        // closing one along.
        std::memcpy(out.data(), text.c_str(), text.size() + 1);
        AbilityConvertRequest req{};
        req.type = base.type;
        req.deviceStatus = base.status;
        req.reply = out.data();
        req.replyLength = static_cast<uint32_t>(text.size() + 1);
        req.output = out.data();
        req.outputLength = static_cast<uint32_t>(out.size());
        std::string input = mutate(seeds[rng() % seeds.size()]);
        // About one run in four goes without a request text. Otherwise this points into the named
        // string above, which outlives the call.
        req.input = rng() % 4 ? input.c_str() : nullptr;
        int res = ConvertDevAbility(base.ctx.get(), &req, base.ctx.size());
        // Mutated input has no known right answer, so the test asks for no more than a return
        // without a crash and a result that isn't negative.
        ASSERT_GE(res, 0);
    }
    // Damaged packages.
    std::ifstream f(PackageDir("pyzip") + "/LocalXml.zip", std::ios::binary);
    std::string zip((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    char dir[] = "/tmp/flkabilityfuzzXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string pkg = std::string(dir) + "/LocalXml.zip";
    for (int i = 0; i < 40; ++i) {
        std::string bad = zip;
        // The bound is drawn again on each pass, so there is at least 1 edit and at most 6: with e
        // at 1 the loop goes on in 5 cases of 6, with e at 5 in 1 of 6.
        for (int e = 0; e < 1 + static_cast<int>(rng() % 6); ++e)
            bad[rng() % bad.size()] = static_cast<char>(rng() % 256);
        if (rng() % 5 == 0)
            bad.resize(rng() % bad.size());
        std::ofstream(pkg, std::ios::binary) << bad;
        // Whether an entry loads isn't checked, since some edits leave it readable; the load just
        // has to come back.
        for (const char* entry : {"DeviceList.xml", "L51_v30.xml", "TEST_DEFAULT_v30.xml"}) {
            CXmlNavigator nav;
            LoadLocalXmlFromZip(nav, (std::string(dir) + "/" + entry).c_str());
        }
        // The library named here is never created. Its folder is what counts, because the damaged
        // LocalXml.zip lies there, and the conversion that follows works with whatever could be
        // loaded from it.
        InitAbilityAnalyzeAt((std::string(dir) + "/libfarlink.so").c_str());
        Convert(rows[5]);
    }
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    // The last package loaded came from the folder just deleted, so a good one is started for the
    // tests that follow.
    ASSERT_TRUE(abilitytest::StartWith("infozip"));
}

}  // namespace
