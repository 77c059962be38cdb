// The settings: the boxes of the window and section "Pelko" of ConfigPath(),
// and the monitor's settings value built from either.
#pragma once

#include "app/window.h"
#include "monitor/monitor.h"

namespace pelko {

void LoadSettings(Window& window);
void SaveSettings(Window& window);
void RestoreDefaults(Window& window);

// What a run takes, as the boxes hold it now (the window locks them while
// it runs, so this is what each pass would read).
MonitorSettings SettingsFromBoxes(Window& window);
PushSettings PushSettingsFromBoxes(Window& window);
// What a windowless run takes: config.ini over the defaults of 恢复默认.
MonitorSettings SettingsFromConfig();

// Why the settings cannot be taken as they are (a highest price that is no
// number), in words for the user; empty when they can.  A run started
// anyway takes such a price as no limit.
Text SettingsProblem(Window& window);
Text ConfigProblem();
// The lines of 更多推送 that name no target (or name one wrongly), in words
// for the user; empty when every line names one.  Such lines are kept as
// typed but never sent to.
Text TargetsProblem(Window& window);
Text ConfigTargetsProblem();

}  // namespace pelko
