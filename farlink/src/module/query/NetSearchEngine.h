// The search engine: one interface over two module tables, the recording
// searches (kind 0, module 2) and the log searches (kind 1, module 3). Every
// operation takes the kind and works on the table it names.
#pragma once

#include <cstdint>

#include "base/baseengine/BaseModule.h"
#include "base/baseengine/ModuleTable.h"
#include "module/query/NetSearchFile.h"
#include "module/query/NetSearchLog.h"
#include "module/query/SearchStartInfo.h"

// The operations of a search in the order a caller uses them. A handle belongs to the table of the
// kind it was started with, so the later calls must pass that same kind.
class CNetSearchInterface {
public:
    virtual ~CNetSearchInterface() {}
    virtual int Init(uint32_t kind) = 0;
    virtual int Fini(uint32_t kind) = 0;
    // On success the search counts as one of the user's module sessions until FindClose stops it.
    virtual int FindStart(int32_t user, uint32_t kind, const SEARCH_START_INFO* info, int32_t* handle) = 0;
    virtual int FindClose(int32_t handle, uint32_t kind) = 0;
    virtual int FindNext(int32_t handle, uint32_t kind, void* record, uint32_t size, int32_t* code) = 0;
    // Differs from FindNext only for kind 0.
    virtual int FindNextFile_V40(int32_t handle, uint32_t kind, void* record, uint32_t size, int32_t* code) = 0;
    // Hands over the socket of a device that connected back. The user must be the one who started
    // the search, and the search must not have a link yet.
    virtual int Start3GSearch(int32_t user, int32_t handle, uint32_t kind, int32_t socket) = 0;
};

using CNetSearchLogModule =
    CBaseModule<CNetSearchBase, ModuleParams::SearchLog.id, CNetSearchLog, ModuleParams::SearchLog.cap>;
using CNetSearchFileModule =
    CBaseModule<CNetSearchBase, ModuleParams::SearchFile.id, CNetSearchFile, ModuleParams::SearchFile.cap>;

// Both bases offer the same static functions, so an unqualified call such as EngineInit would be
// ambiguous; the methods name the table they mean.
class CNetSearchEngine : public CNetSearchInterface, public CNetSearchLogModule, public CNetSearchFileModule {
public:
    int Init(uint32_t kind) override;
    int Fini(uint32_t kind) override;
    int FindStart(int32_t user, uint32_t kind, const SEARCH_START_INFO* info, int32_t* handle) override;
    int FindClose(int32_t handle, uint32_t kind) override;
    int FindNext(int32_t handle, uint32_t kind, void* record, uint32_t size, int32_t* code) override;
    int FindNextFile_V40(int32_t handle, uint32_t kind, void* record, uint32_t size, int32_t* code) override;
    int Start3GSearch(int32_t user, int32_t handle, uint32_t kind, int32_t socket) override;
};

// Returns the one shared engine; the caller does not own it.
CNetSearchEngine* GetNetSearchEngineInstance();

// The close-by-user functions of the two tables.
int ForceCloseNetSearchFileSessions(int32_t user);
// Covers the log table only; the function above covers the recordings.
int ForceCloseNetSearchSessions(int32_t user);
