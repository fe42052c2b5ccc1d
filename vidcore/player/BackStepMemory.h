// Memory for kept pictures: slabs of slots of one size, in huge pages where
// the system gives them. Touching fresh pages costs far more than copying a
// picture, so a dropped picture's slot is kept for the next one; such spare
// slots count in the process's pool and go back to the system when it needs
// the room (CBackStepPool::MakeRoom) or has none for them.
#pragma once
#include <cstddef>
#include <cstdint>

class CBackStepMemory {
public:
    // Null without memory.
    static uint8_t* Alloc(size_t length);
    static void Free(uint8_t* data, size_t length);
    // Gives spare slots back to the system, at least want bytes where there
    // are as many; answers the bytes given.
    static uint64_t Trim(uint64_t want);
    static uint64_t SpareBytes();
    // At the library's end: unmaps the slabs and frees their records; false
    // (all kept) while a picture is held.
    static bool End();
};
