// Opening a link on Windows: the shell's handler for web addresses.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "app/open_link.h"
#include "textutil/codepage.h"

namespace pelko {

bool OpenLink(const Text& url) {
    if (!IsWebLink(url)) return false;
    const std::u16string u = AnsiToUtf16(url);
    const std::wstring wide(u.begin(), u.end());
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

}  // namespace pelko
