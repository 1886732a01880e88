#pragma once
// Records every message box the program shows and answers it, so GUI tests never
// block on a real dialog.

#include <QString>
#include <deque>
#include <vector>

#include "platform/MessageBox.h"

namespace tw::test {

class BoxRecorder {
public:
    BoxRecorder() {
        previous_ = SetBoxResponder([this](const BoxRequest& r) {
            boxes.push_back(r);
            if (onBox) onBox(r);
            if (!answers.empty()) {
                BoxResult a = answers.front();
                answers.pop_front();
                return a;
            }
            return r.buttons == BoxButtons::YesNo ? BoxResult::No : BoxResult::Ok;
        });
    }
    ~BoxRecorder() { SetBoxResponder(std::move(previous_)); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    std::vector<BoxRequest> boxes;                 // every box, in order
    std::deque<BoxResult> answers;                 // next answers; default OK, or No for Yes/No
    std::function<void(const BoxRequest&)> onBox;  // runs while the "box" is open

    QStringList Texts() const {
        QStringList out;
        for (const auto& b : boxes) out << b.text;
        return out;
    }

private:
    BoxResponder previous_;
};

}  // namespace tw::test
