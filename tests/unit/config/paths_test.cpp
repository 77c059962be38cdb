#include "config/paths.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace pelko {
namespace {

// --dir: both files in the folder given, whatever else the machine offers;
// the choice is made again once the option is taken back.
TEST(DataFolders, TheFolderGivenHoldsBothFiles) {
    testing::TempDirectory dir;
    const Text folder = dir.folder();
    UseDataDirectory(folder);
    EXPECT_EQ(ConfigPath(), folder + "\\config.ini");
    EXPECT_EQ(StorePath(StateDirectory()), folder + "\\已爆料商品.ini");
    EXPECT_EQ(ConfigDirectory(), folder);
    EXPECT_EQ(StateDirectory(), folder);
    EXPECT_EQ(DataFolderSource(), FolderSource::Option);
    UseDataDirectory("");
    EXPECT_NE(DataFolderSource(), FolderSource::Option);
}

}  // namespace
}  // namespace pelko
