// Starting with the session on Windows: a value of the current user's Run
// key (HKCU\Software\Microsoft\Windows\CurrentVersion\Run).
#include <windows.h>

#include <string>

#include "app/autostart.h"
#include "textutil/codepage.h"
#include "storage/files_os.h"

namespace pelko {

namespace {

// Opened under HKEY_CURRENT_USER, so the setting is the current user's alone.
const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kValue[] = L"PelkoMonitor";

// wchar_t is 16 bits on Windows, so each UTF-16 unit copies across unchanged.
std::wstring Wide(const Text& text) {
    const std::u16string u = AnsiToUtf16(text);
    return std::wstring(u.begin(), u.end());
}

}  // namespace

bool AutostartEnabled() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    // Only the value's presence is checked; a value naming another program file or other arguments
    // still counts as enabled.
    const bool there = RegQueryValueExW(key, kValue, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return there;
}

bool SetAutostart(bool enabled, const Text& args) {
    HKEY key = nullptr;
    // RegCreateKeyExW creates the Run key when it is missing, so enabling works on a profile
    // without one.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    LONG result;
    if (enabled) {
        const std::wstring command =
            Wide("\"" + os::ExecutablePath() + "\"" + (args.empty() ? Text() : " " + args));
        // The byte count includes the terminating null: a 20-character command stores 42 bytes.
        result = RegSetValueExW(key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                                static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    } else {
        result = RegDeleteValueW(key, kValue);
        // A value that is already absent counts as success, so disabling twice returns true.
        if (result == ERROR_FILE_NOT_FOUND) result = ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

}  // namespace pelko
