/*
 * Collects the output of a handler call: messages made of a byte buffer, extra blocks and
 * destination ids, plus the connections to close. Buffers and lists are made on first use, so a
 * null pointer means nothing was added. A record owns its messages and a message owns its blocks;
 * nothing here locks.
 */
#include "ShubRecords.h"

#include "ShubMsgDecoder.h"

SHUB_OutMessage::~SHUB_OutMessage()
{
    delete buffer_;
    if (blocks_) {
        while (void* b = blocks_->Take(-1))
            delete static_cast<SHUB_MsgBlock*>(b);
        delete blocks_;
    }
    // The id lists hold numbers stored as pointers, so only the lists themselves are deleted.
    delete dests_;
    delete delivered_;
    delete failed_;
}

SHUB_ByteBuffer* SHUB_OutMessage::Buffer()
{
    if (!buffer_)
        buffer_ = new SHUB_ByteBuffer;
    return buffer_;
}

int32_t SHUB_OutMessage::AddBlock(SHUB_MsgBlock* block)
{
    if (!blocks_)
        blocks_ = new SHUB_ArrayList;
    return blocks_->Append(block);
}

int32_t SHUB_OutMessage::AddDestination(uint32_t id)
{
    if (!dests_)
        dests_ = new SHUB_ArrayList;
    return dests_->Append(SHUB_IdItem(id));
}

// Takes the list by address so that it can be made here. With destinations 5, 7, 9, moving 9
// matches at the first step and leaves 5, 7. An id added twice is moved once per call.
bool SHUB_OutMessage::MoveId(uint32_t id, SHUB_ArrayList** to)
{
    if (!dests_)
        return false;
    // From the back: the loop posts a fan-out's writes from the last
    // destination down, so they finish in that order and the search (and
    // the removal) stay short for any number of destinations.
    for (int32_t i = dests_->Count() - 1; i >= 0; --i) {
        if (SHUB_ItemId(dests_->Get(i)) == id) {
            dests_->Take(i);
            if (!*to)
                *to = new SHUB_ArrayList;
            (*to)->Append(SHUB_IdItem(id));
            return true;
        }
    }
    return false;
}

// A block with a negative length counts as nothing: a buffer of 200 and blocks of 1000, -1 and 50
// give 1250.
int64_t SHUB_OutMessage::Length() const
{
    int64_t n = buffer_ ? static_cast<int64_t>(buffer_->Length()) : 0;
    if (blocks_) {
        for (int32_t i = 0; i < blocks_->Count(); ++i) {
            int32_t l = static_cast<SHUB_MsgBlock*>(blocks_->Get(i))->Length();
            if (l > 0)
                n += l;
        }
    }
    return n;
}

// The reply is one of the messages, so deleting reply_ as well would free it twice.
SHUB_OutputRecord::~SHUB_OutputRecord()
{
    while (void* m = messages_.Take(-1))
        delete static_cast<SHUB_OutMessage*>(m);
    delete closeList_;
}

SHUB_OutMessage* SHUB_OutputRecord::Reply()
{
    if (!reply_) {
        reply_ = new SHUB_OutMessage;
        reply_->AddDestination(fromId_);
        messages_.Append(reply_);
    }
    return reply_;
}

int32_t SHUB_OutputRecord::AddClose(uint32_t id)
{
    if (!closeList_)
        closeList_ = new SHUB_ArrayList;
    return closeList_->Append(SHUB_IdItem(id));
}

SHUB_ConnContext::SHUB_ConnContext() : decoder_(new SHUB_DefaultMsgDecoder) {}

SHUB_ConnContext::~SHUB_ConnContext() { delete decoder_; }

// Takes ownership. Without the test, installing the current decoder again would delete it and keep
// the dangling pointer.
void SHUB_ConnContext::SetDecoder(SHUB_MsgDecoder* decoder)
{
    if (decoder == decoder_)
        return;
    delete decoder_;
    decoder_ = decoder;
}
