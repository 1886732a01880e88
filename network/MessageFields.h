#pragma once
// A received message cut at "&|" once, so each handler reads its fields by number
// without scanning the text again. A field past the end reads as empty.

#include <string>
#include <string_view>
#include <vector>

namespace tw {

class MessageFields {
public:
    explicit MessageFields(const std::string& message) {
        size_t start = 0;
        for (;;) {
            const size_t at = message.find("&|", start);
            if (at == std::string::npos) {
                fields_.push_back(message.substr(start));
                return;
            }
            fields_.push_back(message.substr(start, at - start));
            start = at + 2;
        }
    }

    const std::string& operator[](size_t n) const { return n < fields_.size() ? fields_[n] : Empty(); }

private:
    static const std::string& Empty() {
        static const std::string empty;
        return empty;
    }
    std::vector<std::string> fields_;
};

// Whether fields 1 and 2 are exactly the given address and kind. Read in place, so the
// many answers meant for other copies cost no copying.
inline bool IsAddressedTo(std::string_view message, std::string_view address, std::string_view kind) {
    auto next = [&message](size_t& from) {
        if (from == std::string_view::npos) return std::string_view();
        const size_t at = message.find("&|", from);
        const std::string_view field = message.substr(from, at == std::string_view::npos ? at : at - from);
        from = at == std::string_view::npos ? at : at + 2;
        return field;
    };
    size_t from = 0;
    next(from);
    return next(from) == address && next(from) == kind;
}

}  // namespace tw
