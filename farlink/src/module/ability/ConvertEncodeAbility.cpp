// The encoding abilities: all encoding in versions 2.0 (type 8) and 1.0
// (type 3) and the current encoding (type 4), from the device's answer, its
// compression records or the template, and merged into the template.
#include <cstring>
#include <initializer_list>
#include <string>

#include "module/ability/AbilityModule.h"
#include "module/ability/AbilityRecords.h"
#include "module/ability/AbilityXmlSteps.h"
#include "module/ability/EncodeAbility.h"
#include "module/ability/LocalXml.h"
#include "module/ability/XmlNavigator.h"

using abilityxml::AppendText;
using abilityxml::Enter;

namespace {

// The element at the end of path: from the template's DecviceAbility level,
// or from the device document's root.
bool At(CXmlNavigator& nav, bool templateDoc, std::initializer_list<const char*> path)
{
    // Starting from the beginning of the document makes the result independent of where earlier
    // steps left the position, so callers can merge one list and then simply call At for the next.
    if (!nav.ResetPos())
        return false;
    // The same path serves both kinds of document: {"CurrentCompressInfo"} is sought inside
    // DecviceAbility in a template, but at the root in a device document.
    if (templateDoc && (!nav.FindElem("DecviceAbility") || !nav.IntoElem()))
        return false;
    bool first = true;
    for (const char* name : path) {
        // The first name is sought at the present level, and each later one needs a step down
        // first. For {"Audio", "ChannelList"} the position ends on ChannelList, not inside it.
        if (!first && !nav.IntoElem())
            return false;
        first = false;
        if (!nav.FindElem(name))
            return false;
    }
    return true;
}

// The child elements of the current element; the position stays.
int ChildCount(CXmlNavigator& nav)
{
    // Children count whatever their tag; an element without children gives 0.
    int n = 0;
    if (nav.IntoElem()) {
        do
            ++n;
        while (nav.NextElem());
        nav.OutOfElem();
    }
    return n;
}

// Removes the current element; the search goes on from its parent's first
// child.
void RemoveHere(CXmlNavigator& t)
{
    t.RemoveElem();
    t.IntoElem();
}

// The first child's text, whatever its tag, is the key by which MergeResolutionList pairs entries.
// An element without children gives an empty string.
std::string FirstChildText(CXmlNavigator& nav)
{
    std::string text;
    if (nav.IntoElem()) {
        text = nav.GetData();
        nav.OutOfElem();
    }
    return text;
}

// Both stand on a VideoResolutionList.
void MergeResolutionList(CXmlNavigator& t, CXmlNavigator& d, bool fullForm)
{
    if (!t.IntoElem())
        return;
    // Tells whether t still stands below the list. Removing the only entry brings t back up to the
    // list, and a further OutOfElem would then climb one level too far.
    bool inside = true;
    // With template keys A, B, C and a device that lists only B: A is removed from behind after
    // stepping to B, B is merged, and C, the last, is removed after stepping back to B. The list
    // ends as B.
    for (;;) {
        if (t.GetTagName() != "VideoResolutionEntry") {
            if (!t.NextElem())
                break;
            continue;
        }
        const std::string key = FirstChildText(t);
        bool found = false;
        // The device list is searched from its start for each template entry, so the two lists may
        // be ordered differently. A device list without children matches nothing, and all the
        // template's entries go.
        if (d.IntoElem()) {
            do {
                if (d.GetTagName() == "VideoResolutionEntry" && FirstChildText(d) == key) {
                    found = true;
                    break;
                }
            } while (d.NextElem());
            // The break left d on the matching entry, so both documents can now be entered as a
            // pair. With duplicate keys the first device entry wins.
            if (found) {
                bool ti = t.IntoElem();
                bool di = d.IntoElem();
                if (ti && di) {
                    // The streams of the all-encoding ability use the full form; the current
                    // encoding uses the short one, which leaves Name and Resolution as the
                    // template has them.
                    if (fullForm) {
                        CopyChildData(t, d, "Name");
                        CopyChildData(t, d, "Resolution");
                        CopyChildData(t, d, "VideoFrameRate");
                    } else {
                        CopyChildrenData(t, d, "VideoFrameRate", "Range", nullptr, nullptr);
                    }
                    CopyChildrenData(t, d, "VideoBitrate", "Min", "Max", "Range");
                }
                if (ti)
                    t.OutOfElem();
                if (di)
                    d.OutOfElem();
            }
            d.OutOfElem();
        }
        if (found) {
            if (!t.NextElem())
                break;
            continue;
        }
        // Entries the device does not list leave the template.
        if (t.NextElem()) {
            // The position has already moved on, so the unwanted entry lies behind it. The next
            // entry is still unexamined, hence no further NextElem before continuing.
            t.RemovePrevElem();
            continue;
        }
        // No entry follows, so the unwanted one is removed from its predecessor's side, and the
        // loop can end.
        if (t.PrevElem()) {
            t.RemoveNextElem();
        } else {
            t.RemoveElem();  // the list's only entry: the list stays, empty
            inside = false;
        }
        break;
    }
    if (inside)
        t.OutOfElem();
}

// Inside both streams (or sub-channel entries).
void MergeStreamContent(CXmlNavigator& t, CXmlNavigator& d, bool subEntry)
{
    if (subEntry)
        CopyChildData(t, d, "index");
    CopyChildrenData(t, d, "VideoEncodeType", "Range", nullptr, nullptr);
    CopyChildrenDataOrRemove(t, d, "VideoEncodeEfficiency", "Range", nullptr, nullptr);
    CopyDataOrRemove(t, d, "VideoCabac");
    // If either side lacks the list, the template's resolutions stay as they are.
    if (t.FindElem("VideoResolutionList") && d.FindElem("VideoResolutionList"))
        MergeResolutionList(t, d, true);
    // Sub-channel entries take this element's Range through CopyChildrenData from the level above;
    // main and event streams step into the element and copy Range there.
    if (subEntry) {
        CopyChildrenData(t, d, "IntervalBPFrame", "Range", nullptr, nullptr);
    } else if (t.FindElem("IntervalBPFrame") && d.FindElem("IntervalBPFrame")) {
        bool ti = t.IntoElem();
        bool di = d.IntoElem();
        if (ti && di)
            CopyChildData(t, d, "Range");
        if (ti)
            t.OutOfElem();
        if (di)
            d.OutOfElem();
    }
    CopyChildData(t, d, "EFrame");
}

// Merges one named stream of a channel. Only streams the template knows are considered: one that
// only the device has is not added, and one that the device lacks is taken out of the template.
void MergeStream(CXmlNavigator& t, CXmlNavigator& d, const char* name)
{
    if (!t.FindElem(name))
        return;
    if (!d.FindElem(name)) {
        RemoveHere(t);
        return;
    }
    // Each document climbs back only if it was really entered, so both end on the stream element
    // even when one of them is empty.
    bool ti = t.IntoElem();
    bool di = d.IntoElem();
    if (ti && di)
        MergeStreamContent(t, d, false);
    if (ti)
        t.OutOfElem();
    if (di)
        d.OutOfElem();
}

// Treats the whole list like a stream: without a device list the template's goes. Otherwise one
// SubChannelEntry of each list is merged; there is no loop over further entries.
void MergeSubChannelList(CXmlNavigator& t, CXmlNavigator& d)
{
    if (!t.FindElem("SubChannelList"))
        return;
    if (!d.FindElem("SubChannelList")) {
        RemoveHere(t);
        return;
    }
    bool ti = t.IntoElem();
    bool di = d.IntoElem();
    if (ti && di && t.FindElem("SubChannelEntry") && d.FindElem("SubChannelEntry")) {
        bool ei = t.IntoElem();
        bool fi = d.IntoElem();
        if (ei && fi)
            MergeStreamContent(t, d, true);
        if (ei)
            t.OutOfElem();
        if (fi)
            d.OutOfElem();
    }
    if (ti)
        t.OutOfElem();
    if (di)
        d.OutOfElem();
}

// A merge step for one channel. It is called with both positions inside a ChannelEntry and must
// leave them at that level, because MergeEntries climbs out exactly once afterwards.
typedef void (*EntryMerge)(CXmlNavigator& t, CXmlNavigator& d);

void MergeAudioEntry(CXmlNavigator& t, CXmlNavigator& d)
{
    CopyChildData(t, d, "ChannelNumber");
    for (const char* name : {"MainAudioEncodeType", "SubAudioEncodeType", "EventAudioEncodeType", "AudioInType"})
        CopyChildrenDataOrRemove(t, d, name, "Range", nullptr, nullptr);
    CopyChildrenDataOrRemove(t, d, "AudioInVolume", "Min", "Max", nullptr);
}

void MergeTalkEntry(CXmlNavigator& t, CXmlNavigator& d)
{
    CopyChildData(t, d, "ChannelNumber");
    CopyChildrenDataOrRemove(t, d, "VoiceTalkEncodeType", "Range", nullptr, nullptr);
    CopyChildrenDataOrRemove(t, d, "VoiceTalkInType", "Range", nullptr, nullptr);
}

// The steps follow one another at the same level, so each must return to the children of the
// ChannelEntry before the next one searches there.
void MergeVideoEntry(CXmlNavigator& t, CXmlNavigator& d)
{
    CopyChildData(t, d, "ChannelNumber");
    MergeStream(t, d, "MainChannel");
    MergeSubChannelList(t, d);
    MergeStream(t, d, "EventChannel");
}

// Entry by entry over n entries of both lists, both standing on their list.
void MergeEntries(CXmlNavigator& t, CXmlNavigator& d, int n, EntryMerge merge)
{
    // Neither position is brought back to its list at the end, so callers must navigate afresh
    // afterwards, as they do with At.
    if (n <= 0 || !t.IntoElem())
        return;
    if (!d.IntoElem()) {
        t.OutOfElem();
        return;
    }
    // Entries are paired by place, not by ChannelNumber: the second template entry takes the
    // second device entry's data. A pair in which either tag is not ChannelEntry is passed over
    // but still uses up one of the n turns.
    for (int i = 0; i < n; ++i) {
        if (t.GetTagName() == "ChannelEntry" && d.GetTagName() == "ChannelEntry") {
            bool ti = t.IntoElem();
            bool di = d.IntoElem();
            if (ti && di)
                merge(t, d);
            if (ti)
                t.OutOfElem();
            if (di)
                d.OutOfElem();
        }
        if (!t.NextElem() || !d.NextElem())
            break;
    }
}

struct ListPath {
    std::initializer_list<const char*> path;
    const char* group;  // Audio or VoiceTalk: removed when the device has none
};

// The template list gains copies of its first entry up to the device's count.
int ExpandList(CXmlNavigator& t, CXmlNavigator& d, std::initializer_list<const char*> path)
{
    std::initializer_list<const char*> devicePath = path;
    if (!At(t, true, path) || !At(d, false, devicePath))
        return 0;
    // An empty device list still counts as one entry, which keeps 0 free to mean that one of the
    // documents has no such list.
    int n = ChildCount(d);
    if (n < 1)
        n = 1;
    // For a device with 4 entries the loop appends 3 copies, so a template with a single entry
    // ends with 4. The copies carry the template's values until MergeEntries fills them in.
    if (n > 1 && t.IntoElem() && t.FindElem("ChannelEntry")) {
        std::string first = t.GetSubDocText();
        // Back up to the list, so that the copies become siblings of the first entry and not its
        // children.
        t.OutOfElem();
        for (int i = 1; i < n; ++i)
            AppendText(t, first);
    }
    return n;
}

// Nothing is written unless the whole path down to a ChannelEntry exists, so a group that was
// removed earlier is not brought back.
void SetFirstChannelNumber(CXmlNavigator& t, std::initializer_list<const char*> path, const std::string& text)
{
    if (At(t, true, path) && t.IntoElem() && t.FindElem("ChannelEntry") && t.IntoElem())
        t.SetChildData("ChannelNumber", text.c_str());
}

// Used when the device does not support the query and the bare template is the answer. The value
// is the literal text 0xff, not a decimal number.
void SetTemplateChannelsToAll(CXmlNavigator& t)
{
    SetFirstChannelNumber(t, {"AudioVideoCompressInfo", "AudioCompressInfo", "Audio", "ChannelList"}, "0xff");
    SetFirstChannelNumber(t, {"AudioVideoCompressInfo", "AudioCompressInfo", "VoiceTalk", "ChannelList"}, "0xff");
    SetFirstChannelNumber(t, {"AudioVideoCompressInfo", "VideoCompressInfo", "ChannelList"}, "0xff");
}

// Gives the VideoChannelNumber text of the request, or an empty string when the request is null,
// cannot be parsed or does not name one. The null test must come before Parse.
std::string RequestedChannel(const char* input)
{
    CXmlNavigator req;
    if (input && req.Parse(input) && req.FindElem("AudioVideoCompressInfo") && req.IntoElem() &&
        req.FindElem("VideoChannelNumber"))
        return req.GetData();
    return std::string();
}

// Last step of both merges. It finds the section again from the root, so the merges may leave the
// position anywhere. Without the section the output is cleared and 1006 returned.
int WriteSection(CXmlNavigator& t, const char* section, char* output, uint32_t outputLength, uint32_t* written)
{
    if (!At(t, true, {section})) {
        if (output)
            std::memset(output, 0, outputLength);
        return 1006;
    }
    t.SetAttrib("xmlType", "mix");
    return t.GetDocText(output, outputLength, written);
}

}  // namespace

// Works in three passes: lengthen the template's lists to the device's size, drop audio groups the
// device lacks, then copy the device's values entry by entry. The template t is changed in place
// and is what gets written; d is only read. Without DecviceAbility it returns 1006 and leaves the
// output untouched.
int MergeEncodeAllAbility(CXmlNavigator& t, CXmlNavigator& d, char* output, uint32_t outputLength,
                          uint32_t* written, const std::string& requestedChannel)
{
    t.ResetPos();
    if (!t.FindElem("DecviceAbility"))
        return 1006;
    static const char* const kAvc = "AudioVideoCompressInfo";
    static const char* const kAci = "AudioCompressInfo";
    // The counts are taken before anything is removed or merged. A count of 0 means that the
    // template or the device has no such list.
    const int audio = ExpandList(t, d, {kAvc, kAci, "Audio", "ChannelList"});
    const int talk = ExpandList(t, d, {kAvc, kAci, "VoiceTalk", "ChannelList"});
    const int video = ExpandList(t, d, {kAvc, "VideoCompressInfo", "ChannelList"});
    // A device whose audio part lacks the group drops it from the template; a
    // device without an audio part keeps the template's.
    for (const char* group : {"Audio", "VoiceTalk"}) {
        // The first At leaves t on the group, and the later calls move only d, so RemoveHere still
        // acts on that group.
        if (At(t, true, {kAvc, kAci, group}) && At(d, false, {kAvc, kAci}) && !At(d, false, {kAvc, kAci, group}))
            RemoveHere(t);
    }

    // The template's own audio entry remains in this case and is given the channel the caller
    // asked for. If the group was dropped above, this does nothing. Video has no such fallback.
    if (audio == 0)
        SetFirstChannelNumber(t, {kAvc, kAci, "Audio", "ChannelList"}, requestedChannel);
    if (At(t, true, {kAvc, kAci, "Audio", "ChannelList"}) && At(d, false, {kAvc, kAci, "Audio", "ChannelList"}))
        MergeEntries(t, d, audio, MergeAudioEntry);
    if (talk == 0)
        SetFirstChannelNumber(t, {kAvc, kAci, "VoiceTalk", "ChannelList"}, requestedChannel);
    if (At(t, true, {kAvc, kAci, "VoiceTalk", "ChannelList"}) &&
        At(d, false, {kAvc, kAci, "VoiceTalk", "ChannelList"}))
        MergeEntries(t, d, talk, MergeTalkEntry);
    if (At(t, true, {kAvc, "VideoCompressInfo", "ChannelList"}) &&
        At(d, false, {kAvc, "VideoCompressInfo", "ChannelList"}))
        MergeEntries(t, d, video, MergeVideoEntry);
    return WriteSection(t, kAvc, output, outputLength, written);
}

// Merges the single CurrentCompressInfo section. If the device document lacks it, the template's
// section is written with its values unchanged; if the template lacks it, WriteSection returns
// 1006.
int MergeCurrentEncodeAbility(CXmlNavigator& t, CXmlNavigator& d, char* output, uint32_t outputLength,
                              uint32_t* written)
{
    t.ResetPos();
    if (!t.FindElem("DecviceAbility"))
        return 1006;
    if (At(t, true, {"CurrentCompressInfo"}) && At(d, false, {"CurrentCompressInfo"})) {
        // The levels entered from here on are not left again, since WriteSection starts from the
        // root.
        bool ti = t.IntoElem();
        bool di = d.IntoElem();
        if (ti && di) {
            CopyChildData(t, d, "ChannelNumber");
            CopyChildData(t, d, "VideoEncodeType");
            CopyChildData(t, d, "VideoResolution");
            CopyChildrenData(t, d, "VideoFrameRate", "Range", nullptr, nullptr);
            CopyChildrenData(t, d, "VideoBitrate", "Min", "Max", "Range");
            if (t.FindElem("SubChannelList") && d.FindElem("SubChannelList")) {
                bool si = t.IntoElem();
                bool sj = d.IntoElem();
                if (si && sj && t.FindElem("SubChannelEntry") && d.FindElem("SubChannelEntry")) {
                    bool ei = t.IntoElem();
                    bool ej = d.IntoElem();
                    if (ei && ej) {
                        CopyChildData(t, d, "index");
                        if (t.FindElem("VideoResolutionList") && d.FindElem("VideoResolutionList"))
                            MergeResolutionList(t, d, false);
                    }
                }
            }
        }
    }
    return WriteSection(t, "CurrentCompressInfo", output, outputLength, written);
}

// Chooses among three answers: for status 23 the bare template, for an XML reply with its own
// section that reply raised to 2.0, and otherwise a template merged with the device document.
// Statuses other than 23 are not examined here.
int ConvertEncodeAllAbilityV20(const AbilityConvertContext* context, uint32_t contextLength, int deviceStatus,
                               const char* reply, uint32_t replyLength, char* output, uint32_t outputLength,
                               const char* input, uint8_t structFormat)
{
    const std::string path = GetLocalXmlPath(context);
    AbilityLog(3, "EncodeAllV20--local xml path %s", path.c_str());
    if (path.empty() && deviceStatus == 23)
        return 23;
    CXmlNavigator local;
    // A failed load is fatal only for status 23. A reply may be complete without a template, and
    // if one is needed after all, MergeEncodeAllAbility returns 1006 for the empty document.
    const bool loaded = !path.empty() && LoadLocalXmlFromZip(local, path.c_str());
    uint32_t written = 0;
    if (deviceStatus == 23) {
        if (!loaded)
            return 1003;
        local.ResetPos();
        if (!local.FindElem("DecviceAbility"))
            return 23;
        SetTemplateChannelsToAll(local);
        // SetTemplateChannelsToAll moved the position, and xmlType has to land on the section
        // itself.
        if (!At(local, true, {"AudioVideoCompressInfo"}))
            return 23;
        local.SetAttrib("xmlType", TemplateXmlType(path));
        AbilityLog(3, "EncodeAllV20--device not support, return local xml with ChannelNumber 0xff");
        return local.GetDocText(output, outputLength, &written);
    }

    CXmlNavigator device;
    std::string channel;
    if (structFormat) {
        AbilityLog(3, "EncodeAllV20--device support struct format, convert struct to xml");
        ConvertCompressionAbilityToXml(device, reinterpret_cast<const uint8_t*>(reply), reply ? replyLength : 0,
                                       input, context, contextLength);
        channel = RequestedChannel(input);
        // Stays 0 when the context is absent or too short to hold the four bytes at this offset.
        uint32_t firstIp = 0;
        if (context && contextLength >= AbilityIpCtx::kFirstIpChan + 4)
            firstIp = GetHostU32(reinterpret_cast<const uint8_t*>(context) + AbilityIpCtx::kFirstIpChan);
        // Compared as text, as the devices of this path are served.
        if (std::strcmp(channel.c_str(), std::to_string(firstIp).c_str()) >= 0) {
            // The default template is sought beside the device's own: a/b/x.xml leads to
            // a/b/NVR_DEFAULT.xml. An empty channel never gets here, because an empty string sorts
            // before any number's text.
            const size_t slash = path.rfind('/');
            const std::string nvr = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                                    "NVR_DEFAULT.xml";
            CXmlNavigator nvrTemplate;
            // Without a template path there is no folder to look in.
            if (path.empty() || !LoadLocalXmlFromZip(nvrTemplate, nvr.c_str())) {
                // The converted device document is then answered as it stands, without a merge.
                device.ResetPos();
                return device.GetDocText(output, outputLength, &written);
            }
            AbilityLog(3,
                       "EncodeAllV20--filename[%s], strChan[%s], return the converted data with default audio "
                       "compress info",
                       nvr.c_str(), channel.c_str());
            AbilityLog(3, "EncodeAllV20--parse over");
            return MergeEncodeAllAbility(nvrTemplate, device, output, outputLength, &written, channel);
        }
    } else {
        if (reply)
            device.Parse(reply);
        device.ResetPos();
        if (device.FindElem("AudioVideoCompressInfo")) {
            // The value of the first attribute is taken as the version, whatever that attribute is
            // called.
            if (device.GetFirstAttrib() != "2.0") {
                AbilityLog(3, "EncodeAllV20--device suppot EncodeAllV10, change the format");
                ConvertAudioAbilityToV20(device);
                ConvertVideoAbilityToV20(device);
                // The version belongs on the root, so the position goes back there after the two
                // conversions.
                device.ResetPos();
                device.SetAttrib("version", "2.0");
            }
            AbilityLog(3, "EncodeAllV20--device support, return device data without parse");
            device.ResetPos();
            return device.GetDocText(output, outputLength, &written);
        }
    }
    // Reached by a structure reply whose channel sorts before firstIp, and by XML without the
    // section. In the latter case channel is empty and all three list counts are 0.
    AbilityLog(3, "EncodeAllV20--parse over");
    return MergeEncodeAllAbility(local, device, output, outputLength, &written, channel);
}

// Produces the 2.0 answer first, using the caller's output as the intermediate buffer, then reads
// it back and rebuilds it as 1.0. A failure of the first stage is returned unchanged.
int ConvertEncodeAllAbilityV10(const AbilityConvertContext* context, uint32_t contextLength, int deviceStatus,
                               const char* reply, uint32_t replyLength, char* output, uint32_t outputLength,
                               const char* input)
{
    AbilityLog(3, "EncodeAllV10-- process as encode all v10 first");
    int result = ConvertEncodeAllAbilityV20(context, contextLength, deviceStatus, reply, replyLength, output,
                                            outputLength, input, 0);
    if (result != 0)
        return result;
    AbilityLog(3, "EncodeAllV10-- process as encode all v10 succ");
    CXmlNavigator v20;
    // Parse needs terminated text, so the buffer is read only if a zero byte lies within
    // outputLength. Otherwise v20 stays empty and the answer is a bare root.
    if (output && std::memchr(output, 0, outputLength))
        v20.Parse(output);
    CXmlNavigator v10;
    v10.AddRootElem("AudioVideoCompressInfo");
    v10.SetAttrib("version", "1.0");
    v20.ResetPos();
    if (v20.FindElem("AudioVideoCompressInfo") && v20.IntoElem()) {
        ConvertAudioAbilityToV10(v20, v10);
        ConvertVideoAbilityToV10(v20, v10, deviceStatus);
    }
    // The 2.0 text has been used by now; clearing keeps its tail from standing behind a shorter
    // 1.0 text.
    if (output)
        std::memset(output, 0, outputLength);
    v10.ResetPos();
    v10.SetAttrib("xmlType", "mix");
    AbilityLog(3, "EncodeAllV10--parse over");
    uint32_t written = 0;
    return v10.GetDocText(output, outputLength, &written);
}

// Always needs the template, so a missing path (1002) or a failed load (1003) is reported ahead of
// the device's status. Status 23 gets no template answer here, unlike in
// ConvertEncodeAllAbilityV20.
int ConvertCurrentEncodeAbility(const AbilityConvertContext* context, int deviceStatus, const char* reply,
                                char* output, uint32_t outputLength)
{
    const std::string path = GetLocalXmlPath(context);
    AbilityLog(3, "EncodeCurrent--local xml path %s", path.c_str());
    if (path.empty())
        return 1002;
    CXmlNavigator local;
    if (!LoadLocalXmlFromZip(local, path.c_str()))
        return 1003;
    if (deviceStatus != 0)
        return deviceStatus;
    CXmlNavigator device;
    if (reply)
        device.Parse(reply);
    AbilityLog(3, "EncodeCurrent--parse over");
    uint32_t written = 0;
    return MergeCurrentEncodeAbility(local, device, output, outputLength, &written);
}
