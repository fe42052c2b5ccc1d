/*
 * Forwards C-style MD5 calls to the digest object inside the context; MD5Init constructs it in
 * place, so it must run first and again after every MD5Final.
 */
#include "base/crypto/LoginMd5.h"

#include <cstring>
#include <new>

void MD5Init(MD5_CTX* context)
{
    new (&context->md) rtspcore::Md5();
}

void MD5Update(MD5_CTX* context, const uint8_t* input, uint32_t length)
{
    context->md.Update(input, length);
}

void MD5Final(uint8_t digest[16], MD5_CTX* context)
{
    context->md.Final(digest);
    // The buffered bytes may be key material of an HMAC.
    explicit_bzero(static_cast<void*>(context), sizeof *context);
}

void MD5Transform(uint32_t state[4], const uint8_t block[64])
{
    rtspcore::Md5::Transform(state, block);
}
