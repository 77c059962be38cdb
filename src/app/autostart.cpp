#include "app/autostart.h"

namespace pelko {

// Started with the session, the program monitors at once: nobody is there
// to click 开始监控 after a reboot.  The folder named with --dir goes along,
// so it watches the same folder.
Text AutostartArguments(const DataFolders& folders) {
    if (folders.source != FolderSource::Option) return "--start";
    return "--dir \"" + folders.state + "\" --start";
}

}  // namespace pelko
