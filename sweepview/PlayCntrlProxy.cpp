#include "PlayCntrlProxy.h"

CPlayCntrlProxy::CPlayCntrlProxy(CPlayControl* impl) : m_pImpl(impl) {}

CPlayCntrlProxy::~CPlayCntrlProxy() { delete m_pImpl; }

bool CPlayCntrlProxy::OpenFile(const QString& path, int unused, bool encrypted, const char* key) { return m_pImpl ? m_pImpl->OpenFile(path, unused, encrypted, key) : false; }
bool CPlayCntrlProxy::Play(HWND window) { return m_pImpl ? m_pImpl->Play(window) : false; }
bool CPlayCntrlProxy::Pause(int pause) { return m_pImpl ? m_pImpl->Pause(pause) : false; }
bool CPlayCntrlProxy::Stop() { return m_pImpl ? m_pImpl->Stop() : false; }
bool CPlayCntrlProxy::OneByOne() { return m_pImpl ? m_pImpl->OneByOne() : false; }
bool CPlayCntrlProxy::OneByOneBack() { return m_pImpl ? m_pImpl->OneByOneBack() : false; }
bool CPlayCntrlProxy::Fast() { return m_pImpl ? m_pImpl->Fast() : false; }
bool CPlayCntrlProxy::Slow() { return m_pImpl ? m_pImpl->Slow() : false; }
bool CPlayCntrlProxy::RefreshPlayEx() { return m_pImpl ? m_pImpl->RefreshPlayEx() : false; }
bool CPlayCntrlProxy::PlaySound() { return m_pImpl ? m_pImpl->PlaySound() : false; }
bool CPlayCntrlProxy::StopSound() { return m_pImpl ? m_pImpl->StopSound() : false; }
bool CPlayCntrlProxy::SetVolume(int volume) { return m_pImpl ? m_pImpl->SetVolume(volume) : false; }
bool CPlayCntrlProxy::SetPlayedTimeEx(int milliseconds) { return m_pImpl ? m_pImpl->SetPlayedTimeEx(milliseconds) : false; }
int CPlayCntrlProxy::GetFileTime() { return m_pImpl ? m_pImpl->GetFileTime() : 0; }
int CPlayCntrlProxy::GetPlayedTimeEx() { return m_pImpl ? m_pImpl->GetPlayedTimeEx() : 0; }
bool CPlayCntrlProxy::RegisterDrawFun(VCX_DrawCallBack callback, void* user) { return m_pImpl ? m_pImpl->RegisterDrawFun(callback, user) : false; }
bool CPlayCntrlProxy::FEC_Enable() { return m_pImpl ? m_pImpl->FEC_Enable() : false; }
bool CPlayCntrlProxy::FEC_Disable() { return m_pImpl ? m_pImpl->FEC_Disable() : false; }
bool CPlayCntrlProxy::FEC_GetPort(int* subPort, tagFECPlaceType place, tagFECCorrectType correct) { return m_pImpl ? m_pImpl->FEC_GetPort(subPort, place, correct) : false; }
bool CPlayCntrlProxy::FEC_DelPort(int subPort) { return m_pImpl ? m_pImpl->FEC_DelPort(subPort) : false; }
bool CPlayCntrlProxy::FEC_SetParam(int subPort, tagFECParam* param) { return m_pImpl ? m_pImpl->FEC_SetParam(subPort, param) : false; }
bool CPlayCntrlProxy::FEC_GetParam(int subPort, tagFECParam* param) { return m_pImpl ? m_pImpl->FEC_GetParam(subPort, param) : false; }
bool CPlayCntrlProxy::FEC_SetWnd(int subPort, HWND window) { return m_pImpl ? m_pImpl->FEC_SetWnd(subPort, window) : false; }
bool CPlayCntrlProxy::FEC_SetCallBack(int subPort, VCX_FECDrawCallBack callback, void* user) { return m_pImpl ? m_pImpl->FEC_SetCallBack(subPort, callback, user) : false; }
bool CPlayCntrlProxy::FEC_Scan(int subPort, float step, float* x, float* y, tagFECPlaceType place) { return m_pImpl ? m_pImpl->FEC_Scan(subPort, step, x, y, place) : false; }
bool CPlayCntrlProxy::FEC_PTZ2WindowEx(int ptzSubPort, int targetSubPort, float ptzX, float ptzY, float fromX, float fromY, float toX, float toY, float* x, float* y) { return m_pImpl ? m_pImpl->FEC_PTZ2WindowEx(ptzSubPort, targetSubPort, ptzX, ptzY, fromX, fromY, toX, toY, x, y) : false; }
bool CPlayCntrlProxy::FEC_GetCurrentPTZPort(float x, float y, int* subPort) { return m_pImpl ? m_pImpl->FEC_GetCurrentPTZPort(x, y, subPort) : false; }
bool CPlayCntrlProxy::FEC_SetCurrentPTZPort(int subPort) { return m_pImpl ? m_pImpl->FEC_SetCurrentPTZPort(subPort) : false; }
bool CPlayCntrlProxy::FEC_Capture(int subPort, int format, const char* path) { return m_pImpl ? m_pImpl->FEC_Capture(subPort, format, path) : false; }
bool CPlayCntrlProxy::FEC_SetPTZOutLineShowMode(int mode) { return m_pImpl ? m_pImpl->FEC_SetPTZOutLineShowMode(mode) : false; }
bool CPlayCntrlProxy::CaptureToFile(int bmp, const char* path) { return m_pImpl ? m_pImpl->CaptureToFile(bmp, path) : false; }
bool CPlayCntrlProxy::GetPictureSize(int* width, int* height) { return m_pImpl ? m_pImpl->GetPictureSize(width, height) : false; }
int CPlayCntrlProxy::GetCurrentFrameNum() { return m_pImpl ? m_pImpl->GetCurrentFrameNum() : 0; }
int CPlayCntrlProxy::GetFileTotalFrames() { return m_pImpl ? m_pImpl->GetFileTotalFrames() : 0; }
bool CPlayCntrlProxy::RenderPrivateData(int mask) { return m_pImpl ? m_pImpl->RenderPrivateData(mask) : false; }
