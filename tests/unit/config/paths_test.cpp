#include "config/paths.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace pelko {
namespace {

// --dir: both files in the folder given, whatever else the machine offers;
// without it, another rule chooses.
TEST(DataFolders, TheFolderGivenHoldsBothFiles) {
    testing::TempDirectory dir;
    const Text folder = dir.folder();
    const DataFolders given = FindDataFolders(folder + "/");
    EXPECT_EQ(ConfigPath(given), folder + "\\config.ini");
    EXPECT_EQ(StorePath(given.state), folder + "\\已爆料商品.ini");
    EXPECT_EQ(given.config, folder);
    EXPECT_EQ(given.state, folder);
    EXPECT_EQ(given.source, FolderSource::Option);
    EXPECT_NE(FindDataFolders("").source, FolderSource::Option);
}

// Every folder is made, the state folder below the config one included;
// one that cannot be made is named, not said in words.
TEST(DataFolders, PreparingMakesBothFoldersOrNamesTheOneThatFailed) {
    testing::TempDirectory dir;
    const Text root = dir.folder();
    const DataFolders apart{root + "\\conf\\a", root + "\\state\\b", FolderSource::UserFolders};
    EXPECT_EQ(PrepareDataFolders(apart), "");
    EXPECT_TRUE(dir.Exists(u8"conf/a"));
    EXPECT_TRUE(dir.Exists(u8"state/b"));
    dir.Write(u8"file", "x");
    const DataFolders underFile{root + "\\ok", root + "\\file\\sub", FolderSource::Option};
    EXPECT_EQ(PrepareDataFolders(underFile), root + "\\file\\sub");
}

}  // namespace
}  // namespace pelko
