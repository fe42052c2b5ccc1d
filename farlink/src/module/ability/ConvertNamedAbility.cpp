// Named abilities of the XML request (record, event, PTZ, alarm host, VCA
// device and control) and the channel input ability.
#include <cstring>
#include <string>

#include "module/ability/AbilityConverters.h"
#include "module/ability/AbilityModule.h"
#include "module/ability/LocalXml.h"
#include "module/ability/XmlNavigator.h"

namespace {

// Recorders whose own record ability is extended and marked as mixed.
bool IsRecordMergeDevice(uint16_t t)
{
    // Both ranges include their ends: 2405 and 2408 match, 2409 does not. Types outside the list
    // are answered from the template.
    return t == 2020 || t == 2100 || t == 2102 || t == 2104 || t == 2106 || t == 2108 ||
           (t >= 2405 && t <= 2408) || (t >= 2501 && t <= 2504);
}

// Builds a new RecordAbility with findRecordByCard first and the device's own children after it.
// The output buffer is both source and target, so it is cleared only once the children have been
// copied.
int MergeRecordAbility(int deviceStatus, char* output, uint32_t outputLength)
{
    CXmlNavigator device;
    // The device's answer stands in the output buffer; it must end there.
    if (output && outputLength > 0 && std::memchr(output, 0, outputLength))
        device.Parse(output);
    CXmlNavigator result;
    result.AddRootElem("RecordAbility");
    result.SetAttrib("version", "2.0");
    result.AddElem("findRecordByCard", "true");
    result.OutOfElem();
    device.ResetPos();
    // Without a RecordAbility from the device the buffer is left as it is, and the device's status
    // is the result.
    if (!device.FindElem("RecordAbility"))
        return deviceStatus;
    if (device.IntoElem()) {
        do {
            // In a do-while loop, continue still evaluates the condition, so the loop moves on to
            // the next element.
            if (device.GetTagName().empty())
                continue;
            CXmlNavigator scratch;
            scratch.Parse(device.GetSubDocText().c_str());
            scratch.ResetPos();
            // Only a successful AddSubDoc moves the position into the copy; climbing out after a
            // failed one would leave the root.
            if (result.AddSubDoc(scratch))
                result.OutOfElem();
        } while (device.NextElem());
    }
    result.SetAttrib("xmlType", "mix");
    if (output)
        std::memset(output, 0, outputLength);
    uint32_t written = 0;
    return result.GetDocText(output, outputLength, &written);
}

}  // namespace

// Answers from the template, except for RecordAbility on the listed recorders, where the device's
// own answer is extended. A null rootName gives 17.
int ConvertNamedAbilityXml(const AbilityConvertContext* context, int deviceStatus, const char* input,
                           char* output, uint32_t outputLength, const char* rootName)
{
    (void)input;
    if (!rootName)
        return 17;
    if (context && std::strcmp(rootName, "RecordAbility") == 0) {
        uint16_t ext;
        // Copied bytewise because the field lies in a raw byte block and need not be aligned for a
        // uint16_t.
        std::memcpy(&ext, context->deviceCfg + AbilityCtx::kExtDeviceTypeOffset, sizeof ext);
        if (IsRecordMergeDevice(ext))
            return MergeRecordAbility(deviceStatus, output, outputLength);
    }
    return AnswerFromTemplate(context, deviceStatus, rootName, rootName, output, outputLength);
}

// Answers from the template alone. The device's status is returned only when there is no template
// path or the template has no ChannelInputAbility, so a failed device query can still end in
// success.
int ConvertChannelInputAbilityXml(const AbilityConvertContext* context, int deviceStatus,
                                  const char* input, char* output, uint32_t outputLength)
{
    std::string path = GetLocalXmlPath(context);
    AbilityLog(3, "Channel Input--local xml path %s", path.c_str());
    if (path.empty())
        return deviceStatus;
    std::string channel;
    CXmlNavigator request;
    if (input && request.Parse(input) && request.FindElem("ChannelInputAbility") &&
        request.IntoElem() && request.FindElem("channelNO"))
        channel = request.GetData();
    CXmlNavigator local;
    if (!LoadLocalXmlFromZip(local, path.c_str()))
        return 1003;
    if (!local.FindElem("DecviceAbility") || !local.IntoElem() || !local.FindElem("ChannelInputAbility"))
        return deviceStatus;
    local.SetAttrib("xmlType", TemplateXmlType(path));
    // Without a channel in the request the template's own channelNO stays.
    if (!channel.empty() && local.IntoElem()) {
        AbilityLog(3, "Channel Input--change the channelNO to %s", channel.c_str());
        local.SetChildData("channelNO", channel.c_str());
        local.OutOfElem();
    }
    AbilityLog(3, "Channel Input--device not support, return local xml");
    uint32_t written = 0;
    return local.GetDocText(output, outputLength, &written);
}
