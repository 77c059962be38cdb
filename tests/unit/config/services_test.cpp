#include <gtest/gtest.h>

#include "config/limits.h"
#include "config/services.h"
#include "support/temp_dir.h"

namespace pelko {
namespace {

using std::chrono::milliseconds;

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

TEST(ConfiguredLimits, KeysOfServicesReplaceTheBuiltInsAndEditsAreSeen) {
    testing::TempRunDirectory dir;
    dir.Write(u8"config.ini",
              "[Services]\r\nConnectTimeoutMs=700\r\nIdleTimeoutMs=500\r\nTotalTimeoutMs=2000\r\n"
              "[Pelko]\r\nIdleTimeoutMs=1\r\n");
    const TransportLimits builtIn;
    TransportLimits limits = ConfiguredLimits();
    EXPECT_EQ(limits.connect, milliseconds(700));
    EXPECT_EQ(limits.idle, milliseconds(500));
    EXPECT_EQ(limits.total, milliseconds(2000));
    EXPECT_EQ(limits.maxBody, builtIn.maxBody) << "only the three time limits come from the file";
    EXPECT_EQ(limits.stop, nullptr) << "the stop token is the caller's";

    // A key removed or spoilt later goes back to its built-in value.
    dir.Write(u8"config.ini", "[Services]\r\nIdleTimeoutMs=soon\r\nTotalTimeoutMs=9000\r\n");
    limits = ConfiguredLimits();
    EXPECT_EQ(limits.connect, builtIn.connect);
    EXPECT_EQ(limits.idle, builtIn.idle);
    EXPECT_EQ(limits.total, milliseconds(9000));
}

}  // namespace
}  // namespace pelko
