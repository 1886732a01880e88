// The main window's side of the peer list: the presence handlers that keep it, and the
// commands that act on its selected rows.

#include <QAction>
#include <QToolButton>
#include <QTreeWidget>

#include "conversation/Conversation.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "platform/MessageBox.h"
#include "platform/QtText.h"
#include "shell/MainUnit.h"
#include "ui/SubUnit.h"
#include "ui/WindowSettings.h"

namespace tw {

void TMainForm::TWNLogin(TTellwaterNetwork*, const std::string& HandleName, const std::string& MachineName,
                         const std::string& IPAddress, const std::string& Discrimination, int32_t Version,
                         bool Absence, bool Menu) {
    // A repeated login of a listed peer refreshes its row instead of adding one, as rows are found
    // by machine name and client kind. The list change and the tray rebuild share one flush.
    peers_->UpdatePeerItem(MachineName, HandleName, IPAddress, Discrimination, Version, Absence, Menu);
    peers_->ScheduleTrayPeerMenus();
}

void TMainForm::TWNInfoChange(TTellwaterNetwork*, const std::string& MachineName, const std::string& HandleName,
                              const std::string& IPAddress, const std::string& Discrimination, int32_t Version,
                              bool Absence, bool Menu) {
    peers_->UpdatePeerItem(MachineName, HandleName, IPAddress, Discrimination, Version, Absence, Menu);
    peers_->ScheduleTrayPeerMenus();
}

void TMainForm::TWNLogout(TTellwaterNetwork*, const std::string&, const std::string& MachineName, const std::string&,
                          const std::string& Discrimination) {
    peers_->RemovePeerItem(MachineName, Discrimination);
    // Asked for even when no row was removed: the tray menus are built from the engine's table,
    // not from the rows.
    peers_->ScheduleTrayPeerMenus();
}

void TMainForm::FlushPeerList() {
    peers_->Flush();
}

std::optional<std::string> TMainForm::PeerHandleName(const std::string& MachineName,
                                                     const std::string& Discrimination) const {
    return peers_->PeerHandleName(MachineName, Discrimination);
}

void TMainForm::lvLoginUserChange() {
    peers_->Sort();
    TPeerCommands commands;
    // While LoginStates() is false the commands keep their defaults, all false, so the six
    // controls below go off whatever is selected.
    if (TWN.LoginStates()) commands = peers_->SelectedCommands();
    miMessageSend->setEnabled(commands.Send);
    sbSend->setEnabled(commands.Send);
    miRequestMenu->setEnabled(commands.Menu);
    sbMenu->setEnabled(commands.Menu);
    miRequestAbsence->setEnabled(commands.AbsenceRequest);
    sbAbsenceRequest->setEnabled(commands.AbsenceRequest);
}

void TMainForm::lvLoginUserColumnClick(int column) {
    // Has to come first, because the sort in lvLoginUserChange takes its column and direction from
    // Options.
    ClickSortColumn(Options, column);
    WriteSettings([](IniFile& ini) { WriteSort(ini, Options); }, SettingsAccess::UserAsked);
    lvLoginUserChange();
}

void TMainForm::lvLoginUserDblClick() {
    if (peers_->Widget()->selectedItems().isEmpty()) return;
    // An absent peer that takes messages has both the absence request and the send command
    // enabled, so the absence request is tested first; behind the send test it would not be
    // reached.
    if (miRequestAbsence->isEnabled())
        miRequestAbsenceClick();
    else if (miMessageSend->isEnabled())
        miMessageSendClick();
    else if (miRequestMenu->isEnabled())
        miRequestMenuClick();
}

void TMainForm::miMessageSendClick() {
    std::string machineNames, discriminations;
    bool skipped = false;
    for (const TPeerRow& row : peers_->SelectedInListOrder()) {
        if (!row.Message) {
            skipped = true;
            continue;
        }
        // Both strings are joined in step, so the n-th machine name belongs to the n-th client
        // kind: PC1 and PC2 give "PC1&|PC2". Testing both strings keeps the separator even when
        // the first machine name is empty.
        if (!machineNames.empty() || !discriminations.empty()) {
            machineNames += "&|";
            discriminations += "&|";
        }
        machineNames += row.MachineName;
        discriminations += row.Discrimination;
    }
    if (skipped)
        MessageBox(U("メッセージ受信に対応していないユーザが選択されています。\r"
                     "該当ユーザは自動的にメッセージ送信対象から除かれます。"),
                   BoxIcon::Warning);
    ShowSendForm(std::string(), machineNames, discriminations);
}

void TMainForm::miRequestAbsenceClick() {
    const auto rows = peers_->SelectedInListOrder();
    if (rows.empty()) return;
    // Asks just the first selected row in list order; SelectedCommands allows this request for a
    // single selected row.
    TWN.AbsenceCheck(rows[0].MachineName, rows[0].Discrimination);
}

void TMainForm::miRequestMenuClick() {
    const auto rows = peers_->SelectedInListOrder();
    if (rows.empty()) return;
    TWN.MenuCheck(rows[0].MachineName, rows[0].Discrimination);
}

void TMainForm::miOptionRefreshClick() {
    RefreshPeerList();
    // A refresh that got out after a failed login has announced the copy: it is online.
    FollowOnlineState();
}

bool TMainForm::RefreshPeerList() {
    QTreeWidget* list = peers_->Widget();
    list->setUpdatesEnabled(false);
    peers_->Clear();
    list->setUpdatesEnabled(true);
    // With the rows gone nothing is selected, so the commands go off before the engine is asked.
    // The list stays cleared even when Refresh() reports failure.
    lvLoginUserChange();
    return TWN.Refresh();
}

void TMainForm::miOptionSelectAllClick() {
    peers_->SelectAll();
}

void TMainForm::miOptionSelectChangeClick() {
    peers_->InvertSelection();
    // InvertSelection holds back the selection signal, so the sort and the commands are brought up
    // to date here, once.
    lvLoginUserChange();
}

}  // namespace tw
