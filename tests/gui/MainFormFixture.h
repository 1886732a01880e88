/*
 * Runs a main window on the simulated segment next to two peer engines, and records sound paths
 * and opened-message notices. A test starts with the window logged in, both peers added and the
 * list of sent packets emptied, so what it then finds on the wire comes from its own steps.
 * Injected packets go to the window's own socket and are delivered before the call returns, so
 * results can be checked at once. Teardown destroys the form before it removes the sound hook,
 * which writes into the fixture.
 */
#pragma once
// The conversation fixture with a main window on the segment, so the message handlers
// and the received-message queue run as in the program.

#include <cstdio>
#include <memory>

#include "platform/Sound.h"
#include "shell/EventUnit.h"
#include "shell/MainUnit.h"
#include "tests/gui/ConversationFixture.h"
#include "tests/gui/FindChild.h"

namespace tw::test {

class MainFormTest : public ConversationTest {
protected:
    void SetUp() override {
        ConversationTest::SetUp();
        SetSoundRecorder([this](int, const std::string& path) { sounds.push_back(path); });
        savedTray_ = SystemTrayAvailable;
        SystemTrayAvailable = [] { return false; };
        self = &lan.AddHost("ME", "10.0.0.1");
        form = std::make_unique<TMainForm>(*self);
        lan.DeliverAll();
        ASSERT_TRUE(form->Started());
        ASSERT_TRUE(form->TWN.LoginStates());
        peerA = &AddEngine("PEERA", "10.0.0.2", Sjis("相手A"));
        peerB = &AddEngine("PEERB", "10.0.0.3", Sjis("相手B"));
        for (TTellwaterNetwork* peer : {peerA, peerB}) {
            peer->OnMessageOpen = [this, peer](TTellwaterNetwork*, const std::string& id, const std::string&,
                                               const std::string&, const std::string&) {
                // Entries read machine name, colon, message id, such as PEERA:7, so one list tells
                // which peer was told about which message.
                opened.push_back(peer->MachineName() + ":" + id);
            };
        }
        lan.ClearSent();
    }

    void TearDown() override {
        CloseAllWindows();
        form.reset();
        for (QWidget* w : QApplication::topLevelWidgets()) delete w;
        SetSoundRecorder(nullptr);
        SystemTrayAvailable = savedTray_;
        ConversationTest::TearDown();
    }

    // One plain packet into the main window's socket, handled at once.
    void Inject(const std::string& message, const std::string& from = "10.0.0.9") {
        char head[64];
        // The length field counts the 22-character number as well as the text, but not the closing
        // zero byte: a 10-byte message is sent with length 32. The number grows with each call, so
        // two packets with the same text still differ.
        std::snprintf(head, sizeof head, "%5zu%22d", message.size() + 22, ++injected_);
        lan.Inject(*self, std::string("\x01") + "0" + head + message + std::string(1, '\0'), from);
        lan.DeliverAll();
    }
    // A MESSAGE addressed to the main window from PEERA's name.
    void InjectMessage(const std::string& text, const std::string& id) {
        Inject("TWMESSAGE:MESSAGE&|10.0.0.1&|Tellwater2&|" + Sjis("相手A") + "&|PEERA&|10.0.0.2&|Tellwater2&|" + id +
               "&|" + text);
    }

    std::string EventText() const { return EventForm ? EventForm->MessageText() : std::string(); }
    size_t OpenChecksOnWire() const { return lan.SentContaining("TWMESSAGE:OPEN_CHECK&|").size(); }

    FakeHost* self = nullptr;
    std::unique_ptr<TMainForm> form;
    TTellwaterNetwork* peerA = nullptr;
    TTellwaterNetwork* peerB = nullptr;
    std::vector<std::string> sounds;
    std::vector<std::string> opened;

private:
    std::function<bool()> savedTray_;
    int injected_ = 0;
};

}  // namespace tw::test
