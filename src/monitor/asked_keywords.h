// The keywords a folder's runs have asked already.  A keyword's first answer
// is taken in quietly (its reports marked, none pushed), so adding a keyword
// does not push the site's whole list; what a run asks it keeps here.  On
// disk the set is the "K" lines at the head of the history file, where every
// version of the program has kept it: the run's recorder writes them, and
// the list's readers pass over them.
#pragma once

#include <set>
#include <string>

#include "textutil/text.h"

namespace pelko {

class AskedKeywords {
public:
    // Takes the "K" lines of a history file's text; the rest is not read.
    void Read(const std::string& historyText);
    // The "K" lines, each ending in CR LF, in the order they sort.
    std::string Lines() const;

    bool Knows(const Text& keyword) const { return keywords_.count(keyword) > 0; }
    void Add(const Text& keyword) {
        if (keywords_.insert(keyword).second) changed_ = true;
    }
    // Added to since the last write.
    bool Changed() const { return changed_; }
    void Written() { changed_ = false; }

private:
    std::set<Text> keywords_;
    bool changed_ = false;
};

}  // namespace pelko
