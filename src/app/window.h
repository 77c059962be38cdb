// The main window as the fronts see it: its controls by name, their texts and
// states, and the toolkit's message loop that raises the window's events.
// Backends: FLTK (Linux) and Win32 (Windows).  No toolkit type appears here,
// and nothing below app/ knows a control.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "textutil/text.h"

namespace pelko {

enum class Control {
    分组框1,
    编辑框_关键词,
    分组框2,
    透明标签2,
    编辑框_扫描数量,
    透明标签3,
    编辑框_间隔时间,
    透明标签4,
    编辑框_分割符号,
    按钮_恢复默认,
    按钮_保存设置,
    按钮_开始监控,
    分组框3,
    透明标签5,
    编辑框_推送,
    透明标签1,
    编辑框_Server酱,
    编辑框_钉钉加签,  // the signing secret of a DingTalk robot; empty: unsigned
    透明标签6,
    按钮_测试推送,
    标签_状态,  // the status line, set by the program only
    分组框4,
    透明标签7,
    编辑框_排除词,  // words that keep a report from being pushed
    透明标签8,
    编辑框_最高价格,  // the highest price pushed; empty: any
    选择框_首轮不推,  // a new keyword's first pass only takes note
    列表_爆料,  // the reports found, newest first
    按钮_详情,  // the whole text of what went wrong lately
    选择框_开机启动,  // start with the user's session
    分组框5,
    透明标签9,
    编辑框_更多推送,  // further push targets, one a line
    透明标签10,
    编辑框_免打扰,  // the quiet hours, "23:00-07:30"; empty: none
};

// The controls, on the window thread only.
class Window {
public:
    virtual ~Window() = default;
    // Texts cross here as code page 936.
    virtual Text GetText(Control box) = 0;
    virtual void SetText(Control box, const Text& text) = 0;
    virtual Text GetCaption(Control button) = 0;
    virtual void SetCaption(Control button, const Text& caption) = 0;
    virtual void SetEnabled(Control control, bool enabled) = 0;
    virtual bool IsDisabled(Control control) = 0;
    // A list's rows, each one text per column of the layout; replaces what
    // it showed.  The selection stays on the row it was on when it can.
    virtual void SetListRows(Control list, const std::vector<TextArray>& rows) = 0;
    // Tells the user something that needs an answer before anything goes on.
    virtual void ShowMessage(const Text& text) = 0;
    // The same for what is no warning: all is well.
    virtual void ShowInfo(const Text& text) = 0;
    // Asks the user to choose one of two or three answers (button captions,
    // "&" before a letter makes it the key that picks it); returns the index
    // of the one chosen.  The first is the one Enter picks; the last is what
    // Escape or closing the question gives, so it should leave everything as
    // it was.
    virtual size_t Ask(const Text& question, const TextArray& answers) = 0;
};

// The events the window raises: its creation, the clicks, `everySecond` once
// a second while the message loop runs, `mayClose` when the user closes it
// (false keeps it open), then `closing` (before any control is destroyed),
// `woken` after a Wake, `rowOpened` when a row of the list is
// double-clicked or Enter is pressed on it, and `rowResend` when 重新推送 is
// chosen from a row's context menu.
// A check box's text is "1" when it is ticked and "0" when not.
struct WindowEvents {
    std::function<void()> created, restoreDefaults, saveSettings, toggleMonitoring;
    std::function<void()> testPush, everySecond, showDetails;
    std::function<bool()> mayClose;
    std::function<void()> closing, woken;
    std::function<void(size_t row)> rowOpened, rowResend;
};

// Run shows the window, raises `created`, runs the message loop until the
// window is closed and returns the exit code.
class MainWindow : public Window {
public:
    virtual int Run(const WindowEvents& events) = 0;
    // Any thread: raises `woken` on the window thread soon.  Does nothing
    // before Run has built the window or once it is gone.
    virtual void Wake() = 0;
};
std::unique_ptr<MainWindow> CreateMainWindow();

}  // namespace pelko
