// The decoder and video platform documents written from the devices' host-form
// ability records, and the decoder answer from the template.
#include <cstdio>
#include <cstring>
#include <string>

#include "module/ability/AbilityConverters.h"
#include "module/ability/AbilityModule.h"
#include "module/ability/AbilityRecords.h"
#include "module/ability/LocalXml.h"
#include "module/ability/XmlNavigator.h"

namespace {

// The wide parameter takes unsigned 32-bit resolution codes as well as negative results without
// changing their value.
std::string Num(long long v)
{
    return std::to_string(v);
}

// An element holding only attributes: printed as <name a="" />.
void AddRange(CXmlNavigator& nav, const char* name, const char* minName, long long minValue,
              const char* maxName, long long maxValue)
{
    // Returning here matters: after a failed add, the attributes would land on the parent and
    // OutOfElem would climb one level too far. A null attribute name leaves that bound out.
    if (!nav.AddChildElem(name))
        return;
    if (minName)
        nav.SetAttrib(minName, Num(minValue).c_str());
    if (maxName)
        nav.SetAttrib(maxName, Num(maxValue).c_str());
    nav.OutOfElem();
}

// opt is written as given: a single word, or several values already joined by commas.
void AddOpt(CXmlNavigator& nav, const char* name, const char* opt)
{
    if (!nav.AddChildElem(name))
        return;
    nav.SetAttrib("opt", opt);
    nav.OutOfElem();
}

// AddElem makes the new child current, so two steps out are needed, one from the child and one
// from the named element.
void AddEnabled(CXmlNavigator& nav, const char* name, const char* child)
{
    if (!nav.AddChildElem(name))
        return;
    nav.AddElem(child, "true");
    nav.OutOfElem();
    nav.OutOfElem();
}

}  // namespace

// Looks the code up by exact match and copies the name, cut to size and terminated. A null or
// zero-sized buffer is left alone.
void GetResolutionName(uint32_t code, char* text, size_t size)
{
    static const struct {
        uint32_t code;
        const char* name;
    } kNames[] = {
        {0, "NOT_AVALIABLE"},          {0x03212C3C, "SVGA_60HZ"},  {0x03212C4B, "SVGA_75HZ"},
        {0x0401803C, "XGA_60HZ"},      {0x0401804B, "XGA_75HZ"},   {0x05016832, "720P_50HZ"},
        {0x0501683C, "720P_60HZ"},     {0x0501E03C, "SXGA2_60HZ"}, {0x0502003C, "SXGA_60HZ"},
        {0x0642581E, "UXGA_30HZ"},     {0x0642583C, "UXGA_60HZ"},  {0x06920D3C, "WSXGA_60HZ"},
        {0x07821C18, "1080P_24HZ"},    {0x07821C19, "1080P_25HZ"}, {0x07821C1E, "1080P_30HZ"},
        {0x07821C32, "1080P_50HZ"},    {0x07821C3C, "1080P_60HZ"}, {0x0782581E, "WUXGA_30HZ"},
        {0x0782583C, "WUXGA_60HZ"},    {0x17821C32, "1080I_50HZ"}, {0x17821C3C, "1080I_60HZ"},
    };
    // This stays when no entry matches. The codes in the table are all different, so their order
    // does not matter.
    const char* name = "ERROR";
    for (const auto& n : kNames)
        if (n.code == code)
            name = n.name;
    if (text && size)
        std::snprintf(text, size, "%s", name);
}

// Writes one output kind. block must point into decoderRecord, which is passed as well because the
// window modes live in a separate table shared by all kinds; kind is the value that selects this
// output's rows there. False at the start means that nothing was added.
bool AddVoutResourceEntry(CXmlNavigator& nav, const char* id, const char* type,
                          const uint8_t* decoderRecord, const uint8_t* block, uint8_t kind)
{
    if (!nav.AddChildElem("VoutResourceEntry"))
        return false;
    nav.AddElem("id", id);
    nav.OutOfElem();
    nav.AddElem("voutType", type);
    nav.OutOfElem();
    const uint8_t count = block[DecoderRecord::kOutCount];
    const uint8_t first = block[DecoderRecord::kOutFirst];
    AddRange(nav, "voutNo", "min", first, "max", first + count);
    for (size_t s = 0; s < DecoderRecord::kResolutionSlots; ++s) {
        uint32_t code = GetHostU32(block + DecoderRecord::kOutResolutions + 4 * s);
        // Zero marks an unused slot. The scan goes on past it, so codes after a gap are still
        // written.
        if (code == 0)
            continue;
        char name[32];
        // A code missing from the name table gets the name "ERROR", but its number still goes out
        // as index.
        GetResolutionName(code, name, sizeof name);
        nav.AddChildElem("VoutResolutionEntry");
        nav.AddElem("resolutionName", name);
        nav.OutOfElem();
        nav.AddElem("index", Num(code).c_str());
        nav.OutOfElem();
        nav.OutOfElem();
    }
    // Names count from 1 while IDs count from first: type "hdmi" with count 2 and first 5 gives
    // hdmi1 with ID 5 and hdmi2 with ID 6.
    for (int i = 0; i < count; ++i) {
        nav.AddChildElem("VoutChanDisplayEntry");
        char voutName[32];
        std::snprintf(voutName, sizeof voutName, "%s%d", type, i + 1);
        nav.AddElem("voutName", voutName);
        nav.OutOfElem();
        nav.AddElem("voutID", Num(i + first).c_str());
        nav.OutOfElem();
        for (size_t m = 0; m < DecoderRecord::kDisplayModes; ++m) {
            const uint8_t* e = decoderRecord + DecoderRecord::kDisplayModeTable + DecoderRecord::kDisplayModeSize * m;
            // Table rows hold the output number counted from 1, hence i + 1. An all-zero row
            // therefore never matches, not even for bnc, whose kind is 0.
            if (e[0] != kind || e[1] != i + 1)
                continue;
            std::string opt;
            // Zero modes are skipped, so 1, 4, 0, 9 becomes "1,4,9". Each matching row adds its
            // own displayWindowMode element.
            for (size_t w = 0; w < DecoderRecord::kWindowModes; ++w) {
                uint8_t mode = e[DecoderRecord::kWindowModesOffset + w];
                if (mode == 0)
                    continue;
                if (!opt.empty())
                    opt += ',';
                opt += Num(mode);
            }
            AddOpt(nav, "displayWindowMode", opt.c_str());
        }
        nav.OutOfElem();
    }
    return nav.OutOfElem();
}

namespace {

// Reads at fixed offsets without checking, so the caller must have made sure that r holds
// DecoderRecord::kSize bytes.
int DecoderFromRecord(const uint8_t* r, char* output, uint32_t outputLength)
{
    CXmlNavigator doc;
    doc.AddRootElem("DecoderAbility");
    doc.SetAttrib("version", "2.0");
    if (r[DecoderRecord::kAutoReboot] != 0)
        AddEnabled(doc, "SupportAutoReboot", "enable");
    doc.AddChildElem("DecodeResource");
    const uint8_t chans = r[DecoderRecord::kDecodeChanCount];
    const uint8_t firstChan = r[DecoderRecord::kDecodeChanFirst];
    // max is first + count as the devices of this form report it.
    AddRange(doc, "decodeChanNo", "min", firstChan, "max", firstChan + chans);
    doc.AddElem("dspNum", Num(r[DecoderRecord::kDspCount]).c_str());
    doc.OutOfElem();
    doc.OutOfElem();

    // Ties each output's id and type to its block in the record and to its kind in the
    // display-mode table. The kinds do not follow the ids: vga is 1 and bnc is 0.
    static const struct {
        const char* id;
        const char* type;
        size_t block;
        uint8_t kind;
    } kOutputs[] = {
        {"1", "vga", DecoderRecord::kVgaBlock, 1},
        {"2", "bnc", DecoderRecord::kBncBlock, 0},
        {"3", "hdmi", DecoderRecord::kHdmiBlock, 2},
        {"4", "dvi", DecoderRecord::kDviBlock, 3},
    };
    // The total is summed in a pass of its own because videoOutNum is written ahead of the
    // entries.
    int outs = 0;
    for (const auto& o : kOutputs)
        outs += r[o.block + DecoderRecord::kOutCount];
    doc.AddChildElem("VoutResource");
    doc.AddElem("videoOutNum", Num(outs).c_str());
    doc.OutOfElem();
    for (const auto& o : kOutputs)
        AddVoutResourceEntry(doc, o.id, o.type, r, r + o.block, o.kind);
    doc.ResetPos();
    uint32_t written = 0;
    return doc.GetDocText(output, outputLength, &written);
}

// Answers from a local template chosen by the context. The request may name one child of
// DecoderAbility to narrow the answer. A template that cannot be loaded gives 1003; a missing path
// or node hands back deviceStatus and leaves output unwritten.
int DecoderFromTemplate(const AbilityConvertContext* context, int deviceStatus, const char* input,
                        char* output, uint32_t outputLength)
{
    std::string path = GetLocalXmlPath(context);
    AbilityLog(3, "Decoder--local xml path %s", path.c_str());
    if (path.empty())
        return deviceStatus;
    std::string asked;
    if (input) {
        CXmlNavigator req;
        // IntoElem moves to the first child, so only that child's name is taken. A request without
        // children leaves asked empty, which selects the whole DecoderAbility element.
        if (req.Parse(input) && req.FindElem("DecoderAbility") && req.IntoElem())
            asked = req.GetTagName();
    }
    CXmlNavigator local;
    if (!LoadLocalXmlFromZip(local, path.c_str()))
        return 1003;
    // The path is walked one level at a time because FindElem searches only the current level. It
    // ends with DecoderAbility current, which both branches below rely on.
    if (!local.FindElem("DecviceAbility") || !local.IntoElem() || !local.FindElem("DecoderAbility"))
        return deviceStatus;
    if (!asked.empty()) {
        if (!local.IntoElem() || !local.FindElem(asked.c_str()))
            return deviceStatus;
        // The attribute goes on the current element, here the requested node; in the other branch
        // it is DecoderAbility itself.
        local.SetAttrib("xmlType", TemplateXmlType(path));
        AbilityLog(3, "Decoder--return the special node[%s] ability", asked.c_str());
    } else {
        local.SetAttrib("xmlType", TemplateXmlType(path));
        AbilityLog(3, "Decoder--return local xml immediately");
    }
    uint32_t written = 0;
    return local.GetDocText(output, outputLength, &written);
}

}  // namespace

// structFormat picks the source. When it is set, the reply must be a record of at least 1184
// bytes, otherwise the result is 1004, and context, status and input are not used. When it is
// zero, the reply is not read and the template answers.
int ConvertDecoderAbilityXml(const AbilityConvertContext* context, int deviceStatus, const void* reply,
                             uint32_t replyLength, const char* input, char* output,
                             uint32_t outputLength, uint8_t structFormat)
{
    if (structFormat) {
        AbilityLog(3, "Decoder--the ability is struct format");
        // The record is read only as far as it was handed in.
        if (!reply || replyLength < DecoderRecord::kSize)
            return 1004;
        return DecoderFromRecord(static_cast<const uint8_t*>(reply), output, outputLength);
    }
    return DecoderFromTemplate(context, deviceStatus, input, output, outputLength);
}

int ConvertVideoPlatformAbilityStruct(const AbilityConvertContext* context, int deviceStatus,
                                      const void* reply, uint32_t replyLength, const char* input,
                                      char* output, uint32_t outputLength, uint8_t structFormat)
{
    (void)context;
    (void)deviceStatus;
    (void)input;
    // Only the record form is converted here; for anything else the call returns 0 and output
    // stays as it was.
    if (!structFormat)
        return 0;
    AbilityLog(3, "VideoPlatform--the ability is struct format");
    // The whole record is required because the serial port, screen mode and base map bytes lie
    // behind the entry table, from offset 24984 on.
    if (!reply || replyLength < PlatformRecord::kSize)
        return 1004;
    const uint8_t* r = static_cast<const uint8_t*>(reply);
    CXmlNavigator doc;
    doc.AddRootElem("VideoPlatformAbility");
    doc.SetAttrib("version", "2.0");
    static const struct {
        const char* name;
        size_t offset;
    } kCounts[] = {
        {"codeSubSystemNum", PlatformRecord::kCodeSubSystems},
        {"decodeSubSystemNum", PlatformRecord::kDecodeSubSystems},
        {"inputSubSystemNum", PlatformRecord::kInputSubSystems},
        {"outputSubSystemNum", PlatformRecord::kOutputSubSystems},
        {"codeSpitterSubSystemNum", PlatformRecord::kCodeSplitterSubSystems},
        {"alarmHostSubSystemNum", PlatformRecord::kAlarmHostSubSystems},
        {"vcaSubSystemNum", PlatformRecord::kVcaSubSystems},
        {"cascadeSubSystemNum", PlatformRecord::kCascadeSubSystems},
        {"cascadeDecoderSubSystemNum", PlatformRecord::kCascadeDecoderSubSystems},
    };
    for (const auto& c : kCounts)
        AddNumberElem(doc, c.name, r[c.offset]);

    // This element is not left again before the reset, so what follows, including NAT, vcaChanMode
    // and BaseMap, is added beneath it.
    doc.AddChildElem("BigScreenAccess");
    AddRange(doc, "bigScreenNo", nullptr, 0, "max", r[PlatformRecord::kBigScreens]);
    AddNumberElem(doc, "bigScreenScreenNum", r[PlatformRecord::kBigScreenScreens]);
    AddNumberElem(doc, "bigScreenLayerNum", r[PlatformRecord::kBigScreenLayers]);
    const uint8_t mode = r[PlatformRecord::kBigScreenMode];
    // Other values have no word in the document, so the element is left out for them; vcaChanMode
    // below is handled alike.
    if (mode == 0 || mode == 1)
        AddOpt(doc, "bigScreenMode", mode == 0 ? "client" : "device");
    AddRange(doc, "sceneNo", "min", 0, "max", r[PlatformRecord::kScenes] - 1);
    // Both port ranges start at the same first number and include their last port: first 1 with 4
    // ports gives 1 to 4.
    const int firstPort = r[PlatformRecord::kFirstSerialPort];
    AddRange(doc, "RS232PortNo", "min", firstPort, "max", firstPort + r[PlatformRecord::kRs232Ports] - 1);
    AddRange(doc, "RS485PortNo", "min", firstPort, "max", firstPort + r[PlatformRecord::kRs485Ports] - 1);
    // These three flags show by presence: a zero byte writes no element at all rather than one
    // saying false.
    if (r[PlatformRecord::kNat])
        AddEnabled(doc, "NAT", "enabled");
    if (r[PlatformRecord::kPreview])
        AddEnabled(doc, "Preview", "enabled");
    if (r[PlatformRecord::kNetStorage])
        AddEnabled(doc, "NetStorage", "enabled");
    const uint8_t vcaMode = r[PlatformRecord::kVcaChanMode];
    if (vcaMode == 0 || vcaMode == 1)
        AddOpt(doc, "vcaChanMode", vcaMode == 0 ? "useDecodeChan" : "useDisplayChan");
    doc.AddChildElem("BaseMap");
    AddRange(doc, "baseMapNo", "min", 1, "max", r[PlatformRecord::kBaseMaps]);
    doc.ResetPos();
    uint32_t written = 0;
    return doc.GetDocText(output, outputLength, &written);
}
