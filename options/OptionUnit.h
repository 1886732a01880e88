#pragma once
// The options dialog: six pages of settings filled from the shared state and the
// engine; Apply checks them all, puts them into effect and rewrites the options of the
// settings file. The absence kinds are edited on a working copy until Apply.

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <array>
#include <string>
#include <vector>

#include "core/Settings.h"
#include "core/SharedState.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace tw {

class THeaderStrip;
class TOptionTarget;
class TQuillOpenDialog;

class TOptionForm : public QWidget {
    Q_OBJECT
public:
    // Creation (loading) from the shared state and the target's engine.
    explicit TOptionForm(TOptionTarget& target);
    ~TOptionForm() override;  // clears OptionForm

    // The working copy of the absence kinds.
    const TAbsenceMessage& WorkingAbsence() const { return FAbsence; }
    // The editor dialog open above this one, else nullptr.
    QWidget* OpenEditor() const { return FEditor; }
    TQuillOpenDialog* QuillOpenDialog() const { return dlSoundFile; }
    // The success flag OK reads after running Apply.
    bool Success() const { return FSuccess; }

    // The eight page icons, in the order the pages draw them from.
    const std::vector<QPixmap>& OptionIcons() const { return ilOption; }

public slots:
    // The buttons; Enter in a single-line edit is OK. The controls themselves are the
    // dialog's own: they are found by their object names, as a user finds them by their
    // captions.
    void btOkClick();
    void btCancelClick();
    void btUpdateClick();  // Apply

private slots:
    void Changed();  // enables Apply

    void cbCustomizeTaskTrayClick();
    void rbCustomizeSoundClick();
    void cbEventAutoCloseClick();
    void cbNetworkPortClick();

    void cbAbsenceChange();
    void mmAbsenceMessageChange();
    void btAbsenceAddClick();
    void btAbsenceRenameClick();
    void btAbsenceDeleteClick();
    void btNetworkAddClick();
    void btNetworkDeleteClick();
    void lbNetworkListClick();
    void sbCustomizeSoundSearchClick(int row);  // row 0 to 2
    void sbCustomizeSoundPlayClick(int row);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The controls the dialog's own code works with (enabling rules, checks, editors). A
    // control that only shows a setting is a row of OptionBindings() and needs none.
    THeaderStrip* pnHeader;
    QTabWidget* pcOption;
    QWidget* tsProfile;
    QWidget* tsAbsence;
    QWidget* tsEvent;
    QWidget* tsCustomize;
    QWidget* tsSound;
    QWidget* tsNetwork;

    QLineEdit* edHandleName;
    QLineEdit* edMachineName;
    QLineEdit* edIPAddress;

    QComboBox* cbAbsence;
    QPushButton* btAbsenceAdd;
    QPushButton* btAbsenceRename;
    QPushButton* btAbsenceDelete;
    QPlainTextEdit* mmAbsenceMessage;

    QCheckBox* cbEventAutoClose;
    QLabel* laEventAutoCloseTime;
    QLineEdit* edEventAutoCloseTime;
    QLabel* laEventAutoCloseTimeUnit;

    QCheckBox* cbCustomizeTaskTray;
    QCheckBox* cbCustomizeTaskBar;

    QRadioButton* rbCustomizeSoundOff;
    QRadioButton* rbCustomizeSoundBeep;
    QRadioButton* rbCustomizeSoundWave;
    std::array<QLabel*, 3> laCustomizeSoundFile;
    std::array<QLineEdit*, 3> edCustomizeSoundFile;      // edCustomizeSoundFile1 to 3
    std::array<QToolButton*, 3> sbCustomizeSoundPlay;    // sbCustomizeSoundPlay1 to 3
    std::array<QToolButton*, 3> sbCustomizeSoundSearch;  // sbCustomizeSoundSearch1 to 3

    QListWidget* lbNetworkList;
    QPushButton* btNetworkAdd;
    QPushButton* btNetworkDelete;
    QCheckBox* cbNetworkPort;
    QLabel* laNetworkPortNo;
    QLineEdit* edNetworkPortNo;

    QPushButton* btOk;
    QPushButton* btCancel;
    QPushButton* btUpdate;

    std::vector<QPixmap> ilOption;  // the eight page icons

    // Page building (options/OptionPages.cpp).
    void CreatePages();
    QWidget* CreateProfilePage();
    QWidget* CreateAbsencePage();
    QWidget* CreateEventPage();
    QWidget* CreateCustomizePage();
    QWidget* CreateSoundPage();
    QWidget* CreateNetworkPage();
    void ConnectChanges();
    void SetHelp(QWidget* control, int topic);
    void OpenHelpFor(QWidget* control);

    void FormCreate();
    bool Validate();
    bool Refuse(QWidget* page, QWidget* control, const char* utf8);
    void UpdateNetworkButtons();
    std::vector<std::string> KindTitles() const;
    // The kinds up to the first empty title into the kind list.
    void FillAbsenceKinds();
    // The values the controls give, as Apply puts them into effect and writes them.
    TOptionsShown ControlValues() const;
    std::vector<std::string> Addresses() const;
    // Runs an add editor modeless in a local loop (the rest of the program stays usable).
    void RunModeless(QWidget* editor);
    void EndEditor();

    TOptionTarget& target_;
    TAbsenceMessage FAbsence;
    TOptionsShown FShown;  // what the controls gave when filled or last applied
    bool FSuccess = false;
    bool FFilling = false;  // the memo's limit leaves the program's own texts alone
    QString FMemoText;      // the memo's text before the last change
    QPointer<QWidget> FEditor;
    TQuillOpenDialog* dlSoundFile;
};

// Bytes an absence message may take so that the settings file gives it back whole.
inline constexpr size_t kAbsenceMessageBytes = 1023;
// Direct addresses the list takes: even in their longest form, joined, they fit the
// 1023 bytes a settings value reads back.
inline constexpr int kMaxDirectAddresses = 60;

// Opens the options dialog, or brings it (or the editor open above it) to the front.
// Apply changes the main and event windows through target, which the main window hands
// over and which outlives the dialog.
void ShowOptionForm(TOptionTarget& target);
// The dialog's sound-file picker while it is shown, else nullptr: the notification-area
// icon brings it forward instead of doing its usual action.
QWidget* OptionPickerWindow();

}  // namespace tw
