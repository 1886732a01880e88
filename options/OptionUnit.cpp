/*
 * Builds and runs the settings dialog. The constructor creates the controls, connects them and
 * fills them from the shared settings and the engine, then clears what the filling marked as
 * changed. From then on, edits live in the controls and in a working copy of the absence kinds.
 * Apply validates them, gathers one snapshot, puts it into effect through the shared state, the
 * engine and the target, then writes the settings file. OK is Apply plus closing, and it depends
 * on the success flag Apply leaves behind. At the end are the help handling and the functions that
 * keep a single dialog open.
 */
#include "options/OptionUnit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>
#include <QWhatsThis>
#include <optional>

#include "core/IniFile.h"
#include "core/Settings.h"
#include "network/TellwaterNetwork.h"
#include "network/WireFormat.h"
#include "options/OptionBinding.h"
#include "options/QuillOpenDialog.h"
#include "platform/MessageBox.h"
#include "platform/QtText.h"
#include "ui/HelpFile.h"
#include "ui/OptionTarget.h"
#include "ui/SubUnit.h"
#include "ui/Widgets.h"

namespace tw {
namespace {

// A whole decimal integer with an optional sign, or nothing.
std::optional<int32_t> ReadDecimal(const QString& text) {
    return wire::ParseDecimal(text.toStdString());
}

// File names count from 1 but the vector from 0, so OPTION_ICON_1 lands at index 0. An entry is
// pushed on every pass, so an image that fails to load leaves a null pixmap and the later icons
// keep their positions.
std::vector<QPixmap> LoadOptionIcons() {
    std::vector<QPixmap> icons;
    for (int i = 1; i <= 8; ++i) {
        QPixmap image = QPixmap::fromImage(QImage(QStringLiteral(":/bitmaps/OPTION_ICON_%1.bmp").arg(i)));
        image.setMask(image.createMaskFromColor(QColor(128, 0, 128)));  // purple is transparent
        icons.push_back(image);
    }
    return icons;
}

}  // namespace

TOptionForm::TOptionForm(TOptionTarget& target) : QWidget(nullptr), target_(target) {
    InitResources();
    setObjectName(QStringLiteral("OptionForm"));
    // close() therefore also ends the object's life, which is why ShowOptionForm keeps no pointer
    // to delete.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);  // closing it must never end the program
    setWindowTitle(WindowCaption(U("オプション")));
    OptionForm = this;

    // Without owner, fixed, with the close and context-help buttons only; the flags are
    // settled before the first show, since changing them later recreates the window.
    setWindowFlags(Qt::Window | Qt::WindowContextHelpButtonHint);
    RemoveSystemMenuItems(this);
    if (Options.CustomizeShowTopMost) setWindowFlag(Qt::WindowStaysOnTopHint, true);

    ilOption = LoadOptionIcons();
    // Created without a parent here, so the destructor has to delete it.
    dlSoundFile = new TQuillOpenDialog;
    // The order matters: the control pointers are unset until the pages exist, and FormCreate
    // comes last because it relies on both the controls and their connected handlers.
    CreatePages();
    ConnectChanges();
    FormCreate();

    edHandleName->setFocus();  // the first control of the first page
    // The width is at least 440, while the height comes from the size hint alone, since a minimum
    // of 0 never raises it.
    setFixedSize(sizeHint().expandedTo(QSize(440, 0)));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize s = screen->geometry().size();
        // Centres on the primary screen, using the fixed size set above: a 440 by 400 dialog on a
        // 1920 by 1080 screen goes to (740, 340).
        move((s.width() - width()) / 2, (s.height() - height()) / 2);
    }
}

// Clearing the global pointer lets the next ShowOptionForm create a new dialog. FEditor is a
// QPointer, so if the editor is already gone this deletes null, which does nothing.
TOptionForm::~TOptionForm() {
    if (OptionForm == this) OptionForm = nullptr;
    delete FEditor.data();
    delete dlSoundFile;
}

void TOptionForm::ConnectChanges() {
    // Every bound control enables Apply; Enter in its single-line edits is OK.
    const auto changed = [this] { Changed(); };
    const auto ok = [this] { btOkClick(); };
    for (const TOptionBinding& row : OptionBindings())
        ConnectBinding(BoundControl(*this, row), row, this, changed, ok);

    connect(cbCustomizeTaskTray, &QCheckBox::toggled, this, &TOptionForm::cbCustomizeTaskTrayClick);
    // Switching from one button to another toggles both, so the slot can run twice for one click.
    // That is harmless because it reads the current state instead of counting signals.
    for (QRadioButton* r : {rbCustomizeSoundOff, rbCustomizeSoundBeep, rbCustomizeSoundWave})
        connect(r, &QRadioButton::toggled, this, &TOptionForm::rbCustomizeSoundClick);
    connect(cbEventAutoClose, &QCheckBox::toggled, this, &TOptionForm::cbEventAutoCloseClick);
    connect(cbNetworkPort, &QCheckBox::toggled, this, &TOptionForm::cbNetworkPortClick);

    connect(cbAbsence, &QComboBox::currentIndexChanged, this, &TOptionForm::cbAbsenceChange);
    connect(mmAbsenceMessage, &QPlainTextEdit::textChanged, this, &TOptionForm::mmAbsenceMessageChange);
    connect(btAbsenceAdd, &QPushButton::clicked, this, &TOptionForm::btAbsenceAddClick);
    connect(btAbsenceRename, &QPushButton::clicked, this, &TOptionForm::btAbsenceRenameClick);
    connect(btAbsenceDelete, &QPushButton::clicked, this, &TOptionForm::btAbsenceDeleteClick);
    connect(btNetworkAdd, &QPushButton::clicked, this, &TOptionForm::btNetworkAddClick);
    connect(btNetworkDelete, &QPushButton::clicked, this, &TOptionForm::btNetworkDeleteClick);
    connect(lbNetworkList, &QListWidget::itemSelectionChanged, this, &TOptionForm::lbNetworkListClick);
    for (int i = 0; i < 3; ++i) {
        connect(sbCustomizeSoundSearch[i], &QToolButton::clicked, this,
                [this, i] { sbCustomizeSoundSearchClick(i); });
        connect(sbCustomizeSoundPlay[i], &QToolButton::clicked, this, [this, i] { sbCustomizeSoundPlayClick(i); });
    }

    connect(btOk, &QPushButton::clicked, this, &TOptionForm::btOkClick);
    connect(btCancel, &QPushButton::clicked, this, &TOptionForm::btCancelClick);
    connect(btUpdate, &QPushButton::clicked, this, &TOptionForm::btUpdateClick);
}

void TOptionForm::FormCreate() {
    TTellwaterNetwork& engine = target_.Engine();
    // The kinds end at the first empty title. What the file holds after it is kept as it
    // is; a kind added into the gap starts with an empty message.
    FAbsence = AbsenceMessages;

    TOptionsShown shown;
    shown.HandleName = engine.HandleName();
    shown.Options = Options;
    shown.SoundFiles = SoundFiles;
    for (const TOptionBinding& row : OptionBindings()) LoadBinding(BoundControl(*this, row), row, shown);
    edMachineName->setText(ToQString(engine.MachineName()));
    edIPAddress->setText(ToQString(engine.IPAddress()));

    FillAbsenceKinds();
    cbAbsence->setCurrentIndex(-1);

    // Stops at the first empty item, so an empty address list adds nothing. The bound of 256 keeps
    // the index within the uint8_t the lookup takes.
    for (int i = 0; i < 256; ++i) {
        const std::string address =
            TTellwaterNetwork::GetDelimitedItem(engine.BroadcastIP(), static_cast<uint8_t>(i));
        if (address.empty()) break;
        lbNetworkList->addItem(ToQString(address));
    }

    pcOption->setCurrentWidget(tsProfile);
    // Called directly because toggled and currentIndexChanged fire on a change only. A box whose
    // loaded value equals its initial one sends no signal, and its dependent controls would keep
    // the wrong enabled state.
    cbCustomizeTaskTrayClick();
    rbCustomizeSoundClick();
    cbEventAutoCloseClick();
    cbNetworkPortClick();
    cbAbsenceChange();
    UpdateNetworkButtons();
    // Filling the controls ran their change handlers: a fresh dialog has nothing to apply.
    btUpdate->setEnabled(false);
    // Taken from the controls rather than from the values loaded above, so that a later comparison
    // sets one reading of the controls against another. It has to follow the filling of the
    // address list, which ControlValues reads too.
    FShown = ControlValues();
}

// Starts from the settings in effect and lets the bound controls overwrite their own fields, so a
// setting without a control passes through Apply unchanged. Nothing shared is modified here.
TOptionsShown TOptionForm::ControlValues() const {
    TOptionsShown v;
    v.Options = Options;  // what no control shows (the sort order of the peer list) stays
    v.SoundFiles = SoundFiles;
    v.Absence = FAbsence;
    for (const TOptionBinding& row : OptionBindings()) SaveBinding(BoundControl(*this, row), row, v);
    for (const std::string& address : Addresses())
        v.NetworkBroadcast += (v.NetworkBroadcast.empty() ? "" : "&|") + address;
    return v;
}

// The enabled state of Apply doubles as the dialog's "something changed" flag: btOkClick reads it,
// and FormCreate and a successful Apply clear it.
void TOptionForm::Changed() {
    btUpdate->setEnabled(true);
}

void TOptionForm::cbCustomizeTaskTrayClick() {
    cbCustomizeTaskBar->setEnabled(cbCustomizeTaskTray->isChecked());
}

void TOptionForm::rbCustomizeSoundClick() {
    const bool wave = rbCustomizeSoundWave->isChecked();
    for (size_t i = 0; i < 3; ++i) {
        laCustomizeSoundFile[i]->setEnabled(wave);  // a disabled label is drawn in the grey-text colour
        edCustomizeSoundFile[i]->setEnabled(wave);
        sbCustomizeSoundPlay[i]->setEnabled(wave);
        sbCustomizeSoundSearch[i]->setEnabled(wave);
    }
}

void TOptionForm::cbEventAutoCloseClick() {
    const bool on = cbEventAutoClose->isChecked();
    edEventAutoCloseTime->setEnabled(on);
    laEventAutoCloseTime->setEnabled(on);
    laEventAutoCloseTimeUnit->setEnabled(on);
}

void TOptionForm::cbNetworkPortClick() {
    edNetworkPortNo->setEnabled(cbNetworkPort->isChecked());
    laNetworkPortNo->setEnabled(cbNetworkPort->isChecked());
}

// Shows the page before focusing the control on it, so the user sees the offending field behind
// the message. The result is always false, which lets Validate return the call directly. The text
// is needed only during the call, so callers may pass c_str() of a temporary.
bool TOptionForm::Refuse(QWidget* page, QWidget* control, const char* utf8) {
    pcOption->setCurrentWidget(page);
    control->setFocus();
    MessageBox(U(utf8), BoxIcon::Warning, BoxButtons::Ok, this);
    return false;
}

// Stops at the first failure, so one message appears per attempt. It changes no settings, only the
// page, selection and focus.
bool TOptionForm::Validate() {
    const std::string handle = FromQString(edHandleName->text());
    if (handle.empty()) return Refuse(tsProfile, edHandleName, "ハンドル名を入力してください。");
    const auto holding = [](const char* subject, const char* reserved) {
        return std::string(subject) + "に「" + reserved + "」を含めることはできません。";
    };
    if (const char* reserved = wire::FindReservedSequence(handle))
        return Refuse(tsProfile, edHandleName, holding("ハンドル名", reserved).c_str());
    // Only the kinds listed: what lies after the first empty title is kept untouched.
    for (int n = 0; n < cbAbsence->count(); ++n) {
        const char* reserved = wire::FindReservedSequence(FAbsence[static_cast<size_t>(n)].Message);
        if (!reserved) continue;
        pcOption->setCurrentWidget(tsAbsence);
        cbAbsence->setCurrentIndex(n);
        return Refuse(tsAbsence, mmAbsenceMessage, holding("不在メッセージ", reserved).c_str());
    }

    if (cbEventAutoClose->isChecked() && ReadDecimal(edEventAutoCloseTime->text()).value_or(0) < 1)
        return Refuse(tsEvent, edEventAutoCloseTime, "自動的に閉じる秒指定は「1」～「999」の間で指定してください。");
    if (cbNetworkPort->isChecked()) {
        // Text that is not a number becomes 0 and fails the range test below like any low value;
        // 1024 and 65535 themselves pass. With the box unchecked the field is not looked at, so a
        // leftover entry there cannot block Apply.
        const int32_t port = ReadDecimal(edNetworkPortNo->text()).value_or(0);
        if (port < 1024 || port > 65535)
            return Refuse(tsNetwork, edNetworkPortNo, "ポート番号は1024～65535までの数値で設定してください。");
    }
    return true;
}

void TOptionForm::btUpdateClick() {
    FSuccess = false;
    if (!Validate()) return;
    FSuccess = true;
    TTellwaterNetwork& engine = target_.Engine();
    // Copied now because Options is overwritten further down, and the taskbar and port checks
    // after that need the earlier values.
    const bool oldPort = Options.NetworkPort;
    const int32_t oldPortNo = Options.NetworkPortNo;
    const bool oldTray = Options.CustomizeTaskTray;
    const bool oldTaskBar = Options.CustomizeTaskBar;

    // One snapshot serves the engine, the shared state, the file and the new FShown, so all of
    // them get the same values.
    const TOptionsShown values = ControlValues();
    engine.SetHandleName(values.HandleName);
    AbsenceMessages = values.Absence;
    SoundFiles = values.SoundFiles;
    // Both comparisons must come before Options is replaced; afterwards they would find no
    // difference and the windows would not be updated.
    const bool mainTopMost = values.Options.CustomizeShowTopMost != Options.CustomizeShowTopMost;
    const bool eventTopMost = values.Options.EventShowTopMost != Options.EventShowTopMost;
    Options = values.Options;
    if (mainTopMost) target_.SetMainTopMost(Options.CustomizeShowTopMost);
    if (eventTopMost) target_.SetEventTopMost(Options.EventShowTopMost);
    BringToFront(this);
    engine.SetBroadcastIP(values.NetworkBroadcast);

    // Runs after the handle name and the address list have been handed to the engine, so it works
    // with the new ones.
    engine.InfoChange();  // tells the peers only while logged in
    target_.BuildAbsenceMenus();
    SetWindowTopMost(this, Options.CustomizeShowTopMost);
    SetTaskTrayIcon(Options.CustomizeTaskTray, "Tellwater 2", engine.Absence() ? 2 : 1);
    if (Options.CustomizeTaskTray != oldTray || Options.CustomizeTaskBar != oldTaskBar) {
        target_.ApplyTaskbarMode();
        BringToFront(this);
    }

    try {
        // FShown is still the previous baseline here. If writing fails, the return below leaves it
        // unchanged, so a retry compares with the same baseline.
        IniFile ini(IniFileName());
        WriteOptions(ini, values.HandleName, Options, SoundFiles, AbsenceMessages, values.NetworkBroadcast, &FShown);
    } catch (const IniWriteError& e) {
        // What is in effect stays; Apply stays enabled so the user can try again.
        FSuccess = false;
        target_.ShowError(e.what());
        return;
    }
    // A different number matters only while the port option is on: changing 2000 to 3000 and
    // leaving the option off shows no message.
    if (Options.NetworkPort != oldPort || (Options.NetworkPort && Options.NetworkPortNo != oldPortNo))
        MessageBox(U("ポート番号の設定は、Tellwater 2を再起動後に有効になります。"), BoxIcon::Information,
                   BoxButtons::Ok, this);
    // What is written is what the file now holds: the next Apply compares with it.
    FShown = values;
    btUpdate->setEnabled(false);
}

// The flag starts as true so that OK with nothing to apply simply closes. Otherwise btUpdateClick
// sets it, and a refused value or a failed write keeps the dialog open.
void TOptionForm::btOkClick() {
    FSuccess = true;
    if (btUpdate->isEnabled()) btUpdateClick();
    if (FSuccess) close();
}

// Discards the edits since the last Apply along with the working copy; what an earlier Apply put
// into effect stays.
void TOptionForm::btCancelClick() {
    close();
}

void TOptionForm::closeEvent(QCloseEvent* event) {
    // An editor's loop is still running on this dialog: it closes first.
    if (FEditor) {
        // Ignoring the event also prevents the deletion on close, which would destroy this object
        // while the editor's loop still runs on it. OK and Cancel come through here as well.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// Climbs from the control towards the dialog and uses the nearest helpTopic, so a child without
// one inherits its container's: 12 opens "topic-12". With no topic on the way, or a null control
// because nothing has the focus, the general options page opens.
void TOptionForm::OpenHelpFor(QWidget* control) {
    for (QWidget* w = control; w && w != this; w = w->parentWidget()) {
        const QVariant topic = w->property("helpTopic");
        if (topic.isValid()) {
            OpenHelp("topic-" + std::to_string(topic.toInt()));
            return;
        }
    }
    OpenHelp("options");
}

void TOptionForm::keyPressEvent(QKeyEvent* event) {
    // F1 on a control, as it reaches the dialog from the control that has the focus.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        OpenHelpFor(focusWidget());
        return;
    }
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::ShiftModifier) {
        QWhatsThis::enterWhatsThisMode();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TOptionForm::eventFilter(QObject* watched, QEvent* event) {
    // The context-help button (or Shift+F1), then a click on a control.
    if (event->type() == QEvent::QueryWhatsThis && watched->property("helpTopic").isValid()) {
        // Accepting the query tells Qt that this control has help to offer; the click itself
        // arrives later as the WhatsThis event handled below.
        event->accept();
        return true;
    }
    if (event->type() == QEvent::WhatsThis && watched->property("helpTopic").isValid()) {
        OpenHelpFor(qobject_cast<QWidget*>(watched));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Keeps to one dialog: while one exists, target is not used and the frontmost part of it is
// raised. The picker is tried first, then an editor that has the form disabled, then the form
// itself.
void ShowOptionForm(TOptionTarget& target) {
    if (auto* form = qobject_cast<TOptionForm*>(OptionForm)) {
        if (form->QuillOpenDialog()->DialogOpen())
            BringToFront(form->QuillOpenDialog());
        else if (!form->isEnabled() && form->OpenEditor())
            BringToFront(form->OpenEditor());
        else
            BringToFront(form);
        return;
    }
    auto* form = new TOptionForm(target);
    form->show();
}

// The cast gives null when no dialog exists, so that case and a closed picker both return nullptr.
// While the picker is open but has no handle to give, the picker object itself is returned.
QWidget* OptionPickerWindow() {
    auto* form = qobject_cast<TOptionForm*>(OptionForm);
    if (!form || !form->QuillOpenDialog()->DialogOpen()) return nullptr;
    QWidget* handle = form->QuillOpenDialog()->DialogHandle();
    return handle ? handle : form->QuillOpenDialog();
}

}  // namespace tw
