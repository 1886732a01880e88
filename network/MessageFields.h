#pragma once
// A received message cut at "&|" once, so each handler reads its fields by number
// without scanning the text again. A field past the end reads as empty.

#include <array>
#include <string>
#include <string_view>

#include "network/WireFormat.h"

namespace tw {

class MessageFields {
public:
    // The handlers read no field past this one; later fields read as empty.
    static constexpr size_t kKept = 12;

    // Keeps its own copy of the message: a handler may send, or raise an event that lets
    // further packets in, while it still reads fields.
    explicit MessageFields(const std::string& message) : text_(message) { Cut(); }
    // Takes the text's buffer for its lifetime (the text reads as empty meanwhile) and
    // gives it back at the end, so a handler's packet costs no copy and no allocation.
    enum BorrowTag { Borrow };
    MessageFields(BorrowTag, std::string& message) : lender_(&message) {
        text_.swap(message);
        Cut();
    }
    ~MessageFields() {
        if (lender_) lender_->swap(text_);
    }
    MessageFields(const MessageFields&) = delete;
    MessageFields& operator=(const MessageFields&) = delete;

    // A copy of field n, for a handler's arguments.
    std::string operator[](size_t n) const { return std::string(View(n)); }
    // Field n in place, for comparisons.
    std::string_view View(size_t n) const { return n < count_ ? fields_[n] : std::string_view(); }

private:
    void Cut() {
        const std::string_view text = text_;
        size_t start = 0;
        while (count_ < kKept) {
            const size_t at = text.find(wire::kSeparator, start);
            fields_[count_++] = text.substr(start, at == std::string_view::npos ? at : at - start);
            if (at == std::string_view::npos) return;
            start = at + 2;
        }
    }

    std::string* lender_ = nullptr;
    std::string text_;
    std::array<std::string_view, kKept> fields_{};
    size_t count_ = 0;
};

// Whether fields 1 and 2 are exactly the given address and kind. Read in place, so the
// many answers meant for other copies cost no copying.
inline bool IsAddressedTo(std::string_view message, std::string_view address, std::string_view kind) {
    auto next = [&message](size_t& from) {
        if (from == std::string_view::npos) return std::string_view();
        const size_t at = message.find(wire::kSeparator, from);
        const std::string_view field = message.substr(from, at == std::string_view::npos ? at : at - from);
        from = at == std::string_view::npos ? at : at + 2;
        return field;
    };
    size_t from = 0;
    next(from);
    return next(from) == address && next(from) == kind;
}

}  // namespace tw
