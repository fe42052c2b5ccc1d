#!/usr/bin/env python3
"""Writes the expected prints of the template-based ability documents.

Run by hand when the test templates change; the .xml files beside it are
what the tests compare with. The prints follow TinyXML's layout (four
spaces, "\\n", an element with one text child on one line, " />" for an
empty one) and the documents follow the conversion rules, applied here to
the template text with xml.etree; nothing here calls the SDK.

make_expected.py <shipped template folder>
"""
import copy
import os
import sys
import xml.etree.ElementTree as ET

here = os.path.dirname(os.path.abspath(__file__))
src = sys.argv[1]
template = ET.parse(os.path.join(src, "DEVICE_DEFAULT_v30.xml")).getroot()


def esc(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def tprint(e, depth=0):
    pad = "    " * depth
    attrs = "".join(' %s="%s"' % (k, esc(v)) for k, v in e.attrib.items())
    kids = list(e)
    # A leaf given an empty text keeps its text node: <a></a>.
    if not kids and e.text is None:
        return "%s<%s%s />\n" % (pad, e.tag, attrs)
    if not kids:
        return "%s<%s%s>%s</%s>\n" % (pad, e.tag, attrs, esc(e.text.strip()), e.tag)
    out = "%s<%s%s>\n" % (pad, e.tag, attrs)
    for k in kids:
        out += tprint(k, depth + 1)
    return out + "%s</%s>\n" % (pad, e.tag)


def section(name):
    return copy.deepcopy(template.find(name))


def with_type(e, t):
    e.set("xmlType", t)
    return e


def write(name, e):
    with open(os.path.join(here, name + ".xml"), "w") as f:
        f.write(tprint(e))


def remove(parent, name):
    c = parent.find(name)
    if c is not None:
        parent.remove(c)


# Named sections answered from the template.
write("event-default-folder", with_type(section("EventAbility"), "default"))
write("record-2409-template", with_type(section("RecordAbility"), "local"))
write("channel-input-no-channel", with_type(section("ChannelInputAbility"), "local"))


# The VCA channel document: a new root, the chosen groups copied.
def vca(doc_template, groups, xml_type):
    sec = doc_template.find("VcaChanAbility")
    root = ET.Element("VcaChanAbility", {"version": "2.0", "xmlType": xml_type})
    for g, children in groups:
        e = sec.find(g)
        if children is None:
            root.append(copy.deepcopy(e))
        else:
            fresh = ET.SubElement(root, g)
            for c in children:
                fresh.append(copy.deepcopy(e.find(c)))
    return root


common5 = [("restartLib", None), ("vcaVersion", None), ("syncChannelName", None),
           ("VcaDrawMode", None), ("AlarmPicResolutionList", None)]
common6 = common5 + [("GlobalSizeFilter", None)]
# GlobalSizeFilter stands before VcaDrawMode in this template: it is passed by.
write("vca-order-loses-global-size-filter", vca(template, common5, "local"))
write("vca-list-order-all-six", vca(template, common6, "default"))
write("vca-kind-15-rule", vca(template, common6 + [
    ("Traffic", ["MaskRegion", "ReferenceRegion", "Calibration", "LaneCfg", "forensicsMode", "Scene"])], "default"))
write("vca-kind-7", vca(template, common6 + [
    ("Traffic", ["MaskRegion", "ReferenceRegion", "Calibration", "LaneCfg", "AidRule", "TpsRule", "trafficSceneMode"])],
    "default"))
write("vca-kind-2-quvo-2-3", vca(template, common6 + [(g, None) for g in (
    "Behavior", "VQD", "ObjectColor", "AuxArea", "BaselineScene", "channelWorkMode", "SlaveChannel")], "default"))


# Software and hardware: the template adjusted to the context, then merged.
def basic(disks, analog, fixed_list, xml_type, reply=None):
    b = section("BasicCapability")
    hw = b.find("HardwareCapability")
    if not fixed_list:
        for n in ("VideoInNum", "AudioInNum", "AnalogChannelNum"):
            if analog:
                hw.find(n).text = str(analog)
            else:
                remove(hw, n)
    if disks:
        hw.find("HardDiskNum").text = str(disks)
    else:
        remove(hw, "HardDiskNum")
    if reply is not None:
        reply(b, counts_fixed=not fixed_list)
    return with_type(b, xml_type)


def merge_zero_removes(t_parent, d_parent, name):
    t, d = t_parent.find(name), d_parent.find(name)
    if t is None or d is None:
        return
    if (d.text or "") == "0":
        t_parent.remove(t)
    else:
        t.text = d.text


def fixed_list_reply(b, counts_fixed):
    assert not counts_fixed
    d = ET.fromstring(
        "<BasicCapability><HardwareCapability><AlarmInPortNum>16</AlarmInPortNum><SDNum>0</SDNum><VideoInNum>2</VideoInNum>"
        "</HardwareCapability><SoftwareCapability><PtzSupport>0</PtzSupport><WISPVersion>0</WISPVersion>"
        "<LocalVout><T opt=\"CVBS\"/></LocalVout><NeedReboot><RestoreConfig>false</RestoreConfig></NeedReboot>"
        "</SoftwareCapability></BasicCapability>")
    hw, dhw = b.find("HardwareCapability"), d.find("HardwareCapability")
    for n in ("AlarmInPortNum", "SDNum", "VideoInNum"):
        merge_zero_removes(hw, dhw, n)
    sw, dsw = b.find("SoftwareCapability"), d.find("SoftwareCapability")
    merge_zero_removes(sw, dsw, "PtzSupport")
    sw.find("WISPVersion").text = "0"
    sw.find("LocalVout")[0].set("opt", "CVBS")
    sw.find("NeedReboot").find("RestoreConfig").text = "false"


def counts_rewritten_reply(b, counts_fixed):
    # VideoInNum and AnalogChannelNum of the device are not merged when the
    # counts were rewritten from the context.
    assert counts_fixed


write("softhard-no-disks-no-analog", basic(0, 0, False, "local"))
write("softhard-8-disks-6-channels", basic(8, 6, False, "local"))
write("softhard-default-folder", basic(1, 0, False, "local"))
write("softhard-default-file", basic(1, 0, False, "default"))
write("softhard-merge-fixed-list", basic(2, 6, True, "mix", fixed_list_reply))
write("softhard-merge-counts-from-context", basic(0, 6, False, "mix", counts_rewritten_reply))
write("softhard-merge-other-root", basic(0, 6, False, "mix"))
write("softhard-merge-not-xml", basic(0, 6, False, "mix"))


# ---- Documents built from records, and the encoding and front parameters.
nvr_default = ET.parse(os.path.join(src, "NVR_DEFAULT.xml")).getroot()


def leaf(parent, tag, text=None, **attrs):
    e = ET.SubElement(parent, tag, attrs)
    if text is not None:
        e.text = text
    return e


# The video part from compression records: record A (main CIF and HD720p,
# sub QCIF, rates 1,2,25, bitrates 32K..4096K with the range item) and
# record B (main without resolutions, event 4CIF, no rates, bitrates 2,3).
def res_entries(parent, entries, frame_rate, bitrate):
    lst = leaf(parent, "VideoResolutionList")
    for index, name in entries:
        e = leaf(lst, "VideoResolutionEntry")
        leaf(e, "Index", str(index))
        leaf(e, "Name", name)
        leaf(e, "VideoFrameRate", frame_rate)
        b = leaf(e, "VideoBitrate")
        if isinstance(bitrate, tuple):
            leaf(b, "Min", bitrate[0])
            leaf(b, "Max", bitrate[1])
        else:
            leaf(b, "Range", bitrate)
    return lst


def record_a(chan_list, number):
    ce = leaf(chan_list, "ChannelEntry")
    leaf(ce, "ChannelNumber", number)
    res_entries(leaf(ce, "MainChannel"), [(1, "CIF"), (19, "HD720p")], "1,2,25", ("32", "4096"))
    sub = leaf(leaf(ce, "SubChannelList"), "SubChannelEntry")
    leaf(sub, "Index", "1")
    res_entries(sub, [(2, "QCIF")], "1,2,25", ("32", "4096"))


def record_b(chan_list, number):
    ce = leaf(chan_list, "ChannelEntry")
    leaf(ce, "ChannelNumber", number)
    res_entries(leaf(ce, "MainChannel"), [], "", "2,3")
    res_entries(leaf(ce, "EventChannel"), [(3, "4CIF")], "", "2,3")


def compression_doc(records):
    root = ET.Element("AudioVideoCompressInfo", {"version": "2.0"})
    cl = leaf(leaf(root, "VideoCompressInfo"), "ChannelList")
    for make, number in records:
        make(cl, number)
    return root


write("compression-a-b", compression_doc([(record_a, "1"), (record_b, "33")]))
write("compression-channel-4", compression_doc([(record_a, "4")]))
write("compression-six-channels", compression_doc([(record_a, n) for n in ("1", "2", "3", "4", "33", "35")]))


# Type 8 from the template of a device without the ability.
def avc_all_channels(xml_type):
    a = section("AudioVideoCompressInfo")
    for path in ("AudioCompressInfo/Audio/ChannelList", "AudioCompressInfo/VoiceTalk/ChannelList",
                 "VideoCompressInfo/ChannelList"):
        a.find(path).find("ChannelEntry").find("ChannelNumber").text = "0xff"
    return with_type(a, xml_type)


write("encode-v20-template-default", avc_all_channels("default"))
write("encode-v20-template-local", avc_all_channels("local"))


# A device reply of another root: nothing merges, the first audio and talk
# channel numbers take the (empty) requested channel text.
def avc_other_root():
    a = section("AudioVideoCompressInfo")
    for path in ("AudioCompressInfo/Audio/ChannelList", "AudioCompressInfo/VoiceTalk/ChannelList"):
        a.find(path).find("ChannelEntry").find("ChannelNumber").text = ""
    return with_type(a, "mix")


write("encode-v20-other-root", avc_other_root())


# The record path merged into a template: the records carry no audio, so the
# first audio and talk numbers take the requested text; the video list grows
# to one entry per record, each merged with its record.
def avc_merged_records(base, numbers, requested):
    a = copy.deepcopy(base.find("AudioVideoCompressInfo"))
    for path in ("AudioCompressInfo/Audio/ChannelList", "AudioCompressInfo/VoiceTalk/ChannelList"):
        a.find(path).find("ChannelEntry").find("ChannelNumber").text = requested
    cl = a.find("VideoCompressInfo/ChannelList")
    first = cl.find("ChannelEntry")
    for _ in numbers[1:]:
        cl.append(copy.deepcopy(first))
    names = {"1": "CIF", "19": "HD720p", "2": "QCIF"}
    for entry, number in zip(cl.findall("ChannelEntry"), numbers):
        entry.find("ChannelNumber").text = number
        main = entry.find("MainChannel")
        main.remove(main.find("VideoEncodeEfficiency"))
        main.remove(main.find("VideoCabac"))
        sub = entry.find("SubChannelList/SubChannelEntry")
        for stream, keep in ((main, ("1", "19")), (sub, ("2",))):
            lst = stream.find("VideoResolutionList")
            for r in list(lst):
                index = r.find("Index").text
                if index not in keep:
                    lst.remove(r)
                    continue
                r.find("Name").text = names[index]
                r.find("VideoFrameRate").text = "1,2,25"
                r.find("VideoBitrate/Min").text = "32"
                r.find("VideoBitrate/Max").text = "4096"
        entry.remove(entry.find("EventChannel"))
    return with_type(a, "mix")


write("encode-v20-records-four", avc_merged_records(template, ["1", "2", "3", "4"], "1,2,3,4"))
write("encode-v20-records-nvr-default", avc_merged_records(nvr_default, ["4"], "4"))


# A 1.0 device answer converted to 2.0.
v10_reply = ET.fromstring(
    "<AudioVideoCompressInfo version=\"1.0\"><AudioCompressInfo><AudioEncodeType><Range>G.711</Range>"
    "</AudioEncodeType><AudioInType><Range>MicIn</Range></AudioInType><VoiceTalkEncodeType><Range>G.711</Range>"
    "</VoiceTalkEncodeType></AudioCompressInfo><VideoCompressInfo><ChannelList><ChannelEntry>"
    "<ChannelNumber>1</ChannelNumber><MainChannel><VideoEncodeType><Range>H.264</Range></VideoEncodeType>"
    "<VideoResolutionList><VideoResolutionEntry><Index>1</Index><Name>CIF</Name></VideoResolutionEntry>"
    "<VideoResolutionEntry><Index>3</Index><Name>4CIF</Name></VideoResolutionEntry></VideoResolutionList>"
    "<VideoFrameRate><Range>1~25</Range></VideoFrameRate><VideoBitrate><Min>32</Min><Max>2048</Max></VideoBitrate>"
    "</MainChannel><SubChannelList><SubChannelEntry><index>1</index><VideoResolutionList><VideoResolutionEntry>"
    "<Index>2</Index><Name>QCIF</Name></VideoResolutionEntry></VideoResolutionList></SubChannelEntry>"
    "</SubChannelList></ChannelEntry></ChannelList></VideoCompressInfo></AudioVideoCompressInfo>")
with open(os.path.join(here, "encode-v10-reply.txt"), "w") as f:
    f.write(ET.tostring(v10_reply, encoding="unicode"))


def v10_to_v20(doc):
    d = copy.deepcopy(doc)
    aci = d.find("AudioCompressInfo")
    rng = aci.find("AudioEncodeType/Range")
    audio_in = aci.find("AudioInType")
    talk = aci.find("VoiceTalkEncodeType")
    video = d.find("VideoCompressInfo")
    d.remove(video)
    d.remove(aci)
    new = leaf(d, "AudioCompressInfo")
    ce = leaf(leaf(leaf(new, "Audio"), "ChannelList"), "ChannelEntry")
    leaf(ce, "ChannelNumber", "1")
    for name in ("MainAudioEncodeType", "SubAudioEncodeType", "EventAudioEncodeType"):
        leaf(ce, name).append(copy.deepcopy(rng))
    ce.append(copy.deepcopy(audio_in))
    tce = leaf(leaf(leaf(new, "VoiceTalk"), "ChannelList"), "ChannelEntry")
    tce.append(copy.deepcopy(talk))
    d.append(video)
    entry = video.find("ChannelList/ChannelEntry")
    remembered_rate, remembered_bitrate = None, None
    for stream in (entry.find("MainChannel"), entry.find("SubChannelList/SubChannelEntry")):
        fr, br = stream.find("VideoFrameRate"), stream.find("VideoBitrate")
        if fr is not None:
            remembered_rate = fr.find("Range").text
            stream.remove(fr)
        if br is not None:
            remembered_bitrate = br
            stream.remove(br)
        # The sub-stream has no rates of its own: it takes the main stream's.
        for r in stream.find("VideoResolutionList"):
            leaf(r, "VideoFrameRate", remembered_rate)
            r.append(copy.deepcopy(remembered_bitrate))
    d.set("version", "2.0")
    return d


write("encode-v20-from-v10", v10_to_v20(v10_reply))


# Type 3: the 2.0 document of the template (channels 0xff) taken to 1.0.
def avc_to_v10(doc, status):
    out = ET.Element("AudioVideoCompressInfo", {"version": "1.0"})
    aci = leaf(out, "AudioCompressInfo")
    ace = doc.find("AudioCompressInfo/Audio/ChannelList/ChannelEntry")
    leaf(aci, "AudioEncodeType").append(copy.deepcopy(ace.find("MainAudioEncodeType/Range")))
    aci.append(copy.deepcopy(ace.find("AudioInType")))
    tce = doc.find("AudioCompressInfo/VoiceTalk/ChannelList/ChannelEntry")
    aci.append(copy.deepcopy(tce.find("VoiceTalkEncodeType")))
    aci.append(copy.deepcopy(tce.find("VoiceTalkInType")))
    cl = leaf(leaf(out, "VideoCompressInfo"), "ChannelList")
    remembered = [None, None]

    def stream(src, dst, sub):
        names = (["index"] if sub else []) + ["VideoEncodeType", "VideoEncodeEfficiency"]
        for n in names:
            if src.find(n) is not None:
                dst.append(copy.deepcopy(src.find(n)))
        lst = leaf(dst, "VideoResolutionList")
        for i, r in enumerate(src.find("VideoResolutionList")):
            e = leaf(lst, "VideoResolutionEntry")
            for n in ("Index", "Name", "Resolution"):
                e.append(copy.deepcopy(r.find(n)))
            if i == 0:
                remembered[0] = r.find("VideoFrameRate").text
                remembered[1] = r.find("VideoBitrate")
        leaf(leaf(dst, "VideoFrameRate"), "Range", remembered[0])
        dst.append(copy.deepcopy(remembered[1]))
        for n in ("IntervalBPFrame", "EFrame"):
            if src.find(n) is not None:
                dst.append(copy.deepcopy(src.find(n)))

    for entry in doc.find("VideoCompressInfo/ChannelList"):
        ce = leaf(cl, "ChannelEntry")
        leaf(ce, "ChannelNumber", "1" if status == 23 else entry.find("ChannelNumber").text)
        stream(entry.find("MainChannel"), leaf(ce, "MainChannel"), False)
        stream(entry.find("SubChannelList/SubChannelEntry"), leaf(leaf(ce, "SubChannelList"), "SubChannelEntry"), True)
    out.set("xmlType", "mix")
    return out


write("encode-v10-template", avc_to_v10(avc_all_channels("local"), 23))


# Type 4 merged with the device's current settings.
def current_merged():
    c = section("CurrentCompressInfo")
    for n, v in (("ChannelNumber", "2"), ("VideoEncodeType", "H.265"), ("VideoResolution", "HD720p")):
        c.find(n).text = v
    c.find("VideoFrameRate/Range").text = "1,30"
    c.find("VideoBitrate/Min").text = "64"
    c.find("VideoBitrate/Max").text = "8192"
    lst = c.find("SubChannelList/SubChannelEntry/VideoResolutionList")
    for r in list(lst):
        if r.find("Index").text != "2":
            lst.remove(r)
        else:
            r.find("VideoFrameRate/Range").text = "1,15"
            r.find("VideoBitrate/Min").text = "16"
            r.find("VideoBitrate/Max").text = "256"
    return with_type(c, "mix")


write("encode-current-merged", current_merged())


# Front parameters.
def camera_all_channels():
    c = section("CAMERAPARA")
    c.find("ChannelList/ChannelEntry/ChannelNumber").text = "0xff"
    return with_type(c, "local")


write("front-v20-template", camera_all_channels())
v10 = ET.Element("CAMERAPARA", {"version": "1.0"})
for child in section("CAMERAPARA").find("ChannelList/ChannelEntry"):
    if child.tag != "ChannelNumber":
        v10.append(copy.deepcopy(child))
write("front-v10-template", with_type(v10, "mix"))

# Decoder from the template: the section, and one node of it.
write("decoder-template", with_type(section("DecoderAbility"), "local"))
write("decoder-template-node", with_type(section("DecoderAbility").find("VoutResource"), "local"))


# The merge with a device whose audio part has talk but no Audio, and two
# bare video entries: Audio leaves, talk and video take the device's values,
# streams the device lacks leave.
def avc_without_audio():
    a = section("AudioVideoCompressInfo")
    aci = a.find("AudioCompressInfo")
    aci.remove(aci.find("Audio"))
    tce = aci.find("VoiceTalk/ChannelList/ChannelEntry")
    tce.find("ChannelNumber").text = "3"
    tce.find("VoiceTalkEncodeType/Range").text = "G.726"
    tce.remove(tce.find("VoiceTalkInType"))
    cl = a.find("VideoCompressInfo/ChannelList")
    first = cl.find("ChannelEntry")
    cl.append(copy.deepcopy(first))
    for entry, number in zip(cl.findall("ChannelEntry"), ("1", "2")):
        entry.find("ChannelNumber").text = number
        for n in ("MainChannel", "SubChannelList", "EventChannel"):
            entry.remove(entry.find(n))
    return with_type(a, "mix")


write("encode-merge-without-audio", avc_without_audio())
