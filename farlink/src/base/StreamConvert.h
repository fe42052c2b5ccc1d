// The Remuxlib binding: a device's standard container stream converted to the
// maker's stream, the library loaded by name and shared with a use count.
#pragma once

#include <cstdint>

// (Remuxlib's output data record, the caller's user value), on Remuxlib's thread.
typedef void (*STREAM_CONVERT_OUTPUT_CB)(void* record, void* user);

class CStreamConvert {
public:
    CStreamConvert();
    ~CStreamConvert();

    static bool LoadConvertLib();
    static void UnloadConvertLib();
    static int32_t InitCount();

    void SetOutputDataCallBack(STREAM_CONVERT_OUTPUT_CB callback, void* user);
    // File mode: Remuxlib writes the target file itself and nothing is called back.
    int GreateHead(const char* targetPath, const uint8_t* mediaHeader, uint32_t targetType, bool fileMode);
    int Convert(const uint8_t* data, uint32_t length);
    int Stop();
    int Release();

    void* m_hTransform;
    STREAM_CONVERT_OUTPUT_CB m_fnOutput;
    void* m_pUser;
    int32_t m_dwSessionID;
};

const uint32_t kStreamConvertSlots = 512;

// Flag set with a converter: takes the first free slot into *slot. Flag set
// without one: frees *slot and sets it to -1. Flag clear: the converter in *slot.
CStreamConvert* GetStreamConvertInstance(int32_t* slot, bool registerFlag, CStreamConvert* converter);
