/*
 * Checks the window's fixed layout table as LayoutRows returns it. Each control must appear in
 * exactly one row, which FindRow and RowIndex both locate. Rows must sit inside group boxes that
 * are created before them, and may overlap only a group box that holds them. Each button's member
 * pointer must raise its own WindowEvents callback. The one list must come last and reach the
 * right edge. Fixed client rectangles and window sizes must match the positions the window tests
 * click.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/window_layout.h"
#include "textutil/codepage.h"

namespace pelko {
namespace {

// Labels failures with the control's enum value and its caption, converted from the ANSI code page
// to UTF-8 so test output stays readable.
std::string Name(const ControlRow& row) {
    return "row of control " + std::to_string(static_cast<int>(row.control)) + " (" +
           AnsiToUtf8(row.caption) + ")";
}

// The test is half-open, so rectangles that only share an edge do not overlap: with a.x=0, a.w=10
// and b.x=10, the check 10 < 10 fails.
bool Overlap(const LayoutRect& a, const LayoutRect& b) {
    return a.x < b.Right() && b.x < a.Right() && a.y < b.Bottom() && b.y < a.Bottom();
}

// Edges may coincide, so a row flush with its group box's border still counts as inside.
bool Inside(const LayoutRect& inner, const LayoutRect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.Right() <= outer.Right() &&
           inner.Bottom() <= outer.Bottom();
}

// True when `row` sits in `group`, directly or through other group boxes.
bool Holds(const ControlRow& group, const ControlRow& row) {
    // Climbs from the row through each enclosing group box's own `in` until it reaches `group` or
    // runs out.
    for (std::optional<Control> in = row.in; in;) {
        if (*in == group.control) return true;
        const ControlRow* next = FindRow(*in);
        // An unknown control ends the walk as not held, and so does a chain that leads back to the
        // starting row.
        if (!next || next == &row) return false;
        in = next->in;
    }
    return false;
}

TEST(WindowLayoutTest, EveryControlHasExactlyOneRow) {
    // The enumerators run from 0 without gaps, so the rows must name each of
    // 0 .. rows-1 once; a control left out or listed twice breaks that.
    const auto rows = LayoutRows();
    std::set<int> seen;
    for (const ControlRow& row : rows) {
        EXPECT_TRUE(seen.insert(static_cast<int>(row.control)).second) << Name(row) << " is listed twice";
        // These compare addresses, so both lookups must return entries of the very table this loop
        // walks.
        EXPECT_EQ(FindRow(row.control), &row);
        EXPECT_EQ(&rows[RowIndex(row.control)], &row);
    }
    ASSERT_FALSE(seen.empty());
    // With no duplicates, a smallest value of 0 and a largest of rows-1 leave no gap: five
    // distinct values from 0 to 4 are exactly 0..4.
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), static_cast<int>(rows.size()) - 1);
}

TEST(WindowLayoutTest, RowsSitInsideAnEarlierGroupBox) {
    const auto rows = LayoutRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const ControlRow& row = rows[i];
        EXPECT_GT(row.rect.w, 0) << Name(row);
        EXPECT_GT(row.rect.h, 0) << Name(row);
        if (!row.in) continue;
        // A row's index is its place in creation order, so its group box's index must be lower
        // than i.
        size_t g = RowIndex(*row.in);
        ASSERT_LT(g, i) << Name(row) << " sits in a group box that is not created before it";
        EXPECT_EQ(rows[g].kind, ControlKind::GroupBox) << Name(row) << " sits in a control that is no group box";
        EXPECT_TRUE(Inside(ClientRect(row), ClientRect(rows[g]))) << Name(row) << " reaches out of its group box";
    }
}

TEST(WindowLayoutTest, RowsOverlapOnlyTheGroupBoxesHoldingThem) {
    const auto rows = LayoutRows();
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t j = i + 1; j < rows.size(); ++j) {
            if (!Overlap(ClientRect(rows[i]), ClientRect(rows[j]))) continue;
            EXPECT_TRUE(Holds(rows[i], rows[j]) || Holds(rows[j], rows[i]))
                << Name(rows[i]) << " and " << Name(rows[j]) << " cover each other";
        }
}

TEST(WindowLayoutTest, EachButtonRaisesItsOwnEvent) {
    std::string raised;
    WindowEvents events;
    events.created = [&] { raised = "created"; };
    events.restoreDefaults = [&] { raised = "restoreDefaults"; };
    events.saveSettings = [&] { raised = "saveSettings"; };
    events.toggleMonitoring = [&] { raised = "toggleMonitoring"; };
    events.testPush = [&] { raised = "testPush"; };
    events.showDetails = [&] { raised = "showDetails"; };

    const struct {
        Control button;
        const char* event;
    } kCases[] = {
        {Control::按钮_恢复默认, "restoreDefaults"},
        {Control::按钮_保存设置, "saveSettings"},
        {Control::按钮_开始监控, "toggleMonitoring"},
        {Control::按钮_测试推送, "testPush"},
        {Control::按钮_详情, "showDetails"},
    };
    for (const auto& c : kCases) {
        const ControlRow* row = FindRow(c.button);
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(row->raises) << Name(*row);
        raised.clear();
        (events.*row->raises)();
        EXPECT_EQ(raised, c.event) << Name(*row);
    }
    // A button without an event would be dead; anything else raising one
    // would be a row of the wrong kind.
    for (const ControlRow& row : LayoutRows())
        EXPECT_EQ(row.kind == ControlKind::Button, row.raises != nullptr) << Name(row);
}

// The list grows into the room a larger window gives, so it must be the
// last row at the bottom and nothing may sit right of or below it.
TEST(WindowLayoutTest, TheListIsTheOnlyRowThatGrowsAndNothingFollowsIt) {
    const auto rows = LayoutRows();
    int lists = 0;
    for (const ControlRow& row : rows) {
        if (row.kind != ControlKind::List) continue;
        ++lists;
        EXPECT_FALSE(row.in) << Name(row) << " sits in a group box, which does not grow";
        const LayoutRect list = ClientRect(row);
        for (const ControlRow& other : rows)
            if (&other != &row) {
                EXPECT_LE(ClientRect(other).Bottom(), list.y) << Name(other) << " is below the list";
            }
        // The list ends 4 pixels short of the client width: 8 + 712 + 4 = 724.
        EXPECT_EQ(list.Right() + 4, WindowClientSize().w);
    }
    EXPECT_EQ(lists, 1);
    int width = 0;
    for (const ListColumn& c : DealListColumns()) width += c.width;
    // The summed column widths must leave at least 20 pixels of the list's first width spare, so
    // with a 712-pixel list they may total at most 692.
    EXPECT_LE(width, ClientRect(*FindRow(Control::列表_爆料)).w - 20) << "the columns are wider than the list at its first size";
}

TEST(WindowLayoutTest, GroupOffsetsAddUpAndTheWindowFitsTheRows) {
    // One row per depth of nesting, in client-area pixels; the window tests
    // click at these places.
    const struct {
        Control control;
        LayoutRect client;
    } kCases[] = {
        {Control::分组框2, {8, 201, 352, 238}},
        {Control::编辑框_关键词, {16, 33, 336, 144}},
        {Control::按钮_开始监控, {232, 287, 108, 24}},
        {Control::编辑框_Server酱, {91, 372, 251, 24}},
        {Control::按钮_测试推送, {262, 403, 80, 24}},
        {Control::标签_状态, {8, 443, 352, 36}},
        {Control::编辑框_排除词, {447, 31, 259, 24}},
        {Control::选择框_首轮不推, {382, 97, 324, 24}},
        {Control::列表_爆料, {8, 483, 712, 150}},
    };
    // ClientRect adds each enclosing group box's offset, so these cases cover every depth of
    // nesting.
    for (const auto& c : kCases) {
        const ControlRow* row = FindRow(c.control);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(ClientRect(*row), c.client) << Name(*row);
    }
    EXPECT_EQ(WindowClientSize(), (LayoutSize{724, 637}));
    // The outer size exceeds the client size by the frame: 730 − 724 = 6 wide and 671 − 637 = 34
    // tall.
    EXPECT_EQ(WindowOuterSize(), (LayoutSize{730, 671}));
    EXPECT_EQ(WindowTitle(), "Pelko爆料监控");
}

}  // namespace
}  // namespace pelko
