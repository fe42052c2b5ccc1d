// The alarm record vectors of the Python description: cases by road, the
// expected records, parts and pointer slots of each.
#pragma once

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../config/VectorFile.h"
#include "Bytes.h"

namespace alarmvec {

using simdev::Bytes;

// The first space parts key from value, "case" starts a fresh cur, and "end" keeps it only if its
// road matches. A file that cannot be opened gives an empty result, not an error, so callers must
// check that they got cases.
std::vector<cfgtest::VectorCase> Cases(const std::string& road)
{
    // The zone the vectors broke local times down in.
    setenv("TZ", "CST-8", 1);
    // The POSIX sign counts west of Greenwich, so CST-8 is eight hours ahead of UTC. The setting
    // stays for the rest of the process.
    tzset();
    const char* d = std::getenv("SUITE_FIXTURE_DIR");
    std::string dir = std::string(d != nullptr ? d : SUITE_FIXTURE_DIR) + "/alarm_vectors";
    std::vector<cfgtest::VectorCase> out;
    std::ifstream in(dir + "/alarm.vec");
    std::string line;
    cfgtest::VectorCase cur;
    while (std::getline(in, line)) {
        size_t sp = line.find(' ');
        std::string key = line.substr(0, sp);
        std::string val = sp == std::string::npos ? "" : line.substr(sp + 1);
        if (key == "case") {
            cur = cfgtest::VectorCase{val, {}};
        } else if (key == "end") {
            if (cur.Text("road") == road) {
                out.push_back(cur);
            }
        } else if (key == "api" && cur.Has("api")) {
            cur.values["api"] += "," + val;  // one per repeated record
        } else {
            // A repeated key other than api keeps its last value.
            cur.values[key] = val;
        }
    }
    return out;
}

// Two digits make a byte, so "0a10" gives 0x0A, 0x10; an odd last digit is dropped.
Bytes FromHex(const std::string& h)
{
    Bytes out(h.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = uint8_t(std::strtoul(h.substr(2 * i, 2).c_str(), nullptr, 16));
    }
    return out;
}

// Empty items are skipped, so an empty text gives an empty list and Expect then adds no entries.
std::vector<std::string> Split(const std::string& s, char c)
{
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, c)) {
        if (!item.empty()) {
            out.push_back(item);
        }
    }
    return out;
}

struct Expected {
    std::vector<Bytes> apis;
    Bytes parts;
    std::vector<std::pair<size_t, size_t>> pointers;  // slot, part length
    std::vector<size_t> loose;
    size_t listSlot = 0;  // with a list: the slot naming it, outside the block
    Bytes list;
    bool hasList = false;
};

Expected Expect(const cfgtest::VectorCase& c)
{
    Expected e;
    for (const std::string& a : Split(c.Text("api"), ',')) {
        e.apis.push_back(FromHex(a));
    }
    e.parts = FromHex(c.Text("parts"));
    for (const std::string& p : Split(c.Text("pointers"), ',')) {
        // An entry such as "96:24" means the slot at byte 96 and a part of 24 bytes.
        size_t colon = p.find(':');
        e.pointers.push_back({std::stoul(p.substr(0, colon)), std::stoul(p.substr(colon + 1))});
    }
    for (const std::string& p : Split(c.Text("loose"), ',')) {
        e.loose.push_back(std::stoul(p));
    }
    if (c.Has("list")) {
        const std::string l = c.Text("list");
        const size_t colon = l.find(':');
        e.hasList = true;
        e.listSlot = std::stoul(l.substr(0, colon));
        e.list = FromHex(l.substr(colon + 1));
    }
    return e;
}

// Zeroes the 8-byte pointer slots, whose addresses differ from run to run, so that records can be
// compared byte for byte. The record is taken by value, so the caller's stays whole.
Bytes Cleared(Bytes record, const Expected& e)
{
    for (const auto& p : e.pointers) {
        std::memset(record.data() + p.first, 0, 8);
    }
    for (size_t p : e.loose) {
        // In a 100-byte record a loose slot at 92 is cleared, while one at 96 would pass the end
        // and is left out.
        if (p + 8 <= record.size()) {
            std::memset(record.data() + p, 0, 8);
        }
    }
    return record;
}

}  // namespace alarmvec
