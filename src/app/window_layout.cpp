/*
 * Holds the main window's control table and list columns as constant arrays and derives places and
 * sizes from them. FindRow and RowIndex search the table in order; ClientRect climbs a row's chain
 * of group boxes, adding each box's offset; WindowClientSize takes the farthest right and bottom
 * edge over all rows plus a margin, and WindowOuterSize adds a fixed frame to that. Nothing is
 * cached: each call recomputes from the table.
 */
#include "app/window_layout.h"

#include <algorithm>

namespace pelko {

namespace {

using K = ControlKind;
using C = Control;

// A row's position in this array is the index RowIndex returns, so moving a row changes creation
// order, tab order and that index.
constexpr ControlRow kRows[] = {
    {C::分组框1, K::GroupBox, {}, {8, 9, 352, 184}, "关键词监控"},
    {C::编辑框_关键词, K::MultiLineEditBox, C::分组框1, {8, 24, 336, 144}, ""},

    {C::分组框2, K::GroupBox, {}, {8, 201, 352, 238}, "监控设置"},
    {C::透明标签2, K::Label, C::分组框2, {16, 20, 32, 24}, "数量:"},
    {C::编辑框_扫描数量, K::NumberBox, C::分组框2, {64, 20, 136, 24}, ""},
    {C::透明标签3, K::Label, C::分组框2, {16, 53, 32, 24}, "间隔:"},
    {C::编辑框_间隔时间, K::NumberBox, C::分组框2, {64, 53, 136, 24}, ""},
    {C::透明标签4, K::Label, C::分组框2, {16, 86, 32, 24}, "分割:"},
    {C::编辑框_分割符号, K::EditBox, C::分组框2, {64, 86, 136, 24}, ""},
    {C::按钮_恢复默认, K::Button, C::分组框2, {224, 18, 108, 24}, "恢复默认", &WindowEvents::restoreDefaults},
    {C::按钮_保存设置, K::Button, C::分组框2, {224, 52, 108, 24}, "保存设置", &WindowEvents::saveSettings},
    {C::按钮_开始监控, K::Button, C::分组框2, {224, 86, 108, 24}, "开始监控", &WindowEvents::toggleMonitoring},

    {C::分组框3, K::GroupBox, C::分组框2, {4, 123, 344, 111}, "推送设置"},
    {C::透明标签5, K::Label, C::分组框3, {14, 17, 60, 24}, "钉钉推送:"},
    {C::编辑框_推送, K::EditBox, C::分组框3, {79, 17, 251, 24}, ""},
    {C::透明标签1, K::Label, C::分组框3, {14, 48, 60, 24}, "Server酱:"},
    {C::编辑框_Server酱, K::EditBox, C::分组框3, {79, 48, 251, 24}, ""},
    {C::透明标签6, K::Label, C::分组框3, {14, 79, 60, 24}, "钉钉加签:"},
    {C::编辑框_钉钉加签, K::EditBox, C::分组框3, {79, 79, 165, 24}, ""},
    {C::按钮_测试推送, K::Button, C::分组框3, {250, 79, 80, 24}, "测试推送", &WindowEvents::testPush},

    // Below everything, so nothing above moves when it appears.
    {C::标签_状态, K::StatusText, {}, {8, 443, 352, 36}, ""},

    // Beside the settings, so none of them moved when these came.
    {C::分组框4, K::GroupBox, {}, {368, 9, 352, 120}, "推送过滤"},
    {C::透明标签7, K::Label, C::分组框4, {14, 22, 60, 24}, "排除词:"},
    {C::编辑框_排除词, K::EditBox, C::分组框4, {79, 22, 259, 24}, ""},
    {C::透明标签8, K::Label, C::分组框4, {14, 55, 60, 24}, "最高价格:"},
    {C::编辑框_最高价格, K::EditBox, C::分组框4, {79, 55, 100, 24}, ""},
    {C::透明标签10, K::Label, C::分组框4, {190, 55, 50, 24}, "免打扰:"},
    {C::编辑框_免打扰, K::EditBox, C::分组框4, {243, 55, 95, 24}, ""},
    {C::选择框_首轮不推, K::CheckBox, C::分组框4, {14, 88, 324, 24}, "新关键词第一轮找到的只记下, 不推送"},

    {C::选择框_开机启动, K::CheckBox, {}, {376, 137, 300, 24}, "登录系统时自动启动 (保存设置后生效)"},

    // In the room left beside the settings, so nothing else moved.
    {C::分组框5, K::GroupBox, {}, {368, 169, 352, 266}, "更多推送"},
    {C::透明标签9, K::Label, C::分组框5, {10, 18, 334, 20}, "每行一个: webhook 地址、Bark 地址或 telegram:… 等"},
    {C::编辑框_更多推送, K::MultiLineEditBox, C::分组框5, {8, 40, 336, 218}, ""},

    // Beside the status line: its whole text, where the line is cut.
    {C::按钮_详情, K::Button, {}, {368, 443, 80, 24}, "详情", &WindowEvents::showDetails},

    // Below everything; it takes whatever room the window is given.
    {C::列表_爆料, K::List, {}, {8, 483, 712, 150}, ""},
};

// Widths at 96 dpi; only 标题 is marked to take the room a wider list gains.
constexpr ListColumn kDealColumns[] = {
    {"时间", 110}, {"关键词", 70}, {"商城", 70}, {"标题", 150, true}, {"价格", 60}, {"钉钉", 70}, {"Server酱", 70},
    {"更多推送", 90},
};

constexpr int kClientMargin = 4;
// 3 + 3 for the left and right borders, 31 + 3 for the caption bar with its top border plus the
// bottom border: 6 by 34 pixels.
constexpr LayoutSize kFrame{3 + 3, 31 + 3};

}  // namespace

std::span<const ControlRow> LayoutRows() { return kRows; }

std::span<const ListColumn> DealListColumns() { return kDealColumns; }

// A linear scan; a control with no row gives std::size(kRows), one past the last index.
size_t RowIndex(Control control) {
    for (size_t i = 0; i < std::size(kRows); ++i)
        if (kRows[i].control == control) return i;
    return std::size(kRows);
}

const ControlRow* FindRow(Control control) {
    size_t i = RowIndex(control);
    return i < std::size(kRows) ? &kRows[i] : nullptr;
}

// Example: 编辑框_推送 at {79, 17} in 分组框3 at {4, 123}, itself in 分组框2 at {8, 201}, lands at x 79 + 4 +
// 8 = 91, y 17 + 123 + 201 = 341.
LayoutRect ClientRect(const ControlRow& row) {
    LayoutRect r = row.rect;
    // Bounded, so a table whose group boxes hold each other cannot hang the
    // window; the layout test rejects such a table.
    std::optional<Control> in = row.in;
    for (size_t depth = 0; in && depth < std::size(kRows); ++depth) {
        const ControlRow* parent = FindRow(*in);
        // A group box named by `in` but missing from the table ends the climb with the offsets
        // added so far.
        if (!parent) break;
        r.x += parent->rect.x;
        r.y += parent->rect.y;
        in = parent->in;
    }
    return r;
}

Text WindowTitle() { return "Pelko爆料监控"; }

// Example: the list at {8, 483, 712, 150} reaches right 720 and bottom 633, the farthest of all
// rows, so the client size is 724 by 637.
LayoutSize WindowClientSize() {
    LayoutSize s;
    for (const ControlRow& row : kRows) {
        LayoutRect r = ClientRect(row);
        s.w = std::max(s.w, r.Right() + kClientMargin);
        s.h = std::max(s.h, r.Bottom() + kClientMargin);
    }
    return s;
}

// With the table as it stands, 724 by 637 plus the frame gives 730 by 671.
LayoutSize WindowOuterSize() {
    LayoutSize c = WindowClientSize();
    return {c.w + kFrame.w, c.h + kFrame.h};
}

}  // namespace pelko
