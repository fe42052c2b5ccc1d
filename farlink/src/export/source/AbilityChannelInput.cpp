/*
 * Adds a RecordSchedule element to a channel-input ability document when other abilities of the
 * device call for one. NamesChannelInput tells whether a query asks for such a document;
 * CompleteChannelInput starts from the answer already in the caller's buffer and writes the result
 * back over it. In between, AskDocument fetches two further documents from the device, and
 * HasVcaDetection and HasVcaSupport search them for the elements that decide which record types
 * are listed.
 */
#include "AbilityChannelInput.h"

#include <cstring>
#include <string>
#include <vector>

#include "ExportFrame.h"
#include "module/ability/XmlNavigator.h"

using namespace flkexport;

namespace {

constexpr uint32_t kReplyStart = 100000;
constexpr uint32_t kReplyStep = 100000;
constexpr uint32_t kReplyLimit = 2000000;
constexpr uint32_t kBufferTooSmall = 43;

std::string Text(const char* p, uint32_t n) { return p == nullptr ? std::string() : std::string(p, strnlen(p, n)); }

// A document of an ability type, its buffer grown while the device says it is
// too small; empty when the device does not give it. False only past the limit.
bool AskDocument(int32_t userId, uint32_t type, const std::string& query, std::string& doc)
{
    doc.clear();
    // Tries 100000, 200000 and so on up to 2000000 bytes, 20 calls at most; a reply of 250000
    // bytes would fit on the third.
    for (uint32_t size = kReplyStart; size <= kReplyLimit; size += kReplyStep) {
        std::vector<char> buf(size, 0);
        if (FLK_GetDeviceAbility(userId, type, query.empty() ? nullptr : const_cast<char*>(query.data()),
                                 uint32_t(query.size()), buf.data(), size)) {
            doc = Text(buf.data(), size);
            return true;
        }
        // Any other failure counts as an absent document: doc stays empty, and the two Has checks
        // answer false for it.
        if (GetLastErrorNumber() != kBufferTooSmall) {
            return true;
        }
    }
    SetLastErrorNumber(kBufferTooSmall);
    return false;
}

// Depth-first from the current element and its following siblings; on success
// the navigator stands on the element found. (A navigator's copy is a copy of
// its whole document, so one navigator walks.)
bool Find(CXmlNavigator& n, const char* name)
{
    do {
        if (n.GetTagName() == name) {
            return true;
        }
        if (n.IntoElem()) {
            if (Find(n, name)) {
                return true;
            }
            // Climbs back after a fruitless descent, so that NextElem goes on with the siblings of
            // the element just searched.
            n.OutOfElem();
        }
    } while (n.NextElem());
    return false;
}

bool HasVcaDetection(const std::string& doc)
{
    CXmlNavigator n;
    return !doc.empty() && n.Parse(doc.c_str()) && n.ResetPos() && Find(n, "VCADetection");
}

// BasicCapability, then SoftwareCapability inside it, then VCASupport.
bool HasVcaSupport(const std::string& doc)
{
    CXmlNavigator n;
    return !doc.empty() && n.Parse(doc.c_str()) && n.ResetPos() && Find(n, "BasicCapability") && n.IntoElem() &&
           n.FindElem("SoftwareCapability") && n.IntoElem() && n.FindElem("VCASupport");
}

}  // namespace

bool NamesChannelInput(const char* query, uint32_t queryLength)
{
    const std::string text = Text(query, queryLength);
    CXmlNavigator q;
    return !text.empty() && q.Parse(text.c_str()) && q.ResetPos() && q.GetTagName() == "ChannelInputAbility";
}

int CompleteChannelInput(int32_t userId, const char* query, uint32_t queryLength, char* out, uint32_t outLength)
{
    CXmlNavigator doc;
    const std::string have = Text(out, outLength);
    // A document that already has RecordSchedule stays untouched in the buffer; an empty one, or
    // one with another root, is replaced by a bare root.
    if (!have.empty() && doc.Parse(have.c_str()) && doc.ResetPos() && doc.GetTagName() == "ChannelInputAbility") {
        if (doc.IntoElem() && doc.FindElem("RecordSchedule")) {
            return 0;
        }
    } else if (!doc.Parse("<ChannelInputAbility version=\"2.0\" xmlType=\"local\"/>")) {
        return Fail(FLK_ERR_ALLOC_RESOURCE, -1);
    }
    // Stays empty when the query holds no channelNO; the event query then goes out with that
    // element empty.
    std::string channel;
    CXmlNavigator q;
    const std::string queryText = Text(query, queryLength);
    if (q.Parse(queryText.c_str()) && q.ResetPos() && q.IntoElem() && q.FindElem("channelNO")) {
        channel = q.GetData();
    }
    std::string events, software;
    if (!AskDocument(userId, 17, "<EventAbility version=\"2.0\"><channelNO>" + channel + "</channelNO></EventAbility>",
                     events) ||
        !AskDocument(userId, 1, std::string(), software)) {
        return -1;
    }
    const bool smart = HasVcaDetection(events), intelligent = HasVcaSupport(software);
    if (smart || intelligent) {
        const char* kinds = smart && intelligent ? "smartDetection,intelligentRecord"
                            : smart              ? "smartDetection"
                                                 : "intelligentRecord";
        // The search for RecordSchedule may have left the navigator below the root, where the new
        // element would land at the wrong level.
        doc.ResetPos();
        if (!doc.AddChildElem("RecordSchedule") || !doc.AddElem("individuallyRecordType", kinds)) {
            return Fail(FLK_ERR_ALLOC_RESOURCE, -1);
        }
    }
    doc.ResetPos();
    uint32_t written = 0;
    // Reached with or without a new schedule, so the buffer may receive just the bare root.
    if (doc.GetDocText(out, outLength, &written) != 0) {
        return Fail(kBufferTooSmall, -1);
    }
    return 0;
}
