#include "app/autostart.h"

#include "config/paths.h"

namespace pelko {

// The folder named with --dir goes along, so the program started with the
// session watches the same folder.
Text AutostartArguments() {
    if (DataFolderSource() != FolderSource::Option) return {};
    return "--dir \"" + StateDirectory() + "\"";
}

}  // namespace pelko
