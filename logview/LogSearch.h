#pragma once
// Folding for the log viewer's search, on CP932 bytes: every character becomes its
// compatibility form (NFKC) with ASCII letters in lower case, so "abc" finds "ＡＢＣ"
// and "ｶﾀｶﾅ" finds "カタカナ". The log stays in bytes; only the folded copy differs.

#include <QString>
#include <string>
#include <string_view>

namespace tw {

// What folding does to a text: nothing, only lower-cases ASCII letters, or more.
enum class FoldKind { Same, AsciiCase, Other };
FoldKind Classify(std::string_view cp932);
// Whether needle (folded) occurs at a character boundary of a text that folding changes
// only in ASCII case, without keeping the folded copy.
bool AsciiCaseContains(std::string_view cp932, std::string_view needle);
// Where the first character that folding changes starts, or npos.
size_t FirstChange(std::string_view cp932);
// Appends the folded form of cp932 to out.
void FoldAppend(std::string_view cp932, std::string& out);
std::string Fold(std::string_view cp932);
// The typed search text folded as the log is; empty when nothing can match it (a
// character that no CP932 text holds).
std::string FoldNeedle(const QString& text);
// Whether needle occurs in hay at a character boundary (both folded CP932), in time
// linear in their lengths.
bool FoldedContains(std::string_view hay, std::string_view needle);

}  // namespace tw
