// Makes the four modules of a player's chain. Replaceable, so that tests put
// their own decoders and renderers behind a real player.
#pragma once
#include <cstdint>

class CSource;
class CSplitter;
class CDecoder;
class CRenderer;
class IModuleOwner;

class IModuleFactory {
public:
    virtual ~IModuleFactory() = default;
    // Null when the module cannot be made.
    virtual CSource* NewSource(IModuleOwner* owner, int32_t value) = 0;
    virtual CSplitter* NewSplitter(IModuleOwner* owner, int32_t value) = 0;
    virtual CDecoder* NewDecoder(IModuleOwner* owner, int32_t value) = 0;
    virtual CRenderer* NewRenderer(IModuleOwner* owner, int32_t value) = 0;
};

// The factory new players use; never null. Null restores the engine's own.
IModuleFactory* GetModuleFactory();
void SetModuleFactory(IModuleFactory* factory);
