// A journal as a kill, a power cut or a damaged disk may leave it: reading
// never fails, whatever reads is kept, damage is kept aside byte for byte,
// and what is appended after the read is there at the next read, after
// everything the first read gave.
#include <unistd.h>

#include <fstream>
#include <vector>

#include "fuzz_support.h"
#include "storage/journal.h"

namespace {

std::string folder;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = pelko::fuzz::ScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string record = in.ConsumeRandomLengthString(64);
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    const std::string path = folder + "/j-journal";
    for (const char* leftover : {"/j-journal-damaged", "/j-journal-damaged-2"}) unlink((folder + leftover).c_str());
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    pelko::Journal journal(path);
    const std::vector<std::string> first = journal.Read();
    const pelko::Text aside = journal.TakeDamage();
    if (!aside.empty()) FUZZ_CHECK(Slurp(aside) == bytes);
    FUZZ_CHECK(journal.TakeDamage().empty());
    FUZZ_CHECK(journal.size() <= Slurp(path).size());

    FUZZ_CHECK(journal.Append(record, false));
    pelko::Journal again(path);
    std::vector<std::string> second = again.Read();
    FUZZ_CHECK(again.TakeDamage().empty());
    FUZZ_CHECK(!second.empty() && second.back() == record);
    second.pop_back();
    FUZZ_CHECK(second == first);
    return 0;
}
