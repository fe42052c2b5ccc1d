// Every module of the framework with its id, its session cap and its block
// pool. A module's code reads its row here; a new module adds its row.
#pragma once

#include <cstdint>

struct MODULE_PARAMS {
    uint32_t id;       // index in the close registry and module number of the user table
    uint32_t cap;      // session table length and modulus of the round-robin search
    uint32_t chunk;    // pool blocks made at a time; 0 = sessions come from the heap
    uint32_t poolMax;  // pool blocks at most
};

namespace ModuleParams {
constexpr MODULE_PARAMS Preview{0, 512, 16, 512};
constexpr MODULE_PARAMS VOD{1, 512, 4, 512};
// The two searches share one heap-only pool whose block size is 64.
constexpr MODULE_PARAMS SearchFile{2, 512, 0, 0};
constexpr MODULE_PARAMS SearchLog{3, 512, 0, 0};
constexpr uint32_t kSearchPoolBlockSize = 64;
constexpr MODULE_PARAMS Serial{4, 512, 32, 512};
constexpr MODULE_PARAMS Upgrade{5, 512, 4, 512};
constexpr MODULE_PARAMS Format{6, 512, 8, 512};
constexpr MODULE_PARAMS Alarm{7, 1024, 8, 1024};
constexpr MODULE_PARAMS VoiceTalk{8, 512, 4, 512};
// Id 9 is not used by the product.
constexpr uint32_t kUnusedModuleId = 9;
constexpr MODULE_PARAMS VoiceCast{10, 100, 4, 512};
constexpr MODULE_PARAMS PassiveDecode{11, 512, 32, 512};
constexpr MODULE_PARAMS EmailTest{12, 512, 8, 512};
constexpr MODULE_PARAMS Backup{13, 512, 8, 512};
constexpr MODULE_PARAMS InquestUpload{14, 512, 4, 512};
constexpr MODULE_PARAMS Expand{15, 512, 8, 512};
constexpr MODULE_PARAMS FastConfig{16, 512, 8, 512};
constexpr MODULE_PARAMS NetworkFlow{17, 512, 8, 512};
constexpr MODULE_PARAMS Cms{18, 2048, 8, 2048};
constexpr MODULE_PARAMS LongCfg{19, 512, 4, 512};
constexpr MODULE_PARAMS AlarmUpgrade{20, 512, 4, 512};
constexpr MODULE_PARAMS PicUpload{21, 512, 4, 512};
constexpr MODULE_PARAMS AudioUploadDownload{22, 512, 4, 512};
constexpr MODULE_PARAMS FaceSearch{23, 512, 8, 512};
constexpr MODULE_PARAMS DVCSUpgrade{24, 512, 8, 512};
constexpr MODULE_PARAMS Download{25, 512, 4, 512};
constexpr MODULE_PARAMS T1Test{26, 512, 4, 512};
constexpr MODULE_PARAMS PassiveTrans{27, 512, 8, 512};
constexpr MODULE_PARAMS UnpackUpgrade{28, 512, 4, 512};
}  // namespace ModuleParams
