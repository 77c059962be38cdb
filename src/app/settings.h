// The settings: the boxes of the window and section "Pelko" of config.ini,
// and the monitor's settings value built from either.  `configPath` is
// where the front found config.ini (ConfigPath of the run's folders).
#pragma once

#include "app/window.h"
#include "config/config_file.h"
#include "monitor/monitor.h"

namespace pelko {

// Both tell the user in a message box when config.ini cannot be read or
// written, and then give false; a file that cannot be read leaves the boxes
// as they were and is not written over.
// A first start (no config.ini): the number boxes and the separator get the
// built-in values, and `firstStart`, when given, is set.
bool LoadSettings(Window& window, const Text& configPath, bool* firstStart = nullptr);
bool SaveSettings(Window& window, const Text& configPath);
// Puts the defaults in the boxes; a box that holds anything but its default
// is cleared or replaced only when the user says so.  False when nothing
// was changed.
bool RestoreDefaults(Window& window);
// The boxes as 保存设置 would write them: equal to what the last load or
// save gave while nothing was changed since.
TextArray SavedForm(Window& window);

// What a run takes, as the boxes hold it now (the window locks them while
// it runs, so this is what each pass would read), with the services and
// time limits of config.ini.
MonitorSettings SettingsFromBoxes(Window& window, const Text& configPath);
// Section "Services" of config.ini over the services and time limits of
// `settings`: false, with both kept as they were, while the file is
// missing, holds no section or is refused.
bool ReadServiceSettings(const Text& configPath, MonitorSettings& settings);
// What a windowless run takes: config.ini over the defaults of 恢复默认
// (the defaults alone when the file is missing or refused), and how the
// file was found.
struct ConfigSettings {
    ConfigState state = ConfigState::Missing;
    bool hasSection = false;  // section "Pelko"
    ConfigRefusal refusal;
    MonitorSettings settings;
};
ConfigSettings ReadConfigSettings(const Text& configPath);

// Why monitoring cannot start on the boxes (no keyword, a highest price
// that is no number, a line of 更多推送 that names no target), in words for
// the user; empty when it can.  ConfigProblem: the price alone, which a
// headless run takes as no limit.
Text SettingsProblem(Window& window);
Text ConfigProblem(const Text& configPath, Language language = Language::Chinese);
// The lines of 更多推送 that name no target (or name one wrongly), in words
// for the user; empty when every line names one.  Such lines are kept as
// typed but never sent to.
Text TargetsProblem(Window& window);
Text TargetsProblem(const PushSettings& push, Language language = Language::Chinese, bool inFile = false);
Text ConfigTargetsProblem(const Text& configPath, Language language = Language::Chinese);
// Options written after a token's bar in config.ini while the options' key
// (钉钉推送选项, Server酱选项) holds others, which are the ones read; empty
// when there are none.
Text ConfigOptionsNotRead(const Text& configPath, Language language = Language::Chinese);
// A scan count in config.ini that is no whole number from 1 up, as a warning;
// empty when it reads or is not there.
Text ConfigScanCountProblem(const Text& configPath, Language language = Language::Chinese);
// A pause that cannot be one (empty, 0, negative, no number), and the pause
// a run takes instead, as a warning; empty when it reads.  The config.ini
// one is empty as well when the key is not there (the default holds).
Text IntervalProblem(Window& window);
Text ConfigIntervalProblem(const Text& configPath, Language language = Language::Chinese);
// Quiet hours in config.ini that do not read, as a warning (then none are kept).
Text ConfigQuietHoursProblem(const Text& configPath, Language language = Language::Chinese);
// What in the keyword box is likely not meant (a blank at a keyword's end,
// a comma that is no separator, an option that cannot be read, named per
// keyword), in words for the user; empty when nothing is.  The keywords are
// watched all the same, without the options that cannot be read, which
// keep the window from starting (KeywordOptionsProblem, in SettingsProblem).
Text KeywordDoubts(Window& window, bool withOptions);
Text KeywordOptionsProblem(Window& window);
// config.ini's keywords, a line each.
Text ConfigKeywordDoubts(const Text& configPath, Language language = Language::Chinese);
// The keywords push targets name that are not watched, in words for the
// user; empty when there are none.
Text UnwatchedKeywords(Window& window);
Text UnwatchedKeywords(const MonitorSettings& settings, Language language = Language::Chinese);

}  // namespace pelko
