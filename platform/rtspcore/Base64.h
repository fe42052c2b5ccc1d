#pragma once
// Standard Base64 with "=" padding (RFC 4648): Basic credentials, the HTTP tunnel.
#include <string>

namespace rtspcore {

std::string Base64Encode(const std::string& in);
// False for text that is not Base64 (whitespace is skipped).
bool Base64Decode(const std::string& in, std::string& out);

} // namespace rtspcore
