#include "render/FisheyeLibraries.h"

#include <dlfcn.h>
#include <mutex>

#include "graph/ErrorCodes.h"
#include "player/EngineHelpers.h"

namespace {
struct Library {
    std::mutex lock;
    void* module = nullptr;
    uint32_t users = 0;
};
Library g_render, g_vie;

template <typename T>
bool Find(void* module, const char* name, T* slot)
{
    *slot = reinterpret_cast<T>(dlsym(module, name));
    return *slot != nullptr;
}

bool ResolveRender(void* m, QD_RENDER_FUNCS* f)
{
    bool ok = Find(m, "TR_CreateHandle", &f->CreateHandle);
    ok = Find(m, "TR_Init", &f->Init) && ok;
    ok = Find(m, "TR_UpdateFrameData", &f->UpdateFrameData) && ok;
    ok = Find(m, "TR_AddSubPort", &f->AddSubPort) && ok;
    ok = Find(m, "TR_DelSubPort", &f->DelSubPort) && ok;
    ok = Find(m, "TR_Display", &f->Display) && ok;
    ok = Find(m, "TR_SetDisplayRect", &f->SetDisplayRect) && ok;
    ok = Find(m, "TR_SetCallBack", &f->SetCallBack) && ok;
    ok = Find(m, "TR_DestroyHandle", &f->DestroyHandle) && ok;
    ok = Find(m, "TR_Reset", &f->Reset) && ok;
    ok = Find(m, "TR_DrawPixels", &f->DrawPixels) && ok;
    ok = Find(m, "TR_DrawLine", &f->DrawLine) && ok;
    ok = Find(m, "TR_DrawRect", &f->DrawRect) && ok;
    ok = Find(m, "TR_FEC_UpDatePTZPosition", &f->UpDatePTZPosition) && ok;
    ok = Find(m, "TR_FEC_UpDateRangeParam", &f->UpDateRangeParam) && ok;
    ok = Find(m, "TR_FEC_UpDateWideScanAngle", &f->UpDateWideScanAngle) && ok;
    ok = Find(m, "TR_FEC_UpDateCircyeParam", &f->UpDateCircyeParam) && ok;
    Find(m, "TR_FEC_UpDatePTZandRangeParam", &f->UpDatePTZandRangeParam);
    Find(m, "TR_FEC_SetOutlineMode", &f->SetOutlineMode);
    Find(m, "TR_FEC_SetOutlineColour", &f->SetOutlineColour);
    Find(m, "TR_FEC_SetCurrentPTZPort", &f->SetCurrentPTZPort);
    Find(m, "TR_FEC_GetPTZPortAtPoint", &f->GetPTZPortAtPoint);
    Find(m, "TR_FEC_ViewToFisheye", &f->ViewToFisheye);
    Find(m, "TR_FEC_GetViewPicture", &f->GetViewPicture);
    return ok;
}

bool ResolveVie(void* m, QD_VIE_FUNCS* f)
{
    bool ok = Find(m, "QD_VIE_GetMemSize", &f->GetMemSize);
    ok = Find(m, "QD_VIE_Create", &f->Create) && ok;
    ok = Find(m, "QD_VIE_GetConfig", &f->GetConfig) && ok;
    ok = Find(m, "QD_VIE_SetConfig", &f->SetConfig) && ok;
    ok = Find(m, "QD_VIE_Process", &f->Process) && ok;
    return ok;
}
} // namespace

uint32_t FisheyeLibraryAcquire(QD_RENDER_FUNCS* funcs)
{
    std::lock_guard<std::mutex> g(g_render.lock);
    if (g_render.users >= FEC_MAX_DISPLAYS)
        return QD_FEC_ERR_TOO_MANY;
    // A failed attempt leaves the library loaded for the next one.
    if (!LoadSiblingLibrary(&g_render.module, "libQD_Render.so"))
        return QD_FEC_ERR_NOT_ENABLED;
    *funcs = QD_RENDER_FUNCS{};
    if (!ResolveRender(g_render.module, funcs)) {
        *funcs = QD_RENDER_FUNCS{};
        return QD_FEC_ERR_NOT_ENABLED;
    }
    ++g_render.users;
    return QD_OK;
}

void FisheyeLibraryRelease(QD_RENDER_FUNCS* funcs)
{
    std::lock_guard<std::mutex> g(g_render.lock);
    *funcs = QD_RENDER_FUNCS{};
    if (g_render.users > 0 && --g_render.users == 0) {
        FreeSiblingLibrary(g_render.module);
        g_render.module = nullptr;
    }
}

uint32_t FisheyeLibraryUsers()
{
    std::lock_guard<std::mutex> g(g_render.lock);
    return g_render.users;
}

uint32_t EnhanceLibraryAcquire(QD_VIE_FUNCS* funcs)
{
    std::lock_guard<std::mutex> g(g_vie.lock);
    if (!LoadSiblingLibrary(&g_vie.module, "libQD_VIE.so"))
        return QD_ERR_NOT_SUPPORTED;
    *funcs = QD_VIE_FUNCS{};
    if (!ResolveVie(g_vie.module, funcs)) {
        *funcs = QD_VIE_FUNCS{};
        if (g_vie.users == 0) {
            FreeSiblingLibrary(g_vie.module);
            g_vie.module = nullptr;
        }
        return QD_ERR_NOT_SUPPORTED;
    }
    ++g_vie.users;
    return QD_OK;
}

void EnhanceLibraryRelease(QD_VIE_FUNCS* funcs)
{
    std::lock_guard<std::mutex> g(g_vie.lock);
    *funcs = QD_VIE_FUNCS{};
    if (g_vie.users > 0 && --g_vie.users == 0) {
        FreeSiblingLibrary(g_vie.module);
        g_vie.module = nullptr;
    }
}

bool FisheyeLibrariesEnd()
{
    bool unused = true;
    for (Library* l : {&g_render, &g_vie}) {
        std::lock_guard<std::mutex> g(l->lock);
        if (l->users != 0) {
            unused = false;
        } else if (l->module) {
            FreeSiblingLibrary(l->module);
            l->module = nullptr;
        }
    }
    return unused;
}
