#!/usr/bin/env python3
"""Test template packages, made by Info-ZIP zip and by Python's zipfile.

make_packages.py <shipped template folder> <output folder>
Every package is listed with `unzip -l` before it is used; a package that
lists wrong stops the run.
"""
import os
import subprocess
import sys
import zipfile

src, out = sys.argv[1], sys.argv[2]
default = open(os.path.join(src, "DEVICE_DEFAULT_v30.xml")).read()

DEVICE_LIST = """<DeviceList>
    <T type="50"><File>TEST_DEFAULT_v30.xml</File></T>
    <T type="51"><File>L51_v30.xml</File></T>
    <T type="52"><File>NR1004-S_v30.xml</File></T>
    <T type="53"><File>DEFAULT_dir/T53_v30.xml</File></T>
    <T type="54"><File>Missing_v30.xml</File></T>
    <T type="55"><File>VcaOrder_v30.xml</File></T>
    <T type="56"><File>NoSection_v30.xml</File></T>
    <T type="57"><File>Big_v30.xml</File></T>
    <T type="58"><File>Face_v30.xml</File></T>
</DeviceList>
"""

vca_order = default.replace(
    "        <VcaDrawMode opt=\"rule,target\"/>\n        <AlarmPicResolutionList opt=\"CIF,4CIF\"/>\n        <GlobalSizeFilter>true</GlobalSizeFilter>\n",
    "        <GlobalSizeFilter>true</GlobalSizeFilter>\n        <VcaDrawMode opt=\"rule,target\"/>\n        <AlarmPicResolutionList opt=\"CIF,4CIF\"/>\n")
assert vca_order != default
small_vca = """<DecviceAbility>
    <VcaChanAbility>
        <restartLib>true</restartLib>
        <vcaVersion>2.0</vcaVersion>
        <PDC><EnterDirection>true</EnterDirection></PDC>
        <Behavior><RuleNum>8</RuleNum></Behavior>
        <Face support="true" max="4"><FaceDetect>true</FaceDetect><FaceSnap>true</FaceSnap></Face>
    </VcaChanAbility>
    <RAID><Support>true</Support></RAID>
</DecviceAbility>
"""
entries = {
    "DeviceList.xml": DEVICE_LIST,
    "TEST_DEFAULT_v30.xml": default,
    "L51_v30.xml": default,
    "NR1004-S_v30.xml": default,
    "VcaOrder_v30.xml": vca_order,
    "NoSection_v30.xml": "<DecviceAbility><Other/></DecviceAbility>\n",
    "Big_v30.xml": "<DecviceAbility><Pad>" + "x" * (1 << 20) + "</Pad></DecviceAbility>\n",
    "Face_v30.xml": small_vca,
    "NVR_DEFAULT.xml": open(os.path.join(src, "NVR_DEFAULT.xml")).read(),
}


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def unzip_list(package, expect):
    r = subprocess.run(["unzip", "-l", package], capture_output=True, text=True)
    for name in expect:
        if name not in r.stdout:
            sys.exit("%s lacks %s:\n%s%s" % (package, name, r.stdout, r.stderr))
    return r


# 1. Info-ZIP zip, deflated, entries in nested folders.
tree = os.path.join(out, "tree")
for name, text in entries.items():
    sub = "a/b" if name != "DeviceList.xml" else "list"
    write(os.path.join(tree, sub, name), text)
infozip = os.path.join(out, "infozip", "LocalXml.zip")
os.makedirs(os.path.dirname(infozip), exist_ok=True)
subprocess.run(["zip", "-q", "-r", "-9", infozip, "list", "a"], cwd=tree, check=True)
unzip_list(infozip, ["list/DeviceList.xml", "a/b/L51_v30.xml", "a/b/Big_v30.xml"])

# The same templates beside it under a folder named DEFAULT_dir.
sub_pkg = os.path.join(out, "infozip", "DEFAULT_dir", "LocalXml.zip")
os.makedirs(os.path.dirname(sub_pkg), exist_ok=True)
with zipfile.ZipFile(sub_pkg, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("T53_v30.xml", default)
unzip_list(sub_pkg, ["T53_v30.xml"])

# 2. Python's zipfile: stored and deflated entries side by side, nested folders.
py = os.path.join(out, "pyzip", "LocalXml.zip")
os.makedirs(os.path.dirname(py), exist_ok=True)
with zipfile.ZipFile(py, "w") as z:
    for i, (name, text) in enumerate(entries.items()):
        kind = zipfile.ZIP_STORED if i % 2 == 0 else zipfile.ZIP_DEFLATED
        z.writestr("deep/er/" + name if i % 3 else name, text, compress_type=kind)
    z.writestr("DeviceList.xml.bak", "<x/>")
r = unzip_list(py, ["DeviceList.xml", "deep/er/L51_v30.xml"])

# 3. A damaged archive: a real one cut in the middle of its directory, and
# one that is not an archive at all.
with open(py, "rb") as f:
    data = f.read()
os.makedirs(os.path.join(out, "cut"), exist_ok=True)
with open(os.path.join(out, "cut", "LocalXml.zip"), "wb") as f:
    f.write(data[: len(data) - 40])
os.makedirs(os.path.join(out, "junk"), exist_ok=True)
with open(os.path.join(out, "junk", "LocalXml.zip"), "wb") as f:
    f.write(b"PK\x03\x04" + b"\xff" * 300)
# A local entry whose data is damaged: the directory is good, the stream not.
bad = bytearray(open(infozip, "rb").read())
pos = bad.find(b"L51_v30.xml") + len("L51_v30.xml") + 20
bad[pos:pos + 200] = b"\x00" * 200
os.makedirs(os.path.join(out, "baddata"), exist_ok=True)
with open(os.path.join(out, "baddata", "LocalXml.zip"), "wb") as f:
    f.write(bad)
print("packages made in", out)
