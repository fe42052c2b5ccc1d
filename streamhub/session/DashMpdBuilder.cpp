/*
 * Produces the manifest text from two sources: attribute values reread from the configuration
 * file, and the stream names, segment timeline and start time that the setters store. Build writes
 * the document from the top element down and remembers the finished text, which it hands out again
 * when a later read of the configuration fails. One mutex covers the setters and the whole of
 * Build, file access included, so a setter can wait for a build to finish.
 */
#include "DashMpdBuilder.h"

#include "Markup.h"

#include <cmath>
#include <cstdio>

namespace {

// The configuration's values, each absent when its element is missing.
struct Config {
    // Keeps a missing element apart from an empty one: the first yields no attribute, the second
    // an attribute with empty text.
    bool has[17] = {};
    std::string value[17];
};

// The order matters twice: the positions are the indexes used by the enum below, and the searches
// only move forward, so the file's elements must follow this order. With width placed before
// timescale, finding timescale passes width and it counts as missing.
const char* const kElements[17] = {"type",   "minimumUpdatePeriod", "timeShiftBufferDepth", "availabilityStartTime",
                                   "suggestedPresentationDelay", "minBufferTime", "BaseURL", "frameRate",
                                   "timescale", "start", "d", "t", "r", "width", "height", "bandwidth",
                                   "startNumber"};
enum { kType = 0, kMinBufferTime = 5, kFrameRate = 7, kTimescale = 8, kWidth = 13, kHeight = 14, kBandwidth = 15 };

// False only when the file does not load or has no DASH element. Without an MPD element it still
// succeeds with every value absent, and the manifest is built without those attributes.
bool ReadConfig(Config* c)
{
    CMarkup m;
    if (!m.Load("./DashConfig.xml"))
        return false;
    if (!m.FindElem("DASH"))
        return false;
    m.IntoElem();
    if (m.FindElem("MPD")) {
        m.IntoElem();
        // Each search starts after the element found last.
        for (int i = 0; i < 17; ++i)
            if (m.FindElem(kElements[i])) {
                c->has[i] = true;
                c->value[i] = m.GetData();
            }
    }
    return true;
}

void Attrib(CMarkup& m, const Config& c, int i, const char* name)
{
    if (c.has[i])
        m.AddAttrib(name, c.value[i]);
}

} // namespace

// Twice the segment duration, with durations below 2 raised to 2: 5 gives "PT10.000S", 0 gives
// "PT4.000S".
std::string DashMpdBuilder::MinimumUpdatePeriod(int32_t duration)
{
    char buf[64];
    snprintf(buf, sizeof buf, "PT%.3fS", 2.0 * (duration < 2 ? 2 : duration));
    return buf;
}

void DashMpdBuilder::Setup(int32_t duration, const std::string& stream, const std::string& initName)
{
    std::lock_guard<std::mutex> g(mutex_);
    duration_ = duration;
    stream_ = stream;
    initName_ = initName;
}

void DashMpdBuilder::SetTimeline(int32_t startNumber, const DashTimelineRecord records[3])
{
    // The number and the records change under one lock, so a build cannot pair a new start number
    // with old segments.
    std::lock_guard<std::mutex> g(mutex_);
    startNumber_ = startNumber;
    for (int i = 0; i < 3; ++i)
        timeline_[i] = records[i];
}

void DashMpdBuilder::SetAvailabilityStart(const std::string& text)
{
    std::lock_guard<std::mutex> g(mutex_);
    availabilityStart_ = text;
}

std::string DashMpdBuilder::Build()
{
    std::lock_guard<std::mutex> g(mutex_);
    Config c;
    // Before the first successful build the remembered text is still empty, and that is what is
    // returned.
    if (!ReadConfig(&c))
        return mpd_;
    CMarkup m;
    m.SetDoc("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
    m.AddElem("MPD");
    m.AddAttrib("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
    m.AddAttrib("xmlns", "urn:mpeg:dash:schema:mpd:2011");
    m.AddAttrib("xmlns:xlink", "http://www.w3.org/1999/xlink");
    m.AddAttrib("xsi:schemaLocation",
                "urn:mpeg:dash:schema:MPD:2011 "
                "http://standards.iso.org/ittf/PubliclyAvailableStandards/MPEG-DASH_schema_files/DASH-MPD.xsd");
    m.AddAttrib("profiles", "urn:mpeg:dash:profile:isoff-live:2011");
    Attrib(m, c, kType, "type");
    m.AddAttrib("minimumUpdatePeriod", MinimumUpdatePeriod(duration_));
    // Not known before the first fragment.
    if (!availabilityStart_.empty())
        m.AddAttrib("availabilityStartTime", availabilityStart_);
    Attrib(m, c, kMinBufferTime, "minBufferTime");
    // AddAttrib writes to the current element, so an element's attributes have to be added before
    // stepping inside it.
    m.IntoElem();
    m.AddElem("Period");
    m.AddAttrib("start", "PT0.0S");
    m.IntoElem();
    m.AddElem("AdaptationSet");
    m.AddAttrib("id", "0");
    m.AddAttrib("mimeType", "video/mp4");
    Attrib(m, c, kWidth, "width");
    Attrib(m, c, kHeight, "height");
    m.AddAttrib("par", "11:9");
    Attrib(m, c, kFrameRate, "frameRate");
    m.AddAttrib("segmentAlignment", "true");
    m.AddAttrib("startWithSAP", "1");
    m.AddAttrib("subsegmentAlignment", "true");
    m.AddAttrib("subsegmentStartsWithSAP", "1");
    m.IntoElem();
    m.AddElem("SegmentTemplate");
    Attrib(m, c, kTimescale, "timescale");
    m.AddAttrib("startNumber", std::to_string(startNumber_));
    // $Number$ stays literal for the player to replace: with stream "cam" and start number 7, the
    // three segments are segment_cam7.m4s to segment_cam9.m4s.
    m.AddAttrib("media", "segment_" + stream_ + "$Number$.m4s");
    m.AddAttrib("initialization", initName_);
    m.IntoElem();
    m.AddElem("SegmentTimeline");
    m.IntoElem();
    // Three entries are written even when records are unused; those get d="0". Only the first
    // carries t, the later ones follow on from the durations before them.
    for (int i = 0; i < 3; ++i) {
        const DashTimelineRecord& r = timeline_[i];
        m.AddElem("S");
        char buf[32];
        if (i == 0) {
            snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(r.used ? r.start : 0));
            m.AddAttrib("t", buf);
        }
        // The duration in 90 kHz, rounded: a cut to whole seconds would let
        // the timeline run away from the segments' own decode times.
        unsigned long d = r.used ? static_cast<unsigned long>(std::lround(static_cast<double>(r.duration) * 90000.0)) : 0;
        // In 90 kHz units, 2.5 seconds gives 225000.
        snprintf(buf, sizeof buf, "%lu", d);
        m.AddAttrib("d", buf);
    }
    m.OutOfElem(); // SegmentTimeline
    // Now SegmentTemplate is current again, so Representation is added after it as its sibling
    // within AdaptationSet.
    m.OutOfElem(); // SegmentTemplate
    m.AddElem("Representation");
    m.AddAttrib("id", "0");
    m.AddAttrib("codecs", "avc1.640015");
    m.AddAttrib("sar", "1:1");
    Attrib(m, c, kBandwidth, "bandwidth");
    // A debugging copy beside the configuration.
    m.Save("test.xml");
    mpd_ = m.GetDoc();
    return mpd_;
}
