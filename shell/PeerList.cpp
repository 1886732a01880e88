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
#include "core/Cp932.h"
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

// A menu holds at most this many peers; a longer list is split into submenus of this
// many, in table order, so that every peer stays on the screen.
constexpr int kTrayGroupSize = 30;
// What a menu item shows of a handle or machine name; the item keeps the whole caption.
constexpr size_t kTrayNameBytes = 64;

// The first bytes of a CP932 text, cut between characters, with "…" when cut.
QString ShortName(const std::string& cp932) {
    if (cp932.size() <= kTrayNameBytes) return ToQString(cp932);
    return ToQString(std::string(cp932::CutAtCharacter(cp932, kTrayNameBytes))) + QChar(0x2026);
}

// The item's text: the caption, with over-long names shortened and "&" shown as it is.
QString TrayItemText(const TTWN_LoginUserInformation& info) {
    QString text = ShortName(info.HandleName) + QLatin1Char('<') + ShortName(info.MachineName) + QLatin1Char('>');
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Puts the items into the menu, in groups of kTrayGroupSize when there are more.
void FillTrayMenu(QMenu* menu, const std::vector<QAction*>& items) {
    if (static_cast<int>(items.size()) <= kTrayGroupSize) {
        for (QAction* a : items) menu->addAction(a);
        return;
    }
    for (size_t first = 0; first < items.size(); first += kTrayGroupSize) {
        const size_t last = std::min(items.size(), first + kTrayGroupSize);
        QMenu* group = menu->addMenu(QStringLiteral("%1 - %2").arg(first + 1).arg(last));
        for (size_t i = first; i < last; ++i) {
            items[i]->setParent(group);
            group->addAction(items[i]);
        }
    }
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
    RefreshPeerList();
}

bool TMainForm::RefreshPeerList() {
    lvLoginUser->setUpdatesEnabled(false);
    ClearPeerList();
    lvLoginUser->setUpdatesEnabled(true);
    lvLoginUserChange();
    return TWN.Refresh();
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
    for (QMenu* menu : {miTaskSend, miTaskMenu}) {
        // The groups own their items; clear() takes only what the menu itself owns.
        for (QMenu* group : menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) delete group;
        menu->clear();
    }
    std::vector<QAction*> sendItems, menuItems;
    for (int i = 0; i < TWN.LoginCount(); ++i) {
        TTWN_LoginUserInformation info;
        TWN.GetLoginUser(i, info);
        QMenu* menu = info.Menu ? miTaskMenu : miTaskSend;
        auto* a = new QAction(TrayItemText(info), menu);
        a->setData(QByteArray::fromStdString(TrayCaption(info)));
        if (info.Menu) {
            connect(a, &QAction::triggered, this, [this, a] { miTaskMenuSubClick(a); });
            menuItems.push_back(a);
        } else {
            a->setIcon(QIcon(PeerMenuBitmaps[info.Absence ? 1 : 0]));
            a->setIconVisibleInMenu(true);
            connect(a, &QAction::triggered, this, [this, a] { miTaskSendSubClick(a); });
            sendItems.push_back(a);
        }
    }
    FillTrayMenu(miTaskSend, sendItems);
    FillTrayMenu(miTaskMenu, menuItems);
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
