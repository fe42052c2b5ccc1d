#include "module/config/ConvertCfgFamily.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/picture/PictureCfg.h"

WireSpan ContextWire(const CONFIG_PARAM* ctx)
{
    uint64_t n = ctx->dwDirection != 0 ? ctx->dwDVRReturn : ctx->dwTempBufSize;
    return WireSpan{static_cast<uint8_t*>(ctx->lpWireBuffer), n};
}

ApiSpan ContextApi(const CONFIG_PARAM* ctx)
{
    return ApiSpan{static_cast<uint8_t*>(ctx->lpSdkBuffer), ctx->dwSdkBufSize};
}

namespace {

constexpr int kDeclined = -1;

int M4175(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a)
{
    return ConvertCfg4175(w, a, int(ctx->dwDirection), ctx->dwDevVersion);
}
int M4199(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCompressionCfg(w, a, int(ctx->dwDirection)); }
int M4262(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a)
{
    return ConvertCfg6179(w, a, int(ctx->dwDirection), ctx->byConvFlag);
}

// 4105: six 32-bit values, each swapped, converted by the family itself.
constexpr FieldDesc kCfg4105Fields[] = {fld::Repeat(fld::U32(0, 0), 6, 4, 4)};
FLK_RECORD(kCfg4105, kCfg4105Fields, 24, 24, 0, 0);
constexpr RecordPolicy kCfg4105Policy{"ConvertCfgFamilyA", HeadForm::None, HeadCompare::Equal, ApiSizeRule::LeaveZero,
                                      ClearRule::Whole, 6, 17, false};
int M4105(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a)
{
    return ConvertRecord(kCfg4105, kCfg4105Policy, w, a, int(ctx->dwDirection));
}

// 9110: one 32-bit value swapped, converted by the family itself.
constexpr FieldDesc kCfg9110Fields[] = {fld::U32(0, 0)};
FLK_RECORD(kCfg9110, kCfg9110Fields, 4, 4, 0, 0);
constexpr RecordPolicy kCfg9110Policy{"ConvertCfgFamilyB", HeadForm::None, HeadCompare::Equal, ApiSizeRule::LeaveZero,
                                      ClearRule::Whole, 6, 17, false};
int M9110(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a)
{
    return ConvertRecord(kCfg9110, kCfg9110Policy, w, a, int(ctx->dwDirection));
}

const FamilyKey kFamilyAKeys[] = {
    {3368, "GetITSCompositeCfg3368", nullptr},
    {4105, "ConvertCfgFamilyA", M4105},
    {3369, "ConvertITSCompositeCfg3369", nullptr},
    {3392, "ConvertCfg3392", nullptr},
    {3393, "ConvertCfg3392", nullptr},
    {4096, "ConvertCfg4096", nullptr},
    {4097, "ConvertCfg4097", nullptr},
    {4098, "ConvertCfg4098", nullptr},
    {4099, "ConvertCfg4099", nullptr},
    {4100, "ConvertCfg4100", nullptr},
    {4101, "ConvertCfg4101", nullptr},
    {4102, "ConvertCfg4102", nullptr},
    {4103, "ConvertCfg4103", nullptr},
    {4104, "ConvertCfg4104", nullptr},
    {4106, "ConvertCfg4106", nullptr},
    {4107, "ConvertCfg4107", nullptr},
    {4108, "ConvertUserCfg", nullptr},
    {4109, "ConvertCfg4109", nullptr},
    {4110, "ConvertCfg4110", nullptr},
    {4111, "ConvertCfg4111", nullptr},
    {4117, "ConvertCfg4117", nullptr},
    {4120, "ConvertUserCfgEx", nullptr},
    {4122, "ConvertCfg4122", nullptr},
    {4123, "ConvertCfg4123", nullptr},
    {4131, "ConvertCfg4131", nullptr},
    {4132, "ConvertCfg4132", nullptr},
    {4133, "ConvertCfg4133", nullptr},
    {4134, "ConvertCfg4134", nullptr},
    {4136, "ConvertCfg4136", nullptr},
    {4138, "ConvertCfg4138", nullptr},
    {4140, "ConvertCfg4140", nullptr},
    {4153, "ConvertCfg4153", nullptr},
    {4162, "ConvertCfg4162", nullptr},
    {4174, "ConvertNetCfg", nullptr},
    {4175, "ConvertCfg4175", M4175},
    {4176, "ConvertCfg4176", nullptr},
    {4177, "ConvertUserCfgV30", nullptr},
    {4178, "ConvertCfg4178", nullptr},
    {4180, "ConvertCfg4180", nullptr},
    {4184, "ConvertCfg4184", nullptr},
    {4186, "ConvertCfg4186", nullptr},
    {4187, "ConvertCfg4187", nullptr},
    {4189, "ConvertCfg4189", nullptr},
    {4191, "ConvertCfg4191", nullptr},
    {4192, "ConvertCfg4192", nullptr},
    {4193, "ConvertCfg4193", nullptr},
    {4197, "ConvertCfg4197", nullptr},
    {4198, "ConvertCfg4198", nullptr},
    {4199, "ConvertCompressionCfg", M4199},
    {4200, "ConvertCfg4200", nullptr},
    {4202, "ConvertCfg4202", nullptr},
    {4208, "ConvertCfg4208", nullptr},
    {4209, "ConvertCfg4209", nullptr},
    {4210, "ConvertCfg4210", nullptr},
    {4211, "ConvertCfg4211", nullptr},
    {4212, "ConvertCfg4212", nullptr},
    {4213, "ConvertRectShort", nullptr},
    {4214, "ConvertCfg4214", nullptr},
    {4215, "ConvertCfg4215", nullptr},
    {4217, "ConvertCfg4217", nullptr},
    {4218, "ConvertCfg4218", nullptr},
    {4219, "ConvertCfg4219", nullptr},
    {4220, "ConvertCfg4220", nullptr},
    {4224, "ConvertNetCfgEx", nullptr},
    {4241, "ConvertCfg4241", nullptr},
    {4242, "ConvertCfg4242", nullptr},
    {4243, "ConvertCfg4243", nullptr},
    {4244, "ConvertCfg4244", nullptr},
    {4245, "ConvertCfg4245", nullptr},
    {4246, "ConvertCfg4246", nullptr},
    {4247, "ConvertCfg4247", nullptr},
    {4248, "ConvertCfg4248", nullptr},
    {4249, "ConvertCfg4249", nullptr},
    {4250, "ConvertCfg4250", nullptr},
    {4256, "ConvertCfg4256", nullptr},
    {4257, "ConvertCfg4257", nullptr},
    {4258, "ConvertCfg4258", nullptr},
    {4260, "ConvertCfg4260", nullptr},
    {4261, "ConvertCfg4261", nullptr},
    {4262, "ConvertCfg6179", M4262},
    {4263, "ConvertCfg4263", nullptr},
    {4264, "ConvertCfg4264", nullptr},
    {4265, "ConvertCfg4265", nullptr},
    {4266, "ConvertUserCfgV40", nullptr},
    {4267, "ConvertCfg4267", nullptr},
    {4269, "ConvertCfg4269", nullptr},
    {6303, "ConvertCfg6303", nullptr},
    {6304, "ConvertCfg6303", nullptr},
    {6501, "ConvertCfg6501", nullptr},
    {8017, "ConvertCfg8017", nullptr},
    {8018, "ConvertCfg8017", nullptr},
    {9118, "ConvertCfg9118", nullptr},
    {9119, "ConvertCfg9118", nullptr},
    {12325, "ConvertCfg12325", nullptr},
    {12330, "ConvertCfg12330", nullptr},
    {12332, "ConvertCfg12332", nullptr},
    {12333, "ConvertCfg12333", nullptr},
    {12334, "ConvertCfg12334", nullptr},
    {16401, "ConvertCfg16401", nullptr},
    {16402, "ConverPresetName", nullptr},
    {20593, "ConvertCfg20593", nullptr},
    {20594, "ConvertCfg20594", nullptr},
    {20595, "ConvertCfg20595", nullptr},
    {20596, "ConvertWallCfg", nullptr},
    {20597, "ConvertCfg20597", nullptr},
    {20608, "ConvertCfg9050", nullptr},
    {20609, "ConvertCfg9036", nullptr},
    {20610, "ConvertCfg9038", nullptr},
    {20611, "ConvertCfg9040", nullptr},
    {20612, "ConvertCfg9045", nullptr},
    {20613, "ConvertCfg9048", nullptr},
    {20614, "ConvertCfg9060", nullptr},
    {20615, "ConvertCfg20615", nullptr},
    {20616, "ConvertCfg20616", nullptr},
};
const FamilyKey kFamilyBKeys[] = {
    {3400, "ConvertCfg3400", nullptr},
    {3401, "ConvertCfg3400", nullptr},
    {9110, "ConvertCfgFamilyB", M9110},
    {147, "ConvertCfg147", nullptr},
    {148, "ConvertCfg147", nullptr},
    {1097, "ConvertCalibrateTime", nullptr},
    {1098, "ConvertCfg1098", nullptr},
    {1114, "ConvertCfg1114", nullptr},
    {1115, "ConvertCfg1114", nullptr},
    {1332, "ConvertCfg1332", nullptr},
    {1333, "ConvertCfg1332", nullptr},
    {1335, "ConvertCfg1335", nullptr},
    {1720, "ConvertCfg1720", nullptr},
    {1721, "ConvertCfg1720", nullptr},
    {1722, "ConvertCfg1722", nullptr},
    {1723, "ConvertCfg1722", nullptr},
    {1724, "ConvertCfg1724", nullptr},
    {2070, "ConvertCfg2070", nullptr},
    {2071, "ConvertCfg2070", nullptr},
    {3007, "ConvertCfg3007", nullptr},
    {3008, "ConvertCfg3007", nullptr},
    {3019, "ConvertCfg3019", nullptr},
    {3020, "ConvertCfg3019", nullptr},
    {3102, "ConvertTestSpot", nullptr},
    {3103, "ConvertTestSpot", nullptr},
    {3104, "ConvertCabinetCfg", nullptr},
    {3105, "ConvertCabinetCfg", nullptr},
    {3107, "ConvertMatrixCfg3107", nullptr},
    {3108, "ConvertMatrixCfg3107", nullptr},
    {3109, "ConvertMatrixCfg3109", nullptr},
    {3110, "ConvertMatrixCfg3109", nullptr},
    {3111, "ConvertMatrixCfg3111", nullptr},
    {3112, "ConvertMatrixCfg3111", nullptr},
    {3113, "ConvertMatrixCfg3113", nullptr},
    {3114, "ConvertMatrixCfg3113", nullptr},
    {3226, "ConvertCfg3226", nullptr},
    {3227, "ConvertCfg3227", nullptr},
    {3228, "ConvertCfg3228", nullptr},
    {3229, "ConvertCfg3228", nullptr},
    {3237, "ConvertCfg3237", nullptr},
    {3238, "ConvertCfg3237", nullptr},
    {3239, "ConvertCfg3239", nullptr},
    {3259, "ConvertMatrixCfg3259", nullptr},
    {3260, "ConvertMatrixCfg3259", nullptr},
    {3303, "ConvertCfg3303", nullptr},
    {3304, "ConvertCfg3303", nullptr},
    {3305, "ConvertCfg3305", nullptr},
    {3306, "ConvertCfg3305", nullptr},
    {3307, "ConvertCfg3307", nullptr},
    {3308, "ConvertCfg3307", nullptr},
    {3309, "ConvertCfg3309", nullptr},
    {3310, "ConvertCfg3309", nullptr},
    {3354, "ConvertCorridorMode", nullptr},
    {3355, "ConvertCorridorMode", nullptr},
    {3380, "ConvertCfg3380", nullptr},
    {3381, "ConvertCfg3380", nullptr},
    {5090, "ConvertCfg5090", nullptr},
    {5091, "ConvertCfg5090", nullptr},
    {5092, "ConvertCfg5092", nullptr},
    {5093, "ConvertCfg5092", nullptr},
    {5095, "ConvertCfg5095", nullptr},
    {5096, "ConvertCfg5096", nullptr},
    {5097, "ConvertTimeSignCfg", nullptr},
    {5098, "ConvertTimeSignCfg", nullptr},
    {5104, "ConvertCfg5104", nullptr},
    {6001, "ConvertCfg6001", nullptr},
    {6002, "ConvertCfg6001", nullptr},
    {6005, "ConvertCfg6005", nullptr},
    {6006, "ConvertCfg6005", nullptr},
    {6008, "ConvertCfg6008", nullptr},
    {6009, "ConvertCfg6009", nullptr},
    {6012, "ConvertCfg6012", nullptr},
    {6013, "ConvertCfg6013", nullptr},
    {6014, "ConvertCfg6013", nullptr},
    {6035, "ConvertCfg6035", nullptr},
    {6036, "ConvertCfg6035", nullptr},
    {6100, "ConvertCfg6100", nullptr},
    {6101, "ConvertCfg6101", nullptr},
    {6102, "ConvertCfg6102", nullptr},
    {6118, "ConvertCfg6118", nullptr},
    {6119, "ConvertCfg6118", nullptr},
    {6120, "ConvertCfg6120", nullptr},
    {6121, "ConvertCfg6120", nullptr},
    {6124, "ConvertCfg6124", nullptr},
    {6125, "ConvertCfg6124", nullptr},
    {6126, "ConvertCfg6126", nullptr},
    {6127, "ConvertCfg6127", nullptr},
    {6128, "ConvertCfg6127", nullptr},
    {6130, "ConvertCfg6130", nullptr},
    {6131, "ConvertCfg6130", nullptr},
    {6132, "ConvertCfg6132", nullptr},
    {6133, "ConvertCfg6132", nullptr},
    {6134, "ConvertCfg6134", nullptr},
    {6135, "ConvertCfg6134", nullptr},
    {6136, "ConvertCfg6136", nullptr},
    {6137, "ConvertCfg6136", nullptr},
    {6140, "ConvertCfg6140", nullptr},
    {6141, "ConvertCfg6140", nullptr},
    {6147, "ConvertCfg6147", nullptr},
    {6148, "ConvertCfg6148", nullptr},
    {6149, "ConvertCfg6148", nullptr},
    {6150, "ConvertCfg6150", nullptr},
    {6151, "ConvertCfg6150", nullptr},
    {6152, "ConvertCfg6152", nullptr},
    {6153, "ConvertCfg6152", nullptr},
    {6164, "ConvertMRDSearchResult", nullptr},
    {6165, "ConvertAccessDeviceChannelInfo", nullptr},
    {6166, "ConvertPreviewSwitchCfg", nullptr},
    {6167, "ConvertPreviewSwitchCfg", nullptr},
    {6168, "ConvertXVRCfg6168", nullptr},
    {6169, "ConvertXVRCfg6168", nullptr},
    {6170, "ConvertXVRCfg6170", nullptr},
    {6171, "ConvertXVRCfg6170", nullptr},
    {6175, "ConvertXVRCfg6175", nullptr},
    {6176, "ConvertXVRCfg6175", nullptr},
    {6201, "ConvertCfg6201", nullptr},
    {6214, "ConvertXVRCfg6214", nullptr},
    {6215, "ConvertXVRCfg6214", nullptr},
    {6218, "ConvertXVRCfg6218", nullptr},
    {6219, "ConvertXVRCfg6218", nullptr},
    {6301, "ConvertCfg6301", nullptr},
    {6302, "ConvertCfg6301", nullptr},
    {6405, "ConvertCfg6405", nullptr},
    {6406, "ConvertVQDLoopDiagCfg", nullptr},
    {6407, "ConvertVQDLoopDiagCfg", nullptr},
    {9009, "ConvertCfg9009", nullptr},
    {9010, "ConvertCfg9010", nullptr},
    {9013, "ConvertCfg9013", nullptr},
    {9104, "ConvertMatrixCfg9104", nullptr},
    {9106, "ConvertMatrixCfg9106", nullptr},
    {9107, "ConvertMatrixCfg9106", nullptr},
    {9108, "ConvertMatrixCfg9108", nullptr},
    {9109, "ConvertMatrixCfg9108", nullptr},
    {9120, "ConvertCfg9120", nullptr},
    {9121, "ConvertCfg9120", nullptr},
    {9122, "ConvertCfg9122", nullptr},
    {9123, "ConvertCfg9122", nullptr},
    {9124, "ConvertCfg9124", nullptr},
    {9125, "ConvertCfg9124", nullptr},
    {9127, "ConvertCfg9127", nullptr},
    {10001, "ConvertRS485WorkMode", nullptr},
    {10002, "ConvertRS485WorkMode", nullptr},
    {10003, "ConvertTransParentChanCfg", nullptr},
    {10004, "ConvertTransParentChanCfg", nullptr},
    {0x26001, "ConvertCfg155649", nullptr},
    {0x26002, "ConvertCfg155649", nullptr},
    {0xFFFFFF1, "ConvertCfgFFFFFF1", nullptr},
    {0xFFFFFF2, "ConvertCfgFFFFFF1", nullptr},
    {0xFFFFFF3, "ConvertCfgFFFFFF1", nullptr},
    {0xFFFFFF4, "ConvertCfgFFFFFF1", nullptr},
    {0xFFFFFF5, "ConvertCfgFFFFFF1", nullptr},
    {0xFFFFFF6, "ConvertCfgFFFFFF1", nullptr},
    {0xFFFFFF7, "ConvertCfgFFFFFF7", nullptr},
    {0xFFFFFF8, "ConvertCfgFFFFFF7", nullptr},
};
const FamilyKey kFamilyCKeys[] = {
    {1018, "ConvertCfg1018", nullptr},
    {1746, "ConvertWallSceneCfgEx", nullptr},
    {1747, "ConvertWallSceneCfgEx", nullptr},
    {3017, "ConvertVideoTriggerParam", nullptr},
    {3018, "ConvertVideoTriggerParam", nullptr},
    {3117, "ConvertCfg3117", nullptr},
    {3118, "ConvertCfg3117", nullptr},
    {3121, "ConvertCfg3121", nullptr},
    {3122, "ConvertCfg3121", nullptr},
    {3126, "ConvertCfg3126", nullptr},
    {3127, "ConvertCfg3126", nullptr},
    {3216, "ConvertMutiStreamCompressionParam", nullptr},
    {3217, "ConvertMutiStreamCompressionParam", nullptr},
    {3224, "ConvertPresetCfg", nullptr},
    {3225, "ConvertPtzCruiseCfg", nullptr},
    {3248, "ConvertCfg3248", nullptr},
    {3251, "ConvertCfg3251", nullptr},
    {3252, "ConvertCfg3251", nullptr},
    {3253, "ConvertCfg3253", nullptr},
    {3254, "ConvertCfg3253", nullptr},
    {3276, "ConvertBatchPtzLimitCfg", nullptr},
    {3277, "ConvertBatchPtzLimitCfg", nullptr},
    {3285, "ConvertBatchPrivacyMasksCfg", nullptr},
    {3286, "ConvertBatchPrivacyMasksCfg", nullptr},
    {3349, "ConvertRoiDetectNum", nullptr},
    {3350, "ConvertRoiDetectCfg", nullptr},
    {3351, "ConvertRoiDetectCfg", nullptr},
    {3352, "ConvertFaceDetect", nullptr},
    {3353, "ConvertFaceDetect", nullptr},
    {3356, "ConvertCfg3356", nullptr},
    {3357, "ConvertCfg3356", nullptr},
    {3360, "ConvertLineDetection", nullptr},
    {3361, "ConvertLineDetection", nullptr},
    {3362, "ConvertCfg3362", nullptr},
    {3363, "ConvertCfg3362", nullptr},
    {3364, "ConvertCfg3364", nullptr},
    {3365, "ConvertCfg3364", nullptr},
    {3366, "ConvertCfg3366", nullptr},
    {3367, "ConvertCfg3366", nullptr},
    {3384, "ConvertAudioName", nullptr},
    {3385, "ConvertAudioName", nullptr},
    {3394, "ConvertBatchIOOutCfg", nullptr},
    {3395, "ConvertBatchIOOutCfg", nullptr},
    {3403, "ConvertBatchAlarmRelCfg", nullptr},
    {3404, "ConvertBatchAlarmRelCfg", nullptr},
    {3405, "ConvertBatchPDCRuleCfgV42", nullptr},
    {3406, "ConvertBatchPDCRuleCfgV42", nullptr},
    {3407, "ConvertBatchHeatMapCfg", nullptr},
    {3408, "ConvertBatchHeatMapCfg", nullptr},
    {5022, "BatchVCACtrlInfoConvert", nullptr},
    {5023, "BatchVCACtrlInfoConvert", nullptr},
    {5040, "ConvertVcaCfg5040", nullptr},
    {5041, "ConvertVcaCfg5040", nullptr},
    {5057, "ConvertCfg5057", nullptr},
    {5058, "BatchITSCloudStorageCfgConvert", nullptr},
    {5059, "BatchITSCloudStorageCfgConvert", nullptr},
    {5072, "BatchITSOverlapCfgConvert", nullptr},
    {5073, "BatchITSOverlapCfgConvert", nullptr},
    {5074, "ConvertCfg5074", nullptr},
    {5075, "ConvertCfg5074", nullptr},
    {5081, "ConvertCfg5081", nullptr},
    {5084, "ConvertITSCfg5084", nullptr},
    {5085, "ConvertITSCfg5084", nullptr},
    {5099, "ConvertCfg5099", nullptr},
    {5102, "ConvertVqdStreamList", nullptr},
    {5103, "ConvertMonitorPlanVQDCfg", nullptr},
    {5108, "ConvertMonitorPlanVQDCfg", nullptr},
    {5105, "ConvertMonitorRecordInfo", nullptr},
    {5106, "ConvertMonitorVQDCfg", nullptr},
    {5107, "ConvertMonitorVQDCfg", nullptr},
    {6017, "ConvertStreamRecordStatus", nullptr},
    {6018, "ConvertStreamRecordStatus", nullptr},
    {6019, "ConvertStreamRecordPlan", nullptr},
    {6020, "ConvertStreamRecordPlan", nullptr},
    {6021, "ConvertStreamRecordStatus", nullptr},
    {6022, "ConvertStreamRecordStatus", nullptr},
    {6024, "ConvertStreamSrcInfoV40", nullptr},
    {6025, "ConvertStreamSrcInfoV40", nullptr},
    {6105, "ConvertCfg6105", nullptr},
    {6162, "ConvertCfg6162", nullptr},
    {6163, "ConvertCfg6162", nullptr},
    {6190, "ConvertCfg6190", nullptr},
    {6191, "ConvertCfg6190", nullptr},
    {6210, "ConvertUserRightCfg", nullptr},
    {6211, "ConvertUserRightCfg", nullptr},
    {9001, "ConvertMatrixWall", nullptr},
    {9002, "ConvertMatrixWall", nullptr},
    {9003, "ConvertMatrixWallEx", nullptr},
    {9004, "ConvertMatrixWallEx", nullptr},
    {9020, "ConvertMatrixWallEx", nullptr},
    {9021, "ConvertMatrixWallEx", nullptr},
    {9007, "ConvertWallSceneCfg", nullptr},
    {9008, "ConvertWallSceneCfg", nullptr},
    {9023, "ConvertWallSceneCfg", nullptr},
    {9024, "ConvertWallSceneCfg", nullptr},
    {9011, "ConvertWallOutputParam", nullptr},
    {9012, "ConvertWallOutputParam", nullptr},
    {9101, "ConvertCompressionCfgBatch", nullptr},
    {9102, "ConvertCompressionCfgBatch", nullptr},
    {9103, "ConvertTransStatus", nullptr},
    {9105, "ConvertStreamSrcCfg", nullptr},
    {9111, "ConvertMatrixCfg9111", nullptr},
    {9112, "ConvertMatrixCfg9111", nullptr},
    {9113, "ConvertMatrixCfg9113", nullptr},
    {9114, "ConvertMatrixCfg9114", nullptr},
    {9115, "ConvertMatrixCfg9115", nullptr},
    {9116, "ConvertMatrixCfg9115", nullptr},
    {9117, "ConvertMatrixCfg9115", nullptr},
    {20000, "ConvertCfg20000", nullptr},
    {0xFFFFFFB, "ConvertCfgFFFFFFB", nullptr},
    {0xFFFFFFC, "ConvertCfgFFFFFFB", nullptr},
    {0xFFFFFFD, "ConvertCfgFFFFFFB", nullptr},
    {0xFFFFFFE, "ConvertCfgFFFFFFB", nullptr},
    {0xFFFFFFF, "ConvertCfgFFFFFFB", nullptr},
    {0x10000000, "ConvertCfgFFFFFFB", nullptr},
    {0x10000001, "ConvertCfg10000001", nullptr},
    {0x10000002, "ConvertCfg10000001", nullptr},
};
const FamilyKey kFamilyUserKeys[] = {
    {4201, "ConvertIpParaCfg", nullptr},
    {4216, "ConvertIpParaCfgV31", nullptr},
    {4221, "ConvertIpParaCfgV40", nullptr},
};

const FamilyKey* FindKey(const FamilyKey* keys, size_t n, uint32_t key)
{
    for (size_t i = 0; i < n; ++i) {
        if (keys[i].key == key) {
            return &keys[i];
        }
    }
    return nullptr;
}

int RunKey(CONFIG_PARAM* ctx, const FamilyKey* keys, size_t n, uint32_t key)
{
    const FamilyKey* k = FindKey(keys, n, key);
    if (k == nullptr || k->member == nullptr) {
        return kDeclined;
    }
    return k->member(ctx, ContextWire(ctx), ContextApi(ctx));
}

#define KEYS(a) a, sizeof a / sizeof a[0]

} // namespace

const FamilyKeyMap kFamilyKeyMaps[] = {
    {"ConvertCfgFamilyC", false, KEYS(kFamilyCKeys)},
    {"ConvertCfgFamilyB", false, KEYS(kFamilyBKeys)},
    {"ConvertCfgFamilyUser", true, KEYS(kFamilyUserKeys)},
    {"ConvertCfgFamilyA", true, KEYS(kFamilyAKeys)},
};
const size_t kFamilyKeyMapCount = sizeof kFamilyKeyMaps / sizeof kFamilyKeyMaps[0];

int ConvertCfgFamilyEntry(CONFIG_PARAM* ctx)
{
    // 0x10000003/4 have a row but no converter; their selector refuses them first.
    (void)ctx;
    return kDeclined;
}

int ConvertCfgFamilyC(CONFIG_PARAM* ctx) { return RunKey(ctx, KEYS(kFamilyCKeys), ctx->dwCommand); }

int ConvertCfgFamilyD(CONFIG_PARAM* ctx)
{
    if (ctx->dwCommand != 0x20001 || ctx->dwDirection != 0) {
        return kDeclined;
    }
    uint32_t n = ctx->dwSdkBufSize;
    if (ctx->lpWireBuffer == nullptr || ctx->lpSdkBuffer == nullptr || n > 1024 || n > ctx->dwTempBufSize) {
        SetLastErrorNumber(17);
        return kDeclined;
    }
    std::memcpy(ctx->lpWireBuffer, ctx->lpSdkBuffer, n);
    return 0;
}

int ConvertCfgFamilyB(CONFIG_PARAM* ctx) { return RunKey(ctx, KEYS(kFamilyBKeys), ctx->dwCommand); }

int ConvertCfgFamilyUser(CONFIG_PARAM* ctx) { return RunKey(ctx, KEYS(kFamilyUserKeys), ctx->dwInterCommand); }

int ConvertCfgFamilyA(CONFIG_PARAM* ctx) { return RunKey(ctx, KEYS(kFamilyAKeys), ctx->dwInterCommand); }

const FamilySlot kFamilySlots[kFamilySlotCount] = {
    {"ConvertCfgFamilyEntry", ConvertCfgFamilyEntry},
    {"ConvertCfgFamilyC", ConvertCfgFamilyC},
    {"ConvertCfgFamilyD", ConvertCfgFamilyD},
    {"ConvertCfgFamilyB", ConvertCfgFamilyB},
    {"ConvertCfgFamilyUser", ConvertCfgFamilyUser},
    {"ConvertCfgFamilyA", ConvertCfgFamilyA},
    {"ConvertMiscCfgParam", nullptr},
    {"ConvertIPCParam", nullptr},
    {"ConvertVcaParam", nullptr},
    {"ConvertVcaParam2", nullptr},
    {"ConvertMatrixParam", nullptr},
    {"ConvertSnapParam", nullptr},
    {"ConvertAlarmHostParam", nullptr},
    {"ConvertRaidParam", nullptr},
    {"ConvertVCSParam", nullptr},
};
