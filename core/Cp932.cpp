#include "core/Cp932.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <stdexcept>

namespace tw::cp932 {
namespace {

// One converter per direction and thread; iconv_open is far dearer than a conversion.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot convert CP932");
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts as much as possible; returns the number of input bytes consumed before a
    // byte sequence that does not convert (or the whole length).
    size_t Run(std::string_view in, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* inPtr = const_cast<char*>(in.data());
        size_t inLeft = in.size();
        char buffer[1024];
        while (inLeft > 0) {
            char* outPtr = buffer;
            size_t outLeft = sizeof buffer;
            size_t r = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
            out.append(buffer, static_cast<size_t>(outPtr - buffer));
            if (r == static_cast<size_t>(-1) && errno != E2BIG) break;
        }
        return in.size() - inLeft;
    }

private:
    iconv_t cd_;
};

// Length of the UTF-8 sequence that starts with lead (1 for a stray byte).
size_t Utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

}  // namespace

std::string ToUtf8(std::string_view cp932) {
    thread_local Converter decoder("UTF-8", "CP932");
    std::string out;
    out.reserve(cp932.size() * 3 / 2);
    while (!cp932.empty()) {
        size_t used = decoder.Run(cp932, out);
        if (used >= cp932.size()) break;
        out += "\xEF\xBF\xBD";  // U+FFFD for the byte that does not decode
        cp932.remove_prefix(used + 1);
    }
    return out;
}

std::string FromUtf8(std::string_view utf8) {
    thread_local Converter encoder("CP932", "UTF-8");
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        size_t used = encoder.Run(utf8, out);
        if (used >= utf8.size()) break;
        out += '?';
        size_t skip = Utf8SequenceLength(static_cast<unsigned char>(utf8[used]));
        utf8.remove_prefix(std::min(utf8.size(), used + skip));
    }
    return out;
}

std::string FromLocale(const char* text) {
    if (text == nullptr || *text == '\0') return {};
    const char* codeset = nl_langinfo(CODESET);
    std::string out;
    try {
        Converter converter("CP932", codeset != nullptr && *codeset != '\0' ? codeset : "ASCII");
        const std::string_view in(text);
        if (converter.Run(in, out) < in.size()) out.clear();
    } catch (const std::runtime_error&) {
        out.clear();
    }
    return out;
}

std::string_view CutAtCharacter(std::string_view text, size_t max) {
    if (text.size() <= max) return text;
    size_t end = 0;
    while (end < max) {
        const size_t width = IsLeadByte(static_cast<unsigned char>(text[end])) ? 2 : 1;
        if (end + width > max) break;
        end += width;
    }
    return text.substr(0, end);
}

}  // namespace tw::cp932
