// libFuzzer target: the file entry, over the input written to a temporary file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "MediaProbe.h"

// The entry under test takes a path, so each input goes through a real file, removed again
// afterwards. The work buffer and the path are static and reused for every input; the process id
// keeps parallel fuzzing processes from overwriting each other's file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<unsigned char> work(0x200000);
    static const std::string path = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/probe_fuzz_" +
                                    std::to_string(getpid()) + ".bin";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    MEDIA_PROBE_RESULT r;
    MEDIA_PROBE_INFO info;
    MediaProbe_DetectFileEx(path.c_str(), &r, work.data(), int(work.size()), &info);
    std::remove(path.c_str());
    return 0;
}
