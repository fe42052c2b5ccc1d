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
    text = (e.text or "").strip()
    kids = list(e)
    if not kids and not text:
        return "%s<%s%s />\n" % (pad, e.tag, attrs)
    if not kids:
        return "%s<%s%s>%s</%s>\n" % (pad, e.tag, attrs, esc(text), e.tag)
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
