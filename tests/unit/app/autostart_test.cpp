#include "app/autostart.h"

#include <gtest/gtest.h>

namespace pelko {
namespace {

// The session starts the program on the folder it was told with --dir, so
// that it watches the same files; any other choice is made again at that
// start as it was made for this one.
TEST(Autostart, TheEntryCarriesTheFolderOnlyWhenDirNamedIt) {
    const struct {
        DataFolders folders;
        Text arguments;
    } cases[] = {
        {{"/srv/数据", "/srv/数据", FolderSource::Option}, "--dir \"/srv/数据\" --start"},
        {{"/srv/env", "/srv/env", FolderSource::Environment}, "--start"},
        {{"/opt/p", "/opt/p", FolderSource::Program}, "--start"},
        {{"/h/.config/p", "/h/.local/state/p", FolderSource::UserFolders}, "--start"},
    };
    for (const auto& c : cases) EXPECT_EQ(AutostartArguments(c.folders), c.arguments) << c.folders.state;
}

}  // namespace
}  // namespace pelko
