// The encoding ability between document versions 1.0 and 2.0: audio as one
// flat block or per channel, frame rate and bitrate per stream or per
// resolution.
#include <string>

#include "module/ability/AbilityXmlSteps.h"
#include "module/ability/EncodeAbility.h"
#include "module/ability/XmlNavigator.h"

using abilityxml::AddLeaf;
using abilityxml::AppendCopy;
using abilityxml::AppendText;
using abilityxml::CopyIfPresent;
using abilityxml::Enter;

// Flattens the per-channel audio of version 2.0 into one block. Just the first ChannelEntry of
// Audio and of VoiceTalk is read; further channels do not appear in the result. Each Enter that
// succeeds is matched by one OutOfElem, so a missing level skips its part and leaves source at the
// right depth for the next.
void ConvertAudioAbilityToV10(CXmlNavigator& source, CXmlNavigator& target)
{
    if (!source.FindElem("AudioCompressInfo"))
        return;
    target.AddChildElem("AudioCompressInfo");
    if (source.IntoElem()) {
        if (Enter(source, "Audio")) {
            if (Enter(source, "ChannelList")) {
                if (Enter(source, "ChannelEntry")) {
                    if (Enter(source, "MainAudioEncodeType")) {
                        if (source.FindElem("Range")) {
                            // Version 1.0 has a single encode type, taken from the main stream's
                            // Range; the sub and event types are not carried over.
                            target.AddChildElem("AudioEncodeType");
                            AppendCopy(target, source);
                            target.OutOfElem();
                        }
                        source.OutOfElem();
                    }
                    CopyIfPresent(target, source, "AudioInType");
                    source.OutOfElem();
                }
                source.OutOfElem();
            }
            source.OutOfElem();
        }
        if (Enter(source, "VoiceTalk")) {
            if (Enter(source, "ChannelList")) {
                if (Enter(source, "ChannelEntry")) {
                    CopyIfPresent(target, source, "VoiceTalkEncodeType");
                    CopyIfPresent(target, source, "VoiceTalkInType");
                    source.OutOfElem();
                }
                source.OutOfElem();
            }
            source.OutOfElem();
        }
        source.OutOfElem();
    }
    target.OutOfElem();
}

namespace {

// What the 1.0 direction carries from the first resolution entry of a stream.
struct RememberedRates {
    // Text alone, unlike bitrate: StreamToV10 writes it back inside a new VideoFrameRate/Range
    // pair.
    std::string frameRate;
    std::string bitrate;  // printed element
};

// Inside a 2.0 stream (source) and the new 1.0 stream (target).
void StreamToV10(CXmlNavigator& source, CXmlNavigator& target, RememberedRates& rates, bool subStream)
{
    // The main stream has no index in the target; a sub stream's is copied first.
    if (subStream)
        CopyIfPresent(target, source, "index");
    CopyIfPresent(target, source, "VideoEncodeType");
    CopyIfPresent(target, source, "VideoEncodeEfficiency");
    if (source.FindElem("VideoResolutionList")) {
        target.AddChildElem("VideoResolutionList");
        if (source.IntoElem()) {
            bool first = true;
            do {
                // In a do-while loop, continue jumps to the condition, so NextElem still runs and
                // the loop moves on past other elements.
                if (source.GetTagName() != "VideoResolutionEntry")
                    continue;
                target.AddChildElem("VideoResolutionEntry");
                if (source.IntoElem()) {
                    CopyIfPresent(target, source, "Index");
                    CopyIfPresent(target, source, "Name");
                    CopyIfPresent(target, source, "Resolution");
                    // Version 1.0 has one rate per stream, so the first entry's values stand for
                    // all and later entries' rates are dropped. If the first entry lacks a value,
                    // the one remembered from an earlier stream stays in place.
                    if (first) {
                        if (source.FindElem("VideoFrameRate"))
                            rates.frameRate = source.GetData();
                        if (source.FindElem("VideoBitrate"))
                            rates.bitrate = source.GetSubDocText();
                    }
                    source.OutOfElem();
                }
                // Cleared only after a real VideoResolutionEntry, so other elements in front of it
                // do not use up the first turn.
                first = false;
                target.OutOfElem();
            } while (source.NextElem());
            source.OutOfElem();
        }
        target.OutOfElem();
    }
    // Written after the resolution list is closed, which puts the rates beside the list and not in
    // it. With nothing remembered so far, no element is written.
    if (!rates.frameRate.empty()) {
        target.AddChildElem("VideoFrameRate");
        AddLeaf(target, "Range", rates.frameRate.c_str());
        target.OutOfElem();
    }
    if (!rates.bitrate.empty())
        AppendText(target, rates.bitrate);
    CopyIfPresent(target, source, "IntervalBPFrame");
    CopyIfPresent(target, source, "EFrame");
}

}  // namespace

// Rebuilds the video part in target channel by channel, moving rates from the resolution entries
// up to the stream. Nothing is added to target when source has no VideoCompressInfo.
void ConvertVideoAbilityToV10(CXmlNavigator& source, CXmlNavigator& target, int deviceStatus)
{
    if (!source.FindElem("VideoCompressInfo"))
        return;
    target.AddChildElem("VideoCompressInfo");
    if (source.IntoElem()) {
        if (source.FindElem("ChannelList")) {
            target.AddChildElem("ChannelList");
            // Declared outside the channel loop, so values pass from main to sub stream and on to
            // the next channel. If channel 1 has a main frame rate of 25 and its sub stream has
            // none, the sub stream also gets 25.
            RememberedRates rates;
            if (source.IntoElem()) {
                do {
                    if (source.GetTagName() != "ChannelEntry")
                        continue;
                    target.AddChildElem("ChannelEntry");
                    if (source.IntoElem()) {
                        if (source.FindElem("ChannelNumber")) {
                            // With status 23 the source's number is not used: a channel that has a
                            // ChannelNumber is written as channel 1.
                            if (deviceStatus == 23)
                                AddLeaf(target, "ChannelNumber", "1");
                            else
                                AppendCopy(target, source);
                        }
                        if (source.FindElem("MainChannel")) {
                            target.AddChildElem("MainChannel");
                            if (source.IntoElem()) {
                                StreamToV10(source, target, rates, false);
                                source.OutOfElem();
                            }
                            target.OutOfElem();
                        }
                        if (Enter(source, "SubChannelList")) {
                            // Just the first sub stream is converted. The list is created in
                            // target only once an entry is found, so no empty SubChannelList
                            // appears.
                            if (source.FindElem("SubChannelEntry")) {
                                target.AddChildElem("SubChannelList");
                                target.AddChildElem("SubChannelEntry");
                                if (source.IntoElem()) {
                                    StreamToV10(source, target, rates, true);
                                    source.OutOfElem();
                                }
                                // Two steps out, for SubChannelEntry and SubChannelList, which
                                // were both opened above.
                                target.OutOfElem();
                                target.OutOfElem();
                            }
                            source.OutOfElem();
                        }
                        source.OutOfElem();
                    }
                    target.OutOfElem();
                } while (source.NextElem());
                source.OutOfElem();
            }
            target.OutOfElem();
        }
        source.OutOfElem();
    }
    target.OutOfElem();
}

// Rewrites the document in place: the needed pieces are saved as printed text, the old audio and
// video elements are removed, the new audio tree is built, and the video is put back after it. The
// text copies are needed because the originals are gone by then.
void ConvertAudioAbilityToV20(CXmlNavigator& nav)
{
    if (!nav.ResetPos())
        return;
    std::string range, audioIn, talkEncode, talkIn, video;
    if (nav.IntoElem()) {
        bool hadAudio = false;
        if (nav.FindElem("AudioCompressInfo")) {
            hadAudio = true;
            if (nav.IntoElem()) {
                if (Enter(nav, "AudioEncodeType")) {
                    if (nav.FindElem("Range"))
                        range = nav.GetSubDocText();
                    nav.OutOfElem();
                }
                if (nav.FindElem("AudioInType"))
                    audioIn = nav.GetSubDocText();
                if (nav.FindElem("VoiceTalkEncodeType"))
                    talkEncode = nav.GetSubDocText();
                if (nav.FindElem("VoiceTalkInType"))
                    talkIn = nav.GetSubDocText();
                nav.OutOfElem();
            }
        }
        // Video is taken out for now so that the new AudioCompressInfo can be added ahead of it.
        // Both branches have to end at the root, because RemoveChildElem below looks for the old
        // audio block among the root's children.
        if (nav.FindElem("VideoCompressInfo")) {
            video = nav.GetSubDocText();
            nav.RemoveElem();
        } else {
            nav.OutOfElem();
        }
        // Now at the root.
        if (hadAudio)
            nav.RemoveChildElem("AudioCompressInfo");
    }
    nav.ResetPos();
    // Added even when the source had no audio, so the result has an AudioCompressInfo, if need be
    // an empty one.
    nav.AddChildElem("AudioCompressInfo");
    if (!range.empty() || !audioIn.empty()) {
        nav.AddChildElem("Audio");
        nav.AddChildElem("ChannelList");
        nav.AddChildElem("ChannelEntry");
        // The flat block names no channel, so its values become those of channel 1.
        AddLeaf(nav, "ChannelNumber", "1");
        if (!range.empty()) {
            // The single 1.0 range is repeated for the main, sub and event streams, since nothing
            // tells them apart in the source.
            for (const char* name : {"MainAudioEncodeType", "SubAudioEncodeType", "EventAudioEncodeType"}) {
                nav.AddChildElem(name);
                AppendText(nav, range);
                nav.OutOfElem();
            }
        }
        AppendText(nav, audioIn);
        // Three steps out for ChannelEntry, ChannelList and Audio. One too few would nest
        // VoiceTalk inside Audio.
        nav.OutOfElem();
        nav.OutOfElem();
        nav.OutOfElem();
    }
    if (!talkEncode.empty() || !talkIn.empty()) {
        nav.AddChildElem("VoiceTalk");
        nav.AddChildElem("ChannelList");
        nav.AddChildElem("ChannelEntry");
        AppendText(nav, talkEncode);
        AppendText(nav, talkIn);
        nav.OutOfElem();
        nav.OutOfElem();
        nav.OutOfElem();
    }
    // Leaves AudioCompressInfo, so that the saved video is added as its sibling under the root.
    nav.OutOfElem();
    AppendText(nav, video);
    nav.ResetPos();
}

namespace {

// What the 2.0 direction spreads: the stream's own rate elements.
struct StreamRates {
    std::string frameRateRange;  // text of the first child of VideoFrameRate
    // Records that the element was present, which an empty frameRateRange cannot show: a
    // VideoFrameRate without children still gives the entries an empty one.
    bool haveFrameRate = false;
    std::string bitrate;         // printed element
};

// nav stands on a stream element and is left there.
void StreamToV20(CXmlNavigator& nav, StreamRates& rates)
{
    if (nav.IntoElem()) {
        if (nav.FindElem("VideoFrameRate")) {
            rates.haveFrameRate = true;
            // Drops an earlier stream's text. Without this, a stream whose VideoFrameRate has no
            // child would take over the wrong range.
            rates.frameRateRange.clear();
            if (nav.IntoElem()) {
                rates.frameRateRange = nav.GetData();
                nav.OutOfElem();
            }
        }
        if (nav.FindElem("VideoBitrate"))
            rates.bitrate = nav.GetSubDocText();
        nav.OutOfElem();
    }
    // The stream's own elements go after their values have been read and before the spread, with
    // the position back on the stream, whose children they are. Rates then exist only on the
    // resolution entries.
    nav.RemoveChildElem("VideoFrameRate");
    nav.RemoveChildElem("VideoBitrate");
    // Spread the rates to every resolution entry.
    if (nav.IntoElem()) {
        if (Enter(nav, "VideoResolutionList")) {
            do {
                if (nav.GetTagName() != "VideoResolutionEntry")
                    continue;
                // The position is on the entry, so the leaf becomes its child. A stream with four
                // resolution entries ends up with four copies of its rates.
                if (rates.haveFrameRate)
                    AddLeaf(nav, "VideoFrameRate", rates.frameRateRange.c_str());
                if (!rates.bitrate.empty())
                    AppendText(nav, rates.bitrate);
            } while (nav.NextElem());
            nav.OutOfElem();
        }
        nav.OutOfElem();
    }
}

}  // namespace

// Converts the first ChannelEntry in place; there is no loop over further channels. If a level on
// the way down is missing, the document is left unchanged, though the position may have moved.
void ConvertVideoAbilityToV20(CXmlNavigator& nav)
{
    if (!nav.ResetPos() || !nav.IntoElem() || !Enter(nav, "VideoCompressInfo") || !Enter(nav, "ChannelList") ||
        !Enter(nav, "ChannelEntry"))
        return;
    // One set of rates serves the main, sub and event streams in that order. A sub stream without
    // a bitrate gets the main stream's, and the event stream gets whichever was seen last, so the
    // order of the calls affects the result.
    StreamRates rates;
    if (nav.FindElem("MainChannel")) {
        StreamToV20(nav, rates);
    }
    if (Enter(nav, "SubChannelList")) {
        // Again just the first entry of the list is converted; later sub streams keep their rates
        // at stream level.
        if (nav.FindElem("SubChannelEntry"))
            StreamToV20(nav, rates);
        nav.OutOfElem();
    }
    if (nav.FindElem("EventChannel"))
        StreamToV20(nav, rates);
    nav.ResetPos();
}
