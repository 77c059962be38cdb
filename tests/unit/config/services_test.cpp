/*
 * Checks two things: parsing of the timeout texts into milliseconds, and ReadServiceSection, which
 * fills Services and TransportLimits from the [Services] section of config.ini. Only the three
 * time limits, FeedBase and the base keys passed in are taken, and trailing "/" are dropped from
 * bases. A later read resets any absent or unreadable key to its built-in value. A missing, empty,
 * comment-only or refused file returns false and leaves the last whole read in place.
 */
#include <gtest/gtest.h>

#include "config/limits.h"
#include "config/services.h"
#include "support/temp_dir.h"

namespace pelko {
namespace {

using std::chrono::milliseconds;

// The bases the push services' rows would name.
const std::vector<Text> kBaseKeys = {"ServerChanBase", "ServerChan3Base", "BarkBase"};
// The built-in base keeps its "{uid}" placeholder, so a replacement base from the file may hold
// one too.
constexpr ServiceBase kServerChan3{"ServerChan3Base", "https://{uid}.built.in"};
// Used to show that BarkBase placed under [Pelko] leaves the built-in in place.
constexpr ServiceBase kBark{"BarkBase", "https://bark.built.in"};

// Only plain unsigned decimal digits, with surrounding spaces allowed, are taken; zero, signs,
// fractions, hex and trailing letters all give the built-in value.
TEST(LimitFromText, DigitsOrTheBuiltInValue) {
    const milliseconds builtIn{15000};
    struct Case {
        Text text;
        milliseconds expected;
    } cases[] = {
        {"500", milliseconds(500)},
        {" 2000 ", milliseconds(2000)},
        {"1", milliseconds(1)},
        {"", builtIn},
        {"0", builtIn},
        {"-5", builtIn},
        {"+5", builtIn},
        {"12abc", builtIn},
        {"1.5", builtIn},
        {"abc", builtIn},
        {"0x10", builtIn},
        {"99999999999999999999999", milliseconds(2147483647)},
    };
    for (const Case& c : cases) EXPECT_EQ(LimitFromText(c.text, builtIn), c.expected) << "'" << c.text << "'";
}

TEST(ReadServiceSection, KeysOfServicesReplaceTheBuiltInsAndEditsAreSeen) {
    testing::TempDirectory dir;
    const Text path = dir.folder() + "/config.ini";
    dir.Write(u8"config.ini",
              "[Services]\r\nConnectTimeoutMs=700\r\nIdleTimeoutMs=500\r\nTotalTimeoutMs=2000\r\n"
              "FeedBase=http://127.0.0.1:1/\r\nServerChan3Base=http://{uid}.sc3.test//\r\n"
              "NtfyBase=http://not.asked\r\n[Pelko]\r\nIdleTimeoutMs=1\r\nBarkBase=http://x\r\n");
    // Default-constructed objects supply the built-in values the reads are compared against.
    const TransportLimits builtIn;
    const Services builtInBases;
    Services services;
    TransportLimits limits;
    ASSERT_TRUE(ReadServiceSection(path, kBaseKeys, services, limits));
    EXPECT_EQ(limits.connect, milliseconds(700));
    EXPECT_EQ(limits.idle, milliseconds(500));
    EXPECT_EQ(limits.total, milliseconds(2000));
    EXPECT_EQ(limits.maxBody, builtIn.maxBody) << "only the three time limits come from the file";
    EXPECT_EQ(services.feed, "http://127.0.0.1:1") << "no \"/\" at the end";
    EXPECT_EQ(services.Base(kServerChan3), "http://{uid}.sc3.test");
    EXPECT_EQ(services.Base(kBark), kBark.builtIn) << "another section's key is none of these";
    EXPECT_EQ(services.bases.count("NtfyBase"), 0u) << "a key no row names is not read";

    // A key removed or spoilt later goes back to its built-in value.
    dir.Write(u8"config.ini", "[Services]\r\nIdleTimeoutMs=soon\r\nTotalTimeoutMs=9000\r\n");
    ASSERT_TRUE(ReadServiceSection(path, kBaseKeys, services, limits));
    EXPECT_EQ(limits.connect, builtIn.connect);
    EXPECT_EQ(limits.idle, builtIn.idle);
    EXPECT_EQ(limits.total, milliseconds(9000));
    EXPECT_EQ(services.feed, builtInBases.feed);
    EXPECT_EQ(services.Base(kServerChan3), kServerChan3.builtIn);
}

// A file being replaced, or saved wrongly, leaves the services and limits
// as they were last read whole rather than sending the next request to the
// built-in service; a whole file without the section means the built-ins.
TEST(ReadServiceSection, KeepsTheLastWholeReadWhileTheFileIsGoneEmptyOrRefused) {
    testing::TempDirectory dir;
    const Text path = dir.folder() + "/config.ini";
    Services services;
    TransportLimits limits;
    // A first whole read gives the failing cases something to keep.
    dir.Write(u8"config.ini", "[Services]\nFeedBase=http://127.0.0.1:1/\nIdleTimeoutMs=500\n");
    ASSERT_TRUE(ReadServiceSection(path, kBaseKeys, services, limits));
    struct Case {
        const char* what;
        Opt<std::string> bytes;
    } cases[] = {
        {"missing", {}},
        {"empty", ""},
        {"blanks and comments", "; being written\r\n\r\n"},
        {"neither encoding", "[Services]\r\nFeedBase=\xFF\r\n"},
    };
    for (const Case& c : cases) {
        // The file is removed each round so that the "missing" case really has no file.
        std::filesystem::remove(dir.path() / "config.ini");
        if (c.bytes) dir.Write(u8"config.ini", *c.bytes);
        EXPECT_FALSE(ReadServiceSection(path, kBaseKeys, services, limits)) << c.what;
        EXPECT_EQ(services.feed, "http://127.0.0.1:1") << c.what;
        EXPECT_EQ(limits.idle, milliseconds(500)) << c.what;
    }
    // A whole file without [Services] returns true and means the built-ins.
    dir.Write(u8"config.ini", "[Pelko]\r\n关键词=x\r\n");
    EXPECT_TRUE(ReadServiceSection(path, kBaseKeys, services, limits));
    EXPECT_EQ(services.feed, Services().feed);
    EXPECT_EQ(limits.idle, TransportLimits().idle);
}

}  // namespace
}  // namespace pelko
