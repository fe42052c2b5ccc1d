// What the engine keeps for the whole process (the handle registry, the
// back-step pool, its picture slabs and shared decoder threads, tick threads
// still ending, sibling libraries left open) is given back when the library
// is unloaded with no player left, so that the loader can unmap it with no
// thread of its own running and nothing of it on the heap.
#include "handle/HandleManager.h"
#include "os/PeriodicTimer.h"
#include "player/BackStepDecoders.h"
#include "player/BackStepMemory.h"
#include "player/BackStepPool.h"
#include "player/Player.h"
#include "render/FisheyeLibraries.h"

namespace {

// Destroyed with the library's static objects. An unload runs the destructor
// function below before them; the end of the process runs them first, and
// then players may still be alive, with threads using all of this.
bool g_bStaticsGone = false;
struct StaticsWatch {
    ~StaticsWatch() { g_bStaticsGone = true; }
} g_staticsWatch;

__attribute__((destructor)) void EndEngine()
{
    if (g_bStaticsGone)
        return;
    // Managed handles destroyed last are deleted here; a live one keeps
    // everything.
    if (!CHandleManager::End() || CPlayer::LiveCount() != 0)
        return;
    if (!CBackStepDecoders::EndSharedThreads())
        return;
    CPeriodicTimer::EndTickers();
    FisheyeLibrariesEnd();
    if (CBackStepMemory::End())
        CBackStepPool::EndProcess();
}

}  // namespace
