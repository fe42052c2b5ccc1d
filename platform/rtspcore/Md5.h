#pragma once
// MD5 message digest (RFC 1321), needed for Digest authentication.
#include <cstddef>
#include <cstdint>
#include <string>

namespace rtspcore {

class Md5 {
public:
    Md5();
    void Update(const void* data, size_t len);
    void Final(uint8_t digest[16]);
    // Lower-case hexadecimal digest of a text, the form Digest authentication uses.
    static std::string Hex(const std::string& text);
    // One 64-byte block into a four-word state.
    static void Transform(uint32_t state[4], const uint8_t block[64]);

private:
    void Block(const uint8_t* p);
    uint32_t m_state[4];
    uint64_t m_bytes = 0;
    uint8_t m_buf[64];
    size_t m_used = 0;
};

} // namespace rtspcore
