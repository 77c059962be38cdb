#include "app/autostart.h"

#include "config/paths.h"

namespace pelko {

// Started with the session, the program monitors at once: nobody is there
// to click 开始监控 after a reboot.  The folder named with --dir goes along,
// so it watches the same folder.
Text AutostartArguments() {
    if (DataFolderSource() != FolderSource::Option) return "--start";
    return "--dir \"" + StateDirectory() + "\" --start";
}

}  // namespace pelko
