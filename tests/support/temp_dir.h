// A fresh folder of a test's own, removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "textutil/text.h"

namespace pelko::testing {

class TempDirectory {
public:
    TempDirectory() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("pelko-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDirectory() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    // The folder as the program names folders.
    Text folder() const { return path_.string(); }
    // config.ini in the folder, as a front hands its path on.
    Text config() const { return folder() + "/config.ini"; }

    // Raw bytes of a file in the folder; the name is given in UTF-8.
    std::string Read(const std::u8string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void Write(const std::u8string& name, const std::string& bytes) const {
        std::ofstream(path_ / name, std::ios::binary) << bytes;
    }
    bool Exists(const std::u8string& name) const { return std::filesystem::exists(path_ / name); }

private:
    std::filesystem::path path_;
};

}  // namespace pelko::testing
