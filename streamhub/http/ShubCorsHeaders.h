#pragma once
// The content type and cross-origin headers of the HTTP servers' stream
// replies, so that web players on other origins can read them.
class SHUB_HttpResponse;

// exposeDate: playlists and manifests also expose their Date.
void SHUB_AddCorsHeaders(SHUB_HttpResponse* resp, const char* contentType, bool exposeDate);
