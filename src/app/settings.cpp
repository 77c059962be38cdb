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

// File order; load and save both walk it.  关键词 and 分割符号 first and fourth.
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

// Where the options of the push box whose token is kBindings[i] are kept.
size_t OptionsKeyOf(size_t i) {
    for (size_t j = 0; j < std::size(kBindings); ++j)
        if (kBindings[j].box == kBindings[i].box && kBindings[j].part == Part::Options) return j;
    return i;
}

// The box's text once the file's values are in; nothing when the file has
// none of its keys.  Both fronts read a file through it.  A push box is read
// from its two keys together: the options' key when it holds any, else
// options written after the token's bar (by hand), else what the box held.
Opt<Text> BoxFromFile(size_t i, const std::vector<Opt<Text>>& values, const Text& box) {
    const Binding& b = kBindings[i];
    if (b.part == Part::Whole) {
        if (!values[i]) return std::nullopt;
        return b.lines ? Joined(TargetLineList(*values[i]), "\n") : *values[i];
    }
    if (b.part == Part::Options) return std::nullopt;  // with its token
    const Opt<Text>& token = values[i];
    const Opt<Text>& options = values[OptionsKeyOf(i)];
    if (!token && !options) return std::nullopt;
    Text address, boxOptions, afterBar;
    SplitRoute(box, address, boxOptions);
    if (token) SplitRoute(*token, address, afterBar);
    const Text taken = options && !options->empty() ? *options
                       : !afterBar.empty()          ? afterBar
                       : options                    ? Text()
                                                    : boxOptions;
    return taken.empty() ? address : address + "|" + taken;
}

// Options written after a token's bar while the options' key holds others:
// those are not read (the key's are), in words for the user.
Text OptionsNotRead(const std::vector<Opt<Text>>& values, Language language) {
    TextArray said;
    for (size_t i = 0; i < std::size(kBindings); ++i) {
        if (kBindings[i].part != Part::Address || !values[i]) continue;
        const Opt<Text>& options = values[OptionsKeyOf(i)];
        Text address, afterBar;
        SplitRoute(*values[i], address, afterBar);
        if (afterBar.empty() || !options || options->empty() || TrimText(afterBar) == TrimText(*options)) continue;
        said.push_back(words::OptionsNotRead(kBindings[i].key, kBindings[OptionsKeyOf(i)].key, afterBar, *options,
                                             language));
    }
    return Joined(said, "\n");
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
    push.words = words::OwnMessages();
    return push;
}

MonitorSettings SettingsOf(const BoxReader& box) {
    const Text separator = box(Control::编辑框_分割符号);
    bool priceOk = true, intervalOk = true;
    KeywordList keywords = ReadKeywords(box(Control::编辑框_关键词), separator);
    return {.keywords = std::move(keywords.keywords),
            .scanCount = box(Control::编辑框_扫描数量),
            .intervalSeconds = ReadInterval(box(Control::编辑框_间隔时间), intervalOk),
            .push = PushSettingsOf(box),
            .filters = {.leaveOut = SplitKeywords(box(Control::编辑框_排除词), separator),
                        .highestPrice = ReadHighestPrice(box(Control::编辑框_最高价格), priceOk),
                        .firstPassSeen = TrimText(box(Control::选择框_首轮不推)) == "1",
                        .ofKeyword = std::move(keywords.filters)}};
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

bool LoadSettings(Window& window, const Text& configPath, bool* firstStart) {
    const ConfigValues read = ReadConfigValues(configPath, kSection, Keys());
    if (firstStart) *firstStart = read.state == ConfigState::Missing;
    if (read.state == ConfigState::Missing) {
        // A first start: the numbers and the separator hold the built-in
        // values, so that filling in keywords and a push target is enough.
        for (const Binding& b : kBindings)
            if (b.box == Control::编辑框_扫描数量 || b.box == Control::编辑框_间隔时间 || b.box == Control::编辑框_分割符号)
                window.SetText(b.box, b.defaultText);
        return true;
    }
    if (read.state == ConfigState::Refused) {
        // The boxes keep what they hold: defaults in their place would look
        // like the user's settings, and a save would write them over the file.
        window.ShowMessage(words::ConfigRefused(DisplayPath(configPath), read.refusal) +
                           "\n\n设置没有从这个文件读入, 各框仍是原来的内容; 文件改好之前, 保存设置不会覆盖它。"
                           "改好后请重新启动本程序。");
        return false;
    }
    // A missing key or file changes nothing: the box keeps its text.
    for (size_t i = 0; i < std::size(kBindings); ++i)
        if (const Opt<Text> text = BoxFromFile(i, read.values, window.GetText(kBindings[i].box)))
            window.SetText(kBindings[i].box, *text);
    if (const Text unread = OptionsNotRead(read.values, Language::Chinese); !unread.empty())
        window.ShowMessage(DisplayPath(configPath) + ": " + unread);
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
            window.ShowMessage(words::ConfigRefused(path, refusal) + "\n\n设置没有保存" +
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
    // Nothing typed is cleared or replaced without a word: the boxes, named
    // as their labels read, that hold something other than their default.
    constexpr std::pair<Control, const char*> kLabels[] = {
        {Control::编辑框_关键词, "关键词"},     {Control::编辑框_扫描数量, "数量"},   {Control::编辑框_间隔时间, "间隔"},
        {Control::编辑框_分割符号, "分割"},     {Control::编辑框_推送, "钉钉推送"},   {Control::编辑框_Server酱, "Server酱"},
        {Control::编辑框_钉钉加签, "钉钉加签"}, {Control::编辑框_排除词, "排除词"},   {Control::编辑框_最高价格, "最高价格"},
        {Control::编辑框_免打扰, "免打扰"},     {Control::编辑框_更多推送, "更多推送"},
    };
    TextArray held;
    for (const auto& [box, name] : kLabels) {
        const Text typed = window.GetText(box);
        Text fallback;
        for (const Binding& b : kBindings)
            if (b.box == box && b.part != Part::Options) fallback = b.defaultText;
        if (!TrimText(typed).empty() && typed != fallback) held.push_back(name);
    }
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

Text TargetsProblem(const PushSettings& push, Language language, bool inFile) {
    Text text = words::TargetLinesProblem(ReadTargetLines(push.more).problems, language, inFile);
    for (const auto& [name, box, options] : {std::tuple{"钉钉推送", &push.dingTalkToken, &push.dingTalkRoute},
                                             {"Server酱", &push.serverChanKey, &push.serverChanRoute}}) {
        TargetRoute route;
        OptionProblem problem;
        if (TrimText(*box).empty() || ReadRoute(*options, route, problem)) continue;
        text += (text.empty() ? "" : "\n") + words::BoxOptionsProblem(name, problem, language);
    }
    return text;
}

Text SettingsProblem(Window& window) {
    TextArray problems;
    // A run without a keyword would ask for nothing, pass after pass.
    const KeywordList keywords = ReadKeywords(window.GetText(Control::编辑框_关键词), window.GetText(Control::编辑框_分割符号));
    if (keywords.keywords.empty()) problems.push_back(words::NoKeyword());
    // An option that cannot be read would let through what the user keeps back.
    if (const Text unread = words::KeywordOptionsProblem(keywords.doubts); !unread.empty()) problems.push_back(unread);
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

Text KeywordOptionsProblem(Window& window) {
    return words::KeywordOptionsProblem(
        ReadKeywords(window.GetText(Control::编辑框_关键词), window.GetText(Control::编辑框_分割符号)).doubts);
}

Text KeywordDoubts(Window& window, bool withOptions) {
    const Text separator = window.GetText(Control::编辑框_分割符号);
    std::vector<KeywordDoubt> doubts = ReadKeywords(window.GetText(Control::编辑框_关键词), separator).doubts;
    if (!withOptions) std::erase_if(doubts, [](const KeywordDoubt& d) { return d.kind == KeywordDoubt::Kind::Option; });
    return words::KeywordDoubts(doubts, separator);
}

Text ConfigKeywordDoubts(const Text& configPath, Language language) {
    const ConfigValues read = ReadConfigValues(configPath, kSection, {"关键词", "分割符号"});
    // A missing key is its default, as a run takes it.
    const Text keywords = read.values[0].value_or(kBindings[0].defaultText);
    const Text separator = read.values[1].value_or(kBindings[3].defaultText);
    return words::KeywordDoubts(ReadKeywords(keywords, separator).doubts, separator, language);
}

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

Text ConfigOptionsNotRead(const Text& configPath, Language language) {
    const ConfigValues read = ReadConfigValues(configPath, kSection, Keys());
    if (read.state != ConfigState::Read) return {};
    const Text unread = OptionsNotRead(read.values, language);
    return unread.empty() ? unread : "config.ini: " + unread;
}

Text IntervalProblem(Window& window) {
    bool usable = true;
    const Text typed = window.GetText(Control::编辑框_间隔时间);
    const int32_t seconds = ReadInterval(typed, usable);
    return usable ? Text() : words::IntervalTaken(TrimText(typed), seconds, Language::Chinese);
}

Text ConfigIntervalProblem(const Text& configPath, Language language) {
    const ConfigValues read = ReadConfigValues(configPath, kSection, {"间隔时间"});
    // A missing key is the default, which is a pause.
    if (!read.values.front()) return {};
    bool usable = true;
    const int32_t seconds = ReadInterval(*read.values.front(), usable);
    return usable ? Text() : "config.ini: " + words::IntervalTaken(TrimText(*read.values.front()), seconds, language, true);
}

Text ConfigTargetsProblem(const Text& configPath, Language language) {
    const Text problem = TargetsProblem(ReadConfigSettings(configPath).settings.push, language, true);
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
    // A key the file does not have is its default, as 恢复默认 puts it in the box.
    std::vector<Opt<Text>> values = read.values;
    for (size_t i = 0; i < std::size(kBindings); ++i)
        if (!values[i] && kBindings[i].part != Part::Options) values[i] = Text(kBindings[i].defaultText);
    out.settings = SettingsOf([&](Control c) {
        Text box;
        for (size_t i = 0; i < std::size(kBindings); ++i)
            if (kBindings[i].box == c) box = BoxFromFile(i, values, box).value_or(box);
        return box;
    });
    ReadServiceSettings(configPath, out.settings);
    return out;
}

}  // namespace pelko
