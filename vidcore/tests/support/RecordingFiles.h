// Recording files for the file-side tests: the x264 clip of the group-stream
// fixture wrapped into the maker's groups, with a large (absolute) clock as
// recorders write it, written into a per-test temporary folder.
#pragma once
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "GroupStreamWriter.h"

namespace gs {

inline std::string GroupFixture(const char* name)
{
    return std::string(SUITE_FIXTURE_DIR) + "/groupstream/" + name;
}

inline std::vector<AccessUnit> ClipUnits() { return SplitAccessUnits(ReadFile(GroupFixture("clip.264"))); }

// A clock whose milliseconds pass 2^32 one second into the clip: the file
// side works with 32-bit differences.
constexpr uint32_t kRecorderClock = 0x83126E57u;

inline BuildOptions RecordingOptions(uint32_t startFrame = 5000, uint32_t startClock = kRecorderClock)
{
    BuildOptions o;
    o.width = 96;
    o.height = 64;
    o.startFrameNum = startFrame;
    o.startClock = startClock;
    o.start.hour = 23;
    o.start.minute = 59;
    o.start.second = 50;
    return o;
}

// The clip `repeats` times over, frame numbers and clock running on.
inline BuiltStream BuildClip(int repeats = 1, uint32_t startFrame = 5000, uint32_t startClock = kRecorderClock)
{
    std::vector<AccessUnit> one = ClipUnits(), all;
    for (int i = 0; i < repeats; ++i)
        all.insert(all.end(), one.begin(), one.end());
    return BuildH264GroupStream(all, RecordingOptions(startFrame, startClock));
}

// A fresh folder under the test binaries' folder, removed with its files.
class TempDir {
public:
    // In memory (/dev/shm) when asked and there is one: reading the hole of a
    // sparse file there costs no page allocations.
    explicit TempDir(bool inMemory = false)
    {
        std::string root = SUITE_TEST_BIN_DIR;
        if (inMemory && access("/dev/shm", W_OK) == 0)
            root = "/dev/shm";
        std::string t = root + "/recXXXXXX";
        std::vector<char> buf(t.begin(), t.end());
        buf.push_back(0);
        if (mkdtemp(buf.data()))
            m_path = buf.data();
    }
    ~TempDir()
    {
        for (const std::string& f : m_files)
            unlink(f.c_str());
        if (!m_path.empty())
            rmdir(m_path.c_str());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string File(const std::string& name)
    {
        m_files.push_back(m_path + "/" + name);
        return m_files.back();
    }

private:
    std::string m_path;
    std::vector<std::string> m_files;
};

} // namespace gs
