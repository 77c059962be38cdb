/*
 * Tests ReportStore: a report is keyed by mall and id with its reporter as the value, and Mark
 * holds it in memory, where IsReported already sees it. Flush then Fold write the file as one
 * section per mall with id=reporter lines, and a failed Flush keeps the pending marks.
 */
#include "monitor/store.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "config/paths.h"
#include "support/temp_dir.h"

namespace pelko {
namespace {

// Fills only mall, id and reporter; every other field stays default.
FeedItem Report(const Text& mall, const Text& id, const Text& reporter) {
    FeedItem item;
    item.article_mall = mall;
    item.article_id = id;
    item.article_referrals = reporter;
    return item;
}

// The marks of a pass live in memory until the flush; IsReported must see them.
class StoreTest : public ::testing::Test {
protected:
    testing::TempDirectory dir;
    // Built over the temp folder before any store file exists there.
    ReportStore store{StorePath(dir.folder())};
};

TEST_F(StoreTest, MarkIsSeenBeforeItIsWritten) {
    const FeedItem item = Report("京东", "1", "小明");
    EXPECT_FALSE(store.IsReported(item));
    store.Mark(item);
    EXPECT_FALSE(dir.Exists(u8"已爆料商品.ini")) << "written only by the flush";
    EXPECT_TRUE(store.IsReported(item));
    EXPECT_TRUE(store.IsReported(Report("京东", "1", "小明")));
    // Same mall and id with a different reporter counts as not reported.
    EXPECT_FALSE(store.IsReported(Report("京东", "1", "小红"))) << "another reporter is a new report";
    EXPECT_TRUE(store.IsReported(Report("京东", "1", "小明")));
    EXPECT_FALSE(store.IsReported(Report("京东", "2", "小明")));
    EXPECT_FALSE(store.IsReported(Report("天猫", "1", "小明")));

    ASSERT_TRUE(store.Flush());
    ASSERT_TRUE(store.Fold());
    // Lines end in CRLF; the file appears only after Flush and Fold.
    EXPECT_EQ(dir.Read(u8"已爆料商品.ini"), "[京东]\r\n1=小明\r\n");
    EXPECT_TRUE(store.IsReported(item));
}

// Reporters are compared whole: two long ones that differ only near their
// end are two reports.
TEST_F(StoreTest, LongReportersAreComparedWhole) {
    // 12000 shared characters make the reporters differ only at their last one.
    const Text shared(12000, 'r');
    dir.Write(u8"已爆料商品.ini", "[Shop]\r\n1=" + shared + "a\r\n");
    EXPECT_TRUE(store.IsReported(Report("Shop", "1", shared + "a")));
    EXPECT_FALSE(store.IsReported(Report("Shop", "1", shared + "b")));
    EXPECT_FALSE(store.IsReported(Report("Shop", "1", shared)));
}

TEST_F(StoreTest, PendingMarkOverridesTheFileAndFoldsCase) {
    dir.Write(u8"已爆料商品.ini", "[Shop]\r\nA1=old\r\n");
    EXPECT_TRUE(store.IsReported(Report("Shop", "A1", "old")));
    store.Mark(Report("SHOP", "a1", "new"));
    EXPECT_TRUE(store.IsReported(Report("shop", "A1", "new")));
    // "SHOP"/"a1" folds to the same key as "Shop"/"A1", so the pending "new" replaces the stored
    // "old".
    EXPECT_FALSE(store.IsReported(Report("Shop", "A1", "old"))) << "the pending value wins over the stored one";
}

TEST_F(StoreTest, FailedFlushKeepsTheMarksForTheNextOne) {
    const FeedItem item = Report("m", "7", "r");
    ReportStore later(StorePath(dir.folder() + "/later"));
    later.Mark(item);
    // Flush reports false and the marks stay pending.
    EXPECT_FALSE(later.Flush()) << "its folder is not there yet";
    EXPECT_TRUE(later.IsReported(item)) << "not pushed again in this run";

    std::filesystem::create_directory(dir.path() / "later");
    // The same pending marks are written by this second Flush.
    ASSERT_TRUE(later.Flush());
    ASSERT_TRUE(later.Fold());
    EXPECT_EQ(dir.Read(u8"later/已爆料商品.ini"), "[m]\r\n7=r\r\n");
}

}  // namespace
}  // namespace pelko
