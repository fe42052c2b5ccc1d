// Fuzz target: a firmware package file through both readers, the multi-part
// reader (every check of the head and its entries) and the selection over a
// row of single-part packages. The first byte picks whether the rest is taken
// as plain bytes that are scrambled with the package key first (so the input
// reaches past the magic and checksum), and the device identifiers to match.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "module/transfer/NetUpgradeSession.h"
#include "module/transfer/UnpackUpgradeFile.h"

namespace {

// The checksum word is made right for plain inputs, so that the entries are reached.
void FixChecksum(std::vector<uint8_t>& b)
{
    if (b.size() < 16) {
        return;
    }
    uint32_t size = uint32_t(b[8]) | uint32_t(b[9]) << 8 | uint32_t(b[10]) << 16 | uint32_t(b[11]) << 24;
    if (size < 12 || size > b.size()) {
        return;
    }
    uint32_t sum = 0;
    CUnpackUpgradeFile::ByteSum(b.data() + 12, int32_t(size - 12), &sum);
    for (int i = 0; i < 4; ++i) {
        b[4 + i] = uint8_t(sum >> (8 * i));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const uint8_t mode = data[0];
    std::vector<uint8_t> file(data + 1, data + size);
    if ((mode & 1) != 0 && !file.empty()) {
        if ((mode & 2) != 0) {
            FixChecksum(file);
        }
        CUnpackUpgradeFile::DescramblePackage(file.data(), file.data(), uint32_t(file.size()), 0);
    }
    static const int fd = memfd_create("package", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        (!file.empty() && pwrite(fd, file.data(), file.size(), 0) != ssize_t(file.size()))) {
        return 0;
    }
    CUnpackUpgradeFile reader;
    reader.SetDeviceType((mode & 4) != 0 ? "" : "TYPE7");
    if (reader.ParseOpenedPackage(fd) == 0) {
        uint32_t offsets[kPackMaxParts], lengths[kPackMaxParts];
        reader.GetPartTable(offsets, lengths);
        for (int32_t i = 0; i < reader.GetPartCount(); ++i) {
            if (uint64_t(offsets[i]) + lengths[i] > file.size()) {
                __builtin_trap();
            }
        }
    }
    const uint32_t ids[3] = {0x11, (mode & 8) != 0 ? 0u : 0x22u, 0x33};
    uint32_t offset = 0, length = 0;
    if (CNetUpgradeSession::SelectUpgradePackage(fd, uint32_t(file.size()), ids, &offset, &length) == 0 &&
        uint64_t(offset) + length > file.size()) {
        __builtin_trap();
    }
    return 0;
}
