// The pure wire helpers and the engine's text utilities.

#include "network/WireFormat.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>
#include <vector>

#include "core/Cp932.h"
#include "core/LocaleTime.h"
#include "network/TellwaterNetwork.h"

namespace tw {
namespace {

using wire::BuildMessage;
using wire::CutFrame;

// Stores the values as given, without a range check, so the expected strings below can be read
// straight off the arguments. Months count from 1.
LocalTime Time(int year, int month, int day, int hour, int minute, int second, int ms) {
    LocalTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.milliseconds = ms;
    return t;
}

// Year takes four characters, month to second two each, milliseconds three and the random number
// five, 22 in all, right-aligned behind spaces. The message ID is the same text from the minute
// on, 12 characters: 3, 7, 42 and 123 give " 3", " 7", " 42" and "  123".
TEST(PacketIdTest, FieldsAreSpaceFilledToFixedWidths) {
    struct Case {
        LocalTime time;
        uint32_t random;
        const char* packetID;
        const char* messageID;
    };
    const Case cases[] = {
        {Time(2026, 1, 5, 9, 3, 7, 42), 123, "2026 1 5 9 3 7 42  123", " 3 7 42  123"},
        {Time(2026, 12, 31, 23, 59, 59, 999), 99999, "2026123123595999999999", "595999999999"},
        {Time(1999, 10, 1, 0, 0, 0, 0), 0, "199910 1 0 0 0  0    0", " 0 0  0    0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wire::MakePacketID(c.time, c.random), c.packetID);
        EXPECT_EQ(wire::MakeMessageID(c.time, c.random), c.messageID);
        EXPECT_EQ(wire::MakePacketID(c.time, c.random).size(), wire::kPacketIDLength);
        EXPECT_EQ(wire::MakeMessageID(c.time, c.random).size(), wire::kMessageIDLength);
    }
}

// 100123 has six digits, one more than its field holds. Only the length is pinned here, not how
// the number is reduced.
TEST(PacketIdTest, RandomPartStaysBelowOneHundredThousand) {
    // A random source that returns too much must not widen the identifier.
    EXPECT_EQ(wire::MakePacketID(Time(2026, 1, 5, 9, 3, 7, 42), 100123).size(), wire::kPacketIDLength);
}

TEST(BuildMessageTest, JoinsKeywordAndFields) {
    const std::string login = BuildMessage("LOGIN", {"PC01", "192.168.0.5", "Tellwater2", "User", "200", "0", "0"});
    EXPECT_EQ(login, "TWMESSAGE:LOGIN&|PC01&|192.168.0.5&|Tellwater2&|User&|200&|0&|0");
    EXPECT_EQ(login.size(), 63u);
    // A separator goes before each field and none follows the keyword alone, while an empty field
    // still gets its own, so positions survive when the message is split.
    EXPECT_EQ(BuildMessage("LOGOUT", {}), "TWMESSAGE:LOGOUT");
    EXPECT_EQ(BuildMessage("X", {"", ""}), "TWMESSAGE:X&|&|");
}

std::string Frame(size_t length) {
    std::string frame;
    // 510 is not a multiple of 26, so the second full datagram starts at Q instead of A, and
    // swapped or repeated pieces show up when the text is joined again.
    for (size_t i = 0; i < length; ++i) frame += static_cast<char>('A' + i % 26);
    return frame;
}

// A datagram is one number byte, up to 510 bytes of frame and a closing NUL. A full 512-byte
// datagram always has a successor, so a 510-byte frame is followed by an empty datagram of 2
// bytes. A rest of 509 would make 511 bytes and is padded to 512.
TEST(CutFrameTest, DatagramSizesFollowTheFrameLength) {
    struct Case {
        size_t frameLength;
        std::vector<size_t> sizes;
    };
    const Case cases[] = {
        {1, {3}},           {508, {510}},          {509, {512}},           {510, {512, 2}},
        {1019, {512, 512}}, {1020, {512, 512, 2}}, {1100, {512, 512, 82}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frameLength);
        const std::string frame = Frame(c.frameLength);
        std::vector<std::string> datagrams;
        ASSERT_TRUE(CutFrame(frame, datagrams));
        // Must stop the test on a mismatch, because the loop indexes c.sizes by datagram.
        ASSERT_EQ(datagrams.size(), c.sizes.size());
        std::string joined;
        for (size_t i = 0; i < datagrams.size(); ++i) {
            const std::string& d = datagrams[i];
            EXPECT_EQ(d.size(), c.sizes[i]);
            // Numbering starts at 1. The cast keeps numbers above 127 from turning negative where
            // char is signed.
            EXPECT_EQ(static_cast<unsigned char>(d[0]), i + 1);
            EXPECT_EQ(d.back(), '\0');
            // The search starts behind the number byte and ends at the first NUL, so padding is
            // dropped and an empty datagram adds nothing.
            joined += d.substr(1, d.find('\0', 1) - 1);
        }
        EXPECT_EQ(joined, frame);
    }
}

TEST(CutFrameTest, RestOf509EndsInTwoNuls) {
    std::vector<std::string> datagrams;
    ASSERT_TRUE(CutFrame(Frame(510 + 509), datagrams));
    ASSERT_EQ(datagrams.size(), 2u);
    // The number byte is at 0 and the payload at 1 to 509, which leaves 510 and 511 for the NULs.
    EXPECT_EQ(datagrams[1].substr(510), std::string(2, '\0'));
    EXPECT_EQ(datagrams[1].find('\0'), 510u);
}

// The number has to fit in one byte. 254 full datagrams plus a rest of 509 is the longest frame
// that does; one byte more fills the 255th and would need an empty 256th.
TEST(CutFrameTest, AtMost255Datagrams) {
    std::vector<std::string> datagrams;
    ASSERT_TRUE(CutFrame(Frame(254 * 510 + 509), datagrams));
    EXPECT_EQ(datagrams.size(), 255u);
    EXPECT_EQ(static_cast<unsigned char>(datagrams.back()[0]), 255u);
    // The vector still holds 255 datagrams from the call before, so the next check proves that a
    // refusal clears it.
    EXPECT_FALSE(CutFrame(Frame(255 * 510), datagrams));
    EXPECT_TRUE(datagrams.empty());
}

// Hours 0 and 12 both print as 12, and 14 becomes 2 with the afternoon word. The hour is not
// padded, unlike month, day, minute and second, and the 500 milliseconds are neither shown nor
// rounded up.
TEST(RecvTimeTest, TwelveHourClockAfterTheDesignator) {
    const std::string am = cp932::FromUtf8("午前");
    const std::string pm = cp932::FromUtf8("午後");
    struct Case {
        int hour, minute;
        const char* text;
    };
    const Case cases[] = {
        {0, 30, "2026年01月05日 午前 12時30分07秒"},  {9, 3, "2026年01月05日 午前 9時03分07秒"},
        {11, 59, "2026年01月05日 午前 11時59分07秒"}, {12, 0, "2026年01月05日 午後 12時00分07秒"},
        {14, 3, "2026年01月05日 午後 2時03分07秒"},   {23, 5, "2026年01月05日 午後 11時05分07秒"},
    };
    for (const auto& c : cases) {
        const std::string text = wire::FormatRecvTime(Time(2026, 1, 5, c.hour, c.minute, 7, 500), am, pm);
        EXPECT_EQ(cp932::ToUtf8(text), c.text) << c.hour;
    }
}

// A leading 0 means octal and 0x hexadecimal, so 010 is 8 and 08 is refused. The last part fills
// all remaining bytes: in 1.2.65535 it covers two, and 65536 is too large. All bits set is refused
// in every spelling, since inet_addr returns that value for failure.
TEST(CheckIPAddressTest, AcceptsTheFormsOfInetAddrAndNormalises) {
    struct Case {
        const char* input;
        const char* normalised;  // nullptr: refused
    };
    const Case cases[] = {
        {"192.168.0.5", "192.168.0.5"},
        {"010.1", "8.0.0.1"},
        {"127.1", "127.0.0.1"},
        {"1.2.3", "1.2.0.3"},
        {"1.2.65535", "1.2.255.255"},
        {"16777217", "1.0.0.1"},
        {"0", "0.0.0.0"},
        {"00", "0.0.0.0"},
        {"4294967294", "255.255.255.254"},
        {"0x7f.1", "127.0.0.1"},
        {"0X0A.0.0.1", "10.0.0.1"},
        {"1.0xff.0377.4", "1.255.255.4"},
        {"255.255.255.255", nullptr},
        {"0xFFFFFFFF", nullptr},
        {"4294967295", nullptr},
        {"4294967296", nullptr},
        {"1.2.3.256", nullptr},
        {"1.2.65536", nullptr},
        {"256.1", nullptr},
        {"08.1.1.1", nullptr},
        {"1.2.3.4.5", nullptr},
        {"1..2", nullptr},
        {"1.2.3.", nullptr},
        {".1.2.3", nullptr},
        {"", nullptr},
        {"abc", nullptr},
        {" 1.2.3.4", nullptr},
        {"1.2.3.4 ", nullptr},
        {"0x", nullptr},
        {"0x1g", nullptr},
        {"-1", nullptr},
        {"99999999999999999999", nullptr},
    };
    for (const auto& c : cases) {
        // A copy is needed because the call rewrites its argument in place.
        std::string s = c.input;
        const bool ok = TTellwaterNetwork::CheckIPAddress(s);
        if (c.normalised) {
            EXPECT_TRUE(ok) << c.input;
            EXPECT_EQ(s, c.normalised) << c.input;
        } else {
            EXPECT_FALSE(ok) << c.input;
            EXPECT_EQ(s, c.input) << "a refused text stays as it was";
        }
    }
}

// An index past the last item gives an empty string, just like an empty item, so callers cannot
// tell the two apart. An empty separator leaves the whole text as item 0.
TEST(GetDelimitedItemTest, ItemsBetweenSeparators) {
    struct Case {
        const char* separator;
        const char* text;
        uint8_t index;
        const char* item;
    };
    const Case cases[] = {
        {"&|", "a&|&|c", 0, "a"}, {"&|", "a&|&|c", 1, ""},      {"&|", "a&|&|c", 2, "c"},
        {"&|", "a&|&|c", 3, ""},  {"&|", "a&|&|c", 255, ""},    {"&|", "", 0, ""},
        {"&|", "&|", 0, ""},      {"&|", "&|", 1, ""},          {"&|", "abc", 0, "abc"},
        {"&|", "abc", 1, ""},     {"&|", "a&b&|c", 0, "a&b"},   {"&|", "&&|x", 0, "&"},
        {"&|", "&&|x", 1, "x"},   {"&:", "x&:y&|z", 1, "y&|z"}, {"", "abc", 0, "abc"},
        {"", "abc", 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TTellwaterNetwork::GetDelimitedItem(c.separator, c.text, c.index), c.item)
            << c.text << " [" << int(c.index) << "]";
    // The overload without a separator splits at "&|".
    EXPECT_EQ(TTellwaterNetwork::GetDelimitedItem("p&|q", 1), "q");
}

// 255 is the largest uint8_t index; 300 items make sure it is not simply the last one.
TEST(GetDelimitedItemTest, IndexReachesItem255) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += (i ? "&|i" : "i") + std::to_string(i);
    EXPECT_EQ(TTellwaterNetwork::GetDelimitedItem(text, 255), "i255");
}

// Text formed by a replacement is matched again: "aaaa" with aa to a shrinks through "aaa" and
// "aa" to "a". An empty search text changes nothing.
TEST(ReplaceAllTest, EverySearchStartsAgainAtTheBeginning) {
    struct Case {
        const char* oldText;
        const char* newText;
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        {"\r\n", "", "\r\r\n\n", ""},
        {"\r\n", "\\|", "a\r\nb\r\n", "a\\|b\\|"},
        {"\r\n", "\\|", "a\rb\nc", "a\rb\nc"},
        {"\\|", "\r\n", "\\|a\\|", "\r\na\r\n"},
        {"&|", "\r\n", "x&|y", "x\r\ny"},
        {"aa", "a", "aaaa", "a"},
        {"ab", "", "aabb", ""},
        {"ab", "b", "aaab", "b"},
        {"xy", "z", "abc", "abc"},
        // Pairs that would rescan forever are replaced once, left to right.
        {"", "x", "abc", "abc"},
        {"a", "ab", "aa", "abab"},
    };
    for (const auto& c : cases) {
        std::string s = c.input;
        TTellwaterNetwork::ReplaceAll(c.oldText, c.newText, s);
        EXPECT_EQ(s, c.output) << "replacing in " << c.input;
    }
}

TEST(ReservedSequenceTest, TheFirstInTheOrderOfTheCheckIsNamed) {
    const struct {
        std::string text;
        const char* found;  // nullptr: none
    } cases[] = {
        {"", nullptr},
        {"plain & text | with \\ and :", nullptr},
        {"a&|b", "&|"},
        {"a&:b", "&:"},
        {"a\\|b", "\\|"},
        {"\\| then &: then &|", "&|"},  // by the order of the check, not by position
        {"x&:y\\|", "&:"},
        // 表 is 0x95 0x5C in CP932: followed by "|" the receiver reads an escaped line break.
        {cp932::FromUtf8("表|"), "\\|"},
        {cp932::FromUtf8("表示"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const char* found = wire::FindReservedSequence(c.text);
        if (!c.found) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_STREQ(found, c.found);
        }
    }
}

TEST(LocaleTextTest, TheLocalesCharacterSetIsConvertedToCp932Whole) {
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    EXPECT_EQ(cp932::FromLocale("午前"), cp932::FromUtf8("午前"));
    EXPECT_EQ(cp932::FromLocale("AM"), "AM");
    EXPECT_EQ(cp932::FromLocale(""), "");
    EXPECT_EQ(cp932::FromLocale(nullptr), "");
    EXPECT_EQ(cp932::FromLocale("\xff\xfe"), "") << "a text that does not convert whole gives nothing";
    std::setlocale(LC_CTYPE, "C");
    EXPECT_EQ(cp932::FromLocale("午前"), "") << "not ASCII, so not text of this locale";
    std::setlocale(LC_CTYPE, saved.c_str());

    // The designators come from LC_TIME; the C locale's are plain.
    const std::string savedTime = std::setlocale(LC_TIME, nullptr);
    std::setlocale(LC_TIME, "C");
    std::string am, pm;
    LocaleAmPm(am, pm);
    EXPECT_EQ(am, "AM");
    EXPECT_EQ(pm, "PM");
    std::setlocale(LC_TIME, savedTime.c_str());
}

TEST(ParseDecimalTest, OnlyASignedDecimalIn32Bits) {
    const struct {
        const char* text;
        std::optional<int32_t> value;
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"+7", 7},
        {"-7", -7},
        {"007", 7},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", {}},
        {"-2147483649", {}},
        {"", {}},
        {"-", {}},
        {"+", {}},
        {" 1", {}},
        {"1 ", {}},
        {"1.0", {}},
        {"0x10", {}},
        {"$10", {}},
        {"--1", {}},
        {"99999999999999999999", {}},
        {"\xef\xbc\x91", {}},  // a full-width digit
    };
    for (const auto& c : cases) EXPECT_EQ(wire::ParseDecimal(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace tw
