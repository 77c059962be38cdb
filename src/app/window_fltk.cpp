// The main window on Linux, built with FLTK 1.3.  FLTK speaks UTF-8; every
// text crosses to the core as code page 936 in GetText/SetText and friends.
// Before the X headers, whose macros (None) would spoil its names.
#include "app/words.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Table_Row.H>
#include <FL/Fl_Text_Editor.H>
#include <FL/Fl_Tooltip.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <atomic>
#include <functional>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "app/fit_text.h"
#include "app/integer_box.h"
#include "app/window.h"
#include "app/window_layout.h"
#include "storage/clock_os.h"
#include "textutil/codepage.h"
#include "textutil/codepage.h"

namespace pelko {

namespace {

constexpr Fl_Font kUiFont = FL_FREE_FONT;
constexpr int kUiSize = 12;

// A frame with its caption set into the top line, as group boxes look.
class GroupBox : public Fl_Group {
public:
    GroupBox(int x, int y, int w, int h) : Fl_Group(x, y, w, h) {
        box(FL_NO_BOX);
        // Inside, so the parent does not draw the caption a second time above.
        align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT);
    }

protected:
    void draw() override {
        if (damage() & ~FL_DAMAGE_CHILD) {
            fl_font(labelfont(), labelsize());
            int lineY = y() + fl_height() / 2;
            draw_box(FL_ENGRAVED_FRAME, x(), lineY, w(), h() - (lineY - y()), color());
            if (label() && *label()) {
                int tw = static_cast<int>(fl_width(label())) + 4;
                fl_color(parent() ? parent()->color() : color());
                fl_rectf(x() + 6, y(), tw, fl_height());
                fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
                fl_draw(label(), x() + 8, y() + fl_height() - fl_descent());
            }
        }
        draw_children();
    }
};

// A single-line box whose text stands centred while it is narrower than the
// box; wider text scrolls sideways from the left like any input.
class CentredInput : public Fl_Input {
public:
    CentredInput(int x, int y, int w, int h) : Fl_Input(x, y, w, h) {}

    int handle(int event) override {
        switch (event) {
            case FL_PUSH:
            case FL_DRAG:
            case FL_RELEASE: {
                // The base class maps the pointer to a character as if the
                // text started at the left edge; shift it by our indent.
                int indent = Indent();
                Fl::e_x -= indent;
                int r = Fl_Input::handle(event);
                Fl::e_x += indent;
                return r;
            }
            default:
                return Fl_Input::handle(event);
        }
    }

protected:
    void draw() override {
        // The base class redraws only the characters that changed, at the
        // positions of the last indent; a new indent moves them all.
        clear_damage(FL_DAMAGE_ALL);
        Fl_Boxtype b = box();
        draw_box(b, color());
        int X = x() + Fl::box_dx(b), Y = y() + Fl::box_dy(b);
        int W = w() - Fl::box_dw(b), H = h() - Fl::box_dh(b);
        int indent = Indent();
        drawtext(X + indent, Y, W - indent, H);
    }

private:
    int Indent() {
        fl_font(textfont(), textsize());
        // Room for the cursor after the last character.
        int tw = static_cast<int>(fl_width(value(), size())) + 4;
        int inner = w() - Fl::box_dw(box());
        return tw < inner ? (inner - tw) / 2 : 0;
    }
};

// The integer boxes: typing is limited to "-" and digits, and leaving the box
// rewrites its text as a clamped 32-bit number.
class NumberInput : public CentredInput {
public:
    using CentredInput::CentredInput;

    int handle(int event) override {
        if (event == FL_KEYBOARD && !IsControlKey() && !OnlyNumberChars(Fl::event_text(), Fl::event_length()))
            return 1;  // swallowed: the character is refused
        if (event == FL_UNFOCUS) Normalize();
        return CentredInput::handle(event);
    }

private:
    static bool IsControlKey() {
        if (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)) return true;
        const char* t = Fl::event_text();
        int n = Fl::event_length();
        // Navigation and editing keys carry no text, or only a control byte.
        return n == 0 || (n == 1 && (static_cast<unsigned char>(t[0]) < 0x20 || t[0] == 0x7f));
    }
    static bool OnlyNumberChars(const char* t, int n) {
        for (int i = 0; i < n; ++i)
            if (t[i] != '-' && (t[i] < '0' || t[i] > '9')) return false;
        return true;
    }
    void Normalize() {
        Text rewritten = NormalizedInteger(value());
        if (rewritten != value()) value(rewritten.c_str());
    }
};

// Multi-line keyword box: wraps at its width, keeps a vertical scroll bar in
// place even when the text fits, so the wrap width never jumps.
class KeywordEditor : public Fl_Text_Editor {
public:
    KeywordEditor(int x, int y, int w, int h) : Fl_Text_Editor(x, y, w, h) {
        // Before the buffer: attaching it measures the text in the box's
        // font, and FLTK's default size would cost a font of its own.
        textfont(kUiFont);
        textsize(kUiSize);
        buffer(&buffer_);
        wrap_mode(WRAP_AT_BOUNDS, 0);
    }
    ~KeywordEditor() override { buffer(nullptr); }

    void resize(int X, int Y, int W, int H) override {
        Fl_Text_Editor::resize(X, Y, W, H);
        if (mVScrollBar->visible()) return;
        int sb = scrollbar_width() ? scrollbar_width() : Fl::scrollbar_size();
        // Lay the text out as if the bar were there, then put the bar back.
        Fl_Text_Editor::resize(X, Y, W - sb, H);
        Fl_Widget::resize(X, Y, W, H);
        if (mVScrollBar->visible()) {
            // Narrower text needed the bar after all: keep the full layout.
            Fl_Text_Editor::resize(X, Y, W, H);
            return;
        }
        mVScrollBar->resize(X + W - Fl::box_dx(box()) - sb, Y + Fl::box_dy(box()), sb, H - Fl::box_dh(box()));
        mVScrollBar->value(0, 1, 0, 1);
        mVScrollBar->set_visible();
    }

    Fl_Text_Buffer buffer_;
};

// The list of reports: headings whose edges drag to resize a column, one
// row per report, a cell cut with "…" where its column is too narrow and
// the whole row in a tooltip.  Double-click or Enter on a row opens it.
class ReportTable : public Fl_Table_Row {
public:
    ReportTable(int x, int y, int w, int h) : Fl_Table_Row(x, y, w, h) {
        end();  // a table is a group, open from its constructor on
        type(SELECT_SINGLE);
        color(FL_WHITE);
        selection_color(FL_SELECTION_COLOR);
        const auto columns = DealListColumns();
        cols(static_cast<int>(columns.size()));
        for (size_t c = 0; c < columns.size(); ++c) {
            col_width(static_cast<int>(c), columns[c].width);
            headings_.push_back(AnsiToUtf8(columns[c].caption));
            if (columns[c].takesRoom) stretch_ = static_cast<int>(c);
        }
        col_header(1);
        col_header_height(kRowHeight + 3);
        col_resize(1);
        col_resize_min(kMinColumn);
    }

    void SetRows(const std::vector<TextArray>& rows) {
        const int top = row_position();
        const int was = Selected();
        const std::vector<std::string> kept = was >= 0 ? rows_[static_cast<size_t>(was)] : std::vector<std::string>{};
        rows_.clear();
        rows_.reserve(rows.size());
        for (const TextArray& row : rows) {
            std::vector<std::string>& cells = rows_.emplace_back();
            for (const Text& cell : row) {
                cells.push_back(AnsiToUtf8(cell));
                for (char& c : cells.back())
                    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
            }
            cells.resize(headings_.size());
        }
        // A table gives new rows the height of its last one; from none, its own default.
        const int n = static_cast<int>(rows_.size());
        if (n > 0 && this->rows() == 0) {
            Fl_Table_Row::rows(1);
            row_height(0, kRowHeight);
        }
        Fl_Table_Row::rows(n);
        // The selection follows its report, which new reports push down.
        select_all_rows(0);
        if (was >= 0) {
            for (int r = 0; r < n; ++r)
                if (SameReport(rows_[static_cast<size_t>(r)], kept)) {
                    select_row(r, 1);
                    break;
                }
        }
        if (n > 0) row_position(std::min(top, n - 1));
        // A tooltip shown would speak of a row that may have moved; the next
        // move of the pointer shows the row now under it.
        if (tipRow_ >= 0) Fl_Tooltip::enter_area(this, 0, 0, 0, 0, nullptr);
        tipRow_ = -1;
        redraw();
    }

    std::function<void(size_t)> opened, resend;

    void resize(int X, int Y, int W, int H) override {
        const int grow = W - w();
        Fl_Table_Row::resize(X, Y, W, H);
        if (grow == 0 || stretch_ < 0) return;
        // The title takes what the window gives or takes back; what it could
        // not give up below its least width is owed from the next growth.
        const int want = col_width(stretch_) + grow - owed_;
        owed_ = std::max(0, kMinColumn - want);
        col_width(stretch_, std::max(kMinColumn, want));
    }

    int handle(int event) override {
        switch (event) {
            case FL_KEYBOARD:
                if (Key(Fl::event_key())) return 1;
                break;
            case FL_ENTER:
            case FL_MOVE:
                Tip();
                break;
            case FL_FOCUS:
            case FL_UNFOCUS:
                return 1;  // the keys come here once a row is clicked
            case FL_PUSH:
                if (Fl::event_button() == FL_RIGHT_MOUSE) return Menu();
                break;
            default:
                break;
        }
        const int r = Fl_Table_Row::handle(event);
        if (event == FL_PUSH && Fl::focus() != this) take_focus();
        if (event == FL_RELEASE && Fl::event_clicks() > 0) {
            int R = 0, C = 0;
            ResizeFlag resizing = RESIZE_NONE;
            if (cursor2rowcol(R, C, resizing) == CONTEXT_CELL) Open();
        }
        return r;
    }

protected:
    void draw_cell(TableContext context, int R, int C, int X, int Y, int W, int H) override {
        switch (context) {
            case CONTEXT_COL_HEADER:
                fl_push_clip(X, Y, W, H);
                fl_draw_box(FL_THIN_UP_BOX, X, Y, W, H, FL_BACKGROUND_COLOR);
                fl_color(FL_FOREGROUND_COLOR);
                DrawText(headings_[static_cast<size_t>(C)], X, Y, W, H);
                fl_pop_clip();
                break;
            case CONTEXT_CELL: {
                if (R >= static_cast<int>(rows_.size()) || C >= static_cast<int>(headings_.size())) break;
                const bool selected = row_selected(R);
                fl_push_clip(X, Y, W, H);
                fl_color(selected ? selection_color() : FL_WHITE);
                fl_rectf(X, Y, W, H);
                fl_color(selected ? fl_contrast(FL_FOREGROUND_COLOR, selection_color()) : FL_FOREGROUND_COLOR);
                DrawText(rows_[static_cast<size_t>(R)][static_cast<size_t>(C)], X, Y, W, H);
                fl_pop_clip();
                break;
            }
            default:
                break;
        }
    }

private:
    static constexpr int kRowHeight = 17;
    static constexpr int kMinColumn = 20;
    static constexpr int kPad = 4;  // between a column's edge and its text

    static void DrawText(const std::string& text, int X, int Y, int W, int H) {
        fl_font(kUiFont, kUiSize);
        const std::string fitted = FitToWidth(text, W - 2 * kPad, [](std::string_view s) {
            return fl_width(s.data(), static_cast<int>(s.size()));
        });
        // This form draws the text as it is: no "@" starts a symbol.
        fl_draw(fitted.data(), static_cast<int>(fitted.size()), X + kPad,
                Y + (H - fl_height()) / 2 + fl_height() - fl_descent());
    }

    // Reports are told apart by what does not change as their pushes go on:
    // the columns before the push targets' (when found, keyword, shop, title, price).
    static bool SameReport(const std::vector<std::string>& a, const std::vector<std::string>& b) {
        constexpr size_t kReportColumns = 5;
        const size_t n = std::min(kReportColumns, std::min(a.size(), b.size()));
        return n > 0 && std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin());
    }

    int Selected() {
        for (int r = 0; r < static_cast<int>(rows_.size()); ++r)
            if (row_selected(r)) return r;
        return -1;
    }

    // Up, down, a page, the first or last row; Enter opens the selected one.
    bool Key(int key) {
        const int n = static_cast<int>(rows_.size());
        if (key == FL_Enter || key == FL_KP_Enter) {
            Open();
            return true;
        }
        if (n == 0) return false;
        const int page = std::max(1, tih / kRowHeight - 1);
        const int at = Selected();
        int to = at;
        switch (key) {
            case FL_Up: to = at < 0 ? 0 : at - 1; break;
            case FL_Down: to = at + 1; break;
            case FL_Page_Up: to = at - page; break;
            case FL_Page_Down: to = at < 0 ? page : at + page; break;
            case FL_Home: to = 0; break;
            case FL_End: to = n - 1; break;
            default: return false;
        }
        to = std::clamp(to, 0, n - 1);
        select_all_rows(0);
        select_row(to, 1);
        // Scrolled only as far as it takes to show the row.
        const int shown = std::max(1, tih / kRowHeight);
        if (to < row_position()) row_position(to);
        else if (to >= row_position() + shown) row_position(to - shown + 1);
        return true;
    }

    // The row under the pointer is selected and offers its menu.
    int Menu() {
        int R = 0, C = 0;
        ResizeFlag resizing = RESIZE_NONE;
        if (cursor2rowcol(R, C, resizing) != CONTEXT_CELL || R >= static_cast<int>(rows_.size())) return 1;
        if (Fl::focus() != this) take_focus();
        select_all_rows(0);
        select_row(R, 1);
        const std::string caption = AnsiToUtf8(kResendCaption);
        const Fl_Menu_Item items[] = {{caption.c_str()}, {nullptr}};
        if (items->popup(Fl::event_x(), Fl::event_y()) && resend) resend(static_cast<size_t>(R));
        return 1;
    }

    void Open() {
        const int at = Selected();
        if (at >= 0 && opened) opened(static_cast<size_t>(at));
    }

    // The whole row, a line per column, for the row under the pointer.
    void Tip() {
        int R = 0, C = 0;
        ResizeFlag resizing = RESIZE_NONE;
        if (cursor2rowcol(R, C, resizing) != CONTEXT_CELL || R >= static_cast<int>(rows_.size())) {
            tipRow_ = -1;
            Fl_Tooltip::enter_area(this, 0, 0, 0, 0, nullptr);
            return;
        }
        if (R != tipRow_) {
            tipRow_ = R;
            tip_.clear();
            const auto& cells = rows_[static_cast<size_t>(R)];
            for (size_t c = 0; c < headings_.size(); ++c) {
                if (cells[c].empty()) continue;
                tip_ += (tip_.empty() ? "" : "\n") + headings_[c] + ": ";
                // A tooltip's text may start or end with one of FLTK's symbols; "@@" draws "@".
                for (char ch : cells[c]) tip_ += ch == '@' ? std::string("@@") : std::string(1, ch);
            }
        }
        int X = 0, Y = 0, W = 0, H = 0;
        find_cell(CONTEXT_CELL, R, 0, X, Y, W, H);
        // The area is given from the table's own corner.
        Fl_Tooltip::enter_area(this, tix - x(), Y - y(), tiw, H, tip_.c_str());
    }

    std::vector<std::string> headings_;            // UTF-8
    std::vector<std::vector<std::string>> rows_;   // UTF-8, a cell per heading
    int stretch_ = -1;  // the column that takes the room the window gains
    int owed_ = 0;
    int tipRow_ = -1;
    std::string tip_;
};

// The main window: its children keep their places when it grows, and the
// list takes the room.
class ResizingWindow : public Fl_Double_Window {
public:
    using Fl_Double_Window::Fl_Double_Window;
    void resize(int X, int Y, int W, int H) override {
        Fl_Double_Window::resize(X, Y, W, H);
        if (grow) grow(W, H);
    }
    std::function<void(int, int)> grow;
};

class FltkMainWindow : public MainWindow {
public:
    ~FltkMainWindow() override { delete window_; }

    Text GetText(Control box) override {
        Fl_Widget* w = Widget(box);
        if (!w) return {};
        if (auto* editor = dynamic_cast<KeywordEditor*>(w)) {
            char* utf8 = editor->buffer_.text();
            Text out = Utf8ToAnsi(utf8 ? utf8 : "");
            std::free(utf8);
            return out;
        }
        if (auto* input = dynamic_cast<Fl_Input*>(w)) return Utf8ToAnsi(input->value());
        if (auto* check = dynamic_cast<Fl_Check_Button*>(w)) return check->value() ? "1" : "0";
        return Utf8ToAnsi(w->label() ? w->label() : "");
    }
    void SetText(Control box, const Text& text) override {
        Fl_Widget* w = Widget(box);
        if (!w) return;
        Text utf8 = AnsiToUtf8(text);
        if (auto* editor = dynamic_cast<KeywordEditor*>(w)) {
            editor->buffer_.text(utf8.c_str());
        } else if (auto* check = dynamic_cast<Fl_Check_Button*>(w)) {
            check->value(TrimText(text) == "1");
        } else if (auto* input = dynamic_cast<Fl_Input*>(w)) {
            input->value(utf8.c_str());
        } else if (box == Control::标签_状态) {
            // "@" would start one of FLTK's label symbols; "@@" draws it.
            Text escaped;
            for (char c : utf8) escaped += c == '@' ? Text("@@") : Text(1, c);
            w->copy_label(escaped.c_str());
        } else {
            w->copy_label(utf8.c_str());
        }
        // A label draws on its parent's background; a shorter text must not
        // leave the old one's pixels behind.
        if (w->box() == FL_NO_BOX && window_) window_->damage(FL_DAMAGE_ALL, w->x(), w->y(), w->w(), w->h());
        w->redraw();
    }
    Text GetCaption(Control button) override { return GetText(button); }
    void SetCaption(Control button, const Text& caption) override { SetText(button, caption); }
    void SetEnabled(Control control, bool enabled) override {
        if (Fl_Widget* w = Widget(control)) enabled ? w->activate() : w->deactivate();
    }
    bool IsDisabled(Control control) override {
        Fl_Widget* w = Widget(control);
        return w && !w->active();
    }

    // FLTK's message box draws its text and button in FL_HELVETICA (mapped to
    // the Chinese face in Build) and names its button in English unless told.
    void SetListRows(Control list, const std::vector<TextArray>& rows) override {
        if (auto* b = dynamic_cast<ReportTable*>(Widget(list))) b->SetRows(rows);
    }

    void ShowMessage(const Text& text) override {
        static const Text ok = AnsiToUtf8("确定");
        fl_close = ok.c_str();
        PrepareMessage();
        fl_alert("%s", AnsiToUtf8(Wrapped(text)).c_str());
    }

    void ShowInfo(const Text& text) override {
        static const Text ok = AnsiToUtf8("确定");
        fl_close = ok.c_str();
        PrepareMessage();
        fl_message("%s", AnsiToUtf8(Wrapped(text)).c_str());
    }

    size_t Ask(const Text& question, const TextArray& answers) override {
        if (answers.size() < 2) return 0;
        PrepareMessage();
        std::vector<Text> captions;
        for (const Text& a : answers) captions.push_back(AnsiToUtf8(a));
        // fl_choice's button 0 is what Escape and the frame's close give,
        // button 1 the one Enter picks: the last answer and the first.
        const char* third = answers.size() > 2 ? captions[1].c_str() : nullptr;
        switch (fl_choice("%s", captions.back().c_str(), captions[0].c_str(), third, AnsiToUtf8(Wrapped(question)).c_str())) {
            case 1: return 0;
            case 2: return 1;
            default: return answers.size() - 1;
        }
    }

    static void PrepareMessage() {
        fl_message_font(kUiFont, kUiSize);
        fl_message_title(AnsiToUtf8(WindowTitle()).c_str());
    }

    // FLTK's message box grows with the longest line and does not wrap: a
    // long reason is broken into lines of at most 80 columns here.
    static Text Wrapped(const Text& text) {
        Text wrapped;
        int column = 0;
        for (size_t i = 0; i < text.size();) {
            const size_t w = CharWidthAt(text, i);
            if (text[i] == '\n') column = -static_cast<int>(w);
            else if (column + static_cast<int>(w) > 80) wrapped += '\n', column = 0;
            wrapped.append(text, i, w);
            column += static_cast<int>(w);
            i += w;
        }
        return wrapped;
    }

    int Run(const WindowEvents& events) override {
        events_ = events;
        OpenDisplay();
        // Lets other threads wake the loop (Fl::awake); the loop releases
        // the lock while it waits.
        Fl::lock();
        Build();
        // The boxes are filled before the window shows, as the Win32 window
        // does: a window on screen holds the settings already.
        if (events_.created) events_.created();
        window_->show();
        FixLegacyTitle();
        awake_.store(true);
        Fl::add_timeout(1.0, OnSecond, this);
        while (!closed_ && Fl::first_window()) Fl::wait(1e20);
        Fl::remove_timeout(OnSecond, this);
        awake_.store(false);
        closed_ = true;
        Fl::unlock();
        return 0;
    }

    void Wake() override {
        if (awake_.load()) Fl::awake(OnAwake, this);
    }

private:
    static void NoDisplay(const char* format, ...) {
        const char* display = std::getenv("DISPLAY");
        const Text said = "pelko-monitor: " + words::NoDisplay(display ? Utf8ToAnsi(display) : Text(), display != nullptr,
                                                               os::UserLanguage()) + "\n";
        const Text out = AnsiToUtf8(said);
        std::fwrite(out.data(), 1, out.size(), stderr);
        (void)format;
        std::exit(1);
    }

    // FLTK's own message for a missing display names no way out.
    static void OpenDisplay() {
        auto saved = Fl::fatal;
        Fl::fatal = NoDisplay;
        fl_open_display();
        Fl::fatal = saved;
    }

    // FLTK stores the UTF-8 title in WM_NAME typed as Latin-1 STRING, which
    // tools that read WM_NAME show as mojibake; retype it as UTF8_STRING.
    void FixLegacyTitle() {
        ::Window xid = fl_xid(window_);
        if (!xid) return;
        Atom utf8 = XInternAtom(fl_display, "UTF8_STRING", False);
        const char* title = window_->label();
        auto* bytes = reinterpret_cast<const unsigned char*>(title);
        int n = static_cast<int>(std::strlen(title));
        XChangeProperty(fl_display, xid, XA_WM_NAME, utf8, 8, PropModeReplace, bytes, n);
        XChangeProperty(fl_display, xid, XA_WM_ICON_NAME, utf8, 8, PropModeReplace, bytes, n);
        XFlush(fl_display);
    }

    // A window manager adds its own frame around the client area, so the
    // window is given the layout's client size, not its outer size.
    void Build() {
        Fl::set_font(kUiFont, " WenQuanYi Micro Hei");
        // What FLTK draws on its own (the message box's button) uses the
        // default face, which has no Chinese glyphs.
        Fl::set_font(FL_HELVETICA, " WenQuanYi Micro Hei");
        // Each face and size opened holds a glyph table of about 750 KB for
        // this font.  Measuring in another font puts back the current one
        // afterwards, and before anything is drawn that would be the
        // default face at size 0, opened for nothing: start in the UI font.
        fl_font(kUiFont, kUiSize);
        Fl::scheme("gtk+");
        // The list's tooltips in the face and size already open, not a
        // glyph table of their own.
        Fl_Tooltip::font(kUiFont);
        Fl_Tooltip::size(kUiSize);
        const LayoutSize client = WindowClientSize();
        auto* window = new ResizingWindow(kWindowLeft, kWindowTop, client.w, client.h);
        window_ = window;
        window_->copy_label(AnsiToUtf8(WindowTitle()).c_str());
        window_->callback(OnClose, this);

        const auto rows = LayoutRows();
        widgets_.assign(rows.size(), nullptr);
        for (size_t i = 0; i < rows.size(); ++i) {
            const ControlRow& row = rows[i];
            const LayoutRect r = ClientRect(row);
            // FLTK's groups add widgets to the current group; place each one
            // in its own group box explicitly.
            Fl_Group* parent = window_;
            if (row.in)
                if (auto* g = dynamic_cast<Fl_Group*>(Widget(*row.in))) parent = g;
            Fl_Group::current(nullptr);
            Fl_Widget* w = Make(row.kind, r, AnsiToUtf8(row.caption).c_str());
            parent->add(w);
            widgets_[i] = w;
            if (row.raises) Wire(w, row.raises);
            if (auto* list = dynamic_cast<ReportTable*>(w)) {
                list->opened = [this](size_t r) {
                    if (events_.rowOpened) events_.rowOpened(r);
                };
                list->resend = [this](size_t r) {
                    if (events_.rowResend) events_.rowResend(r);
                };
                const int rightGap = client.w - r.Right(), bottomGap = client.h - r.Bottom();
                window->grow = [list, r, rightGap, bottomGap](int W, int H) {
                    list->resize(r.x, r.y, std::max(r.w, W - rightGap - r.x), std::max(r.h, H - bottomGap - r.y));
                };
            }
        }
        Fl_Group::current(nullptr);
        window_->end();
        // The controls keep their places; only the list grows with the window.
        window_->resizable(nullptr);
        window_->size_range(client.w, client.h, 0, 0);
    }

    static Fl_Widget* Make(ControlKind kind, const LayoutRect& r, const char* text) {
        const int x = r.x, y = r.y, w = r.w, h = r.h;
        Fl_Widget* widget = nullptr;
        switch (kind) {
            case ControlKind::GroupBox: {
                auto* g = new GroupBox(x, y, w, h);
                g->end();
                g->copy_label(text);
                widget = g;
                break;
            }
            case ControlKind::Label: {
                auto* b = new Fl_Box(FL_NO_BOX, x, y, w, h, nullptr);
                b->copy_label(text);
                b->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
                widget = b;
                break;
            }
            case ControlKind::EditBox:
            case ControlKind::NumberBox: {
                Fl_Input* in =
                    kind == ControlKind::NumberBox ? new NumberInput(x, y, w, h) : new CentredInput(x, y, w, h);
                in->textfont(kUiFont);
                in->textsize(kUiSize);
                // As long as the user likes: FLTK's own 32767 bytes would cut a long value pasted in.
                in->maximum_size(INT_MAX);
                widget = in;
                break;
            }
            case ControlKind::MultiLineEditBox: {
                auto* e = new KeywordEditor(x, y, w, h);
                e->end();
                e->textfont(kUiFont);
                e->textsize(kUiSize);
                e->box(FL_DOWN_BOX);
                widget = e;
                break;
            }
            case ControlKind::StatusText: {
                auto* b = new Fl_Box(FL_NO_BOX, x, y, w, h, nullptr);
                b->copy_label(text);
                b->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
                widget = b;
                break;
            }
            case ControlKind::Button: {
                auto* b = new Fl_Button(x, y, w, h, nullptr);
                b->copy_label(text);
                widget = b;
                break;
            }
            case ControlKind::CheckBox: {
                auto* b = new Fl_Check_Button(x, y, w, h, nullptr);
                b->copy_label(text);
                widget = b;
                break;
            }
            case ControlKind::List: {
                widget = new ReportTable(x, y, w, h);
                break;
            }
        }
        widget->labelfont(kUiFont);
        widget->labelsize(kUiSize);
        return widget;
    }

    struct Target {
        FltkMainWindow* self;
        WindowEvent handler;
    };

    void Wire(Fl_Widget* button, WindowEvent handler) {
        targets_.push_back(std::make_unique<Target>(Target{this, handler}));
        button->callback(
            [](Fl_Widget*, void* data) {
                auto* t = static_cast<Target*>(data);
                auto& fn = t->self->events_.*(t->handler);
                if (fn) fn();
            },
            targets_.back().get());
    }

    static void OnSecond(void* data) {
        auto* self = static_cast<FltkMainWindow*>(data);
        Fl::repeat_timeout(1.0, OnSecond, data);
        if (self->events_.everySecond) self->events_.everySecond();
    }

    static void OnClose(Fl_Widget* w, void* data) {
        // Escape closes FLTK windows by default; this window closes only by
        // its frame, as users of the tool expect.
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
        auto* self = static_cast<FltkMainWindow*>(data);
        if (self->closed_ || self->asking_) return;
        if (self->events_.mayClose) {
            // Its question runs a loop of its own, in which a second close must not ask again.
            self->asking_ = true;
            const bool may = self->events_.mayClose();
            self->asking_ = false;
            if (!may) return;
        }
        self->closed_ = true;
        if (self->events_.closing) self->events_.closing();
        self->awake_.store(false);
        w->hide();
    }

    static void OnAwake(void* data) {
        auto* self = static_cast<FltkMainWindow*>(data);
        if (self->events_.woken) self->events_.woken();
    }

    Fl_Widget* Widget(Control c) {
        size_t i = RowIndex(c);
        return i < widgets_.size() ? widgets_[i] : nullptr;
    }

    WindowEvents events_;
    Fl_Double_Window* window_ = nullptr;
    std::vector<Fl_Widget*> widgets_;  // by row of the layout
    std::vector<std::unique_ptr<Target>> targets_;
    bool closed_ = false, asking_ = false;
    std::atomic<bool> awake_{false};  // Wake reaches the loop
};

}  // namespace

std::unique_ptr<MainWindow> CreateMainWindow() { return std::make_unique<FltkMainWindow>(); }

}  // namespace pelko
