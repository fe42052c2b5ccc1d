// The front parameter abilities: CAMERAPARA in version 2.0 (per channel)
// and 1.0 (the first channel's parameters under the root).
#include <cstring>
#include <string>

#include "module/ability/AbilityModule.h"
#include "module/ability/AbilityXmlSteps.h"
#include "module/ability/EncodeAbility.h"
#include "module/ability/LocalXml.h"
#include "module/ability/XmlNavigator.h"

using abilityxml::AddLeaf;
using abilityxml::AppendCopy;
using abilityxml::Enter;

// Turns a 1.0 document into 2.0 in place by moving the root's children into a new ChannelList with
// one ChannelEntry, numbered 1. A root other than CAMERAPARA gives false and leaves the document
// unchanged.
bool ConvertCameraParaToV20(CXmlNavigator& nav)
{
    if (!nav.ResetPos() || nav.GetTagName() != "CAMERAPARA")
        return false;
    // Counted before ChannelList is added, so the loop moves only the original parameters. One
    // turn more would take ChannelList itself.
    int n = 0;
    if (nav.IntoElem()) {
        do
            ++n;
        while (nav.NextElem());
        nav.OutOfElem();
    }
    nav.AddChildElem("ChannelList");
    nav.AddChildElem("ChannelEntry");
    AddLeaf(nav, "ChannelNumber", "1");
    // Each parameter in turn: the root's first child moves to the end of the
    // entry, so the parameters keep their order.
    for (int i = 0; i < n; ++i) {
        nav.ResetPos();
        if (!nav.IntoElem())
            break;
        // The text must be taken before the element is removed. With parameters A and B, the first
        // turn leaves B and ChannelList under the root and the second leaves ChannelList alone,
        // its entry holding ChannelNumber, A, B.
        std::string text = nav.GetSubDocText();
        nav.OutOfElem();
        nav.RemoveChildElemAt(1);
        nav.IntoElem();
        if (!nav.FindElem("ChannelList") || !nav.IntoElem() || !nav.FindElem("ChannelEntry"))
            break;
        abilityxml::AppendText(nav, text);
    }
    // The caller sets the version attribute straight afterwards and relies on the position being
    // the root.
    nav.ResetPos();
    return true;
}

// Status 23 is answered from the template; otherwise a usable reply is answered whatever the
// status. The template is loaded in both cases, but a failed load matters only for status 23.
int ConvertFrontParamAbilityV20(const AbilityConvertContext* context, int deviceStatus, const char* reply,
                                char* output, uint32_t outputLength)
{
    std::string path = GetLocalXmlPath(context);
    AbilityLog(3, "FrontParamV20--local xml path %s", path.c_str());
    if (path.empty() && deviceStatus == 23)
        return 23;
    CXmlNavigator local;
    bool loaded = !path.empty() && LoadLocalXmlFromZip(local, path.c_str());
    uint32_t written = 0;
    if (deviceStatus == 23) {
        if (!loaded)
            return 1003;
        if (!local.FindElem("DecviceAbility") || !local.IntoElem() || !local.FindElem("CAMERAPARA"))
            return 23;
        if (local.IntoElem() && Enter(local, "ChannelList") && Enter(local, "ChannelEntry"))
            local.SetChildData("ChannelNumber", "0xff");
        // The steps above may have stopped at any depth, so the way to CAMERAPARA is walked again
        // before the attribute is set.
        local.ResetPos();
        local.IntoElem();
        local.FindElem("CAMERAPARA");
        local.SetAttrib("xmlType", "local");
        AbilityLog(3, "FrontParamV20--device not support, return local xml with ChannelNumber 0xff");
        return local.GetDocText(output, outputLength, &written);
    }
    CXmlNavigator device;
    if (!reply || !device.Parse(reply) || !device.FindElem("CAMERAPARA")) {
        // The device's own text stands in the output when it fits there.
        if (reply && output && reply != output && std::strlen(reply) < outputLength)
            std::memmove(output, reply, std::strlen(reply) + 1);
        // With status 0 this reports success although nothing was converted; the output then holds
        // the reply's text if it was short enough, and is otherwise left as it was.
        return deviceStatus;
    }
    if (device.GetFirstAttrib() != "2.0") {
        AbilityLog(3, "FrontParamV20--device support FrontParamV10, change the format");
        ConvertCameraParaToV20(device);
        device.SetAttrib("version", "2.0");
    }
    AbilityLog(3, "FrontParamV20--device support, return device data without parse");
    device.ResetPos();
    return device.GetDocText(output, outputLength, &written);
}

// Runs the 2.0 conversion into the caller's buffer, reads that back and lifts the first channel's
// parameters up to the root.
int ConvertFrontParamAbilityV10(const AbilityConvertContext* context, int deviceStatus, const char* reply,
                                char* output, uint32_t outputLength)
{
    AbilityLog(3, "FrontParamV10-- process as front param v20 first");
    int result = ConvertFrontParamAbilityV20(context, deviceStatus, reply, output, outputLength);
    if (result != 0)
        return result;
    AbilityLog(3, "FrontParamV10-- process as front param v20 succ");
    CXmlNavigator v20;
    if (!output || !std::memchr(output, 0, outputLength))
        return 0;
    v20.Parse(output);
    CXmlNavigator v10;
    v10.AddRootElem("CAMERAPARA");
    v10.SetAttrib("version", "1.0");
    // These early returns come before the buffer is cleared, so the text from the first stage
    // stays in the output.
    if (!v20.FindElem("CAMERAPARA") || !v20.IntoElem() || !Enter(v20, "ChannelList") ||
        !v20.FindElem("ChannelEntry"))
        return 0;
    if (v20.IntoElem()) {
        do {
            // In 1.0 the parameters stand directly under the root without a channel, so the number
            // is left out.
            if (v20.GetTagName() != "ChannelNumber")
                AppendCopy(v10, v20);
        } while (v20.NextElem());
    }
    std::memset(output, 0, outputLength);
    v10.SetAttrib("xmlType", "mix");
    AbilityLog(3, "FrontParamV10--parse over");
    uint32_t written = 0;
    return v10.GetDocText(output, outputLength, &written);
}
