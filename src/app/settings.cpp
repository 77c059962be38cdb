#include "app/settings.h"

#include <functional>
#include <vector>

#include "config/paths.h"
#include "notify/target_lines.h"
#include "textutil/ini.h"

namespace pelko {

namespace {

const char kSection[] = "Pelko";

struct Binding {
    const char* key;
    Control box;
    const char* defaultText;  // what 恢复默认 puts in
    bool lines = false;       // one item a line in the box, separated by spaces in the file
};

// File order; load and save both walk it.
constexpr Binding kBindings[] = {
    {"关键词", Control::编辑框_关键词, "Drumvel#绝对值"},
    {"扫描数量", Control::编辑框_扫描数量, "1"},
    {"间隔时间", Control::编辑框_间隔时间, "3"},
    {"分割符号", Control::编辑框_分割符号, "#"},
    {"推送", Control::编辑框_推送, ""},
    {"Server酱", Control::编辑框_Server酱, ""},
    {"钉钉加签", Control::编辑框_钉钉加签, ""},
    // Added later: after the keys above, whose bytes stay as they were.
    {"排除词", Control::编辑框_排除词, ""},
    {"最高价格", Control::编辑框_最高价格, ""},
    {"新关键词首轮不推", Control::选择框_首轮不推, "0"},
    {"更多推送", Control::编辑框_更多推送, "", true},
};

Text Joined(const TextArray& items, const char* separator) {
    Text out;
    for (const Text& item : items) out += (out.empty() ? "" : separator) + item;
    return out;
}

Text BoxFromFile(const Binding& b, const Text& value) {
    return b.lines ? Joined(TargetLineList(value), "\n") : value;
}

Text FileFromBox(const Binding& b, const Text& value) {
    return b.lines ? Joined(TargetLineList(value), " ") : value;
}

using BoxReader = std::function<Text(Control)>;

PushSettings PushSettingsOf(const BoxReader& box) {
    return {box(Control::编辑框_推送), box(Control::编辑框_钉钉加签), box(Control::编辑框_Server酱),
            box(Control::编辑框_更多推送)};
}

MonitorSettings SettingsOf(const BoxReader& box) {
    const Text separator = box(Control::编辑框_分割符号);
    bool priceOk = true;
    return {.keywords = SplitKeywords(box(Control::编辑框_关键词), separator),
            .scanCount = box(Control::编辑框_扫描数量),
            .intervalSeconds = TextToInt(box(Control::编辑框_间隔时间)),
            .push = PushSettingsOf(box),
            .filters = {.leaveOut = SplitKeywords(box(Control::编辑框_排除词), separator),
                        .highestPrice = ReadHighestPrice(box(Control::编辑框_最高价格), priceOk),
                        .firstPassSeen = TrimText(box(Control::选择框_首轮不推)) == "1"}};
}

}  // namespace

void LoadSettings(Window& window) {
    for (const Binding& b : kBindings) {
        // The box's own text is the fallback, so a missing key or file changes nothing.
        Text current = window.GetText(b.box);
        window.SetText(b.box, BoxFromFile(b, ReadIniValue(ConfigPath(), kSection, b.key, current)));
    }
}

void SaveSettings(Window& window) {
    // An empty box writes an empty value: an omitted value would delete the key.
    // One replacement of the file, so a crash never leaves old and new keys mixed.
    std::vector<IniWrite> writes;
    for (const Binding& b : kBindings) writes.push_back({kSection, b.key, FileFromBox(b, window.GetText(b.box))});
    // It holds the tokens and the secret: a new file is for the user's eyes only.
    WriteIniValues(ConfigPath(), writes, os::NewFileAccess::OwnerOnly);
}

void RestoreDefaults(Window& window) {
    for (const Binding& b : kBindings) window.SetText(b.box, b.defaultText);
}

Text HighestPriceProblem(const Text& typed) {
    bool ok = true;
    ReadHighestPrice(typed, ok);
    if (ok) return {};
    return "最高价格 \"" + TrimText(typed) + "\" 不是数字: 请填写一个价格 (如 199 或 99.5), 留空则不限价格。";
}

Text TargetsProblem(const Text& lines) { return TargetLinesProblem(ReadTargetLines(lines).problems); }

Text SettingsProblem(Window& window) {
    const Text price = HighestPriceProblem(window.GetText(Control::编辑框_最高价格));
    const Text targets = TargetsProblem(window.GetText(Control::编辑框_更多推送));
    return price.empty() || targets.empty() ? price + targets : price + "\n" + targets;
}

Text TargetsProblem(Window& window) { return TargetsProblem(window.GetText(Control::编辑框_更多推送)); }

Text ConfigProblem() {
    const Text typed = ReadIniValue(ConfigPath(), kSection, "最高价格", Text());
    const Text problem = HighestPriceProblem(typed);
    return problem.empty() ? problem : "config.ini: " + problem;
}

Text ConfigTargetsProblem() {
    const Text problem = TargetsProblem(ReadIniValue(ConfigPath(), kSection, "更多推送", Text()));
    return problem.empty() ? problem : "config.ini: " + problem;
}

MonitorSettings SettingsFromBoxes(Window& window) {
    return SettingsOf([&](Control c) { return window.GetText(c); });
}

PushSettings PushSettingsFromBoxes(Window& window) {
    return PushSettingsOf([&](Control c) { return window.GetText(c); });
}

MonitorSettings SettingsFromConfig() {
    const Text path = ConfigPath();
    return SettingsOf([&](Control c) {
        for (const Binding& b : kBindings)
            if (b.box == c) return ReadIniValue(path, kSection, b.key, b.defaultText);
        return Text();
    });
}

}  // namespace pelko
