// Reads vector files of "KEY VALUE" lines between "case NAME" and "end", as
// the generators beside the tests write them, and sets the time zone of a scope.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace jobtest {

struct VectorCase {
    std::string name;
    std::map<std::string, std::string> values;

    const std::string& Text(const std::string& k) const { return values.at(k); }
    uint32_t Number(const std::string& k) const { return uint32_t(std::strtoul(values.at(k).c_str(), nullptr, 0)); }
    std::vector<uint8_t> Bytes(const std::string& k) const
    {
        const std::string& h = values.at(k);
        std::vector<uint8_t> out(h.size() / 2);
        for (size_t i = 0; i < out.size(); ++i) {
            out[i] = uint8_t(std::strtoul(h.substr(2 * i, 2).c_str(), nullptr, 16));
        }
        return out;
    }
};

// Every case of <fixtures>/<folder>/<file>.
inline std::vector<VectorCase> LoadVectors(const std::string& folderAndFile)
{
    const char* d = std::getenv("SUITE_FIXTURE_DIR");
    std::ifstream in(std::string(d != nullptr ? d : SUITE_FIXTURE_DIR) + "/" + folderAndFile);
    std::vector<VectorCase> out;
    std::string line;
    VectorCase cur;
    while (std::getline(in, line)) {
        const size_t sp = line.find(' ');
        const std::string key = line.substr(0, sp);
        const std::string val = sp == std::string::npos ? "" : line.substr(sp + 1);
        if (key == "case") {
            cur = VectorCase{val, {}};
        } else if (key == "end") {
            out.push_back(cur);
        } else {
            cur.values[key] = val;
        }
    }
    return out;
}

// Sets the process's time zone (a POSIX TZ string) for the length of a scope.
class ZoneScope {
public:
    explicit ZoneScope(const std::string& tz)
    {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        if (m_had) {
            m_old = old;
        }
        setenv("TZ", tz.c_str(), 1);
        tzset();
    }
    ~ZoneScope()
    {
        if (m_had) {
            setenv("TZ", m_old.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    bool m_had = false;
    std::string m_old;
};

}  // namespace jobtest
