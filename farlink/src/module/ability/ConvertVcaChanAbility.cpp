// The analysis ability of one channel: a selective copy of the template's
// section by the channel's analysis kind.
#include <cstring>
#include <string>
#include <vector>

#include "module/ability/AbilityConverters.h"
#include "module/ability/AbilityModule.h"
#include "module/ability/LocalXml.h"
#include "module/ability/XmlNavigator.h"

namespace {

// Both pointers refer to string literals, so entries can be copied freely and nothing has to be
// freed.
struct CopyEntry {
    const char* group;
    const char* child;  // null: the group whole
};

// Lists what to copy for one analysis kind: six groups common to all kinds, then the kind's own.
// Several entries may name the same group with different children; the caller gathers them into
// one element.
std::vector<CopyEntry> BuildCopyList(uint32_t kind, uint32_t trafficRule, const std::string& serial,
                                     uint32_t major, uint32_t minor)
{
    std::vector<CopyEntry> list = {{"restartLib", nullptr},   {"vcaVersion", nullptr},
                                   {"syncChannelName", nullptr}, {"VcaDrawMode", nullptr},
                                   {"AlarmPicResolutionList", nullptr}, {"GlobalSizeFilter", nullptr}};
    bool quvo = serial.find("Quvo6200") != std::string::npos;
    auto add = [&](const char* g, const char* c) { list.push_back({g, c}); };
    switch (kind) {
    case 1: case 2: case 3: case 8: case 13:
        add("Behavior", nullptr);
        // These extra groups need both the serial match and version 2.3 exactly; version 2.4 would
        // not get them.
        if (quvo && major == 2 && minor == 3) {
            add("VQD", nullptr);
            add("ObjectColor", nullptr);
            add("AuxArea", nullptr);
            add("BaselineScene", nullptr);
            add("channelWorkMode", nullptr);
            add("SlaveChannel", nullptr);
        }
        break;
    case 5:
        add("Behavior", nullptr);
        add("Face", "FaceDetect");
        break;
    case 6:
        add("PDC", nullptr);
        break;
    // The three kinds share four Traffic children and differ in the rest. Kind 14 adds TpsRule
    // alone, which makes 11 entries with the six common ones; kind 15 gets the two rule children
    // just when trafficRule is 1.
    case 7: case 14: case 15:
        add("Traffic", "MaskRegion");
        add("Traffic", "ReferenceRegion");
        add("Traffic", "Calibration");
        add("Traffic", "LaneCfg");
        if (kind == 7) {
            add("Traffic", "AidRule");
            add("Traffic", "TpsRule");
            add("Traffic", "trafficSceneMode");
            if (quvo && major == 2 && minor == 2)
                add("Traffic", "Scene");
        } else if (kind == 15) {
            add("Traffic", "forensicsMode");
            add("Traffic", "Scene");
            if (trafficRule == 1) {
                add("Traffic", "AidRule");
                add("Traffic", "TpsRule");
            }
        } else {
            add("Traffic", "TpsRule");
        }
        break;
    case 9:
        add("Face", "FaceSnap");
        break;
    case 10:
        add("Face", "FaceSnap");
        add("Face", "SnapDevAccess");
        add("Face", "SavePathCfg");
        break;
    case 16:
        add("Behavior", nullptr);
        add("Face", "FaceSnap");
        break;
    // An unlisted kind, including the 0 used when the context carries no kind, is left with the
    // six common groups.
    default:
        break;
    }
    // The longest list built above has 14 entries, for example kind 15 with trafficRule 1: 6 + 4 +
    // 2 + 2. A new case has to stay within 20 or its last entries are cut off.
    if (list.size() > 20)
        list.resize(20);
    return list;
}

// Copies the element source stands on by printing it and parsing the text into a document of its
// own. The closing OutOfElem brings target back to the parent, so the next append becomes a
// sibling and not a child of this one.
bool AppendPrinted(CXmlNavigator& target, const CXmlNavigator& source)
{
    CXmlNavigator scratch;
    if (!scratch.Parse(source.GetSubDocText().c_str()))
        return false;
    scratch.ResetPos();
    if (!target.AddSubDoc(scratch))
        return false;
    target.OutOfElem();
    return true;
}

}  // namespace

// Builds a new document from selected groups of the template's VcaChanAbility section. rootName is
// used for the log line alone; the root element and the section searched for are fixed. The device
// status is returned when there is no template path or no such section.
int ConvertVcaChanAbilityXml(const AbilityConvertContext* context, uint32_t contextLength,
                             int deviceStatus, const char* input, char* output,
                             uint32_t outputLength, const char* rootName)
{
    (void)input;
    const char* root = rootName ? rootName : "VcaChanAbility";
    std::string path = GetLocalXmlPath(context);
    AbilityLog(3, "%s--local xml path %s", root, path.c_str());
    if (path.empty())
        return deviceStatus;
    CXmlNavigator result;
    result.AddRootElem("VcaChanAbility");
    result.SetAttrib("version", "2.0");
    CXmlNavigator local;
    if (!LoadLocalXmlFromZip(local, path.c_str()))
        return 1003;

    uint32_t version;
    std::memcpy(&version, context->deviceCfg + AbilityCtx::kSoftwareVersionOffset, sizeof version);
    // Two layouts are told apart by size. 0x02030000 has a top byte, so it reads as major 2, minor
    // 3; 0x00020003 is below 0x01000000 and is split into 16-bit halves, again 2 and 3.
    uint32_t major = version >= 0x01000000 ? version >> 24 : version >> 16;
    uint32_t minor = version >= 0x01000000 ? (version >> 16) & 0xFF : version & 0xFFFF;
    // The analysis kind and traffic-rule words follow the record only in a
    // context handed in longer than it; the export's context ends there.
    uint32_t kind = 0, trafficRule = 0;
    const uint8_t* tail = reinterpret_cast<const uint8_t*>(context) + sizeof(AbilityConvertContext);
    // Each word is read only if the length covers it fully. With 4 to 7 extra bytes the kind is
    // read and trafficRule stays 0.
    if (contextLength >= sizeof(AbilityConvertContext) + 4)
        std::memcpy(&kind, tail, 4);
    if (contextLength >= sizeof(AbilityConvertContext) + 8)
        std::memcpy(&trafficRule, tail + 4, 4);
    const char* serialText = reinterpret_cast<const char*>(context->deviceCfg + AbilityCtx::kSerialOffset);
    // The serial may fill its field without a terminator, so the length is bounded by the field
    // size.
    std::string serial(serialText, strnlen(serialText, AbilityCtx::kSerialLength));
    std::vector<CopyEntry> list = BuildCopyList(kind, trafficRule, serial, major, minor);

    if (!local.FindElem("DecviceAbility") || !local.IntoElem() || !local.FindElem("VcaChanAbility"))
        return deviceStatus;
    result.SetAttrib("xmlType", TemplateXmlType(path));
    // A section without children still gives a valid answer: the root with its attributes.
    if (!local.IntoElem()) {
        uint32_t written = 0;
        return result.GetDocText(output, outputLength, &written);
    }

    // Distinct group names in order of first use. Kind 10 has three Face entries, but Face must be
    // handled once, or the result would hold three Face elements.
    std::vector<const char*> groups;
    for (const CopyEntry& e : list) {
        bool seen = false;
        for (const char* g : groups)
            seen = seen || std::strcmp(g, e.group) == 0;
        if (!seen)
            groups.push_back(e.group);
    }
    for (const char* group : groups) {
        if (!local.FindElem(group))
            continue;
        bool whole = false;
        CXmlNavigator fresh;
        // Starts from a bare group tag, so a partial copy holds just the listed children that the
        // template has.
        fresh.AddRootElem(group);
        if (local.IntoElem()) {
            for (const CopyEntry& e : list) {
                if (std::strcmp(e.group, group) != 0)
                    continue;
                // An entry without a child asks for the group as it stands, so the remaining
                // entries no longer matter. What fresh has gathered is dropped.
                if (!e.child) {
                    whole = true;
                    break;
                }
                if (local.FindElem(e.child) && !local.GetTagName().empty())
                    AppendPrinted(fresh, local);
            }
            local.OutOfElem();
            if (!whole) {
                // The position goes back to the root of fresh so that the group element is added,
                // not one of its children.
                fresh.ResetPos();
                if (result.AddSubDoc(fresh))
                    result.OutOfElem();
                continue;
            }
        }
        // Reached for whole groups, and also for a group with no child elements, where there is
        // nothing to select from. local must be back on the group element here, hence the
        // OutOfElem above.
        AppendPrinted(result, local);
    }
    uint32_t written = 0;
    return result.GetDocText(output, outputLength, &written);
}
