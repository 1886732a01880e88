// The peer list: one row per logged-in peer, its sort order, the commands that act on
// the selected rows, and the two peer submenus of the notification-area menu.

#include <QAction>
#include <QCollator>
#include <QHeaderView>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "conversation/Conversation.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "platform/MessageBox.h"
#include "platform/QtText.h"
#include "shell/EventUnit.h"
#include "shell/MainUnit.h"
#include "ui/SubUnit.h"
#include "ui/WindowSettings.h"

namespace tw {

namespace {

const char* const kStateOnline = "オンライン";
const char* const kStateAbsent = "不在";
const char* const kKindMessage = "メッセージ";
const char* const kKindControl = "通信制御";

// The exact bytes behind a cell (the shown text may have lost undecodable bytes).
constexpr int kBytesRole = Qt::UserRole + 1;

// Menu captions show "&" literally.
// A menu is as wide as its widest item: a long name from the network is shown cut short
// (the item's data keeps it whole).
constexpr int kMenuCaptionChars = 48;

QString MenuCaption(const std::string& cp932) {
    QString caption = ToQString(cp932);
    if (caption.size() > kMenuCaptionChars) {
        const bool splitsPair = caption.at(kMenuCaptionChars - 1).isHighSurrogate();
        caption = caption.left(kMenuCaptionChars - (splitsPair ? 1 : 0)) + QChar(0x2026);
    }
    return caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

std::string Bytes(const QTreeWidgetItem* item, int column) {
    return item->data(column, kBytesRole).toByteArray().toStdString();
}

void SetCell(QTreeWidgetItem* item, int column, const std::string& cp932) {
    item->setText(column, ToQString(cp932));
    item->setData(column, kBytesRole, QByteArray::fromStdString(cp932));
}

// Sorting goes through ComparePeerItems; Qt only ever asks for ascending order.
class PeerItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override {
        return TMainForm::ComparePeerItems(this, &other) < 0;
    }
};

std::string TrayCaption(const TTWN_LoginUserInformation& info) {
    return info.HandleName + "<" + info.MachineName + ">";
}

}  // namespace

void TMainForm::CreatePeerList() {
    lvLoginUser->setObjectName(QStringLiteral("lvLoginUser"));
    lvLoginUser->setColumnCount(ColCount);
    lvLoginUser->setHeaderLabels(
        {U("ハンドル名"), U("状態"), U("種別"), U("識別情報"), U("コンピュータ名"), U("IPアドレス")});
    for (int i = 0; i < ColCount; ++i) lvLoginUser->setColumnWidth(i, kMainColumnWidths[i]);
    lvLoginUser->setRootIsDecorated(false);
    lvLoginUser->setItemsExpandable(false);
    lvLoginUser->setUniformRowHeights(true);
    lvLoginUser->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvLoginUser->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvLoginUser->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvLoginUser->setIconSize(QSize(16, 16));
    lvLoginUser->header()->setSectionsClickable(true);
    lvLoginUser->header()->setStretchLastSection(false);
    connect(lvLoginUser->header(), &QHeaderView::sectionClicked, this, &TMainForm::lvLoginUserColumnClick);
    connect(lvLoginUser, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!suppressListChange_) lvLoginUserChange();
    });
    connect(lvLoginUser, &QTreeWidget::itemDoubleClicked, this, [this] { lvLoginUserDblClick(); });
}

int TMainForm::PeerIconIndex(const std::string& Discrimination, bool Absence) {
    if (Discrimination == "Tellwater2") return Absence ? 2 : 1;
    if (Discrimination == "Fen") return 3;
    if (Discrimination == "Corvina") return 4;
    return 0;
}

int TMainForm::ComparePeerItems(const QTreeWidgetItem* item1, const QTreeWidgetItem* item2) {
    // A collator for the user's locale with case sensitivity stands in for lstrcmpA:
    // locale-aware, case-sensitive, digits compared as text (".10" before ".9").
    static QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseSensitive);
        c.setNumericMode(false);
        return c;
    }();
    const int column = Options.SortIndex >= 0 && Options.SortIndex < ColCount ? Options.SortIndex : 0;
    const int result = collator.compare(item1->text(column), item2->text(column));
    return Options.SortUpper ? result : -result;
}

// Rows are unique per (machine name, client kind), so an index finds the row that a
// scan of the list in order would find first, without touching every row per datagram.
QTreeWidgetItem* TMainForm::FindPeerItem(const std::string& machineName, const std::string& discrimination) const {
    auto it = peerIndex_.find({machineName, discrimination});
    return it == peerIndex_.end() ? nullptr : it->second;
}

std::optional<std::string> TMainForm::PeerHandleName(const std::string& MachineName,
                                                     const std::string& Discrimination) const {
    const QTreeWidgetItem* item = FindPeerItem(MachineName, Discrimination);
    if (!item) return std::nullopt;
    return Bytes(item, ColHandle);
}

void TMainForm::ClearPeerList() {
    peerIndex_.clear();
    lvLoginUser->clear();
}

void TMainForm::TWNLogin(TTellwaterNetwork*, const std::string& HandleName, const std::string& MachineName,
                         const std::string& IPAddress, const std::string& Discrimination, int32_t Version,
                         bool Absence, bool Menu) {
    UpdatePeerItem(MachineName, HandleName, IPAddress, Discrimination, Version, Absence, Menu);
    ScheduleTrayPeerMenus();
}

void TMainForm::TWNInfoChange(TTellwaterNetwork*, const std::string& MachineName, const std::string& HandleName,
                              const std::string& IPAddress, const std::string& Discrimination, int32_t Version,
                              bool Absence, bool Menu) {
    UpdatePeerItem(MachineName, HandleName, IPAddress, Discrimination, Version, Absence, Menu);
    ScheduleTrayPeerMenus();
}

void TMainForm::UpdatePeerItem(const std::string& MachineName, const std::string& HandleName,
                               const std::string& IPAddress, const std::string& Discrimination, int32_t, bool Absence,
                               bool Menu) {
    const bool self = MachineName == TWN.MachineName() && Discrimination == TWN.Discrimination();
    QTreeWidgetItem* item = FindPeerItem(MachineName, Discrimination);
    const bool isNew = item == nullptr;
    if (!isNew && !self) {
        const QString state = item->text(ColState);
        if (Options.EventOtherAbsence && state == U(kStateOnline) && Absence)
            AddEventMessage(Sjis("【不在】 ") + HandleName);
        if (Options.EventOtherNonAbsence && state == U(kStateAbsent) && !Absence)
            AddEventMessage(Sjis("【不在解除】 ") + HandleName);
    }
    if (isNew) {
        item = new PeerItem(lvLoginUser);
        SetCell(item, ColMachine, MachineName);
        peerIndex_[{MachineName, Discrimination}] = item;
    }
    item->setText(ColState, U(Absence ? kStateAbsent : kStateOnline));
    item->setIcon(ColHandle, QIcon(ilLoginUser.at(static_cast<size_t>(PeerIconIndex(Discrimination, Absence)))));
    item->setText(ColKind, U(Menu ? kKindControl : kKindMessage));
    SetCell(item, ColDiscrimination, Discrimination);
    SetCell(item, ColAddress, IPAddress);
    SetCell(item, ColHandle, HandleName);
    ScheduleListChange();
    if (!isNew) return;
    if (self) {
        miOptionAbsence->menuAction()->setEnabled(true);
        sbAbsence->setEnabled(true);
        return;
    }
    if (Options.EventOtherLogin) AddEventMessage(Sjis("【ログイン】 ") + HandleName);
    PlayEventSound(0);
}

void TMainForm::TWNLogout(TTellwaterNetwork*, const std::string&, const std::string& MachineName, const std::string&,
                          const std::string& Discrimination) {
    if (QTreeWidgetItem* item = FindPeerItem(MachineName, Discrimination)) {
        if (Options.EventOtherLogout) AddEventMessage(Sjis("【ログアウト】 ") + Bytes(item, ColHandle));
        PlayEventSound(1);
        peerIndex_.erase({MachineName, Discrimination});
        delete item;
        ScheduleListChange();
    }
    ScheduleTrayPeerMenus();
}

// Presence changes arrive in bursts (every copy answers every login): sort, re-enable
// and rebuild the submenus once per event-loop turn instead of once per datagram.
void TMainForm::ScheduleFlush() {
    if (flushScheduled_) return;
    flushScheduled_ = true;
    QTimer::singleShot(0, this, &TMainForm::FlushPeerList);
}

void TMainForm::ScheduleListChange() {
    listChangePending_ = true;
    ScheduleFlush();
}

void TMainForm::ScheduleTrayPeerMenus() {
    trayMenusPending_ = true;
    ScheduleFlush();
}

void TMainForm::FlushPeerList() {
    flushScheduled_ = false;
    if (listChangePending_) lvLoginUserChange();
    if (trayMenusPending_) RebuildTrayPeerMenus();
}

void TMainForm::lvLoginUserChange() {
    listChangePending_ = false;
    suppressListChange_ = true;
    lvLoginUser->sortItems(0, Qt::AscendingOrder);
    suppressListChange_ = false;

    bool send = false, menu = false, absenceRequest = false;
    if (TWN.LoginStates()) {
        const QList<QTreeWidgetItem*> selected = lvLoginUser->selectedItems();
        if (selected.size() == 1) {
            if (selected[0]->text(ColKind) == U(kKindControl)) {
                menu = true;
            } else {
                send = true;
                absenceRequest = selected[0]->text(ColState) == U(kStateAbsent);
            }
        } else {
            for (const QTreeWidgetItem* item : selected)
                if (item->text(ColKind) == U(kKindMessage)) send = true;
        }
    }
    miMessageSend->setEnabled(send);
    sbSend->setEnabled(send);
    miRequestMenu->setEnabled(menu);
    sbMenu->setEnabled(menu);
    miRequestAbsence->setEnabled(absenceRequest);
    sbAbsenceRequest->setEnabled(absenceRequest);
}

void TMainForm::lvLoginUserColumnClick(int column) {
    ClickSortColumn(Options, column);
    WriteSettings([](IniFile& ini) { WriteSort(ini, Options); }, SettingsAccess::UserAsked);
    lvLoginUserChange();
}

void TMainForm::lvLoginUserDblClick() {
    if (lvLoginUser->selectedItems().isEmpty()) return;
    if (miRequestAbsence->isEnabled())
        miRequestAbsenceClick();
    else if (miMessageSend->isEnabled())
        miMessageSendClick();
    else if (miRequestMenu->isEnabled())
        miRequestMenuClick();
}

std::vector<QTreeWidgetItem*> TMainForm::SelectedInListOrder() const {
    std::vector<QTreeWidgetItem*> rows;
    for (int i = 0; i < lvLoginUser->topLevelItemCount(); ++i)
        if (lvLoginUser->topLevelItem(i)->isSelected()) rows.push_back(lvLoginUser->topLevelItem(i));
    return rows;
}

void TMainForm::miMessageSendClick() {
    std::string machineNames, discriminations;
    bool skipped = false;
    for (const QTreeWidgetItem* item : SelectedInListOrder()) {
        if (item->text(ColKind) != U(kKindMessage)) {
            skipped = true;
            continue;
        }
        if (!machineNames.empty() || !discriminations.empty()) {
            machineNames += "&|";
            discriminations += "&|";
        }
        machineNames += Bytes(item, ColMachine);
        discriminations += Bytes(item, ColDiscrimination);
    }
    if (skipped)
        MessageBox(U("メッセージ受信に対応していないユーザが選択されています。\r"
                     "該当ユーザは自動的にメッセージ送信対象から除かれます。"),
                   BoxIcon::Warning);
    ShowSendForm(std::string(), machineNames, discriminations);
}

void TMainForm::miRequestAbsenceClick() {
    const auto rows = SelectedInListOrder();
    if (rows.empty()) return;
    TWN.AbsenceCheck(Bytes(rows[0], ColMachine), Bytes(rows[0], ColDiscrimination));
}

void TMainForm::miRequestMenuClick() {
    const auto rows = SelectedInListOrder();
    if (rows.empty()) return;
    TWN.MenuCheck(Bytes(rows[0], ColMachine), Bytes(rows[0], ColDiscrimination));
}

void TMainForm::miOptionRefreshClick() {
    lvLoginUser->setUpdatesEnabled(false);
    ClearPeerList();
    lvLoginUser->setUpdatesEnabled(true);
    lvLoginUserChange();
    TWN.Refresh();
}

void TMainForm::miOptionSelectAllClick() {
    lvLoginUser->selectAll();
}

void TMainForm::miOptionSelectChangeClick() {
    suppressListChange_ = true;
    for (int i = 0; i < lvLoginUser->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvLoginUser->topLevelItem(i);
        item->setSelected(!item->isSelected());
    }
    suppressListChange_ = false;
    lvLoginUserChange();
}

void TMainForm::RebuildTrayPeerMenus() {
    trayMenusPending_ = false;
    miTaskSend->setEnabled(false);
    miTaskMenu->setEnabled(false);
    miTaskSend->clear();
    miTaskMenu->clear();
    for (int i = 0; i < TWN.LoginCount(); ++i) {
        TTWN_LoginUserInformation info;
        TWN.GetLoginUser(i, info);
        const std::string caption = TrayCaption(info);
        QMenu* menu = info.Menu ? miTaskMenu : miTaskSend;
        QAction* a = menu->addAction(MenuCaption(caption));
        a->setData(QByteArray::fromStdString(caption));
        if (info.Menu) {
            connect(a, &QAction::triggered, this, [this, a] { miTaskMenuSubClick(a); });
        } else {
            a->setIcon(QIcon(PeerMenuBitmaps[info.Absence ? 1 : 0]));
            a->setIconVisibleInMenu(true);
            connect(a, &QAction::triggered, this, [this, a] { miTaskSendSubClick(a); });
        }
    }
    for (QMenu* menu : {miTaskSend, miTaskMenu})
        if (menu->isEmpty()) menu->addAction(U("（なし）"))->setEnabled(false);
    miTaskSend->setEnabled(true);
    miTaskMenu->setEnabled(true);
}

void TMainForm::miTaskSendSubClick(QAction* item) {
    const std::string caption = item->data().toByteArray().toStdString();
    for (int i = 0; i < TWN.LoginCount(); ++i) {
        TTWN_LoginUserInformation info;
        TWN.GetLoginUser(i, info);
        if (TrayCaption(info) != caption) continue;
        if (info.Absence)
            TWN.AbsenceCheck(info.MachineName, info.Discrimination);
        else
            ShowSendForm(std::string(), info.MachineName, info.Discrimination);
        return;
    }
}

void TMainForm::miTaskMenuSubClick(QAction* item) {
    const std::string caption = item->data().toByteArray().toStdString();
    for (int i = 0; i < TWN.LoginCount(); ++i) {
        TTWN_LoginUserInformation info;
        TWN.GetLoginUser(i, info);
        if (TrayCaption(info) != caption) continue;
        TWN.MenuCheck(info.MachineName, info.Discrimination);
        return;
    }
}

}  // namespace tw
