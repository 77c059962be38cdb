// The program's own icon (resources.rc) at a size Windows asks for, for the
// window, the taskbar and the notification area alike.
#pragma once

#include <windows.h>

namespace pelko {

// Shared: Windows keeps it for the program's life, nothing to free.  The
// system's application icon when the resource is missing (a build without it).
inline HICON ProgramIcon(int metricX, int metricY) {
    HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(metricX),
                             GetSystemMetrics(metricY), LR_SHARED);
    return icon ? static_cast<HICON>(icon) : LoadIconW(nullptr, IDI_APPLICATION);
}

}  // namespace pelko
