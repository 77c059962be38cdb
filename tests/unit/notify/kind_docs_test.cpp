// The lists of push services written for people (README.md, the sample
// config.ini, the man page and the packages' description) against the
// kinds' table: a kind added to the table and left out of one fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "notify/target_kind.h"

namespace pelko {
namespace {

std::string SourceFile(const std::string& path) {
    std::ifstream in(std::string(PELKO_SOURCE_DIR) + "/" + path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The part of `text` from the line `heading` to the next heading of its level.
std::string Section(const std::string& text, const std::string& heading) {
    const size_t at = text.find("\n" + heading + "\n");
    EXPECT_NE(at, std::string::npos) << heading;
    if (at == std::string::npos) return {};
    const size_t end = text.find("\n## ", at + 1);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Every kind has its row in the README's table of 更多推送, with its short form.
TEST(KindDocs, TheReadmeTableHasARowForEveryKind) {
    const std::string section = Section(SourceFile("README.md"), "## More push targets");
    std::string table;
    std::istringstream lines(section);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("| ")) table += line + "\n";
    for (const TargetKindInfo* kind : TargetKinds())
        EXPECT_NE(table.find("`" + std::string(kind->key) + ":"), std::string::npos)
            << kind->key << ": no row with its short form in README.md's \"More push targets\"";
}

// Every base of section "Services" is in the README and, with its built-in
// value, in the sample config.ini.
TEST(KindDocs, EveryServicesKeyIsDocumentedWithItsBuiltInValue) {
    const std::string readme = SourceFile("README.md");
    const std::string sample = SourceFile("packaging/config.sample.ini.in");
    for (const TargetKindInfo* kind : TargetKinds()) {
        for (const ServiceBase& base : kind->bases) {
            EXPECT_NE(readme.find("`" + std::string(base.setting) + "`"), std::string::npos)
                << base.setting << " not in README.md";
            EXPECT_NE(sample.find(";" + std::string(base.setting) + "=" + base.builtIn + "\n"), std::string::npos)
                << base.setting << "=" << base.builtIn << " not in packaging/config.sample.ini.in";
        }
    }
}

// The man page and the packages' description name every service.
TEST(KindDocs, TheManPageAndThePackagesNameEveryService) {
    for (const char* path : {"packaging/pelko-monitor.1", "cmake/package.cmake"}) {
        const std::string text = Lower(SourceFile(path));
        for (const TargetKindInfo* kind : TargetKinds())
            EXPECT_NE(text.find(Lower(kind->nameEn)), std::string::npos) << kind->nameEn << " not named in " << path;
    }
}

}  // namespace
}  // namespace pelko
