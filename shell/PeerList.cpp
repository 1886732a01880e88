/*
 * Keeps the peer rows of a tree widget and an index of them in step, and turns presence changes
 * into event lines, sounds and signals. UpdatePeerItem and RemovePeerItem change the row at once
 * and set a pending flag; Flush, run by a zero timer or called directly, turns the flags into
 * ListChanged and TrayPeerMenusDue. Selection changes are passed on unless suppressListChange_ is
 * set. The index holds plain pointers to rows the widget owns, so a row and its index entry have
 * to be made and removed together.
 */
#include "shell/PeerList.h"

#include <QCollator>
#include <QHeaderView>
#include <QTimer>
#include <QTreeWidget>

#include "core/Settings.h"
#include "network/TellwaterNetwork.h"
#include "platform/QtText.h"
#include "shell/EventUnit.h"
#include "shell/FormParts.h"
#include "ui/SubUnit.h"

namespace tw {

namespace {

// These four texts are state as well as display: the absence notices and SelectedCommands compare
// the cells with them, so writer and reader must use the same constant.
const char* const kStateOnline = "オンライン";
const char* const kStateAbsent = "不在";
const char* const kKindMessage = "メッセージ";
const char* const kKindControl = "通信制御";

// The exact bytes behind a cell (the shown text may have lost undecodable bytes).
constexpr int kBytesRole = Qt::UserRole + 1;

// Gives an empty string for the state and kind columns, which are filled with setText alone and
// carry no bytes.
std::string Bytes(const QTreeWidgetItem* item, int column) {
    return item->data(column, kBytesRole).toByteArray().toStdString();
}

void SetCell(QTreeWidgetItem* item, int column, const std::string& cp932) {
    item->setText(column, ToQString(cp932));
    item->setData(column, kBytesRole, QByteArray::fromStdString(cp932));
}

// The list's notices in the event window: the prefix converted once, followed by the
// handle name as the list holds it, in bytes and as shown.
class TNotice {
public:
    explicit TNotice(const char* utf8) : cp932_(Sjis(utf8)), shown_(ToQString(cp932_)) {}
    void Add(const QTreeWidgetItem* item) const {
        AddEventMessage(cp932_ + Bytes(item, ColHandle), shown_ + item->text(ColHandle));
    }

private:
    // Declared before shown_, which is built from it: members are initialised in the order of
    // declaration.
    std::string cp932_;
    QString shown_;
};

// Sorting goes through ComparePeerItems; Qt only ever asks for ascending order.
class PeerItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override {
        return TPeerList::ComparePeerItems(this, &other) < 0;
    }
};

}  // namespace

TPeerList::TPeerList(const TTellwaterNetwork& engine, QWidget* parent) : QObject(parent), engine_(engine) {
    ilLoginUser = LoadImageList(QStringLiteral(":/bitmaps/LOGINUSER_ICON.bmp"), 5);
    lvLoginUser = new QTreeWidget(parent);
    lvLoginUser->setAccessibleName(U("ログイン中のユーザー"));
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
    connect(lvLoginUser->header(), &QHeaderView::sectionClicked, this, &TPeerList::ColumnClicked);
    connect(lvLoginUser, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!suppressListChange_) emit SelectionChanged();
    });
    connect(lvLoginUser, &QTreeWidget::itemDoubleClicked, this, [this] { emit DoubleClicked(); });
}

// The absence flag changes the icon of "Tellwater2" alone, and an unknown kind gets 0.
// UpdatePeerItem uses the result with at(), which throws when the list has no such image, so a new
// index needs its image too.
int TPeerList::PeerIconIndex(const std::string& Discrimination, bool Absence) {
    if (Discrimination == "Tellwater2") return Absence ? 2 : 1;
    if (Discrimination == "Fen") return 3;
    if (Discrimination == "Corvina") return 4;
    return 0;
}

int TPeerList::ComparePeerItems(const QTreeWidgetItem* item1, const QTreeWidgetItem* item2) {
    // A collator for the user's locale with case sensitivity stands in for lstrcmpA:
    // locale-aware, case-sensitive, digits compared as text (".10" before ".9").
    static QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseSensitive);
        c.setNumericMode(false);
        return c;
    }();
    // A sort index outside 0 to 5 falls back to the handle name, so a bad setting cannot reach a
    // column that does not exist.
    const int column = Options.SortIndex >= 0 && Options.SortIndex < ColCount ? Options.SortIndex : 0;
    const int result = collator.compare(item1->text(column), item2->text(column));
    // Descending order is made by the sign: -1 becomes 1, while equal texts stay 0, so neither row
    // counts as less than the other.
    return Options.SortUpper ? result : -result;
}

// Rows are unique per (machine name, client kind), so an index finds the row that a
// scan of the list in order would find first, without touching every row per datagram.
QTreeWidgetItem* TPeerList::FindPeerItem(const std::string& machineName, const std::string& discrimination) const {
    auto it = peerIndex_.find({machineName, discrimination});
    return it == peerIndex_.end() ? nullptr : it->second;
}

std::optional<std::string> TPeerList::PeerHandleName(const std::string& MachineName,
                                                     const std::string& Discrimination) const {
    const QTreeWidgetItem* item = FindPeerItem(MachineName, Discrimination);
    if (!item) return std::nullopt;
    return Bytes(item, ColHandle);
}

void TPeerList::Clear() {
    // The index goes first, since the widget's clear() deletes the rows it points to. No event
    // line, sound or list change follows from here.
    peerIndex_.clear();
    lvLoginUser->clear();
}

void TPeerList::UpdatePeerItem(const std::string& MachineName, const std::string& HandleName,
                               const std::string& IPAddress, const std::string& Discrimination, int32_t, bool Absence,
                               bool Menu) {
    // Both names have to match: another kind of client on the same machine is an ordinary peer.
    const bool self = MachineName == engine_.MachineName() && Discrimination == engine_.Discrimination();
    QTreeWidgetItem* item = FindPeerItem(MachineName, Discrimination);
    const bool isNew = item == nullptr;
    // Has to run before the state cell is overwritten below. Only a change is told: a row showing
    // kStateOnline with Absence true gives a notice, a repeat of the same state gives none.
    if (!isNew && !self) {
        const QString state = item->text(ColState);
        if (Options.EventOtherAbsence && state == U(kStateOnline) && Absence)
            AddEventMessage(Sjis("【不在】 ") + HandleName);
        if (Options.EventOtherNonAbsence && state == U(kStateAbsent) && !Absence)
            AddEventMessage(Sjis("【不在解除】 ") + HandleName);
    }
    if (isNew) {
        // Made as a PeerItem, whose operator< does the sorting, and handed to the widget, which
        // owns it from here on.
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
    // The own row gets no login line or sound. The signal comes after the cells are filled, so a
    // slot can already read the row.
    if (self) {
        emit OwnRowAdded();
        return;
    }
    static const TNotice login("【ログイン】 ");
    if (Options.EventOtherLogin) login.Add(item);
    PlayEventSound(0);
}

void TPeerList::RemovePeerItem(const std::string& MachineName, const std::string& Discrimination) {
    QTreeWidgetItem* item = FindPeerItem(MachineName, Discrimination);
    if (!item) return;
    static const TNotice logout("【ログアウト】 ");
    // Reads the handle name from the row, so it has to come before the delete.
    if (Options.EventOtherLogout) logout.Add(item);
    PlayEventSound(1);
    // Erased before the row is deleted, so that no lookup can return a dead pointer. Deleting the
    // item also takes it out of the widget.
    peerIndex_.erase({MachineName, Discrimination});
    delete item;
    ScheduleListChange();
}

void TPeerList::ScheduleFlush() {
    if (flushScheduled_) return;
    flushScheduled_ = true;
    QTimer::singleShot(0, this, &TPeerList::Flush);
}

void TPeerList::ScheduleListChange() {
    listChangePending_ = true;
    ScheduleFlush();
}

void TPeerList::ScheduleTrayPeerMenus() {
    trayMenusPending_ = true;
    ScheduleFlush();
}

void TPeerList::Flush() {
    // Each flag is reset before its signal, so a slot that schedules more work starts a new timer
    // instead of losing the request. After a direct call the timer already running still fires,
    // and finds nothing to do unless something new is pending.
    flushScheduled_ = false;
    if (listChangePending_) {
        listChangePending_ = false;
        emit ListChanged();
    }
    if (trayMenusPending_) {
        trayMenusPending_ = false;
        emit TrayPeerMenusDue();
    }
}

void TPeerList::Sort() {
    suppressListChange_ = true;
    // The arguments do not choose the order: PeerItem compares by the column and direction in
    // Options.
    lvLoginUser->sortItems(0, Qt::AscendingOrder);
    suppressListChange_ = false;
}

TPeerCommands TPeerList::SelectedCommands() const {
    TPeerCommands commands;
    const QList<QTreeWidgetItem*> selected = lvLoginUser->selectedItems();
    // A single row decides by its kind: a control program allows the menu, others allow sending,
    // and the absence request too when absent. Several rows allow at most sending, if one of them
    // takes messages: a message row plus a control row gives Send alone. No selection leaves all
    // false.
    if (selected.size() == 1) {
        if (selected[0]->text(ColKind) == U(kKindControl)) {
            commands.Menu = true;
        } else {
            commands.Send = true;
            commands.AbsenceRequest = selected[0]->text(ColState) == U(kStateAbsent);
        }
    } else {
        for (const QTreeWidgetItem* item : selected)
            if (item->text(ColKind) == U(kKindMessage)) commands.Send = true;
    }
    return commands;
}

std::vector<TPeerRow> TPeerList::SelectedInListOrder() const {
    std::vector<TPeerRow> rows;
    // Walks the rows from the top, because selectedItems() promises no order.
    for (int i = 0; i < lvLoginUser->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = lvLoginUser->topLevelItem(i);
        if (item->isSelected())
            rows.push_back(
                {Bytes(item, ColMachine), Bytes(item, ColDiscrimination), item->text(ColKind) == U(kKindMessage)});
    }
    return rows;
}

void TPeerList::SelectAll() {
    lvLoginUser->selectAll();
}

void TPeerList::InvertSelection() {
    // Without this each toggled row could raise SelectionChanged; the caller has to update the
    // commands afterwards.
    suppressListChange_ = true;
    for (int i = 0; i < lvLoginUser->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvLoginUser->topLevelItem(i);
        item->setSelected(!item->isSelected());
    }
    suppressListChange_ = false;
}

}  // namespace tw
