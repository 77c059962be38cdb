// The outbox as another version, an editor or a kill may leave it, file and
// journal: loading never fails, and what one load takes, a load after the
// journal is folded takes again, entry for entry, nothing added.
#include <unistd.h>

#include <fstream>
#include <vector>

#include "fuzz_support.h"
#include "monitor/outbox.h"
#include "monitor/store.h"

namespace {

std::string folder;

// A new file put in place, as an editor does: never mistaken for the last one.
void Put(const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    FUZZ_CHECK(std::rename(temp.c_str(), path.c_str()) == 0);
}

struct Taken {
    int64_t seq;
    pelko::TargetKind kind;
    pelko::Text id, title;
    bool operator==(const Taken&) const = default;
};

std::vector<Taken> Entries(const pelko::Outbox& outbox) {
    std::vector<Taken> out;
    for (const pelko::OutboxEntry& e : outbox.entries())
        out.push_back({e.seq, e.target.kind, e.item.article_id, e.item.article_title});
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = pelko::fuzz::ScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string file = in.ConsumeRandomLengthString(8192);
    const std::string journal = in.ConsumeRemainingBytesAsString();
    const std::string path = folder + "/o.ini", store = folder + "/s.ini";
    Put(path, file);
    Put(path + "-journal", journal);
    for (const char* leftover : {"/s.ini", "/s.ini-journal", "/o.ini-journal-damaged", "/o.ini-journal-damaged-2"})
        unlink((folder + leftover).c_str());

    std::vector<Taken> first;
    {
        pelko::ReportStore marks(store);
        pelko::Outbox outbox;
        outbox.Load(path, marks, int64_t{1700000000000});
        first = Entries(outbox);
        outbox.TakeJournalDamage();
        if (!outbox.Fold()) return 0;  // a file it will not rewrite (entries it cannot read kept as they are)
    }
    pelko::ReportStore marks(store);
    pelko::Outbox again;
    again.Load(path, marks, int64_t{1700000000000});
    FUZZ_CHECK(Entries(again) == first);
    return 0;
}
