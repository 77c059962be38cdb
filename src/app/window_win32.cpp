// The main window on Windows: plain Win32 controls through the wide-character
// API.  Every text crosses to the core as code page 936, converted explicitly,
// so the captions read right whatever language Windows is set to.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "app/integer_box.h"
#include "app/window.h"
#include "app/win/program_icon.h"
#include "app/window_layout.h"
#include "config/chrono.h"
#include "textutil/codepage.h"

namespace pelko {

namespace {

constexpr wchar_t kClassName[] = L"PelkoMonitorMainWindow";
constexpr int kFirstId = 100;  // control ids: kFirstId + row of the layout
constexpr UINT kWakeMessage = WM_APP + 1;
constexpr UINT_PTR kSecondTimer = 1;

std::wstring Wide(const Text& text) {
    std::u16string u = AnsiToUtf16(text);
    return std::wstring(u.begin(), u.end());
}

Text Narrow(const std::wstring& wide) {
    return Utf16ToAnsi(std::u16string(wide.begin(), wide.end()));
}

bool AcceptedInNumberBox(WPARAM ch) {
    // Control characters carry Backspace, Ctrl+C/V/X/A and the like.
    return ch < 0x20 || ch == 0x7F || ch == '-' || (ch >= '0' && ch <= '9');
}

LRESULT CALLBACK NumberBoxProc(HWND h, UINT msg, WPARAM w, LPARAM l, UINT_PTR id, DWORD_PTR) {
    if (msg == WM_CHAR && !AcceptedInNumberBox(w)) return 0;
    if (msg == WM_NCDESTROY) RemoveWindowSubclass(h, NumberBoxProc, id);
    return DefSubclassProc(h, msg, w, l);
}

int CALLBACK FoundFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool HasFace(const wchar_t* face) {
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    bool found = false;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &lf, FoundFace, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    return found;
}

// A face that has the Chinese glyphs: the Windows ones first, then the one a
// Linux desktop offers to programs run in its compatibility layer.
HFONT CreateUiFont(int dpi) {
    static const wchar_t* const kFaces[] = {L"Microsoft YaHei UI", L"Microsoft YaHei", L"SimSun", L"NSimSun",
                                            L"WenQuanYi Micro Hei", L"Noto Sans CJK SC"};
    for (const wchar_t* face : kFaces) {
        if (!HasFace(face)) continue;
        HFONT f = CreateFontW(-MulDiv(12, dpi, 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
        if (f) return f;
    }
    return nullptr;
}

// The dots per inch of the monitor a window is on.  Asked of the window where
// the system can tell (Windows 10 and later), else of the screen.
int DpiOf(HWND h) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpi = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpi && h) {
        if (UINT dpi = getDpi(h)) return static_cast<int>(dpi);
    }
    HDC dc = GetDC(nullptr);
    int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
    if (dc) ReleaseDC(nullptr, dc);
    return dpi > 0 ? dpi : 96;
}

// Ctrl+A in an edit box selects its whole text; the plain edit control
// leaves that to the program.
bool SelectAllOnCtrlA(const MSG& msg) {
    if (msg.message != WM_KEYDOWN || msg.wParam != 'A' || GetKeyState(VK_CONTROL) >= 0) return false;
    if (GetKeyState(VK_MENU) < 0 || GetKeyState(VK_SHIFT) < 0) return false;
    wchar_t cls[8] = {};
    if (!GetClassNameW(msg.hwnd, cls, 8) || lstrcmpiW(cls, L"EDIT") != 0) return false;
    SendMessageW(msg.hwnd, EM_SETSEL, 0, -1);
    return true;
}

class Win32Window : public MainWindow {
public:
    ~Win32Window() override {
        if (hwnd_) DestroyWindow(hwnd_);
        if (font_) DeleteObject(font_);
    }

    Text GetText(Control box) override {
        const ControlRow* row = FindRow(box);
        if (row && row->kind == ControlKind::CheckBox) {
            HWND h = Handle(box);
            return h && SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED ? "1" : "0";
        }
        return ReadText(Handle(box));
    }
    void SetText(Control box, const Text& text) override {
        HWND h = Handle(box);
        if (!h) return;
        const ControlRow* row = FindRow(box);
        if (row && row->kind == ControlKind::CheckBox) {
            SendMessageW(h, BM_SETCHECK, TrimText(text) == "1" ? BST_CHECKED : BST_UNCHECKED, 0);
            return;
        }
        if (box != Control::标签_状态 && !(row && row->kind == ControlKind::MultiLineEditBox)) {
            SetWindowTextW(h, Wide(text).c_str());
            return;
        }
        // A static control and an edit control break their lines at CR LF only.
        Text lines;
        for (size_t i = 0; i < text.size(); ++i)
            lines += text[i] == '\n' && (i == 0 || text[i - 1] != '\r') ? Text("\r\n") : Text(1, text[i]);
        SetWindowTextW(h, Wide(lines).c_str());
    }
    Text GetCaption(Control button) override { return ReadText(Handle(button)); }
    void SetCaption(Control button, const Text& caption) override { SetText(button, caption); }
    void SetEnabled(Control control, bool enabled) override {
        if (HWND h = Handle(control)) EnableWindow(h, enabled ? TRUE : FALSE);
    }
    bool IsDisabled(Control control) override {
        HWND h = Handle(control);
        return h && !IsWindowEnabled(h);
    }

    void SetListRows(Control list, const std::vector<TextArray>& rows) override {
        HWND h = Handle(list);
        if (!h) return;
        SendMessageW(h, WM_SETREDRAW, FALSE, 0);
        const int top = static_cast<int>(SendMessageW(h, LVM_GETTOPINDEX, 0, 0));
        SendMessageW(h, LVM_DELETEALLITEMS, 0, 0);
        for (size_t r = 0; r < rows.size(); ++r) {
            for (size_t c = 0; c < rows[r].size(); ++c) {
                std::wstring cell = Wide(rows[r][c]);
                for (wchar_t& ch : cell)
                    if (ch == L'\r' || ch == L'\n' || ch == L'\t') ch = L' ';
                LVITEMW item{};
                item.mask = LVIF_TEXT;
                item.iItem = static_cast<int>(r);
                item.iSubItem = static_cast<int>(c);
                item.pszText = cell.data();
                SendMessageW(h, c == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW, c == 0 ? 0 : r,
                             reinterpret_cast<LPARAM>(&item));
            }
        }
        if (top > 0 && !rows.empty())
            SendMessageW(h, LVM_ENSUREVISIBLE, std::min<size_t>(top, rows.size() - 1), FALSE);
        SendMessageW(h, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(h, nullptr, TRUE);
    }

    void ShowMessage(const Text& text) override {
        MessageBoxW(hwnd_, Wide(text).c_str(), Wide("Pelko爆料监控").c_str(), MB_OK | MB_ICONWARNING);
    }

    void ShowInfo(const Text& text) override {
        MessageBoxW(hwnd_, Wide(text).c_str(), Wide("Pelko爆料监控").c_str(), MB_OK | MB_ICONINFORMATION);
    }

    size_t Ask(const Text& question, const TextArray& answers) override {
        if (answers.size() < 2) return 0;
        const size_t last = answers.size() - 1;
        const std::wstring title = Wide("Pelko爆料监控"), text = Wide(question);
        // Buttons with the answers' own captions: the task dialog of common
        // controls 6, which the manifest asks for; looked up by name, so a
        // system without it still gets the question.
        using TaskDialogFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
        const HMODULE controls = GetModuleHandleW(L"comctl32.dll");
        if (auto show = controls ? reinterpret_cast<TaskDialogFn>(
                                       reinterpret_cast<void*>(GetProcAddress(controls, "TaskDialogIndirect")))
                                 : nullptr) {
            constexpr int kFirstId = 100;
            std::vector<std::wstring> captions;
            for (const Text& a : answers) captions.push_back(Wide(a));
            // The last answer is the cancel button itself, so Escape picks it.
            std::vector<TASKDIALOG_BUTTON> buttons;
            for (size_t i = 0; i < captions.size(); ++i)
                buttons.push_back({i == last ? IDCANCEL : kFirstId + static_cast<int>(i), captions[i].c_str()});
            TASKDIALOGCONFIG config{};
            config.cbSize = sizeof config;
            config.hwndParent = hwnd_;
            config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
            config.pszWindowTitle = title.c_str();
            config.pszContent = text.c_str();
            config.cButtons = static_cast<UINT>(buttons.size());
            config.pButtons = buttons.data();
            config.nDefaultButton = kFirstId;
            int chosen = 0;
            if (SUCCEEDED(show(&config, &chosen, nullptr, nullptr))) {
                // Escape and the close box give IDCANCEL too.
                const int index = chosen - kFirstId;
                return index >= 0 && static_cast<size_t>(index) < last ? static_cast<size_t>(index) : last;
            }
        }
        // The system's own captions (是 / 否 / 取消, 确定 / 取消) in the answers' order.
        const int r = MessageBoxW(hwnd_, text.c_str(), title.c_str(),
                                  (answers.size() > 2 ? MB_YESNOCANCEL : MB_OKCANCEL) | MB_ICONQUESTION);
        if (r == IDYES || r == IDOK) return 0;
        if (r == IDNO) return 1;
        return last;
    }

    void Wake() override {
        if (HWND h = wakeTarget_.load()) PostMessageW(h, kWakeMessage, 0, 0);
    }

    int Run(const WindowEvents& events) override {
        events_ = events;
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        HINSTANCE inst = GetModuleHandleW(nullptr);

        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = StaticProc;
        wc.hInstance = inst;
        wc.hIcon = ProgramIcon(SM_CXICON, SM_CYICON);
        wc.hIconSm = ProgramIcon(SM_CXSMICON, SM_CYSMICON);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kClassName;
        if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return 1;

        // The outer size includes the frame, as Windows counts it.  No
        // WS_CLIPCHILDREN: group boxes draw only their frame and leave their
        // inside to the window's own background.
        // It may grow: the list takes the room, the controls keep their places.
        const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME;
        const LayoutSize client = WindowClientSize();
        RECT frame{0, 0, client.w, client.h};
        if (!AdjustWindowRectEx(&frame, style, FALSE, 0)) {
            const LayoutSize outer = WindowOuterSize();
            frame = {0, 0, outer.w, outer.h};
        }
        CreateWindowExW(0, kClassName, Wide(WindowTitle()).c_str(), style, kWindowLeft, kWindowTop,
                        frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, inst, this);
        if (!hwnd_) return 1;
        // The layout is given at 96 dpi; on another monitor every place and
        // the font grow with it, the outer size with them.
        dpi_ = DpiOf(hwnd_);
        if (dpi_ != 96) {
            const LayoutSize outer{frame.right - frame.left, frame.bottom - frame.top};
            RECT r{0, 0, Scaled(client.w), Scaled(client.h)};
            using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
            const auto adjust = reinterpret_cast<AdjustForDpiFn>(reinterpret_cast<void*>(
                GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
            if (!adjust || !adjust(&r, style, FALSE, 0, static_cast<UINT>(dpi_))) r = {0, 0, Scaled(outer.w), Scaled(outer.h)};
            SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        font_ = CreateUiFont(dpi_);
        CreateControls(inst);
        wakeTarget_.store(hwnd_);
        if (events_.created) events_.created();
        ShowWindow(hwnd_, SW_SHOWNORMAL);
        UpdateWindow(hwnd_);
        SetFocus(Handle(Control::编辑框_关键词));
        SetTimer(hwnd_, kSecondTimer, 1000, nullptr);

        MSG msg;
        int code = 0;
        for (;;) {
            BOOL got = GetMessageW(&msg, nullptr, 0, 0);
            if (got == 0) {
                code = static_cast<int>(msg.wParam);
                break;
            }
            if (got < 0) {
                code = 1;
                break;
            }
            Dispatch(msg);
        }
        return code;
    }

private:
    HWND Handle(Control c) const {
        size_t i = RowIndex(c);
        return i < controls_.size() && controls_[i] && IsWindow(controls_[i]) ? controls_[i] : nullptr;
    }

    static Text ReadText(HWND h) {
        if (!h) return {};
        int n = GetWindowTextLengthW(h);
        if (n <= 0) return {};
        std::wstring buf(static_cast<size_t>(n) + 1, L'\0');
        n = GetWindowTextW(h, buf.data(), n + 1);
        buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return Narrow(buf);
    }

    int Scaled(int v) const { return MulDiv(v, dpi_, 96); }

    HFONT UiFont() const { return font_ ? font_ : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

    // Moved to a monitor of other dots per inch: places, sizes and the font follow.
    void OnDpiChanged(int dpi, const RECT& suggested) {
        dpi_ = dpi;
        HFONT old = font_;
        font_ = CreateUiFont(dpi_);
        const auto rows = LayoutRows();
        for (size_t i = 0; i < rows.size() && i < controls_.size(); ++i) {
            if (!controls_[i]) continue;
            const LayoutRect r = ClientRect(rows[i]);
            SetWindowPos(controls_[i], nullptr, Scaled(r.x), Scaled(r.y), Scaled(r.w), Scaled(r.h),
                         SWP_NOZORDER | SWP_NOACTIVATE);
            if (controls_[i] == list_) listW_ = Scaled(r.w);
            SendMessageW(controls_[i], WM_SETFONT, reinterpret_cast<WPARAM>(UiFont()), TRUE);
        }
        if (old) DeleteObject(old);
        SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                     suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    void Dispatch(MSG& msg) {
        if (SelectAllOnCtrlA(msg)) return;
        // Enter on the list opens its row; the dialog handling would take it.
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN && list_ && msg.hwnd == list_) {
            OpenSelectedRow();
            return;
        }
        // Tab and Shift+Tab move between the controls as in a dialog.
        if (hwnd_ && IsDialogMessageW(hwnd_, &msg)) return;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }

    void CreateControls(HINSTANCE inst) {
        const auto rows = LayoutRows();
        controls_.assign(rows.size(), nullptr);
        for (size_t i = 0; i < rows.size(); ++i) {
            const ControlRow& row = rows[i];
            const LayoutRect r = ClientRect(row);
            const wchar_t* cls = L"EDIT";
            DWORD style = WS_CHILD | WS_VISIBLE, ex = 0;
            switch (row.kind) {
            case ControlKind::GroupBox:
                cls = L"BUTTON";
                style |= BS_GROUPBOX;
                break;
            case ControlKind::Label:
                cls = L"STATIC";
                style |= SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX;
                break;
            case ControlKind::StatusText:
                cls = L"STATIC";
                style |= SS_LEFT | SS_NOPREFIX;
                break;
            case ControlKind::Button:
                cls = L"BUTTON";
                style |= BS_PUSHBUTTON | WS_TABSTOP;
                break;
            case ControlKind::CheckBox:
                cls = L"BUTTON";
                style |= BS_AUTOCHECKBOX | WS_TABSTOP;
                break;
            case ControlKind::List:
                cls = WC_LISTVIEWW;
                style |= LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP | WS_BORDER;
                break;
            case ControlKind::MultiLineEditBox:
                style |= ES_LEFT | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP;
                ex = WS_EX_CLIENTEDGE;
                break;
            case ControlKind::EditBox:
            case ControlKind::NumberBox:
                style |= ES_CENTER | ES_AUTOHSCROLL | WS_TABSTOP;
                ex = WS_EX_CLIENTEDGE;
                break;
            }
            HWND h = CreateWindowExW(ex, cls, Wide(row.caption).c_str(), style, Scaled(r.x), Scaled(r.y), Scaled(r.w),
                                     Scaled(r.h), hwnd_,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstId + i)), inst, nullptr);
            controls_[i] = h;
            if (!h) continue;
            SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(UiFont()), FALSE);
            if (IsEditKind(row.kind)) SendMessageW(h, EM_SETLIMITTEXT, 0, 0);  // as long as the user likes, not 32767
            if (row.kind == ControlKind::NumberBox) SetWindowSubclass(h, NumberBoxProc, 1, 0);
            if (row.kind == ControlKind::List) {
                list_ = h;
                listW_ = Scaled(r.w);
                SendMessageW(h, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
                int at = 0;
                for (const ListColumn& c : DealListColumns()) {
                    if (c.takesRoom) stretch_ = at;
                    std::wstring caption = Wide(c.caption);
                    LVCOLUMNW col{};
                    col.mask = LVCF_TEXT | LVCF_WIDTH;
                    col.cx = Scaled(c.width);
                    col.pszText = caption.data();
                    SendMessageW(h, LVM_INSERTCOLUMNW, at++, reinterpret_cast<LPARAM>(&col));
                }
            }
        }
    }

    // The list takes what the client area has beyond the layout's size.
    void FitList(int clientW, int clientH) {
        const ControlRow* row = FindRow(Control::列表_爆料);
        if (!row || !list_) return;
        const LayoutSize base = WindowClientSize();
        const LayoutRect r = ClientRect(*row);
        const int w = std::max(Scaled(r.w), clientW - Scaled(base.w - r.Right()) - Scaled(r.x));
        const int h = std::max(Scaled(r.h), clientH - Scaled(base.h - r.Bottom()) - Scaled(r.y));
        SetWindowPos(list_, nullptr, Scaled(r.x), Scaled(r.y), w, h, SWP_NOZORDER | SWP_NOACTIVATE);
        StretchColumn(w - listW_);
        listW_ = w;
    }

    // The title column takes what the list gains or gives back, as the Linux
    // list's does; what it cannot give up below its least width is owed
    // from the next growth.
    void StretchColumn(int grow) {
        if (grow == 0 || stretch_ < 0) return;
        const int least = Scaled(kLeastColumn);
        const int want = static_cast<int>(SendMessageW(list_, LVM_GETCOLUMNWIDTH, stretch_, 0)) + grow - owed_;
        owed_ = std::max(0, least - want);
        SendMessageW(list_, LVM_SETCOLUMNWIDTH, stretch_, MAKELPARAM(std::max(least, want), 0));
    }

    void OpenSelectedRow() {
        const int at = static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        if (at >= 0 && events_.rowOpened) {
            std::function<void(size_t)> open = events_.rowOpened;
            open(static_cast<size_t>(at));
        }
    }

    // A right click on a row (it selects the row) offers its menu at the pointer.
    void RowMenu(int at) {
        if (at < 0 || !events_.rowResend) return;
        HMENU menu = CreatePopupMenu();
        if (!menu) return;
        constexpr UINT kResend = 1;
        AppendMenuW(menu, MF_STRING, kResend, Wide(kResendCaption).c_str());
        POINT p{};
        GetCursorPos(&p);
        const UINT chosen = static_cast<UINT>(
            TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, p.x, p.y, 0, hwnd_, nullptr));
        DestroyMenu(menu);
        if (chosen != kResend) return;
        std::function<void(size_t)> resend = events_.rowResend;
        resend(static_cast<size_t>(at));
    }

    static bool IsEditKind(ControlKind kind) {
        return kind == ControlKind::MultiLineEditBox || kind == ControlKind::EditBox || kind == ControlKind::NumberBox;
    }

    void OnCommand(int id, int code) {
        const auto rows = LayoutRows();
        if (id < kFirstId || id >= kFirstId + static_cast<int>(rows.size())) return;  // IDOK, IDCANCEL, ...
        const ControlRow& row = rows[static_cast<size_t>(id - kFirstId)];
        if (row.kind == ControlKind::NumberBox && code == EN_KILLFOCUS) {
            Text now = GetText(row.control);
            Text rewritten = NormalizedInteger(now);
            if (rewritten != now) SetText(row.control, rewritten);
            return;
        }
        if (row.kind != ControlKind::Button || code != BN_CLICKED || !row.raises) return;
        // Copied first: the monitor loop runs inside this call and may outlive
        // anything the handler refers to in this object.
        if (const std::function<void()>& handler = events_.*row.raises) {
            std::function<void()> run = handler;
            run();
        }
    }

    bool IsLabelOrGroup(HWND h) const {
        const auto rows = LayoutRows();
        for (size_t i = 0; i < controls_.size(); ++i)
            if (controls_[i] == h)
                return rows[i].kind == ControlKind::Label || rows[i].kind == ControlKind::StatusText ||
                       rows[i].kind == ControlKind::GroupBox;
        return false;
    }

    LRESULT OnMessage(HWND h, UINT msg, WPARAM w, LPARAM l) {
        switch (msg) {
        case WM_COMMAND:
            OnCommand(LOWORD(w), HIWORD(w));
            return 0;
        case WM_NOTIFY:
            OnNotify(l);
            break;
        case WM_SIZE:
            OnSize(w, l);
            return 0;
        case WM_GETMINMAXINFO:
            OnMinMaxInfo(h, reinterpret_cast<MINMAXINFO*>(l));
            return 0;
        case WM_CTLCOLORSTATIC:
            if (IsLabelOrGroup(reinterpret_cast<HWND>(l))) return LabelColors(reinterpret_cast<HDC>(w));
            break;
        case WM_ACTIVATE:
            if (LOWORD(w) == WA_INACTIVE) RememberFocus();
            break;
        case WM_SETFOCUS:
            // Back to where the user was typing, as a dialog does.
            if (lastFocus_ && IsWindow(lastFocus_) && IsWindowEnabled(lastFocus_)) SetFocus(lastFocus_);
            return 0;
        case 0x02E0:  // WM_DPICHANGED
            OnDpiChanged(HIWORD(w), *reinterpret_cast<const RECT*>(l));
            return 0;
        case kWakeMessage:
            if (events_.woken) events_.woken();
            return 0;
        case WM_TIMER:
            OnTimer(w);
            return 0;
        case WM_CLOSE:
            OnClose();
            return 0;
        case WM_DESTROY:
            closed_ = true;
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY:
            OnGone();
            break;
        default:
            break;
        }
        return DefWindowProcW(h, msg, w, l);
    }

    void OnNotify(LPARAM l) {
        const auto* n = reinterpret_cast<const NMHDR*>(l);
        if (n && n->hwndFrom == list_ && n->code == NM_DBLCLK) OpenSelectedRow();
        if (n && n->hwndFrom == list_ && n->code == NM_RCLICK) RowMenu(reinterpret_cast<const NMITEMACTIVATE*>(l)->iItem);
    }

    void OnSize(WPARAM w, LPARAM l) {
        // Minimised, it goes to its icon in the notification area, when there is one.
        if (w == SIZE_MINIMIZED && FindWindowW(L"PelkoMonitorTray", nullptr)) ShowWindow(hwnd_, SW_HIDE);
        if (w != SIZE_MINIMIZED) FitList(LOWORD(l), HIWORD(l));
    }

    // No smaller than the layout: every control stays in sight.
    void OnMinMaxInfo(HWND h, MINMAXINFO* info) {
        const LayoutSize client = WindowClientSize();
        RECT r{0, 0, Scaled(client.w), Scaled(client.h)};
        if (AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE)), FALSE, 0)) {
            info->ptMinTrackSize.x = r.right - r.left;
            info->ptMinTrackSize.y = r.bottom - r.top;
        }
    }

    // The labels show the window's own background through.
    static LRESULT LabelColors(HDC dc) {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }

    void RememberFocus() {
        HWND f = GetFocus();
        if (f && IsChild(hwnd_, f)) lastFocus_ = f;
    }

    void OnTimer(WPARAM id) {
        if (id == kSecondTimer && events_.everySecond) {
            std::function<void()> tick = events_.everySecond;
            tick();
        }
    }

    void OnClose() {
        if (asking_) return;
        if (!closing_ && events_.mayClose) {
            // Its question runs a loop of its own, in which a second close must not ask again.
            asking_ = true;
            const bool may = events_.mayClose();
            asking_ = false;
            if (!may) return;
        }
        KillTimer(hwnd_, kSecondTimer);
        if (!closing_) {
            closing_ = true;
            // Before any control goes: work that reads them ends first.
            if (events_.closing) events_.closing();
        }
        wakeTarget_.store(nullptr);
        DestroyWindow(hwnd_);
    }

    // The window is gone: nothing may reach it any more.
    void OnGone() {
        wakeTarget_.store(nullptr);
        hwnd_ = nullptr;
        std::fill(controls_.begin(), controls_.end(), nullptr);
    }

    static LRESULT CALLBACK StaticProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
        if (msg == WM_NCCREATE) {
            auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
            self->hwnd_ = h;
            SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(h, GWLP_USERDATA));
        if (!self || self->hwnd_ != h) return DefWindowProcW(h, msg, w, l);
        return self->OnMessage(h, msg, w, l);
    }

    HWND hwnd_ = nullptr;
    HWND list_ = nullptr;
    int listW_ = 0;    // the list's width in pixels as last laid out
    int stretch_ = -1;  // the column that takes the room the list gains
    int owed_ = 0;
    static constexpr int kLeastColumn = 20;
    std::vector<HWND> controls_;  // by row of the layout
    HFONT font_ = nullptr;
    int dpi_ = 96;
    HWND lastFocus_ = nullptr;
    WindowEvents events_;
    bool closed_ = false, closing_ = false, asking_ = false;
    std::atomic<HWND> wakeTarget_{nullptr};  // read by Wake on any thread
};

}  // namespace

std::unique_ptr<MainWindow> CreateMainWindow() { return std::make_unique<Win32Window>(); }

}  // namespace pelko
