// Network, RAID and the abilities answered only from a template.
#include <cctype>
#include <cstring>
#include <string>

#include "module/ability/AbilityConverters.h"
#include "module/ability/AbilityModule.h"
#include "module/ability/LocalXml.h"
#include "module/ability/XmlNavigator.h"

// Status 0 returns the device's own reply with white space squeezed out. Any other status goes to
// the template, but the template text is returned just for 23.
int ConvertNetworkAbility(const AbilityConvertContext* context, int deviceStatus, const char* reply,
                          char* output, uint32_t outputLength)
{
    if (deviceStatus == 0) {
        if (!reply || reply[0] == '\0') {
            AbilityLog(1, "Network--device data error");
            return 1004;
        }
        if (!output)
            return 17;
        // The length is taken once, before the loop starts to overwrite a reply that shares the
        // output buffer.
        size_t length = std::strlen(reply);
        // The reply usually lies in the output buffer: compacting in place
        // never writes ahead of the read.
        size_t w = 0;
        // A reply at a different address may still overlap the output, so it is copied first. When
        // the two pointers are equal no copy is needed.
        std::string copy;
        const char* src = reply;
        if (reply != output) {
            copy.assign(reply, length);
            src = copy.c_str();
        }
        for (size_t r = 0; r < length; ++r) {
            char c = src[r];
            // The first 70 characters are kept as they are; after that white space is dropped
            // everywhere, inside element text too. A reply of 100 characters with 10 blanks past
            // that point comes out as 90.
            if (r >= 70 && (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'))
                continue;
            // Keeps one byte for the terminator: a buffer of 5 takes 4 characters and the fifth
            // gives 1001, with the buffer partly written. A length of 0 fails on the first
            // character, before anything is stored.
            if (w + 1 >= outputLength)
                return 1001;
            output[w++] = c;
        }
        output[w] = '\0';
        AbilityLog(3, "Network--device support");
        return 0;
    }
    std::string path = GetLocalXmlPath(context);
    AbilityLog(3, "Network--local xml path %s", path.c_str());
    if (path.empty())
        return deviceStatus == 23 ? 23 : 1002;
    CXmlNavigator local;
    // The template is loaded before the status is examined, so a template that cannot be loaded
    // gives 1003 even where the device reported some other error.
    if (!LoadLocalXmlFromZip(local, path.c_str()))
        return 1003;
    if (deviceStatus != 23)
        return deviceStatus;
    if (!local.FindElem("DecviceAbility") || !local.IntoElem() || !local.FindElem("NetworkSetting"))
        return deviceStatus;
    local.SetAttrib("xmlType", TemplateXmlType(path));
    AbilityLog(3, "Network--device not support, return local xml immediately");
    uint32_t written = 0;
    return local.GetDocText(output, outputLength, &written);
}

int ConvertRaidAbility(const AbilityConvertContext* context, int deviceStatus, const char* reply,
                       char* output, uint32_t outputLength)
{
    (void)reply;
    // On success the output is left as it is and the reply is not looked at.
    if (deviceStatus == 0)
        return 0;
    return AnswerFromTemplate(context, deviceStatus, "Raid", "RAID", output, outputLength);
}

// The request text is ignored and status 0 gets no early return as in ConvertRaidAbility; the
// status goes on to AnswerFromTemplate. The three functions that follow work the same way, each
// with its own section name.
int ConvertUserManagerAbility(const AbilityConvertContext* context, int deviceStatus,
                              const char* input, char* output, uint32_t outputLength)
{
    (void)input;
    return AnswerFromTemplate(context, deviceStatus, "UserManager", "UserAbility", output, outputLength);
}

int ConvertNetAppAbility(const AbilityConvertContext* context, int deviceStatus, const char* input,
                         char* output, uint32_t outputLength)
{
    (void)input;
    return AnswerFromTemplate(context, deviceStatus, "NetApp", "NetAppAbility", output, outputLength);
}

int ConvertJpegCaptureAbility(const AbilityConvertContext* context, int deviceStatus,
                              const char* input, char* output, uint32_t outputLength)
{
    (void)input;
    return AnswerFromTemplate(context, deviceStatus, "JpegCap", "JpegCaptureAbility", output, outputLength);
}

int ConvertSerialAbility(const AbilityConvertContext* context, int deviceStatus, const char* input,
                         char* output, uint32_t outputLength)
{
    (void)input;
    return AnswerFromTemplate(context, deviceStatus, "Serial", "SerialAbility", output, outputLength);
}

// Answers from the template with the requested channel number written in. The device status
// matters only when there is no template path.
int ConvertVideoPicAbility(const AbilityConvertContext* context, int deviceStatus,
                           const char* input, char* output, uint32_t outputLength)
{
    std::string path = GetLocalXmlPath(context);
    AbilityLog(3, "VideoPic--local xml path %s", path.c_str());
    if (path.empty())
        return deviceStatus;
    std::string channel;
    CXmlNavigator request;
    // If a step of this chain fails, channel stays empty. That is reported as 17 further down,
    // after the template checks, so a template error takes precedence over a bad request.
    if (input && request.Parse(input) && request.FindElem("VideoPicAbility") && request.IntoElem() &&
        request.FindElem("channelNO"))
        channel = request.GetData();
    CXmlNavigator local;
    if (!LoadLocalXmlFromZip(local, path.c_str()))
        return 1003;
    if (!local.FindElem("DecviceAbility") || !local.IntoElem() || !local.FindElem("VideoPicAbility") ||
        !local.IntoElem())
        return 23;
    if (channel.empty()) {
        AbilityLog(1, "VideoPic--channel is null");
        return 17;
    }
    // A request for channel 3 puts "3" into the template's channelNO; the rest of the section is
    // the same for any channel.
    if (!local.SetChildData("channelNO", channel.c_str()))
        return 23;
    // Steps back from the children to VideoPicAbility, so that xmlType is set on the section and
    // not on one of its children.
    local.OutOfElem();
    local.SetAttrib("xmlType", TemplateXmlType(path));
    AbilityLog(3, "VideoPic--return the special channel[%s] ability", channel.c_str());
    uint32_t written = 0;
    return local.GetDocText(output, outputLength, &written);
}
