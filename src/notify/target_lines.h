// The targets of a run: the two boxes and the lines of 更多推送, read into
// addresses; and what is wrong with a line that names no target.
#pragma once

#include <vector>

#include "notify/target_kind.h"

namespace pelko {

// A line that could not be taken: its number (from 1) as the user typed it
// (a piece of config.ini's one line counts as a line, as the box shows it
// once loaded), the line as output may show it (its secret parts cut off)
// and why.
struct TargetLineProblem {
    enum class Why {
        Unknown,  // no kind reads it
        Twice,    // the same target as a line before it
        Kind,     // its kind reads it and says what is wrong: `kindSays`
        Options,  // its options after the bar cannot be read: `options`
    };
    int number = 0;
    Text shown;
    Why why = Why::Unknown;
    Said kindSays;
    OptionProblem options;
};

struct TargetLines {
    std::vector<TargetAddress> targets;  // in the order typed, each once
    std::vector<TargetLineProblem> problems;
};

// The lines of 更多推送: one target per line; blanks of any kind separate
// them too, so config.ini holds them on one line, separated by spaces.  A
// line may end in options after a bar (notify/target_route.h); a line whose
// options cannot be read is a problem of its kind's sort.
TargetLines ReadTargetLines(const Text& text);
// The box's text in lines, and back: what the window shows and config.ini keeps.
TextArray TargetLineList(const Text& text);

// The target of a box of its own (钉钉推送, Server酱), read as its kind
// reads a box: its text and the signing secret beside it, if any.
TargetAddress BoxAddress(TargetKind kind, const Text& box, const Text& secret);

}  // namespace pelko
