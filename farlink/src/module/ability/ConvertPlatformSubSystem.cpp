// The video platform's sub-system documents (input, output, code splitter,
// alarm host, cascade), each from the first board of its kind in the record.
#include <string>

#include "module/ability/AbilityConverters.h"
#include "module/ability/AbilityModule.h"
#include "module/ability/AbilityRecords.h"
#include "module/ability/XmlNavigator.h"

namespace {

// These values are compared directly with the type byte of each board entry in the record, so the
// numbers are part of the data format and must not be renumbered.
enum SubSystemType : uint8_t { kOutput = 3, kInput = 4, kCodeSplitter = 5, kAlarmHost = 6, kCascade = 9 };

// Scans the fixed number of entries and returns a pointer into the record itself, valid only as
// long as the reply. Later boards of the same type are ignored; null means there is none. The
// caller must have checked the record's size.
const uint8_t* FirstEntry(const uint8_t* record, uint8_t type)
{
    for (size_t i = 0; i < PlatformRecord::kEntryCount; ++i) {
        const uint8_t* e = record + PlatformRecord::kEntries + PlatformRecord::kEntrySize * i;
        if (e[PlatformRecord::kType] == type)
            return e;
    }
    return nullptr;
}

// Writes the range with both ends included: first 17 and count 16 give min 17 and max 32. The sum
// is made in int, so first 250 and count 10 give 259 and do not wrap at a byte. A count of 0 gives
// a max one below min.
void AddChanRange(CXmlNavigator& nav, const char* name, const uint8_t* e)
{
    const int first = e[PlatformRecord::kChanFirst];
    const int count = e[PlatformRecord::kChanCount];
    nav.AddChildElem(name);
    nav.SetAttrib("min", std::to_string(first).c_str());
    nav.SetAttrib("max", std::to_string(first + count - 1).c_str());
    nav.OutOfElem();
}

// Fills the entry element in which nav already stands. Each case must bring the position back to
// that level after every element it adds.
void AddBoard(CXmlNavigator& nav, uint8_t type, const uint8_t* e)
{
    switch (type) {
    case kInput:
    case kOutput:
        AddChanRange(nav, type == kInput ? "inputSubSystemChanNo" : "outputSubSystemChanNo", e);
        AddNumberElem(nav, "trunkBandwidth", GetHostU16(e + PlatformRecord::kTrunkBandwidth));
        AddNumberElem(nav, "opticalFiberNum", e[PlatformRecord::kOpticalFibres]);
        break;
    case kCodeSplitter:
        AddNumberElem(nav, "RS485Num", e[PlatformRecord::kRs485Count]);
        AddNumberElem(nav, "RS485SlotNum", e[PlatformRecord::kRs485SlotCount]);
        break;
    case kAlarmHost:
        AddNumberElem(nav, "alarmInNum", GetHostU16(e + PlatformRecord::kAlarmInCount));
        AddNumberElem(nav, "alarmOutNum", GetHostU16(e + PlatformRecord::kAlarmOutCount));
        // The element appears only when the byte is non-zero; there is no form with enabled set to
        // false. The two OutOfElem calls leave first enabled, then alarmContact.
        if (e[PlatformRecord::kAlarmContact]) {
            nav.AddChildElem("alarmContact");
            nav.AddElem("enabled", "true");
            nav.OutOfElem();
            nav.OutOfElem();
        }
        break;
    case kCascade: {
        AddChanRange(nav, "cascadeSubSystemChanNo", e);
        size_t fibres = e[PlatformRecord::kCascadeFibres];
        // The count comes from the record, so it is capped to keep the loop within the bandwidth
        // table.
        if (fibres > PlatformRecord::kMaxFibres)
            fibres = PlatformRecord::kMaxFibres;
        // The ids start at 1 while the table starts at 0: the first fibre has id 1 and its
        // bandwidth at byte offset 0, the second has id 2 and offset 2.
        for (size_t f = 0; f < fibres; ++f) {
            nav.AddChildElem("OpticalFiber");
            nav.AddElem("id", std::to_string(f + 1).c_str());
            nav.OutOfElem();
            uint16_t bw = GetHostU16(e + PlatformRecord::kFibreBandwidths + 2 * f);
            nav.AddElem("trunkBandwidth", std::to_string(bw).c_str());
            nav.OutOfElem();
            nav.OutOfElem();
        }
        break;
    }
    default:
        break;
    }
}

// Shared body of the five public converters, which differ only in board type and names. Replies
// not in structure form return 0 with the output untouched. A short record gives 1004; a longer
// one is accepted. If no board of the type exists, the device's status is returned.
int ConvertSubSystem(int deviceStatus, const void* reply, uint32_t replyLength, char* output,
                     uint32_t outputLength, uint8_t structFormat, uint8_t type, const char* logName,
                     const char* slotName, const char* entryName)
{
    if (!structFormat)
        return 0;
    AbilityLog(3, "VideoPlatform %s sub system--the ability is struct format", logName);
    if (!reply || replyLength < PlatformRecord::kSize)
        return 1004;
    const uint8_t* e = FirstEntry(static_cast<const uint8_t*>(reply), type);
    if (!e)
        return deviceStatus;
    CXmlNavigator doc;
    doc.AddRootElem("VideoPlatformAbility");
    doc.SetAttrib("version", "2.0");
    // The slot number stands beside the entry element, not in it, so it is added before that
    // element is opened.
    AddNumberElem(doc, slotName, e[PlatformRecord::kSlot]);
    doc.AddChildElem(entryName);
    AddBoard(doc, type, e);
    // The position is still inside the entry; the document is written from its root.
    doc.ResetPos();
    uint32_t written = 0;
    return doc.GetDocText(output, outputLength, &written);
}

}  // namespace

// Context and request are unnamed because the record alone decides the answer; the parameters only
// complete the signature shared with the other four converters.
int ConvertInputSubSystemAbility(const AbilityConvertContext*, int deviceStatus, const void* reply,
                                 uint32_t replyLength, const char*, char* output, uint32_t outputLength,
                                 uint8_t structFormat)
{
    return ConvertSubSystem(deviceStatus, reply, replyLength, output, outputLength, structFormat, kInput,
                            "input", "inputSubSystemSlotNo", "InputSubSystemEntry");
}

int ConvertOutputSubSystemAbility(const AbilityConvertContext*, int deviceStatus, const void* reply,
                                  uint32_t replyLength, const char*, char* output, uint32_t outputLength,
                                  uint8_t structFormat)
{
    return ConvertSubSystem(deviceStatus, reply, replyLength, output, outputLength, structFormat, kOutput,
                            "output", "outputSubSystemSlotNo", "OutputSubSystemEntry");
}

// The element names are spelled Spitter, unlike the enumerator. They are output text, so changing
// them would change the document that callers read.
int ConvertCodeSpitterSubSystemAbility(const AbilityConvertContext*, int deviceStatus, const void* reply,
                                       uint32_t replyLength, const char*, char* output,
                                       uint32_t outputLength, uint8_t structFormat)
{
    return ConvertSubSystem(deviceStatus, reply, replyLength, output, outputLength, structFormat,
                            kCodeSplitter, "code spitter", "codeSpitterSubSystemSlotNo",
                            "CodeSpitterSubSystemEntry");
}

// This board has no channel range: its entry holds the two alarm counts and, if flagged, the
// alarmContact element.
int ConvertAlarmHostSubSystemAbility(const AbilityConvertContext*, int deviceStatus, const void* reply,
                                     uint32_t replyLength, const char*, char* output,
                                     uint32_t outputLength, uint8_t structFormat)
{
    return ConvertSubSystem(deviceStatus, reply, replyLength, output, outputLength, structFormat,
                            kAlarmHost, "alarmhost", "alarmHostSubSystemSlotNo", "AlarmHostSubSystemEntry");
}

// The entry holds the channel range followed by one OpticalFiber element per fibre, up to
// kMaxFibres.
int ConvertCascadeSubSystemAbility(const AbilityConvertContext*, int deviceStatus, const void* reply,
                                   uint32_t replyLength, const char*, char* output,
                                   uint32_t outputLength, uint8_t structFormat)
{
    return ConvertSubSystem(deviceStatus, reply, replyLength, output, outputLength, structFormat, kCascade,
                            "cascade", "cascadeSubSystemSlotNo", "CascadeSubSystemEntry");
}
