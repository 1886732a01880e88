// Presence on the fake segment: logging in and out, the peer table and its events.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/unit/EngineSegment.h"

namespace tw::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::UnorderedElementsAre;

using Presence = EngineSegment;

const std::string kPeerLogin = "TWMESSAGE:LOGIN&|PCX&|10.0.0.9&|Tellwater2&|Bob&|200&|0&|0";

// The expected order is read from the segment's send log instead of being written out, so the test
// holds whichever of the first two copies answers first.
TEST_F(Presence, ThirdCopyLearnsEveryoneFromTheAnswersInTheirOrderOfArrival) {
    Start(2);
    Copy& third = AddCopy();
    lan.DeliverAll();

    // Its own LOGIN comes back first; then the LOGIN_OK answers in the order they were sent.
    std::vector<std::string> expected = {"PC03"};
    // A copy also answers its own LOGIN, so the answer PC03 sent to itself is left out here;
    // otherwise PC03 would stand in the list twice. The rfind at position 0 is a starts-with test
    // on the answers meant for 10.0.0.3.
    for (const auto& s : lan.sent) {
        const std::string m = MessageOf(s.bytes);
        if (m.rfind("TWMESSAGE:LOGIN_OK&|10.0.0.3&|", 0) == 0 && s.toIPv4 == 0xFFFFFFFFu && s.from != "PC03")
            expected.push_back(s.from);
    }
    // PC03 plus one answer from each of the other two. Without this stop, a filter that matched
    // nothing would give a misleading comparison below.
    ASSERT_EQ(expected.size(), 3u);
    std::vector<std::string> logins;
    // In "Login:User1|PC01|10.0.0.1..." the text after the first bar is the machine, and four
    // characters give "PC01". This works only while the machine names are four characters long.
    for (const auto& e : third.EventsOf("Login:")) logins.push_back(e.substr(e.find('|') + 1, 4));
    EXPECT_THAT(logins, ElementsAreArray(expected));
    EXPECT_THAT(third.TableMachines(), ElementsAreArray(expected));
    // PC03 hears of itself twice, by its LOGIN and by its own answer. The second time brings the
    // same details and must not count as a change.
    EXPECT_THAT(third.EventsOf("InfoChange:"), IsEmpty());

    // All three copies must end with the same peers, but the order depends on when each heard of
    // the others, so the entries are compared as a set.
    for (auto& c : copies) {
        ASSERT_EQ(c->twn->LoginCount(), 3) << c->host->name;
        std::vector<std::string> entries;
        for (int i = 0; i < 3; ++i) entries.push_back(c->Entry(i));
        EXPECT_THAT(entries, UnorderedElementsAre("User1|PC01|10.0.0.1|Tellwater2|200|0|0",
                                                  "User2|PC02|10.0.0.2|Tellwater2|200|0|0",
                                                  "User3|PC03|10.0.0.3|Tellwater2|200|0|0"));
    }
    // The first two had each other already and hear of the third once.
    EXPECT_THAT(copies[0]->EventsOf("Login:"), ElementsAre("Login:User1|PC01|10.0.0.1|Tellwater2|200|0|0",
                                                           "Login:User2|PC02|10.0.0.2|Tellwater2|200|0|0",
                                                           "Login:User3|PC03|10.0.0.3|Tellwater2|200|0|0"));
}

// The copy is started without logging in, so absence and menu can be set before its first LOGIN
// and must show there as 1 and 1.
TEST_F(Presence, LoginAndAnswerCarryTheOwnDetailsInTheirFieldOrder) {
    Start(1, false);
    Copy& c = (*this)[0];
    c.twn->SetAbsence(true);
    c.twn->SetMenu(true);
    ASSERT_TRUE(c.twn->Login());
    lan.DeliverAll();
    Inject(c, kPeerLogin);

    // LOGIN_OK begins with the same letters as LOGIN, so a single result here depends on
    // Broadcasts comparing the whole command and not just a prefix.
    EXPECT_THAT(Broadcasts(c, "TWMESSAGE:LOGIN"),
                ElementsAre("TWMESSAGE:LOGIN&|PC01&|10.0.0.1&|Tellwater2&|User1&|200&|1&|1"));
    // An answer names the one it is meant for first, by address and kind, and then gives the
    // sender's own fields in LOGIN's order. The first answers the copy's own LOGIN, the second
    // answers PCX.
    EXPECT_THAT(
        Broadcasts(c, "TWMESSAGE:LOGIN_OK"),
        ElementsAre("TWMESSAGE:LOGIN_OK&|10.0.0.1&|Tellwater2&|PC01&|10.0.0.1&|Tellwater2&|User1&|200&|1&|1",
                    "TWMESSAGE:LOGIN_OK&|10.0.0.9&|Tellwater2&|PC01&|10.0.0.1&|Tellwater2&|User1&|200&|1&|1"));
    EXPECT_EQ(c.Entry(1), "Bob|PCX|10.0.0.9|Tellwater2|200|0|0");
}

// INFO_CHANGE puts the kind before the address, while LOGIN has the address first. LOGOUT carries
// only machine and kind, the pair by which a peer is found in the table.
TEST_F(Presence, InfoChangeAndLogoutCarryTheirFieldsInTheirOwnOrder) {
    Start(1);
    Copy& c = (*this)[0];
    c.twn->SetHandleName("Neo");
    ASSERT_TRUE(c.twn->InfoChange());
    ASSERT_TRUE(c.twn->Logout());
    EXPECT_THAT(Broadcasts(c, "TWMESSAGE:INFO_CHANGE"),
                ElementsAre("TWMESSAGE:INFO_CHANGE&|PC01&|Tellwater2&|10.0.0.1&|Neo&|200&|0&|0"));
    EXPECT_THAT(Broadcasts(c, "TWMESSAGE:LOGOUT"), ElementsAre("TWMESSAGE:LOGOUT&|PC01&|Tellwater2"));
}

// A second LOGIN from PCX and its expected effect. The count includes the receiver itself, so 2
// means that PCX was updated in place and 3 that another entry was added.
struct RepeatCase {
    const char* name;
    std::string second;
    std::vector<std::string> events;  // raised by the second LOGIN
    std::string entry;                // the peer's entry afterwards
    int count = 2;
};

class RepeatedLogin : public EngineSegment, public ::testing::WithParamInterface<RepeatCase> {};

// A peer is recognised by machine and kind together. A LOGIN that matches a listed pair raises
// InfoChange if some other detail differs, and nothing if all are equal.
TEST_P(RepeatedLogin, UpdatesTheSameEntry) {
    Start(1);
    Copy& c = (*this)[0];
    Inject(c, kPeerLogin);
    ASSERT_EQ(c.twn->LoginCount(), 2);
    // Drops the Login event of the first LOGIN, so that only what the second one raises is
    // compared.
    c.events.clear();

    Inject(c, GetParam().second);
    EXPECT_THAT(c.events, ElementsAreArray(GetParam().events));
    EXPECT_EQ(c.twn->LoginCount(), GetParam().count);
    // Index 0 is the copy itself and index 1 is PCX. In OtherKindIsANewPeer this entry must stay
    // as it was, since the newcomer goes behind it.
    EXPECT_EQ(c.Entry(1), GetParam().entry);
}

// GoogleTest makes each case's name part of the test's name, so the names must be unique and free
// of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, RepeatedLogin,
    ::testing::Values(RepeatCase{"SameDetails", kPeerLogin, {}, "Bob|PCX|10.0.0.9|Tellwater2|200|0|0"},
                      RepeatCase{"NewHandleName",
                                 "TWMESSAGE:LOGIN&|PCX&|10.0.0.9&|Tellwater2&|Robert&|200&|0&|0",
                                 {"InfoChange:PCX|Robert|10.0.0.9|Tellwater2|200|0|0"},
                                 "Robert|PCX|10.0.0.9|Tellwater2|200|0|0"},
                      RepeatCase{"NewAddress",
                                 "TWMESSAGE:LOGIN&|PCX&|10.0.0.77&|Tellwater2&|Bob&|200&|0&|0",
                                 {"InfoChange:PCX|Bob|10.0.0.77|Tellwater2|200|0|0"},
                                 "Bob|PCX|10.0.0.77|Tellwater2|200|0|0"},
                      RepeatCase{"NewVersion",
                                 "TWMESSAGE:LOGIN&|PCX&|10.0.0.9&|Tellwater2&|Bob&|201&|0&|0",
                                 {"InfoChange:PCX|Bob|10.0.0.9|Tellwater2|201|0|0"},
                                 "Bob|PCX|10.0.0.9|Tellwater2|201|0|0"},
                      // Any number but 0 reads as true.
                      RepeatCase{"AbsenceAnyNonZero",
                                 "TWMESSAGE:LOGIN&|PCX&|10.0.0.9&|Tellwater2&|Bob&|200&|3&|0",
                                 {"InfoChange:PCX|Bob|10.0.0.9|Tellwater2|200|1|0"},
                                 "Bob|PCX|10.0.0.9|Tellwater2|200|1|0"},
                      RepeatCase{"MenuAnyNonZero",
                                 "TWMESSAGE:LOGIN&|PCX&|10.0.0.9&|Tellwater2&|Bob&|200&|0&|-1",
                                 {"InfoChange:PCX|Bob|10.0.0.9|Tellwater2|200|0|1"},
                                 "Bob|PCX|10.0.0.9|Tellwater2|200|0|1"},
                      // Another kind on the same machine is another peer.
                      RepeatCase{"OtherKindIsANewPeer",
                                 "TWMESSAGE:LOGIN&|PCX&|10.0.0.9&|tellwater2&|Bob&|200&|0&|0",
                                 {"Login:Bob|PCX|10.0.0.9|tellwater2|200|0|0"},
                                 "Bob|PCX|10.0.0.9|Tellwater2|200|0|0",
                                 3}),
    [](const auto& info) { return std::string(info.param.name); });

// "Kind9" stands before the address in the message. If the fields were read in LOGIN's order, the
// two would appear swapped in the event. As PCX is not listed yet, the event is Login and not
// InfoChange.
TEST_F(Presence, InfoChangeReadsKindBeforeAddressAndAddsAnUnknownPeer) {
    Start(2);
    Copy& c = (*this)[0];
    c.events.clear();
    Inject(c, "TWMESSAGE:INFO_CHANGE&|PCX&|Kind9&|10.0.0.9&|Bob&|150&|1&|0");
    EXPECT_THAT(c.events, ElementsAre("Login:Bob|PCX|10.0.0.9|Kind9|150|1|0"));

    // A real change from a peer that is already listed.
    (*this)[1].twn->SetHandleName("Away");
    (*this)[1].twn->SetAbsence(true);
    ASSERT_TRUE((*this)[1].twn->InfoChange());
    lan.DeliverAll();
    EXPECT_THAT(c.EventsOf("InfoChange:"), ElementsAre("InfoChange:PC02|Away|10.0.0.2|Tellwater2|200|1|0"));
    // The receiver, PC02 and the PCX added above; the change from PC02 adds no entry.
    EXPECT_EQ(c.twn->LoginCount(), 3);
}

// The order of the table depends on how the logins arrived, so the leaver is taken from the
// watcher's table at index 2 and not fixed by name.
TEST_F(Presence, LogoutOfTheThirdOfFiveKeepsTheOthersInOrder) {
    Start(5);
    Copy& watcher = (*this)[0];
    std::vector<std::string> before = watcher.TableMachines();
    ASSERT_EQ(before.size(), 5u);
    std::vector<std::string> after = before;
    after.erase(after.begin() + 2);
    const std::string leaving = before[2];
    // For "PC03", substr(2) is "03", which gives 3 and so copies[2]. This relies on the copies
    // being numbered from PC01 in the order of the vector.
    Copy& leaver = *copies[std::stoi(leaving.substr(2)) - 1];
    watcher.events.clear();
    leaver.events.clear();

    ASSERT_TRUE(leaver.twn->Logout());
    lan.DeliverAll();

    // The single digit behind "PC0", which is also the number in the leaver's handle name and
    // address, as in User3 and 10.0.0.3. With ten or more copies this would no longer hold.
    const std::string n = leaving.substr(3);
    EXPECT_THAT(watcher.events, ElementsAre("Logout:User" + n + "|" + leaving + "|10.0.0." + n + "|Tellwater2"));
    EXPECT_THAT(watcher.TableMachines(), ElementsAreArray(after));
    EXPECT_EQ(watcher.twn->LoginCount(), 4);
    // Four entries are left, so index 4 is just past the end. It must read as blank and not show a
    // leftover of the entry that moved up to index 3.
    TTWN_LoginUserInformation last;
    watcher.twn->GetLoginUser(4, last);
    EXPECT_TRUE(last.MachineName.empty() && last.IPAddress.empty());
    // The one leaving hears its own LOGOUT when it no longer counts as logged in.
    EXPECT_THAT(leaver.events, IsEmpty());
    EXPECT_EQ(leaver.twn->LoginCount(), 0);
}

// Each handler asks the engine about its table from inside the event. The test fails if an event
// is raised before the table is changed.
TEST_F(Presence, HandlersSeeTheTableAlreadyChanged) {
    Start(1);
    Copy& c = (*this)[0];
    std::vector<std::string> seen;
    // Gives the number of entries, the address found for the machine and the handle name of the
    // last entry, parted by spaces.
    auto state = [&](const std::string& machine) {
        TTWN_LoginUserInformation last;
        c.twn->GetLoginUser(c.twn->LoginCount() - 1, last);
        return std::to_string(c.twn->LoginCount()) + " " + c.twn->FindIPAddress(machine) + " " + last.HandleName;
    };
    // The machine is the second string in OnLogin and OnLogout but the first in OnInfoChange,
    // where the handle name follows it.
    c.twn->OnLogin = [&](TTellwaterNetwork*, S, S machine, S, S, int32_t, bool, bool) {
        seen.push_back("Login " + state(machine));
    };
    c.twn->OnInfoChange = [&](TTellwaterNetwork*, S machine, S, S, S, int32_t, bool, bool) {
        seen.push_back("InfoChange " + state(machine));
    };
    c.twn->OnLogout = [&](TTellwaterNetwork*, S, S machine, S, S) { seen.push_back("Logout " + state(machine)); };

    Inject(c, kPeerLogin);
    Inject(c, "TWMESSAGE:INFO_CHANGE&|PCX&|Tellwater2&|10.0.0.8&|Robert&|200&|0&|0");
    Inject(c, "TWMESSAGE:LOGOUT&|PCX&|Tellwater2");
    // At the logout PCX is already gone: the count is back to 1, the lookup gives an empty
    // address, hence the two spaces, and the last entry is the copy's own User1.
    EXPECT_THAT(seen, ElementsAre("Login 2 10.0.0.9 Bob", "InfoChange 2 10.0.0.8 Robert", "Logout 1  User1"));
}

// Both parts of the pair must match. PC02 is listed, but as Tellwater2 and not Tellwater3; PCX is
// not listed at all.
TEST_F(Presence, LogoutOfAnUnknownPeerChangesNothing) {
    Start(2);
    Copy& c = (*this)[0];
    c.events.clear();
    Inject(c, "TWMESSAGE:LOGOUT&|PC02&|Tellwater3");
    Inject(c, "TWMESSAGE:LOGOUT&|PCX&|Tellwater2");
    EXPECT_THAT(c.events, IsEmpty());
    EXPECT_EQ(c.twn->LoginCount(), 2);
}

// Logging out empties the copy's own table without a Logout event for each peer, and its own
// LOGOUT coming back raises nothing either.
TEST_F(Presence, OwnLogoutWithTenPeersRaisesNothing) {
    Start(10);
    Copy& c = (*this)[0];
    ASSERT_EQ(c.twn->LoginCount(), 10);
    c.events.clear();
    EXPECT_TRUE(c.twn->Logout());
    lan.DeliverAll();
    EXPECT_THAT(c.events, IsEmpty());
    EXPECT_EQ(c.twn->LoginCount(), 0);
    EXPECT_FALSE(c.twn->LoginStates());
    // What Entry prints for an index past the end: blank texts and zero numbers.
    EXPECT_EQ(c.Entry(0), "||||0|0|0");
    EXPECT_FALSE(c.twn->Logout());
    EXPECT_EQ((*this)[1].twn->LoginCount(), 9);
}

TEST_F(Presence, RefreshEmptiesTheTableAndRefillsItThroughLogins) {
    Start(3);
    Copy& c = (*this)[0];
    for (auto& other : copies) other->events.clear();

    ASSERT_TRUE(c.twn->Refresh());
    // This must be checked before DeliverAll, while the new LOGIN is still on its way. Once it is
    // delivered, the copy's own packet and the answers of the others fill the table again.
    EXPECT_EQ(c.twn->LoginCount(), 0);
    EXPECT_THAT(c.events, IsEmpty());
    lan.DeliverAll();

    EXPECT_EQ(c.twn->LoginCount(), 3);
    EXPECT_THAT(c.EventsOf("Login:"), ::testing::SizeIs(3));
    EXPECT_THAT(c.TableMachines(), UnorderedElementsAre("PC01", "PC02", "PC03"));
    // The others already know this copy and its details did not change.
    EXPECT_THAT((*this)[1].events, IsEmpty());
    EXPECT_THAT((*this)[2].events, IsEmpty());
}

// Nobody tells the engine about the new address: it has to notice by itself at its housekeeping
// tick, whether logged in or not.
TEST_F(Presence, ACopyWhoseAddressChangedFollowsItAndTellsThePeersOnce) {
    Start(2);
    Copy& moved = (*this)[0];
    Copy& peer = (*this)[1];
    Copy& offline = AddCopy(false);
    lan.DeliverAll();
    for (Copy* c : {&moved, &offline}) {
        c->host->address = c == &moved ? "10.0.7.1" : "10.0.7.3";
        c->host->ipv4 = FakeLan::ParseAddress(c->host->address);
    }
    // Removes the LOGIN sent at the start, so that what is counted below was caused by the change
    // of address.
    lan.ClearSent();
    lan.Advance(TTellwaterNetwork::kHousekeepingMs);
    EXPECT_EQ(moved.twn->IPAddress(), "10.0.7.1");
    EXPECT_EQ(offline.twn->IPAddress(), "10.0.7.3");
    EXPECT_THAT(Broadcasts(moved, "TWMESSAGE:LOGIN"),
                ElementsAre("TWMESSAGE:LOGIN&|PC01&|10.0.7.1&|Tellwater2&|User1&|200&|0&|0"));
    EXPECT_THAT(Broadcasts(offline), IsEmpty()) << "only a copy that is logged in announces itself";
    // The peer takes the repeated LOGIN as new details of the PC01 it already lists. No DeliverAll
    // is called here, so the packet has to arrive during Advance.
    EXPECT_EQ(peer.twn->FindIPAddress("PC01"), "10.0.7.1");

    // Messages to the new address are taken; the address is told once, not at every tick.
    ASSERT_FALSE(peer.twn->SendMessage("moved?", "PC01", "Tellwater2").empty());
    lan.DeliverAll();
    EXPECT_THAT(moved.EventsOf("Message:"), SizeIs(1));
    lan.ClearSent();
    lan.Advance(TTellwaterNetwork::kHousekeepingMs);
    EXPECT_THAT(Broadcasts(moved, "TWMESSAGE:LOGIN"), IsEmpty());
    // A host that cannot tell keeps the address the engine has.
    moved.host->address = "";
    lan.Advance(TTellwaterNetwork::kHousekeepingMs);
    EXPECT_EQ(moved.twn->IPAddress(), "10.0.7.1");
}

// Return values alone would not show a packet that went out in spite of the refusal, so the
// segment's send log is checked after each group of calls.
TEST_F(Presence, OperationsRefusedInTheWrongStateSendNothing) {
    Start(2, false);
    Copy& c = (*this)[0];
    EXPECT_FALSE(c.twn->Logout());
    EXPECT_FALSE(c.twn->InfoChange());
    EXPECT_FALSE(c.twn->Refresh());
    EXPECT_THAT(lan.sent, IsEmpty());

    c.twn->Close();
    EXPECT_FALSE(c.twn->Login());
    EXPECT_FALSE(c.twn->LoginStates());
    EXPECT_THAT(lan.sent, IsEmpty());

    Copy& d = (*this)[1];
    ASSERT_TRUE(d.twn->Login());
    EXPECT_FALSE(d.twn->Login());
    lan.DeliverAll();
    // The refused second Login must not have sent another LOGIN.
    EXPECT_EQ(Broadcasts(d, "TWMESSAGE:LOGIN").size(), 1u);
}

// LoginStates and Announced differ on purpose: the first tells that the copy is logged in, the
// second that a LOGIN of it got out. A failed broadcast makes Login return false but still sets
// the first.
TEST_F(Presence, LoginWhoseBroadcastFailsStillCountsAsLoggedIn) {
    Start(1, false);
    Copy& c = (*this)[0];
    c.host->sendFails = true;
    EXPECT_FALSE(c.twn->Login());
    EXPECT_TRUE(c.twn->LoginStates());
    EXPECT_FALSE(c.twn->Announced());
    EXPECT_FALSE(c.twn->Login());
    EXPECT_FALSE(c.twn->Refresh());  // the LOGIN cannot go out either
    EXPECT_FALSE(c.twn->Announced());
    // The LOGOUT cannot be sent, hence false, yet the copy is logged out all the same. That is
    // what lets the Login below succeed, since a copy that is logged in refuses another.
    EXPECT_FALSE(c.twn->Logout());
    EXPECT_FALSE(c.twn->LoginStates());
    c.host->sendFails = false;
    EXPECT_TRUE(c.twn->Login());
    EXPECT_TRUE(c.twn->Announced());
}

// Refresh sends a LOGIN of its own, so it can make up for one that failed at Login. Only a success
// changes Announced here; Logout and Close clear it.
TEST_F(Presence, ARefreshThatGetsOutAnnouncesAndAFailedOneKeepsTheState) {
    Start(1, false);
    Copy& c = (*this)[0];
    c.host->sendFails = true;
    EXPECT_FALSE(c.twn->Login());
    c.host->sendFails = false;
    EXPECT_TRUE(c.twn->Refresh());
    EXPECT_TRUE(c.twn->Announced());
    c.host->sendFails = true;
    EXPECT_FALSE(c.twn->Refresh());
    EXPECT_TRUE(c.twn->Announced());  // still online: the peers heard the last LOGIN
    c.host->sendFails = false;
    EXPECT_TRUE(c.twn->Logout());
    EXPECT_FALSE(c.twn->Announced());
    EXPECT_TRUE(c.twn->Login());
    c.twn->Close();
    EXPECT_FALSE(c.twn->Announced());
}

// The table tells peers apart by machine and kind, but FindIPAddress is given only the machine and
// takes the first entry that matches, comparing upper and lower case as different.
TEST_F(Presence, OneMachineWithTwoKindsIsTwoPeersAndLookupTakesTheFirst) {
    Start(1);
    Copy& c = (*this)[0];
    Inject(c, "TWMESSAGE:LOGIN&|PCX&|10.0.0.9&|KindA&|Bob&|200&|0&|0");
    Inject(c, "TWMESSAGE:LOGIN&|PCX&|10.0.0.10&|KindB&|Bob&|200&|0&|0");
    EXPECT_EQ(c.twn->LoginCount(), 3);
    EXPECT_EQ(c.twn->FindIPAddress("PCX"), "10.0.0.9");
    EXPECT_EQ(c.twn->FindIPAddress("pcx"), "");
    EXPECT_EQ(c.twn->FindIPAddress("PC01"), "10.0.0.1");

    Inject(c, "TWMESSAGE:LOGOUT&|PCX&|KindA");
    // With KindA gone, the same lookup falls to the KindB entry, which had been hidden behind it.
    EXPECT_EQ(c.twn->FindIPAddress("PCX"), "10.0.0.10");
    EXPECT_THAT(c.TableMachines(), ElementsAre("PC01", "PCX"));
}

struct LoginOkCase {
    const char* name;
    std::string message;
    bool accepted;
};

class LoginOkFilter : public EngineSegment, public ::testing::WithParamInterface<LoginOkCase> {};

// Counting the command as field 0, field 1 must be the receiver's address and field 2 its kind,
// while field 5, the peer's kind, must differ from the receiver's address and field 6, the handle
// name, from its kind.
TEST_P(LoginOkFilter, AcceptsOnlyAnswersThatPassAllFourTests) {
    Start(1);
    Copy& c = (*this)[0];
    c.events.clear();
    Inject(c, GetParam().message);
    // The receiver's own entry is the 1. The single LOGIN_OK expected below is its answer to its
    // own LOGIN at the start.
    EXPECT_EQ(c.twn->LoginCount(), GetParam().accepted ? 2 : 1);
    EXPECT_EQ(c.EventsOf("Login:").size(), GetParam().accepted ? 1u : 0u);
    // An answer is never answered.
    EXPECT_THAT(Broadcasts(c, "TWMESSAGE:LOGIN_OK"), ::testing::SizeIs(1));
}

// The receiver is PC01 at 10.0.0.1 of kind Tellwater2.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginOkFilter,
    ::testing::Values(
        LoginOkCase{"ForUs", "TWMESSAGE:LOGIN_OK&|10.0.0.1&|Tellwater2&|PCX&|10.0.0.9&|Tellwater2&|Bob&|200&|0&|0",
                    true},
        LoginOkCase{"OtherAddress",
                    "TWMESSAGE:LOGIN_OK&|10.0.0.2&|Tellwater2&|PCX&|10.0.0.9&|Tellwater2&|Bob&|200&|0&|0", false},
        LoginOkCase{"OtherKindByCase",
                    "TWMESSAGE:LOGIN_OK&|10.0.0.1&|tellwater2&|PCX&|10.0.0.9&|Tellwater2&|Bob&|200&|0&|0", false},
        LoginOkCase{"KindEqualsOwnAddress",
                    "TWMESSAGE:LOGIN_OK&|10.0.0.1&|Tellwater2&|PCX&|10.0.0.9&|10.0.0.1&|Bob&|200&|0&|0", false},
        LoginOkCase{"HandleNameEqualsOwnKind",
                    "TWMESSAGE:LOGIN_OK&|10.0.0.1&|Tellwater2&|PCX&|10.0.0.9&|Tellwater2&|Tellwater2&|200&|0&|0",
                    false},
        // The tests compare fields 5 and 6, not the peer's own address field or its handle name with the address.
        LoginOkCase{"PeerAddressEqualsOwn",
                    "TWMESSAGE:LOGIN_OK&|10.0.0.1&|Tellwater2&|PCX&|10.0.0.1&|Tellwater2&|Bob&|200&|0&|0", true},
        LoginOkCase{"HandleNameEqualsOwnAddress",
                    "TWMESSAGE:LOGIN_OK&|10.0.0.1&|Tellwater2&|PCX&|10.0.0.9&|Tellwater2&|10.0.0.1&|200&|0&|0",
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

// A message with one number that cannot be read. LOGIN is answered before its numbers are read, so
// its cases expect an answer even though the table stays as it was.
struct BadNumberCase {
    const char* name;
    std::string message;  // from PCX, already listed as Bob, now named Robert
    std::string badValue;
    bool answered;  // a LOGIN_OK goes out before the error
};

class BadNumber : public EngineSegment, public ::testing::WithParamInterface<BadNumberCase> {};

// All numbers must be read before the entry is touched: the message also carries the new name
// Robert, and not even that may be stored when a later field fails.
TEST_P(BadNumber, EndsTheHandlingWithAnErrorAndLeavesTheTable) {
    Start(1);
    Copy& c = (*this)[0];
    Inject(c, kPeerLogin);
    c.events.clear();
    // Answers to the copy's own LOGIN and to the first one from PCX have already gone out, so only
    // the increase is compared.
    const size_t answersBefore = Broadcasts(c, "TWMESSAGE:LOGIN_OK").size();

    Inject(c, GetParam().message);
    EXPECT_THAT(c.host->errors, ElementsAre("'" + GetParam().badValue + "' is not a valid integer value"));
    EXPECT_THAT(c.events, IsEmpty());
    EXPECT_EQ(c.twn->LoginCount(), 2);
    EXPECT_EQ(c.Entry(1), "Bob|PCX|10.0.0.9|Tellwater2|200|0|0");
    EXPECT_EQ(Broadcasts(c, "TWMESSAGE:LOGIN_OK").size() - answersBefore, GetParam().answered ? 1u : 0u);

    // The engine goes on with the next packet.
    Inject(c, "TWMESSAGE:INFO_CHANGE&|PCX&|Tellwater2&|10.0.0.9&|Robert&|200&|0&|0");
    // The event also shows that the entry still said Bob, because a message with unchanged details
    // raises nothing.
    EXPECT_THAT(c.events, ElementsAre("InfoChange:PCX|Robert|10.0.0.9|Tellwater2|200|0|0"));
}

// An empty field and a missing one both read as an empty text. Blanks are not trimmed and trailing
// letters are not ignored, and 2147483648 is one more than a signed 32-bit number can hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadNumber,
    ::testing::Values(
        BadNumberCase{"LoginVersion", "TWMESSAGE:LOGIN&|PCX&|10.0.0.9&|Tellwater2&|Robert&|abc&|0&|0", "abc", true},
        BadNumberCase{"LoginAbsence", "TWMESSAGE:LOGIN&|PCX&|10.0.0.9&|Tellwater2&|Robert&|200&|&|0", "", true},
        BadNumberCase{"LoginMenuMissing", "TWMESSAGE:LOGIN&|PCX&|10.0.0.9&|Tellwater2&|Robert&|200&|1", "", true},
        BadNumberCase{"LoginOkVersion",
                      "TWMESSAGE:LOGIN_OK&|10.0.0.1&|Tellwater2&|PCX&|10.0.0.9&|Tellwater2&|Robert&|2.5&|0&|0", "2.5",
                      false},
        BadNumberCase{"LoginOkAbsence",
                      "TWMESSAGE:LOGIN_OK&|10.0.0.1&|Tellwater2&|PCX&|10.0.0.9&|Tellwater2&|Robert&|200&| 1&|0", " 1",
                      false},
        BadNumberCase{"LoginOkMenu",
                      "TWMESSAGE:LOGIN_OK&|10.0.0.1&|Tellwater2&|PCX&|10.0.0.9&|Tellwater2&|Robert&|200&|0&|yes",
                      "yes", false},
        BadNumberCase{"InfoChangeVersionTooLarge",
                      "TWMESSAGE:INFO_CHANGE&|PCX&|Tellwater2&|10.0.0.9&|Robert&|2147483648&|0&|0", "2147483648",
                      false},
        BadNumberCase{"InfoChangeAbsence", "TWMESSAGE:INFO_CHANGE&|PCX&|Tellwater2&|10.0.0.9&|Robert&|200&|-&|0", "-",
                      false},
        BadNumberCase{"InfoChangeMenu", "TWMESSAGE:INFO_CHANGE&|PCX&|Tellwater2&|10.0.0.9&|Robert&|200&|0&|1x", "1x",
                      false}),
    [](const auto& info) { return std::string(info.param.name); });

// The bad value is the last field, so everything before it has been read without trouble, and
// still neither an entry nor an event may result.
TEST_F(Presence, ABadNumberFromAnUnknownPeerAddsNothing) {
    Start(1);
    Copy& c = (*this)[0];
    c.events.clear();
    Inject(c, "TWMESSAGE:INFO_CHANGE&|PCY&|Tellwater2&|10.0.0.8&|Eve&|200&|0&|zz");
    EXPECT_THAT(c.host->errors, ElementsAre("'zz' is not a valid integer value"));
    EXPECT_EQ(c.twn->LoginCount(), 1);
    EXPECT_THAT(c.events, IsEmpty());
}

// The table holds 256 entries, the copy's own among them. A newcomer beyond that is dropped
// without an event or an error.
TEST_F(Presence, AFullTableTakesNoNewcomerUntilAPlaceIsFree) {
    Start(1);
    Copy& c = (*this)[0];
    auto login = [](int i) {
        const std::string name = "P" + std::to_string(i);
        return "TWMESSAGE:LOGIN&|" + name + "&|10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256) +
               "&|Tellwater2&|" + name + "&|200&|0&|0";
    };
    // With the copy's own entry, these 255 peers fill the table exactly.
    for (int i = 1; i <= 255; ++i) Inject(c, login(i));
    ASSERT_EQ(c.twn->LoginCount(), 256);
    c.events.clear();

    Inject(c, login(256));
    EXPECT_EQ(c.twn->LoginCount(), 256);
    EXPECT_THAT(c.events, IsEmpty());
    EXPECT_EQ(c.twn->FindIPAddress("P256"), "");
    // A listed peer is still updated while the table is full.
    Inject(c, "TWMESSAGE:LOGIN&|P7&|10.1.0.7&|Tellwater2&|Seven&|200&|0&|0");
    EXPECT_THAT(c.events, ElementsAre("InfoChange:P7|Seven|10.1.0.7|Tellwater2|200|0|0"));

    // P1's logout leaves 255 entries and moves the later ones up, so P256 is added at the end, at
    // index 255. It has to send its LOGIN again, as the one that was turned away is not
    // remembered.
    Inject(c, "TWMESSAGE:LOGOUT&|P1&|Tellwater2");
    Inject(c, login(256));
    EXPECT_EQ(c.twn->LoginCount(), 256);
    EXPECT_EQ(c.twn->FindIPAddress("P256"), "10.1.1.0");
    EXPECT_EQ(c.Entry(255), "P256|P256|10.1.1.0|Tellwater2|200|0|0");
}

}  // namespace
}  // namespace tw::test
