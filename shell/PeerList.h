#pragma once
// The peer list: one row per logged-in peer in the list widget lvLoginUser, an index of
// the rows by (machine name, client kind), their sort order, and the event lines and
// sounds of peers coming, going and changing their state. Presence changes arrive in
// bursts (every copy answers every login): what follows a change (sorting, the commands,
// the tray's peer submenus) is asked for once per event-loop turn.

#include <QObject>
#include <QPixmap>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace tw {

class TTellwaterNetwork;

// Peer-list columns.
enum PeerColumn { ColHandle = 0, ColState, ColKind, ColDiscrimination, ColMachine, ColAddress, ColCount };

// A selected row as the commands need it.
struct TPeerRow {
    std::string MachineName;
    std::string Discrimination;
    bool Message = false;  // takes messages (else a control program with a menu)
};

// What the selected rows allow.
struct TPeerCommands {
    bool Send = false;
    bool Menu = false;
    bool AbsenceRequest = false;
};

class TPeerList : public QObject {
    Q_OBJECT
public:
    // The widget is made inside parent; the own row is told apart by the engine's names.
    TPeerList(const TTellwaterNetwork& engine, QWidget* parent);

    QTreeWidget* Widget() const { return lvLoginUser; }
    static int PeerIconIndex(const std::string& Discrimination, bool Absence);
    static int ComparePeerItems(const QTreeWidgetItem* item1, const QTreeWidgetItem* item2);
    // Image n of the peer list's image list.
    QPixmap LoginUserImage(int index) const { return ilLoginUser.at(static_cast<size_t>(index)); }

    // A LOGIN or INFO_CHANGE: the row made or updated, with its event lines and sound.
    void UpdatePeerItem(const std::string& MachineName, const std::string& HandleName, const std::string& IPAddress,
                        const std::string& Discrimination, int32_t Version, bool Absence, bool Menu);
    // A LOGOUT: the row removed, with its event line and sound.
    void RemovePeerItem(const std::string& MachineName, const std::string& Discrimination);
    // The handle name of a listed peer, compared on the exact bytes.
    std::optional<std::string> PeerHandleName(const std::string& MachineName,
                                              const std::string& Discrimination) const;
    void Clear();
    // Sorted by the options' column and direction, without a selection signal.
    void Sort();
    void SelectAll();
    void InvertSelection();
    std::vector<TPeerRow> SelectedInListOrder() const;
    TPeerCommands SelectedCommands() const;

    // The tray's peer submenus are to be rebuilt at the end of the turn.
    void ScheduleTrayPeerMenus();
    // Emits what the turn's changes ask for now instead of at the end of the turn.
    void Flush();

signals:
    void SelectionChanged();  // by the user
    void ListChanged();       // rows came, went or changed during the turn
    void TrayPeerMenusDue();  // the engine's table changed during the turn
    void OwnRowAdded();       // the own LOGIN came back: the copy is online
    void ColumnClicked(int column);
    void DoubleClicked();

private:
    void ScheduleListChange();
    void ScheduleFlush();
    QTreeWidgetItem* FindPeerItem(const std::string& machineName, const std::string& discrimination) const;

    const TTellwaterNetwork& engine_;
    QTreeWidget* lvLoginUser = nullptr;
    std::vector<QPixmap> ilLoginUser;
    std::map<std::pair<std::string, std::string>, QTreeWidgetItem*> peerIndex_;  // (machine, kind) -> row
    bool listChangePending_ = false;
    bool trayMenusPending_ = false;
    bool flushScheduled_ = false;
    bool suppressListChange_ = false;
};

}  // namespace tw
