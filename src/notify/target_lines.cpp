#include "notify/target_lines.h"

#include "notify/addressing.h"

namespace pelko {

namespace {

bool IsSeparator(const Text& text, size_t i, size_t& width) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    width = 1;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') return true;
    // The full-width space: Chinese input leaves one easily.
    width = 2;
    return c == 0xA1 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA1;
}

// A line as messages may show it: the scheme and host of an address, or the
// first few characters of anything else.
Text Shown(const Text& line) {
    Text origin, path;
    if (target_parts::SplitUrl(line, origin, path)) return path.empty() ? origin : origin + "/…";
    return MaskSecret(line);
}

struct Piece {
    Text text;
    int line;  // the typed line it stands on, from 1
};

std::vector<Piece> Pieces(const Text& text) {
    std::vector<Piece> pieces;
    Text current;
    int line = 1;
    for (size_t i = 0; i < text.size();) {
        size_t width;
        if (IsSeparator(text, i, width)) {
            if (!current.empty()) pieces.push_back({std::move(current), line});
            current.clear();
            // CR LF is one line break.
            if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++line;
            i += width;
            continue;
        }
        width = CharWidthAt(text, i);
        current.append(text, i, width);
        i += width;
    }
    if (!current.empty()) pieces.push_back({std::move(current), line});
    return pieces;
}

}  // namespace

TextArray TargetLineList(const Text& text) {
    TextArray lines;
    for (Piece& p : Pieces(text)) lines.push_back(std::move(p.text));
    return lines;
}

TargetLines ReadTargetLines(const Text& text) {
    TargetLines read;
    const std::vector<Piece> pieces = Pieces(text);
    // Text of one line is config.ini's form, where the blanks stand for the
    // box's line breaks: its pieces are the lines the box shows once loaded.
    const bool oneLine = pieces.empty() || pieces.back().line == 1;
    int index = 0;
    for (const Piece& piece : pieces) {
        const Text& typed = piece.text;
        const int number = oneLine ? ++index : piece.line;
        TargetAddress address;
        Text line, options;
        Said problem;
        SplitRoute(typed, line, options);
        const TargetKindInfo* taken = nullptr;
        for (const TargetKindInfo* kind : TargetKinds()) {
            address = {};
            problem.clear();
            if (kind->read(line, address, problem)) {
                taken = kind;
                break;
            }
        }
        if (!taken) {
            read.problems.push_back({number, Shown(line), TargetLineProblem::Why::Unknown, {}});
            continue;
        }
        if (!problem.empty()) {
            read.problems.push_back({number, Shown(line), TargetLineProblem::Why::Kind, problem});
            continue;
        }
        if (OptionProblem unread; !ReadRoute(options, address.route, unread)) {
            read.problems.push_back({number, Shown(line), TargetLineProblem::Why::Options, {}, std::move(unread)});
            continue;
        }
        address.target.kind = taken->kind;
        // The secret is left out: a new signing secret is the same robot.
        address.target.print =
            KeyPrint(Text(taken->key) + "|" + address.base + "|" + address.token + "|" + address.extra);
        address.target.label = Text(taken->name) + " " + MaskSecret(address.token);
        address.target.host = address.base;
        bool twice = false;
        for (const TargetAddress& seen : read.targets) twice = twice || seen.target == address.target;
        if (twice) {
            read.problems.push_back({number, Shown(line), TargetLineProblem::Why::Twice, {}});
            continue;
        }
        read.targets.push_back(std::move(address));
    }
    return read;
}

TargetAddress BoxAddress(TargetKind kind, const Text& box, const Text& secret) {
    TargetAddress address;
    address.target = PushTarget{kind};
    KindInfo(kind).box(box, secret, address);
    return address;
}

}  // namespace pelko
