#!/usr/bin/env python3
"""The alarm-host requests, described from the rows of their wire layout alone.
Reads one request per line ("export field=value ...") and prints the device
command and the body in hex ("0x111234 0000000300000001"; "-" for no body), or
"refused N" for a request refused before anything is sent. "battery word=N"
prints the 32-bit float (little-endian bytes) that the reply word gives."""

import struct
import sys

# Two 32-bit words in network order.
TWO_WORDS = {"SetAlarmHostOut": 0x111234, "MatrixAlarmOffMonitor": 0x111239, "ControlGateway": 0x111244}
# One 32-bit word: a subsystem, a user index, a device type.
ONE_WORD = {"SubSystemSetupAlarmChan": 0x111252, "SubSystemCloseAlarmChan": 0x111253, "ClearAlarm": 0x111262,
            "GetAlarmDeviceUser": 0x111224, "GetKeyboardUser": 0x111226, "GetOperateUser": 0x111228,
            "GetDeviceProtoList": 0x11122B}
NO_BODY = {"ArrayBypass": 0x111254, "ArrayBypassResume": 0x111255, "GetDeviceTypeList": 0x111231,
           "GetBatteryVoltage": 0x111230, "GetReportMode": 0x111260}
# A 96-byte body: 512 channel flags as bits, flag 8k + j in bit j of byte k.
CHANNEL_LISTS = {"AlarmHostSetupAlarmChan": 0x1111D2, "AlarmHostCloseAlarmChan": 0x1111D3,
                 "BypassAlarmChan": 0x111232, "UnBypassAlarmChan": 0x111233}
# A number, then the record's wire form (sizes 16, 212, 200, 116).
NUMBERED_RECORDS = {"SetAirCondition": (0x111222, 16), "SetAlarmDeviceUser": (0x111223, 212),
                    "SetKeyboardUser": (0x111225, 200), "SetOperateUser": (0x111227, 116)}
ASSISTANT = {1: 0x1111D9, 2: 0x1111DA, 3: 0x1111DB, 4: 0x1111DC}


def request(name, f):
    i = lambda k: int(f[k], 0)
    if name in TWO_WORDS:
        return TWO_WORDS[name], struct.pack(">II", i("a"), i("b"))
    if name in ONE_WORD:
        return ONE_WORD[name], struct.pack(">I", i("a"))
    if name in NO_BODY:
        return NO_BODY[name], b""
    if name in CHANNEL_LISTS:
        flags = bytes.fromhex(f["flags"])
        body = bytearray(96)
        for n in range(512):
            body[n // 8] |= (flags[n] & 1) << (n % 8)
        return CHANNEL_LISTS[name], bytes(body)
    if name in NUMBERED_RECORDS:
        command, size = NUMBERED_RECORDS[name]
        record = bytes.fromhex(f["record"])
        assert len(record) == size, name
        return command, struct.pack(">I", i("a")) + record
    if name == "AssistantControl":
        if i("type") not in ASSISTANT:
            return None, 17
        return ASSISTANT[i("type")], struct.pack(">II", i("a"), i("b"))
    if name == "SetReportMode":
        # The count byte, three zero bytes, then each entry's 44-byte wire form.
        records = bytes.fromhex(f["records"])
        assert len(records) == 44 * i("count")
        return 0x111261, bytes([i("count"), 0, 0, 0]) + records
    raise SystemExit("unknown request " + name)


for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    fields = dict(w.split("=", 1) for w in words[1:])
    if words[0] == "battery":
        print(struct.pack("<f", int(fields["word"], 0) * 0.001).hex())
        continue
    command, body = request(words[0], fields)
    if command is None:
        print("refused %d" % body)
    else:
        print("0x%X %s" % (command, body.hex() or "-"))
