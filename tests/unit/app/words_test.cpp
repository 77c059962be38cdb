#include "app/words.h"

#include <gtest/gtest.h>

namespace pelko {
namespace {

// Each file's trouble is said as the user has always read it: which file,
// what went wrong, and what is kept meanwhile.
TEST(Words, TroubleNamesTheFileAndWhatIsKeptMeanwhile) {
    using Problem = event::Trouble::Problem;
    struct Case {
        event::Trouble trouble;
        Text said;
    };
    const Case cases[] = {
        {{Problem::None, RunFile::Outbox, {}}, ""},
        {{Problem::Unwritable, RunFile::Outbox, {}},
         "待推送.ini 写不进去 (磁盘满或不可写): 新爆料的推送和标记暂存在内存里, 请腾出空间, 别关掉程序"},
        {{Problem::Unwritable, RunFile::Store, {}},
         "已爆料商品.ini 写不进去 (磁盘满或不可写): 新爆料的标记暂存在内存里, 请腾出空间"},
        {{Problem::UnreadableEntries, RunFile::Outbox, {"12", "ab"}},
         "待推送.ini 里有读不懂的条目, 原样留在文件里没有发送: [12, ab]"},
    };
    for (const Case& c : cases) EXPECT_EQ(words::Trouble(c.trouble), c.said) << c.said;
}

TEST(Words, RefusedNamesTheFolderOnALineOfItsOwn) {
    EXPECT_EQ(words::Refused({"D:\\数据"}), "这个文件夹已有另一个监控在运行，请先停止它：\nD:\\数据");
}

}  // namespace
}  // namespace pelko
