/*
 * Moves all waiting input into one message, replacing the previous message's bytes.
 */
#include "ShubMsgDecoder.h"

#include <event2/buffer.h>

int32_t SHUB_DefaultMsgDecoder::Decode(SHUB_ByteBuffer* input)
{
    if (!input || input->Length() == 0)
        return 1;
    message_.Clear();
    evbuffer_add_buffer(message_.Raw(), input->Raw());
    return 0;
}
