// Desktop notices on Windows: an icon in the notification area whose tip is
// the status line, a balloon per notice (a click on it opens the report),
// and a click on the icon brings back a window minimised to it.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "app/desktop_notices.h"
#include "app/win/program_icon.h"
#include "textutil/codepage.h"

namespace pelko {

namespace {

// The icon reports mouse and balloon events to the hidden window with this message, taken from the
// WM_APP range for the program's own use.
constexpr UINT kIconMessage = WM_APP + 7;
constexpr UINT kIconId = 1;

std::wstring Wide(const Text& text) {
    const std::u16string u = AnsiToUtf16(text);
    // Copies each UTF-16 unit into a wchar_t, which is 16 bits on Windows.
    return std::wstring(u.begin(), u.end());
}

// Copies into a fixed field of the icon's data, cut to fit.
template <size_t N>
void Put(wchar_t (&field)[N], const Text& text) {
    const std::wstring w = Wide(text);
    // Copies at most N - 1 characters, so the field always ends in a terminator.
    const size_t n = w.size() < N - 1 ? w.size() : N - 1;
    w.copy(field, n);
    field[n] = L'\0';
}

class TrayNotices : public DesktopNotices {
public:
    explicit TrayNotices(std::function<bool(const Text&)> open) : open_(std::move(open)) {
        HINSTANCE inst = GetModuleHandleW(nullptr);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = Proc;
        wc.hInstance = inst;
        wc.lpszClassName = kTrayClassName;
        RegisterClassExW(&wc);
        // A window that is never shown, used only to receive the icon's messages.
        hwnd_ = CreateWindowExW(0, kTrayClassName, L"", 0, 0, 0, 0, 0, nullptr, nullptr, inst, nullptr);
        if (!hwnd_) return;
        // Until this pointer is stored, Proc finds no object and hands every message to
        // DefWindowProcW.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        data_.cbSize = sizeof data_;
        data_.hWnd = hwnd_;
        data_.uID = kIconId;
        data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        data_.uCallbackMessage = kIconMessage;
        data_.hIcon = ProgramIcon(SM_CXSMICON, SM_CYSMICON);
        Put(data_.szTip, "Pelko爆料监控");
        // If the icon could not be added, Show and SetTip do nothing.
        added_ = Shell_NotifyIconW(NIM_ADD, &data_) != FALSE;
    }
    ~TrayNotices() override {
        if (added_) Shell_NotifyIconW(NIM_DELETE, &data_);
        if (hwnd_) DestroyWindow(hwnd_);
    }

    void Show(const DesktopNotice& notice) override {
        if (!added_) return;
        // A click opens the link of the latest balloon, not an older one.
        link_ = notice.link;
        // Only the balloon fields are updated; the icon and its tip stay as they are.
        data_.uFlags = NIF_INFO;
        Put(data_.szInfoTitle, notice.title);
        // A single space stands in for an empty body, because an empty szInfo shows no balloon.
        Put(data_.szInfo, notice.body.empty() ? Text(" ") : notice.body);
        data_.dwInfoFlags = NIIF_INFO;
        Shell_NotifyIconW(NIM_MODIFY, &data_);
    }

    void SetTip(const Text& status) override {
        if (!added_) return;
        // The tip is cut to fit szTip by Put.
        data_.uFlags = NIF_TIP;
        Put(data_.szTip, "Pelko爆料监控\n" + status);
        Shell_NotifyIconW(NIM_MODIFY, &data_);
    }

private:
    static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
        auto* self = reinterpret_cast<TrayNotices*>(GetWindowLongPtrW(h, GWLP_USERDATA));
        if (self && msg == kIconMessage) {
            // With the icon's default callback version, the low word of lParam carries the mouse
            // or balloon message.
            self->OnIcon(static_cast<UINT>(LOWORD(l)));
            return 0;
        }
        return DefWindowProcW(h, msg, w, l);
    }

    void OnIcon(UINT event) {
        if (event == NIN_BALLOONUSERCLICK) {
            if (!link_.empty() && open_) open_(link_);
            return;
        }
        if (event == WM_LBUTTONUP || event == WM_LBUTTONDBLCLK) {
            // The main window, minimised to the icon or not.
            HWND main = FindWindowW(L"PelkoMonitorMainWindow", nullptr);
            if (!main) return;
            // Shown first in case it was hidden when minimised to the icon, then restored from
            // minimised and brought to the front.
            ShowWindow(main, SW_SHOW);
            ShowWindow(main, SW_RESTORE);
            SetForegroundWindow(main);
        }
    }

    static constexpr wchar_t kTrayClassName[] = L"PelkoMonitorTray";
    std::function<bool(const Text&)> open_;
    HWND hwnd_ = nullptr;
    NOTIFYICONDATAW data_{};
    bool added_ = false;
    Text link_;  // of the last balloon
};

}  // namespace

std::unique_ptr<DesktopNotices> CreateDesktopNotices(std::function<bool(const Text&)> open) {
    return std::make_unique<TrayNotices>(std::move(open));
}

}  // namespace pelko
