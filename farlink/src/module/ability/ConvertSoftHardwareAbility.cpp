// Software and hardware ability: the device's template, adjusted to its
// disk and channel counts, alone or merged with the device's answer.
#include <cstdio>
#include <cstring>
#include <string>

#include "module/ability/AbilityConverters.h"
#include "module/ability/AbilityModule.h"
#include "module/ability/LocalXml.h"
#include "module/ability/XmlNavigator.h"

namespace {

// Templates of an earlier device generation: their channel counts stand.
const char* const kFixedChannelTemplates[25] = {
    "NR1004-S_v30.xml", "NR1004-S_v31.xml", "NR1004-S_v32.xml",
    "NR1008-S_v30.xml", "NR1008-S_v31.xml", "NR1008-S_v32.xml",
    "NR1016-S_v30.xml", "NR1016-S_v31.xml", "NR1016-S_v32.xml",
    "NR2008-H_v30.xml", "NR2008-H_v31.xml", "NR2008-H_v32.xml",
    "NR2016-H_v30.xml", "NR2016-H_v31.xml", "NR2016-H_v32.xml",
    "NR2032-H_v30.xml", "NR2032-H_v31.xml", "NR2032-H_v32.xml",
    "CV0104-E_v10.xml", "CV0104-E_v11.xml", "CV0104-E_v12.xml",
    "CV0108-E_v10.xml", "CV0108-E_v11.xml", "CV0108-E_v12.xml",
    "HY0416-A_v22.xml",
};

// MergeHardware hands these names one by one to CopyDataOrRemoveIfZero. HardDiskNum is not among
// them, so the disk count that ConvertSoftHardwareAbility writes from the context is not replaced
// by the device's answer.
const char* const kHardwareList[] = {
    "HardwareVersion", "AlarmInPortNum", "AlarmOutPortNum", "RS232Num", "RS485Num",
    "NetworkPortNum", "USBNum", "FlashSize", "RamSize", "USBVersion", "SDNum", "SATANum",
    "eSATANum", "miniSASNum", "VideoInNum", "AudioInNum", "VideoOutNum", "AudioOutNum",
    "AudioTalkNum", "SDSupport", "WiFiSupport", "POESupport", "IRSupport", "VideoOutSupport",
    "ResetSupport", "AnalogChannelNum", "IPChannelNum", "MultiNetworkCard", "NetworkCardNumber",
    "BondingSupport", "VGANumber", "HDMINumber", "CVBSNumber", "AuxoutNumber", "RAIDType",
};

// MergeSoftware takes this list first, then WISPVersion, then kSoftwareList3. WISPVersion stands
// outside both lists because it goes through CopyChildData instead of the remove-if-zero copy.
const char* const kSoftwareList1[] = {
    "NewHdNo", "MaxNetworkHDNum", "NasSupport", "NasNumber", "ShowStringNumber",
    "MotionDetectAlarmSupport", "VILostAlarmSupport", "HideAlarmSupport", "ShelterSupport",
    "RtspSupport", "RtpoverRtspSupport", "RtspoverHttpSupport", "NtpSupport", "EptzSupport",
    "PtzSupport", "DDNSSupport", "DDNSHostType", "SNMPSupport", "SNMPVersion", "UPNPSupport",
    "iSCSISupport", "iSCSINum", "Ipv6Support", "VCASupport", "MultipleStreamSupport",
    "SubStreamSupport", "EmailSupport",
};

const char* const kSoftwareList3[] = {
    "ZeroChanNumber", "BackupSupport", "FindFileByEventSupport", "SmartSearchSupport",
    "ATMSupport", "FileLockSupport", "BitrateLimitSupport", "MaxLoginNum", "MaxPreviewNum",
    "MaxPlayBackNum", "MaxChanLinkNum", "ShutDownSupport", "FrameFreezeSupport", "HDgroupConfig",
    "RS232Config", "PPPoEConfig", "RedundancyRecord", "VideoOutScaleConfig", "GuestUser",
    "UploadFTP", "NotSupportDiskQuota",
};

// Children of NeedReboot. They go through CopyChildData, not the remove-if-zero copy the other
// lists use.
const char* const kNeedRebootList[] = {
    "ImportConfigurationFileReboot", "EsataUseageChange", "AlarmInTypeChange",
    "AnalogChanEnableChange", "RestoreConfig", "RS232workModeChange", "NetPortChange",
    "RtspPortChange", "DhcpEnableChange", "HttpPortChange", "PPPoEChange",
    "NetMultiCastIPChange", "HardDiskParamChange", "RecordTimeChange", "VideoEncodeTypeChange",
    "AudioEncodeTypeChange", "StandardTypeChange", "DehazeEnableChange",
    "LineCodingEnableChange", "LocalOutputEnableChange", "LocalMainVoutTypeChange",
};

// Down to DecviceAbility/BasicCapability/HardwareCapability's first child.
bool EnterHardware(CXmlNavigator& nav)
{
    // Starting from the top lets callers use this after any earlier step has moved the position.
    // On success the position is on HardwareCapability itself: SetChildData needs a further
    // IntoElem, while RemoveChildElem is called from right here.
    nav.ResetPos();
    return nav.FindElem("DecviceAbility") && nav.IntoElem() && nav.FindElem("BasicCapability") &&
           nav.IntoElem() && nav.FindElem("HardwareCapability");
}

void MergeHardware(CXmlNavigator& t, CXmlNavigator& d, bool channelCountsFixed)
{
    for (const char* name : kHardwareList) {
        // With the flag set, these three counts have already been written or removed from the
        // context's analog channel count. Copying the device's values would undo that, so they are
        // passed over.
        if (channelCountsFixed && (std::strcmp(name, "VideoInNum") == 0 ||
                                   std::strcmp(name, "AudioInNum") == 0 ||
                                   std::strcmp(name, "AnalogChannelNum") == 0))
            continue;
        CopyDataOrRemoveIfZero(t, d, name);
    }
}

void MergeSoftware(CXmlNavigator& t, CXmlNavigator& d)
{
    for (const char* name : kSoftwareList1)
        CopyDataOrRemoveIfZero(t, d, name);
    CopyChildData(t, d, "WISPVersion");
    for (const char* name : kSoftwareList3)
        CopyDataOrRemoveIfZero(t, d, name);
    // LocalVout carries its value as an attribute of its first child, so the name lists cannot
    // handle it. The device child's first attribute, whatever its name, becomes opt on the
    // template's first child.
    if (t.FindElem("LocalVout") && d.FindElem("LocalVout")) {
        if (t.IntoElem()) {
            if (d.IntoElem()) {
                t.SetAttrib("opt", d.GetFirstAttrib().c_str());
                d.OutOfElem();
            }
            t.OutOfElem();
        }
    }
    CopyDataOrRemoveIfZero(t, d, "SingleStorageMaxCap");
    CopyDataOrRemoveIfZero(t, d, "IPCPlug");
    if (t.FindElem("NeedReboot") && d.FindElem("NeedReboot")) {
        if (t.IntoElem()) {
            if (d.IntoElem()) {
                for (const char* name : kNeedRebootList)
                    CopyChildData(t, d, name);
                d.OutOfElem();
            }
            t.OutOfElem();
        }
    }
}

}  // namespace

// The comparison is exact and covers the whole string, so the caller must pass the bare file name;
// a name with a folder in front would not match.
bool IsFixedChannelTemplate(const char* fileName)
{
    for (const char* name : kFixedChannelTemplates)
        if (std::strcmp(name, fileName) == 0)
            return true;
    return false;
}

// Merges the device's document d into the template t and prints t. Both positions move in step:
// each successful IntoElem is paired with one OutOfElem, so the next FindElem starts again among
// the siblings of the section just done. A missing pair would make the software section be looked
// for at the wrong depth.
int MergeSoftHardwareAbility(CXmlNavigator& t, CXmlNavigator& d, char* output, uint32_t outputLength,
                             uint32_t* written, bool channelCountsFixed)
{
    t.ResetPos();
    if (!t.FindElem("DecviceAbility"))
        return 1006;
    t.IntoElem();
    d.ResetPos();
    // The template is searched below DecviceAbility, but the device's document from its top level.
    // If either side lacks BasicCapability here, nothing is merged and the template's own values
    // go on to the output.
    if (t.FindElem("BasicCapability") && d.FindElem("BasicCapability")) {
        if (t.IntoElem()) {
            if (d.IntoElem()) {
                if (t.FindElem("HardwareCapability") && d.FindElem("HardwareCapability")) {
                    if (t.IntoElem()) {
                        if (d.IntoElem()) {
                            MergeHardware(t, d, channelCountsFixed);
                            d.OutOfElem();
                        }
                        t.OutOfElem();
                    }
                }
                if (t.FindElem("SoftwareCapability") && d.FindElem("SoftwareCapability")) {
                    if (t.IntoElem()) {
                        if (d.IntoElem()) {
                            MergeSoftware(t, d);
                            d.OutOfElem();
                        }
                        t.OutOfElem();
                    }
                }
                d.OutOfElem();
            }
            t.OutOfElem();
        }
    }
    // The section is looked up again because the merge may have moved the position, and xmlType
    // must land on BasicCapability itself. It is marked mix even when the device contributed
    // nothing.
    if (t.FindElem("BasicCapability")) {
        t.SetAttrib("xmlType", "mix");
        return t.GetDocText(output, outputLength, written);
    }
    // Without BasicCapability there is no document to give, so the buffer is cleared and no
    // earlier content stays beside the error code.
    if (output)
        std::memset(output, 0, outputLength);
    return 1006;
}

// Adjusts the template to the context's counts first and looks at the device status afterwards, so
// both the template-only answer and the merged one carry the adjusted counts.
int ConvertSoftHardwareAbility(const AbilityConvertContext* context, int deviceStatus,
                               const char* reply, char* output, uint32_t outputLength)
{
    std::string path = GetLocalXmlPath(context);
    AbilityLog(3, "SoftHardware--local xml path %s", path.c_str());
    if (path.empty())
        return deviceStatus;
    CXmlNavigator local;
    if (!LoadLocalXmlFromZip(local, path.c_str()))
        return 1003;
    // When the path has no slash, rfind gives npos, and npos + 1 wraps to 0, so the whole path is
    // taken as the file name.
    std::string fileName = path.substr(path.rfind('/') + 1);

    uint8_t analog = context->deviceCfg[AbilityCtx::kAnalogChanNumOffset];
    uint8_t disks = context->deviceCfg[AbilityCtx::kHardDiskNumOffset];
    // Both counts are single bytes, so the text is at most "255" and fits with its terminator.
    char text[16];
    bool channelCountsFixed = false;
    if (!IsFixedChannelTemplate(fileName.c_str())) {
        AbilityLog(3, "SoftHardware--change VideoInNum,AudioInNum and AnalogChannelNum");
        // Set for templates outside the list: their channel counts now come from the context and
        // the merge must leave them alone. For a listed template the flag stays false, the
        // template's counts are not touched here, and the merge may take the device's values.
        channelCountsFixed = true;
        if (EnterHardware(local)) {
            // With 16 analog channels the three elements become "16". With 0 they are removed
            // rather than written as "0", and the flag keeps the merge from bringing them back.
            if (analog != 0) {
                std::snprintf(text, sizeof text, "%u", analog);
                if (local.IntoElem()) {
                    local.SetChildData("VideoInNum", text);
                    local.SetChildData("AudioInNum", text);
                    local.SetChildData("AnalogChannelNum", text);
                }
            } else {
                local.RemoveChildElem("VideoInNum");
                local.RemoveChildElem("AudioInNum");
                local.RemoveChildElem("AnalogChannelNum");
            }
        }
    }
    // The position must be found anew, since the channel step may have left it inside
    // HardwareCapability. This step runs for listed templates too.
    if (EnterHardware(local)) {
        if (disks != 0) {
            AbilityLog(3, "SoftHardware--change HardDiskNum");
            std::snprintf(text, sizeof text, "%u", disks);
            if (local.IntoElem())
                local.SetChildData("HardDiskNum", text);
        } else {
            AbilityLog(3, "SoftHardware--remove HardDiskNum");
            local.RemoveChildElem("HardDiskNum");
        }
    }
    uint32_t written = 0;
    // Status 23 stands for a query the device does not support, so the adjusted template is the
    // whole answer and the reply is not read. If the template lacks the section, 23 goes back to
    // the caller.
    if (deviceStatus == 23) {
        local.ResetPos();
        if (!local.FindElem("DecviceAbility") || !local.IntoElem() || !local.FindElem("BasicCapability"))
            return 23;
        local.SetAttrib("xmlType", TemplateXmlType(fileName));
        AbilityLog(3, "SoftHardware--device not support, return local xml immediately");
        return local.GetDocText(output, outputLength, &written);
    }
    CXmlNavigator device;
    // A null reply is parsed as empty text, so Parse is not handed a null pointer.
    device.Parse(reply ? reply : "");
    AbilityLog(3, "SoftHardware--parse over");
    return MergeSoftHardwareAbility(local, device, output, outputLength, &written, channelCountsFixed);
}
