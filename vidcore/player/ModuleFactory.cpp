#include "player/ModuleFactory.h"

#include <atomic>
#include <new>

#include "graph/Decoder.h"
#include "graph/Renderer.h"
#include "graph/Source.h"
#include "graph/Splitter.h"

namespace {
class CEngineModules : public IModuleFactory {
public:
    CSource* NewSource(IModuleOwner* owner, int32_t value) override { return new (std::nothrow) CSource(owner, value); }
    CSplitter* NewSplitter(IModuleOwner* owner, int32_t value) override
    {
        return new (std::nothrow) CSplitter(owner, value);
    }
    CDecoder* NewDecoder(IModuleOwner* owner, int32_t value) override { return new (std::nothrow) CDecoder(owner, value); }
    CRenderer* NewRenderer(IModuleOwner* owner, int32_t value) override
    {
        return new (std::nothrow) CRenderer(owner, value);
    }
};

CEngineModules g_EngineModules;
std::atomic<IModuleFactory*> g_pFactory{&g_EngineModules};
} // namespace

IModuleFactory* GetModuleFactory() { return g_pFactory.load(); }

void SetModuleFactory(IModuleFactory* factory) { g_pFactory.store(factory ? factory : &g_EngineModules); }
