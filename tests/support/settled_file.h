// A file kept with a journal beside it, as a reader finds it once the
// journal is folded in; the file and its journal are left as they are.
#pragma once

#include <filesystem>
#include <random>
#include <string>

#include "support/file_bytes.h"
#include "storage/ini_journal.h"

namespace pelko::testing {

inline std::string Settled(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    std::random_device rd;
    const fs::path copy = fs::temp_directory_path() / ("settled" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(copy);
    fs::path journal = file;
    journal += "-journal";
    std::error_code ignored;
    fs::copy_file(file, copy / "f.ini", ignored);
    fs::copy_file(journal, copy / "f.ini-journal", ignored);
    JournaledIni ini((copy / "f.ini").string());
    ini.Open();
    ini.Fold();
    std::string bytes = ReadFile(copy / "f.ini");
    fs::remove_all(copy, ignored);
    return bytes;
}

}  // namespace pelko::testing
