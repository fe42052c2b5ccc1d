// Fuzz target: the conversion library's probe of a file, over every reader
// it picks from the file's first bytes (the maker's group stream, program and
// transport streams and RTP recordings through the engine, the rest through
// libavformat). The input is the whole file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "RecastlibApi.h"

namespace {

// One file per process, rewritten for every input and removed at the end.
struct InputFile {
    std::string path;
    InputFile()
    {
        char templ[] = "/tmp/recast-probe-fuzz-XXXXXX";
        const int fd = mkstemp(templ);
        if (fd >= 0) {
            close(fd);
            path = templ;
        }
    }
    ~InputFile()
    {
        if (!path.empty())
            unlink(path.c_str());
    }
};

const std::string& InputPath()
{
    static const InputFile file;
    return file.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = InputPath();
    if (path.empty())
        return 0;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    const bool written = fwrite(data, 1, size, f) == size;
    fclose(f);
    if (!written)
        return 0;
    static RCL_HANDLE handle = RCL_CreateHandle();
    RCL_MEDIA_INFO info{};
    RCL_GetFileInfo(handle, path.c_str(), &info);
    return 0;
}
