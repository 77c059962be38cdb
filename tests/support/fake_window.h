// A window made of plain texts, for the fronts' logic that reads and sets
// controls.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "app/window.h"

namespace pelko::testing {

// Every control starts enabled and with empty text except the start button, whose caption starts
// as 开始监控, the idle caption, before any logic sets it.
class FakeWindow : public Window {
public:
    FakeWindow() { texts[Control::按钮_开始监控] = "开始监控"; }

    // GetText and GetCaption read one shared map, and operator[] adds an empty entry for a control
    // never set, so an unset box reads as empty.
    Text GetText(Control box) override { return texts[box]; }
    void SetText(Control box, const Text& text) override { texts[box] = text; }
    Text GetCaption(Control button) override { return texts[button]; }
    void SetCaption(Control button, const Text& caption) override { texts[button] = caption; }
    // The flag is stored inverted, so a control nothing has touched reads as not disabled.
    void SetEnabled(Control control, bool enabled) override { disabled[control] = !enabled; }
    bool IsDisabled(Control control) override { return disabled[control]; }
    // Messages and info texts go to the same list, so a test sees both in the order they were
    // shown.
    void ShowMessage(const Text& text) override { messages.push_back(text); }
    void ShowInfo(const Text& text) override { messages.push_back(text); }
    void SetListRows(Control list, const std::vector<TextArray>& rows) override { lists[list] = rows; }
    // Answers with `answer` (by default the last, as Escape would).
    size_t Ask(const Text& question, const TextArray& answers) override {
        questions.push_back(question);
        return answer.value_or(answers.size() - 1);
    }

    std::map<Control, Text> texts;
    std::map<Control, bool> disabled;
    std::vector<Text> messages;
    std::vector<Text> questions;
    // When set, every question gets this index, whatever answers it offers.
    std::optional<size_t> answer;
    std::map<Control, std::vector<TextArray>> lists;
};

}  // namespace pelko::testing
