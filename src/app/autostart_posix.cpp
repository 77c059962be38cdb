// Starting with the session on Linux: an entry in the XDG autostart folder
// ($XDG_CONFIG_HOME/autostart, by default ~/.config/autostart).
#include <string>

#include "app/autostart.h"
#include "textutil/codepage.h"
#include "storage/files_os.h"

namespace pelko {

namespace {

Text EntryPath() {
    Text base = os::EnvironmentValue("XDG_CONFIG_HOME");
    if (base.empty() || base[0] != '/') {
        const Text home = os::HomeFolder();
        if (home.empty()) return {};
        base = home + "/.config";
    }
    return base + "/autostart/pelko-monitor.desktop";
}

}  // namespace

bool AutostartEnabled() {
    const Text path = EntryPath();
    std::string text;
    return !path.empty() && os::ReadWholeFile(path, text) && text.find("Hidden=true") == std::string::npos;
}

bool SetAutostart(bool enabled, const Text& args) {
    const Text path = EntryPath();
    if (path.empty()) return false;
    if (!enabled) {
        std::string text;
        if (!os::ReadWholeFile(path, text)) return true;
        // Hidden=true is how the desktop itself switches an entry off.
        return os::ReplaceFile(path, "[Desktop Entry]\nType=Application\nName=pelko-monitor\nHidden=true\n");
    }
    if (!os::CreateFolders(path.substr(0, path.rfind('/')))) return false;
    const Text entry = "[Desktop Entry]\nType=Application\nName=Pelko爆料监控\nExec=\"" + os::ExecutablePath() + "\"" +
                       (args.empty() ? Text() : " " + args) + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    // The entry is UTF-8, as desktop entries are.
    return os::ReplaceFile(path, AnsiToUtf8(entry));
}

}  // namespace pelko
