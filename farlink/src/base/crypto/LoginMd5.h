// MD5 (RFC 1321) under the names the login code uses, over rtspcore's digest.
#pragma once

#include <cstdint>

#include "Md5.h"

struct MD5_CTX {
    rtspcore::Md5 md;
};

void MD5Init(MD5_CTX* context);
void MD5Update(MD5_CTX* context, const uint8_t* input, uint32_t length);
// Writes the digest and wipes the context.
void MD5Final(uint8_t digest[16], MD5_CTX* context);
void MD5Transform(uint32_t state[4], const uint8_t block[64]);
