#!/usr/bin/env python3
"""The mean processor load over half a second, read from /proc/stat on its own.

Prints "go" once the first reading is taken (the caller starts its own
measurement then), and after the second reading the load in percent.
"""
import sys
import time


def read():
    cpus = {}
    with open("/proc/stat") as f:
        for line in f:
            name, *fields = line.split()
            if name.startswith("cpu") and name[3:].isdigit():
                v = [int(x) for x in fields]
                idle = v[3] + v[4]  # idle and iowait
                cpus[name] = (sum(v[:8]), idle)  # up to steal; guest time is inside user
    return cpus


before = read()
print("go", flush=True)
time.sleep(0.5)
after = read()
loads = []
for name, (total, idle) in after.items():
    t0, i0 = before.get(name, (0, 0))
    dt, di = total - t0, idle - i0
    loads.append((dt - di) * 100.0 / dt if dt > 0 else 0.0)
print("%.2f" % (sum(loads) / max(len(loads), 1)), flush=True)
sys.exit(0)
