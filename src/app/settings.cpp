#include "app/settings.h"

#include <functional>
#include <tuple>
#include <vector>

#include "app/words.h"
#include "config/paths.h"
#include "config/services.h"
#include "notify/target_kind.h"
#include "notify/target_lines.h"

namespace pelko {

namespace {

const char kSection[] = "Pelko";

// A box's text in the file: whole, or, for a push box, its token and the
// options after a bar ("<token>|关键词=奶粉") under keys of their own, so
// that the token's key holds the token alone as it always did.
enum class Part { Whole, Address, Options };

struct Binding {
    const char* key;
    Control box;
    const char* defaultText;  // what 恢复默认 puts in
    bool lines = false;       // one item a line in the box, separated by spaces in the file
    Part part = Part::Whole;
    // Written empty only when the file has it: a file saved without using
    // it keeps the bytes it always had.
    bool optional = false;
};

// File order; load and save both walk it.
constexpr Binding kBindings[] = {
    {"关键词", Control::编辑框_关键词, "Drumvel#绝对值"},
    {"扫描数量", Control::编辑框_扫描数量, "1"},
    {"间隔时间", Control::编辑框_间隔时间, "3"},
    {"分割符号", Control::编辑框_分割符号, "#"},
    {"推送", Control::编辑框_推送, "", false, Part::Address},
    {"Server酱", Control::编辑框_Server酱, "", false, Part::Address},
    {"钉钉加签", Control::编辑框_钉钉加签, ""},
    // Added later: after the keys above, whose bytes stay as they were.
    {"排除词", Control::编辑框_排除词, ""},
    {"最高价格", Control::编辑框_最高价格, ""},
    {"新关键词首轮不推", Control::选择框_首轮不推, "0"},
    {"更多推送", Control::编辑框_更多推送, "", true},
    {"钉钉推送选项", Control::编辑框_推送, "", false, Part::Options, true},
    {"Server酱选项", Control::编辑框_Server酱, "", false, Part::Options, true},
    {"免打扰", Control::编辑框_免打扰, "", false, Part::Whole, true},
};

Text Joined(const TextArray& items, const char* separator) {
    Text out;
    for (const Text& item : items) out += (out.empty() ? "" : separator) + item;
    return out;
}

// The box's text once the file's `value` is in: a box of two keys keeps its
// other part.
Text BoxFromFile(const Binding& b, const Text& value, const Text& box) {
    Text address, options;
    SplitRoute(box, address, options);
    switch (b.part) {
        case Part::Address: return options.empty() ? value : value + "|" + options;
        case Part::Options: return value.empty() ? address : address + "|" + value;
        case Part::Whole: break;
    }
    return b.lines ? Joined(TargetLineList(value), "\n") : value;
}

Text FileFromBox(const Binding& b, const Text& value) {
    Text address, options;
    SplitRoute(value, address, options);
    switch (b.part) {
        case Part::Address: return address;
        case Part::Options: return options;
        case Part::Whole: break;
    }
    return b.lines ? Joined(TargetLineList(value), " ") : value;
}

using BoxReader = std::function<Text(Control)>;

PushSettings PushSettingsOf(const BoxReader& box) {
    PushSettings push{.dingTalkSecret = box(Control::编辑框_钉钉加签), .more = box(Control::编辑框_更多推送)};
    SplitRoute(box(Control::编辑框_推送), push.dingTalkToken, push.dingTalkRoute);
    SplitRoute(box(Control::编辑框_Server酱), push.serverChanKey, push.serverChanRoute);
    ReadQuietHours(box(Control::编辑框_免打扰), push.quiet);
    return push;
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

std::vector<Text> Keys() {
    std::vector<Text> keys;
    for (const Binding& b : kBindings) keys.push_back(b.key);
    return keys;
}

Text ConfigValue(const Text& configPath, const char* key) {
    const ConfigValues read = ReadConfigValues(configPath, kSection, {key});
    return read.values.front().value_or(Text());
}

bool LoadSettings(Window& window, const Text& configPath) {
    const ConfigValues read = ReadConfigValues(configPath, kSection, Keys());
    if (read.state == ConfigState::Refused) {
        // The boxes keep what they hold: defaults in their place would look
        // like the user's settings, and a save would write them over the file.
        window.ShowMessage(RefusalForUser(DisplayPath(configPath), read.refusal) +
                           "\n\n设置没有从这个文件读入, 各框仍是原来的内容; 文件改好之前, 保存设置不会覆盖它。"
                           "改好后请重新启动本程序。");
        return false;
    }
    // A missing key or file changes nothing: the box keeps its text.
    for (size_t i = 0; i < std::size(kBindings); ++i)
        if (read.values[i])
            window.SetText(kBindings[i].box, BoxFromFile(kBindings[i], *read.values[i], window.GetText(kBindings[i].box)));
    return true;
}

Text HighestPriceProblem(const Text& typed, Language language = Language::Chinese) {
    bool ok = true;
    ReadHighestPrice(typed, ok);
    if (ok) return {};
    if (language == Language::English)
        return "最高价格 \"" + TrimText(typed) +
               "\" is no number: give a price (as 199 or 99.5), or leave it empty for no limit";
    return "最高价格 \"" + TrimText(typed) + "\" 不是数字: 请填写一个价格 (如 199 或 99.5), 留空则不限价格。";
}

// Sent as typed all the same: the list makes of it what it will.
bool ScanCountReads(const Text& typed) {
    const Text count = TrimText(typed);
    if (count.empty() || count.size() > 9) return false;
    for (char c : count)
        if (c < '0' || c > '9') return false;
    return TextToInt(count) >= 1;
}

bool SaveSettings(Window& window, const Text& configPath) {
    // Refused as at 开始监控: a price kept as typed would be no limit at every start.
    if (const Text price = HighestPriceProblem(window.GetText(Control::编辑框_最高价格)); !price.empty()) {
        window.ShowMessage(words::PriceNotSaved(price));
        return false;
    }
    // An empty box writes an empty value: an omitted value would delete the key.
    // One replacement of the file, so a crash never leaves old and new keys mixed.
    const ConfigValues had = ReadConfigValues(configPath, kSection, Keys());
    std::vector<ConfigWrite> writes;
    for (size_t i = 0; i < std::size(kBindings); ++i) {
        const Binding& b = kBindings[i];
        const Text value = FileFromBox(b, window.GetText(b.box));
        if (b.optional && value.empty() && !(i < had.values.size() && had.values[i])) continue;
        writes.push_back({kSection, b.key, value});
    }
    ConfigRefusal refusal;
    const Text path = DisplayPath(configPath);
    switch (WriteConfigValues(configPath, writes, refusal)) {
        case ConfigWriteResult::Written:
            return true;
        case ConfigWriteResult::Refused:
            window.ShowMessage(RefusalForUser(path, refusal) + "\n\n设置没有保存" +
                               (refusal.kind == ConfigRefusal::Kind::NotWritten
                                    ? Text("。")
                                    : Text(": 这个文件有没能读入的内容, 保存会把它覆盖。请先按上面所说改好文件 (或把它移走), "
                                           "再按保存设置。")));
            return false;
        case ConfigWriteResult::Failed:
            break;
    }
    window.ShowMessage("设置没有保存: 无法写入 " + path +
                       "。\n请关闭正在打开这个文件的程序 (如编辑器), 确认它所在的文件夹可以写入、磁盘没有满, "
                       "然后再按保存设置。");
    return false;
}

bool RestoreDefaults(Window& window) {
    // What cannot be typed again from memory is not cleared without a word.
    TextArray held;
    for (const auto& [box, name] : {std::pair{Control::编辑框_推送, "钉钉推送"}, {Control::编辑框_Server酱, "Server酱"},
                                    {Control::编辑框_钉钉加签, "钉钉加签"}, {Control::编辑框_更多推送, "更多推送"}})
        if (!TrimText(window.GetText(box)).empty()) held.push_back(name);
    if (!held.empty() && window.Ask(words::AskRestoreDefaults(held), words::RestoreDefaultsAnswers()) != 0)
        return false;
    for (const Binding& b : kBindings) window.SetText(b.box, b.defaultText);
    return true;
}

TextArray SavedForm(Window& window) {
    TextArray form;
    for (const Binding& b : kBindings) form.push_back(FileFromBox(b, window.GetText(b.box)));
    return form;
}

Text TargetsProblem(const PushSettings& push, Language language = Language::Chinese) {
    Text text = words::TargetLinesProblem(ReadTargetLines(push.more).problems, language);
    for (const auto& [name, box, options] : {std::tuple{"钉钉推送", &push.dingTalkToken, &push.dingTalkRoute},
                                             {"Server酱", &push.serverChanKey, &push.serverChanRoute}}) {
        TargetRoute route;
        Said problem;
        if (TrimText(*box).empty() || ReadRoute(*options, route, problem)) continue;
        text += (text.empty() ? "" : "\n") + words::BoxOptionsProblem(name, problem, language);
    }
    return text;
}

Text SettingsProblem(Window& window) {
    TextArray problems;
    // A run without a keyword would ask for nothing, pass after pass.
    if (SplitKeywords(window.GetText(Control::编辑框_关键词), window.GetText(Control::编辑框_分割符号)).empty())
        problems.push_back(words::NoKeyword());
    if (const Text count = window.GetText(Control::编辑框_扫描数量); !ScanCountReads(count))
        problems.push_back(words::ScanCountProblem(TrimText(count)));
    QuietHours quiet;
    if (const Text typed = window.GetText(Control::编辑框_免打扰); !ReadQuietHours(typed, quiet))
        problems.push_back(words::QuietHoursProblem(TrimText(typed)));
    for (const Text& p : {HighestPriceProblem(window.GetText(Control::编辑框_最高价格)), TargetsProblem(window)})
        if (!p.empty()) problems.push_back(p);
    return Joined(problems, "\n");
}

// The boxes alone, without config.ini's services: what is wrong with them
// does not depend on where the services are.
MonitorSettings BoxSettings(Window& window) {
    return SettingsOf([&](Control c) { return window.GetText(c); });
}

Text TargetsProblem(Window& window) { return TargetsProblem(BoxSettings(window).push); }

Text UnwatchedKeywords(const MonitorSettings& settings, Language language) {
    return words::UnwatchedKeywords(pelko::UnwatchedKeywords(TargetsOf(settings.push), settings.keywords), language);
}

Text UnwatchedKeywords(Window& window) { return UnwatchedKeywords(BoxSettings(window)); }

Text ConfigProblem(const Text& configPath, Language language) {
    const Text typed = ConfigValue(configPath, "最高价格");
    const Text problem = HighestPriceProblem(typed, language);
    return problem.empty() ? problem : "config.ini: " + problem;
}

Text ConfigQuietHoursProblem(const Text& configPath, Language language) {
    const Text typed = ConfigValue(configPath, "免打扰");
    QuietHours quiet;
    return ReadQuietHours(typed, quiet) ? Text() : "config.ini: " + words::QuietHoursProblem(TrimText(typed), language);
}

Text ConfigScanCountProblem(const Text& configPath, Language language) {
    const ConfigValues read = ReadConfigValues(configPath, kSection, {"扫描数量"});
    // A missing key is the default, which reads.
    if (!read.values.front() || ScanCountReads(*read.values.front())) return {};
    return "config.ini: " + words::ScanCountWarning(TrimText(*read.values.front()), language);
}

Text ConfigTargetsProblem(const Text& configPath, Language language) {
    const Text problem = TargetsProblem(ReadConfigSettings(configPath).settings.push, language);
    return problem.empty() ? problem : "config.ini: " + problem;
}

bool ReadServiceSettings(const Text& configPath, MonitorSettings& settings) {
    return ReadServiceSection(configPath, ServiceSettingKeys(), settings.push.services, settings.limits);
}

MonitorSettings SettingsFromBoxes(Window& window, const Text& configPath) {
    MonitorSettings settings = SettingsOf([&](Control c) { return window.GetText(c); });
    ReadServiceSettings(configPath, settings);
    return settings;
}

ConfigSettings ReadConfigSettings(const Text& configPath) {
    const ConfigValues read = ReadConfigValues(configPath, kSection, Keys());
    ConfigSettings out{read.state, read.hasSection, read.refusal, {}};
    out.settings = SettingsOf([&](Control c) {
        Text box;
        for (size_t i = 0; i < std::size(kBindings); ++i)
            if (kBindings[i].box == c) box = BoxFromFile(kBindings[i], read.values[i].value_or(Text(kBindings[i].defaultText)), box);
        return box;
    });
    ReadServiceSettings(configPath, out.settings);
    return out;
}

}  // namespace pelko
