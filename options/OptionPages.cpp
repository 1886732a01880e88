// The options dialog's six pages and their controls, captions, limits and help topics.

#include <QBitmap>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "options/OptionUnit.h"
#include "platform/QtText.h"
#include "ui/Widgets.h"

namespace tw {
namespace {

// Draws one image of the dialog's icon list at the top left of a page.
class TOptionIconBox : public QWidget {
public:
    // Keeps a reference to the image list and not a copy, so the list must outlive the widget. The
    // image is looked up when the box is painted, not when it is built.
    TOptionIconBox(const std::vector<QPixmap>& images, int index, QWidget* parent)
        : QWidget(parent), images_(images), index_(index) {
        setFixedSize(32, 32);
        setObjectName(QStringLiteral("pbIcon%1").arg(index));
    }
    int Index() const { return index_; }

protected:
    void paintEvent(QPaintEvent*) override {
        // An index without an image leaves the box blank, yet it keeps its 32 by 32 place, so the
        // explanation beside it does not shift.
        if (index_ < 0 || index_ >= static_cast<int>(images_.size())) return;
        QPainter painter(this);
        painter.drawPixmap(0, 0, images_[static_cast<size_t>(index_)]);
    }

private:
    const std::vector<QPixmap>& images_;
    int index_;
};

// Plain text is set because a QLabel otherwise guesses the format and would render text that looks
// like markup.
QLabel* PlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* Explanation(const QString& text, QWidget* parent) {
    return ColouredLabel(text, QColor(0, 0, 255), true, parent);
}

// A small bold teal heading marked by a red square.
QWidget* Heading(const QString& text, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 6, 0, 0);
    row->setSpacing(3);
    QLabel* mark = ColouredLabel(U("■"), QColor(255, 0, 0), false, box);
    QLabel* label = ColouredLabel(text, QColor(0, 128, 128), true, box);
    // Headings share this object name, so a search by it gives the headings of a page together and
    // cannot single one out.
    label->setObjectName(QStringLiteral("laHeading"));
    row->addWidget(mark);
    row->addWidget(label);
    row->addStretch(1);
    return box;
}

// The index picks the image and also names the box: 2 draws the third image in a box named
// pbIcon2. The row is returned without a parent layout; the page's addLayout takes it over, while
// the widgets belong to the page from the start.
QHBoxLayout* IconRow(const std::vector<QPixmap>& images, int index, const QString& explanation, QWidget* page) {
    auto* row = new QHBoxLayout;
    row->addWidget(new TOptionIconBox(images, index, page), 0, Qt::AlignTop);
    row->addWidget(Explanation(explanation, page), 1);
    return row;
}

QFrame* Separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Gives a control its two names and returns it in its own type, so it can wrap a new expression.
// The object name is a contract: option bindings find their control by it, and BoundControl throws
// std::logic_error for a row whose control is not there. Rename a bound control only together with
// its row.
template <class W>
W* Named(W* w, const char* name, const QString& accessibleName) {
    w->setObjectName(QString::fromLatin1(name));
    w->setAccessibleName(accessibleName);
    return w;
}

// The caption doubles as the accessible name, which works because these captions hold no &
// shortcut mark. Button takes the two separately, as its captions do hold one.
QCheckBox* Check(const char* name, const char* caption, QWidget* parent) {
    return Named(new QCheckBox(U(caption), parent), name, U(caption));
}

QRadioButton* Radio(const char* name, const char* caption, QWidget* parent) {
    return Named(new QRadioButton(U(caption), parent), name, U(caption));
}

// The input hints only steer an input method and the length is the only limit set here; there is
// no validator. Text that is no number is dealt with when the value is taken: a Number binding
// then keeps the previous value.
QLineEdit* NumberEdit(const char* name, const QString& accessibleName, int maxLength, QWidget* parent) {
    auto* edit = Named(new TAsciiLine(parent), name, accessibleName);
    edit->setMaxLength(maxLength);
    edit->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    edit->setFixedWidth(60);
    return edit;
}

QLineEdit* ReadOnlyEdit(const char* name, const QString& accessibleName, QWidget* parent) {
    QLineEdit* edit = Named(new TReadOnlyLine(parent), name, accessibleName);
    QPalette pal = edit->palette();
    // The field takes the colour of the window around it, so it looks like information and not
    // like something to fill in.
    pal.setColor(QPalette::Base, pal.color(QPalette::Window));
    edit->setPalette(pal);
    return edit;
}

QPushButton* Button(const char* name, const char* caption, const QString& accessibleName, QWidget* parent) {
    auto* b = Named(new QPushButton(U(caption), parent), name, accessibleName);
    // In a QDialog push buttons are auto-default unless told otherwise, and Enter in an edit could
    // then press one of them.
    b->setAutoDefault(false);
    return b;
}

// A labelled control: the label's text is the control's accessible name too.
QLabel* LabelFor(QWidget* control, const QString& text, QWidget* parent) {
    QLabel* label = PlainLabel(text, parent);
    label->setBuddy(control);
    // A name given earlier wins. The controls passed in on these pages have already been through
    // Named, so the label's text serves only a control that comes without a name.
    if (control->accessibleName().isEmpty()) control->setAccessibleName(text);
    return label;
}

QVBoxLayout* PageLayout(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    return layout;
}

// The default of 14 sets an option in under its heading; callers pass 34 for an option that
// depends on the one above. The stretch keeps the control at its natural width at the left.
QHBoxLayout* Indented(QWidget* w, int indent = 14) {
    auto* row = new QHBoxLayout;
    row->addSpacing(indent);
    row->addWidget(w);
    row->addStretch(1);
    return row;
}

}  // namespace

// The topic number travels on the control as a dynamic property, and the form sees the control's
// events through its event filter. A handler can thus read the topic from the control itself and
// needs no table of controls. A second call replaces the topic.
void TOptionForm::SetHelp(QWidget* control, int topic) {
    control->setProperty("helpTopic", topic);
    control->installEventFilter(this);
}

// Builds the header, the six pages and the three buttons, and must run before code that uses the
// control members. The pages are created without a parent; addTab hands them to the tab widget,
// which from then on owns them with their controls. The order of the addTab calls is the order of
// the tabs. It is unrelated to the icon indexes: the fourth tab, tsCustomize, shows image 1.
void TOptionForm::CreatePages() {
    pnHeader = new THeaderStrip(U("　オプション"), this);
    pcOption = new QTabWidget(this);
    pcOption->setObjectName(QStringLiteral("pcOption"));
    pcOption->setAccessibleName(U("オプションのページ"));
    pcOption->tabBar()->setAttribute(Qt::WA_Hover, true);  // hot-tracking tabs
    tsProfile = CreateProfilePage();
    tsAbsence = CreateAbsencePage();
    tsEvent = CreateEventPage();
    tsCustomize = CreateCustomizePage();
    tsSound = CreateSoundPage();
    tsNetwork = CreateNetworkPage();
    pcOption->addTab(tsProfile, U("プロファイル"));
    pcOption->addTab(tsAbsence, U("不在"));
    pcOption->addTab(tsEvent, U("イベント"));
    pcOption->addTab(tsCustomize, U("カスタマイズ"));
    pcOption->addTab(tsSound, U("効果"));
    pcOption->addTab(tsNetwork, U("ネットワーク"));

    btOk = Button("btOk", "OK(&O)", QStringLiteral("OK"), this);
    btCancel = Button("btCancel", "キャンセル(&C)", U("キャンセル"), this);
    btUpdate = Button("btUpdate", "適用(&A)", U("適用"), this);
    SetHelp(btOk, 76);
    SetHelp(btCancel, 77);
    SetHelp(btUpdate, 78);

    auto* layout = new QVBoxLayout(this);
    // No margin at the top and sides lets the header strip reach the window's edges; the body
    // below brings its own margins.
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(pnHeader);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(6, 4, 6, 0);
    // The stretch gives extra height to the pages, so the button row stays at the bottom.
    body->addWidget(pcOption, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    buttons->addWidget(btUpdate);
    body->addLayout(buttons);
    layout->addLayout(body, 1);
}

// Splits the page into what the user may set, the handle name, and what is only shown, the machine
// name and IP address. The latter two are read-only edits and not labels, so they look like the
// field above but refuse typing.
QWidget* TOptionForm::CreateProfilePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsProfile"));
    QVBoxLayout* layout = PageLayout(page);
    layout->addLayout(IconRow(ilOption, 0, U("個人情報を設定、閲覧することができます。"), page));

    edHandleName = Named(new QLineEdit(page), "edHandleName", U("ハンドル名"));
    edMachineName = ReadOnlyEdit("edMachineName", U("マシン名"), page);
    edIPAddress = ReadOnlyEdit("edIPAddress", U("IPアドレス"), page);
    SetHelp(edHandleName, 73);
    SetHelp(edMachineName, 74);
    SetHelp(edIPAddress, 75);

    layout->addWidget(Heading(U("設定"), page));
    auto* settings = new QGridLayout;
    settings->setContentsMargins(14, 0, 0, 0);
    settings->addWidget(LabelFor(edHandleName, U("ハンドル名"), page), 0, 0);
    settings->addWidget(edHandleName, 0, 1);
    layout->addLayout(settings);
    layout->addWidget(Heading(U("情報"), page));
    auto* info = new QGridLayout;
    info->setContentsMargins(14, 0, 0, 0);
    info->addWidget(LabelFor(edMachineName, U("マシン名"), page), 0, 0);
    info->addWidget(edMachineName, 0, 1);
    info->addWidget(LabelFor(edIPAddress, U("IPアドレス"), page), 1, 0);
    info->addWidget(edIPAddress, 1, 1);
    layout->addLayout(info);
    // Takes up the spare height, which would otherwise spread the rows apart.
    layout->addStretch(1);
    return page;
}

// Creates the controls without content: FillAbsenceKinds adds the titles, and cbAbsenceChange sets
// the memo's text and which buttons are enabled. An item's index in cbAbsence is also the index of
// its kind in FAbsence, so the list must not be sorted or filled in another order.
QWidget* TOptionForm::CreateAbsencePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsAbsence"));
    QVBoxLayout* layout = PageLayout(page);
    layout->addLayout(IconRow(ilOption, 2, U("複数の不在メッセージを設定することができます。"), page));
    layout->addWidget(Heading(U("不在メッセージ設定"), page));

    cbAbsence = Named(new QComboBox(page), "cbAbsence", U("不在の種類"));
    // The user can pick a kind but not type one; a new title comes in through the add and rename
    // dialogs, which check it first.
    cbAbsence->setEditable(false);
    cbAbsence->setMinimumWidth(160);
    // A long kind name is cut in the list, never widens the dialog.
    cbAbsence->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbAbsence->setMinimumContentsLength(8);
    btAbsenceAdd = Button("btAbsenceAdd", "追加(&N)", U("不在の種類を追加"), page);
    btAbsenceRename = Button("btAbsenceRename", "名前変更(&R)", U("不在の種類の名前変更"), page);
    btAbsenceDelete = Button("btAbsenceDelete", "削除(&D)", U("不在の種類を削除"), page);
    mmAbsenceMessage = Named(new QPlainTextEdit(page), "mmAbsenceMessage", U("不在メッセージ"));
    mmAbsenceMessage->setFont(MemoFont());
    // Tab moves on to the next control, so the keyboard can leave the memo; a tab character cannot
    // be typed into the message.
    mmAbsenceMessage->setTabChangesFocus(true);
    SetHelp(cbAbsence, 80);
    SetHelp(btAbsenceAdd, 81);
    SetHelp(btAbsenceRename, 82);
    SetHelp(btAbsenceDelete, 83);
    SetHelp(mmAbsenceMessage, 84);

    auto* kinds = new QHBoxLayout;
    kinds->setContentsMargins(14, 0, 0, 0);
    kinds->addWidget(LabelFor(cbAbsence, U("不在の種類"), page));
    kinds->addWidget(cbAbsence, 1);
    kinds->addWidget(btAbsenceAdd);
    kinds->addWidget(btAbsenceRename);
    kinds->addWidget(btAbsenceDelete);
    layout->addLayout(kinds);
    auto* memo = new QVBoxLayout;
    memo->setContentsMargins(14, 0, 0, 0);
    memo->addWidget(LabelFor(mmAbsenceMessage, U("不在メッセージ"), page));
    memo->addWidget(mmAbsenceMessage, 1);
    // The memo absorbs the spare height here, so this page needs no stretch at its end.
    layout->addLayout(memo, 1);
    return page;
}

// Most of the check boxes and radio buttons are local variables: the page owns them as their
// parent, and later code reaches them by object name. Members are kept for the automatic closing
// option, its edit and its two labels.
QWidget* TOptionForm::CreateEventPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsEvent"));
    QVBoxLayout* layout = PageLayout(page);
    layout->addLayout(IconRow(ilOption, 3, U("イベントの表示、通知する種類等を設定することができます。"), page));

    layout->addWidget(Heading(U("通知するイベント"), page));
    QCheckBox* const cbEventOtherLogin = Check("cbEventOtherLogin", "ユーザのログイン", page);
    QCheckBox* const cbEventOtherLogout = Check("cbEventOtherLogout", "ユーザのログアウト", page);
    QCheckBox* const cbEventOtherAbsence = Check("cbEventOtherAbsence", "ユーザの不在設定", page);
    QCheckBox* const cbEventOtherNonAbsence = Check("cbEventOtherNonAbsence", "ユーザの不在設定解除", page);
    QCheckBox* const cbEventRecv = Check("cbEventRecv", "メッセージの受信", page);
    QCheckBox* const cbEventMessageOpen = Check("cbEventMessageOpen", "送信したメッセージの開封", page);
    auto* events = new QGridLayout;
    events->setContentsMargins(14, 0, 0, 0);
    // The position in this array decides both the place in the grid and the help topic, so moving
    // an entry changes both.
    QCheckBox* const order[] = {cbEventOtherLogin,      cbEventOtherLogout, cbEventOtherAbsence,
                                cbEventOtherNonAbsence, cbEventRecv,        cbEventMessageOpen};
    // Fills the grid column by column, three to a column. For i = 4, cbEventRecv, the row is 4 % 3
    // = 1, the column is 4 / 3 = 1 and the topic is 86 + 4 = 90.
    for (int i = 0; i < 6; ++i) {
        events->addWidget(order[i], i % 3, i / 3);
        SetHelp(order[i], 86 + i);
    }
    layout->addLayout(events);

    layout->addWidget(Heading(U("表示位置"), page));
    QRadioButton* const rbEventShowCenter = Radio("rbEventShowCenter", "画面の中央に表示する", page);
    QRadioButton* const rbEventShowSame = Radio("rbEventShowSame", "前回と同じ状態で表示する", page);
    // Radio buttons with the same parent exclude each other, so these two form a group without a
    // QButtonGroup. A further radio button placed directly on this page would join the group.
    // Checking one here means that a choice exists even before the settings are loaded.
    rbEventShowCenter->setChecked(true);
    SetHelp(rbEventShowCenter, 92);
    SetHelp(rbEventShowSame, 93);
    layout->addLayout(Indented(rbEventShowCenter));
    layout->addLayout(Indented(rbEventShowSame));

    layout->addWidget(Heading(U("表示"), page));
    QCheckBox* const cbEventShowTopMost = Check("cbEventShowTopMost", "イベントウィンドウを常に手前に表示する", page);
    cbEventAutoClose = Check("cbEventAutoClose", "指定した時間が過ぎたらイベントウィンドウを自動的に閉じる", page);
    // Three characters allow up to 999 seconds. The visible wording is split into a label before
    // the edit and a unit after it, so the accessible name carries both parts.
    edEventAutoCloseTime = NumberEdit("edEventAutoCloseTime", U("自動的に閉じる時間（秒後）"), 3, page);
    laEventAutoCloseTime = PlainLabel(U("自動的に閉じる時間"), page);
    laEventAutoCloseTime->setObjectName(QStringLiteral("laEventAutoCloseTime"));
    laEventAutoCloseTime->setBuddy(edEventAutoCloseTime);
    laEventAutoCloseTimeUnit = PlainLabel(U("秒後"), page);
    laEventAutoCloseTimeUnit->setObjectName(QStringLiteral("laEventAutoCloseTimeUnit"));
    SetHelp(cbEventShowTopMost, 94);
    SetHelp(cbEventAutoClose, 95);
    SetHelp(edEventAutoCloseTime, 96);
    layout->addLayout(Indented(cbEventShowTopMost));
    layout->addLayout(Indented(cbEventAutoClose));
    auto* seconds = new QHBoxLayout;
    // Set in further than the check box above, 34 against 14, to show that the time belongs to
    // that option.
    seconds->addSpacing(34);
    seconds->addWidget(laEventAutoCloseTime);
    seconds->addWidget(edEventAutoCloseTime);
    seconds->addWidget(laEventAutoCloseTimeUnit);
    seconds->addStretch(1);
    layout->addLayout(seconds);
    layout->addStretch(1);
    return page;
}

// The boxes are created in the order in which they are laid out below. Qt's default Tab key order
// follows creation, so a box moved in the layout should be moved here too, or the focus will jump
// about.
QWidget* TOptionForm::CreateCustomizePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsCustomize"));
    QVBoxLayout* layout = PageLayout(page);
    layout->addLayout(IconRow(ilOption, 1, U("より使いやすくカスタマイズすることができます。"), page));

    cbCustomizeTaskTray = Check("cbCustomizeTaskTray", "タスクトレイを使用する", page);
    cbCustomizeTaskBar = Check("cbCustomizeTaskBar", "最小化時にメインウィンドウをタスクバーを表示しない", page);
    QCheckBox* const cbCustomizeRecvWithMessage =
        Check("cbCustomizeRecvWithMessage", "返信時に元のメッセージを引用する", page);
    QCheckBox* const cbCustomizeLog = Check("cbCustomizeLog", "メッセージのログを保存する", page);
    QCheckBox* const cbCustomizeStartLogin =
        Check("cbCustomizeStartLogin", "起動時にTellwaterNetworkへログインする", page);
    QCheckBox* const cbCustomizeStartFormHide =
        Check("cbCustomizeStartFormHide", "起動時にメインウィンドウを表示しない", page);
    QCheckBox* const cbCustomizeAutoRecv =
        Check("cbCustomizeAutoRecv", "メッセージ受信時に受信ウィンドウを開く", page);
    QCheckBox* const cbCustomizeReplyHide = Check("cbCustomizeReplyHide", "返信時に受信ウィンドウを閉じる", page);
    QCheckBox* const cbCustomizeSendHide =
        Check("cbCustomizeSendHide", "メッセージ送信後にメインウィンドウを閉じる", page);
    QCheckBox* const cbCustomizeShowTopMost =
        Check("cbCustomizeShowTopMost", "メインウィンドウを常に手前に表示する", page);
    // The topics do not run in sequence (99 is followed by 118), so each is set by hand and not
    // counted up in a loop as on the event page.
    SetHelp(cbCustomizeTaskTray, 98);
    SetHelp(cbCustomizeTaskBar, 99);
    SetHelp(cbCustomizeRecvWithMessage, 118);
    SetHelp(cbCustomizeLog, 119);
    SetHelp(cbCustomizeStartLogin, 100);
    SetHelp(cbCustomizeStartFormHide, 101);
    SetHelp(cbCustomizeAutoRecv, 120);
    SetHelp(cbCustomizeReplyHide, 121);
    SetHelp(cbCustomizeSendHide, 122);
    SetHelp(cbCustomizeShowTopMost, 102);

    layout->addWidget(Heading(U("動作"), page));
    layout->addLayout(Indented(cbCustomizeTaskTray));
    // The deeper indent marks this as an option under the task tray one.
    layout->addLayout(Indented(cbCustomizeTaskBar, 34));
    layout->addLayout(Indented(cbCustomizeRecvWithMessage));
    layout->addLayout(Indented(cbCustomizeLog));
    layout->addWidget(Heading(U("起動"), page));
    layout->addLayout(Indented(cbCustomizeStartLogin));
    layout->addLayout(Indented(cbCustomizeStartFormHide));
    layout->addWidget(Heading(U("表示"), page));
    layout->addLayout(Indented(cbCustomizeAutoRecv));
    layout->addLayout(Indented(cbCustomizeReplyHide));
    layout->addLayout(Indented(cbCustomizeSendHide));
    layout->addLayout(Indented(cbCustomizeShowTopMost));
    layout->addStretch(1);
    return page;
}

// Holds two groups: the choice of sound with its three file rows, and below the separator the
// pointer animation. The edits, labels and buttons of a file row share one array index, and the
// search and play handlers take that index as their row.
QWidget* TOptionForm::CreateSoundPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsSound"));
    QVBoxLayout* layout = PageLayout(page);
    layout->addLayout(IconRow(ilOption, 5, U("イベント時に鳴らすサウンドを設定することができます。"), page));
    layout->addWidget(Heading(U("サウンド"), page));

    rbCustomizeSoundOff = Radio("rbCustomizeSoundOff", "サウンドを使用しない", page);
    rbCustomizeSoundBeep = Radio("rbCustomizeSoundBeep", "イベント時にBEEP音を鳴らす", page);
    rbCustomizeSoundWave = Radio("rbCustomizeSoundWave", "イベント時に以下のWAVファイルを鳴らす", page);
    // The three share the page as parent and so exclude each other; one is selected from the
    // start.
    rbCustomizeSoundOff->setChecked(true);
    SetHelp(rbCustomizeSoundOff, 104);
    SetHelp(rbCustomizeSoundBeep, 105);
    SetHelp(rbCustomizeSoundWave, 106);
    layout->addLayout(Indented(rbCustomizeSoundOff));
    layout->addLayout(Indented(rbCustomizeSoundBeep));
    layout->addLayout(Indented(rbCustomizeSoundWave));

    QPixmap folder = QPixmap::fromImage(QImage(QStringLiteral(":/bitmaps/GLYPH_SOUND_SEARCH.bmp")));
    // Pixels of exactly this green become transparent, so the button's own background shows
    // through around the glyph.
    folder.setMask(folder.createMaskFromColor(QColor(0, 255, 0)));
    const QIcon browse(folder);
    static const char* const kRowLabels[3] = {"ユーザログイン", "ユーザログアウト", "メッセージ受信"};
    auto* files = new QGridLayout;
    files->setContentsMargins(34, 0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        const QString row = U(kRowLabels[i]);
        // Object names count from 1 while the arrays count from 0: index 0 is
        // edCustomizeSoundFile1.
        const QByteArray n = QByteArray::number(i + 1);
        // The joined name is a temporary that lives until the end of this statement. That is long
        // enough, because Named copies it into a QString.
        edCustomizeSoundFile[i] = Named(new QLineEdit(page), ("edCustomizeSoundFile" + n).constData(), row);
        laCustomizeSoundFile[i] = LabelFor(edCustomizeSoundFile[i], row, page);
        laCustomizeSoundFile[i]->setObjectName(QStringLiteral("laCustomizeSoundFile%1").arg(i + 1));
        // The three play buttons look alike and share a tool tip, so the accessible name adds the
        // row's label to tell them apart; the search buttons do the same.
        sbCustomizeSoundPlay[i] =
            Named(new QToolButton(page), ("sbCustomizeSoundPlay" + n).constData(), U("テスト再生（") + row + U("）"));
        sbCustomizeSoundPlay[i]->setText(U("♪"));
        sbCustomizeSoundPlay[i]->setToolTip(U("テスト再生"));
        sbCustomizeSoundPlay[i]->setAutoRaise(true);
        sbCustomizeSoundSearch[i] = Named(new QToolButton(page), ("sbCustomizeSoundSearch" + n).constData(),
                                          U("ファイル参照（") + row + U("）"));
        sbCustomizeSoundSearch[i]->setIcon(browse);
        sbCustomizeSoundSearch[i]->setToolTip(U("ファイル参照"));
        sbCustomizeSoundSearch[i]->setAutoRaise(true);
        // The topics follow the rows: 107, 108 and 109.
        SetHelp(edCustomizeSoundFile[i], 107 + i);
        files->addWidget(laCustomizeSoundFile[i], i, 0);
        files->addWidget(edCustomizeSoundFile[i], i, 1);
        files->addWidget(sbCustomizeSoundPlay[i], i, 2);
        files->addWidget(sbCustomizeSoundSearch[i], i, 3);
    }
    layout->addLayout(files);

    layout->addWidget(Separator(page));
    layout->addLayout(IconRow(ilOption, 6, U("メッセージ受信アニメーションの設定をすることができます。"), page));
    layout->addWidget(Heading(U("マウスポインタ アニメーション"), page));
    QComboBox* const cbAnimationMouse = Named(new QComboBox(page), "cbAnimationMouse", U("アニメーションの種類"));
    // An Index binding stores the position of the item and not its text. New entries therefore
    // belong at the end; one inserted in the middle would give saved numbers another meaning.
    cbAnimationMouse->addItems({U("なし"), U("サークル"), U("スクエア")});
    SetHelp(cbAnimationMouse, 117);
    auto* animation = new QHBoxLayout;
    animation->addSpacing(14);
    animation->addWidget(LabelFor(cbAnimationMouse, U("アニメーションの種類"), page));
    animation->addWidget(cbAnimationMouse);
    animation->addStretch(1);
    layout->addLayout(animation);
    layout->addStretch(1);
    return page;
}

// Holds two independent groups: the direct addresses, edited through the add dialog and the delete
// button, and the port number with the check box that turns it on.
QWidget* TOptionForm::CreateNetworkPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsNetwork"));
    QVBoxLayout* layout = PageLayout(page);
    layout->addLayout(IconRow(
        ilOption, 4,
        U("直接メッセージを送るマシンを指定することができます。\n通信できないマシンがある場合に指定してください。"),
        page));
    layout->addWidget(Heading(U("直接メッセージを送るIPアドレス"), page));
    // The list widget is itself the store of the addresses being edited: Addresses() reads them
    // back from the items' text. An item must therefore show the bare address, with nothing added
    // for display.
    lbNetworkList = Named(new QListWidget(page), "lbNetworkList", U("直接メッセージを送るIPアドレス"));
    // Several addresses can be selected at once, and btNetworkDeleteClick removes the selected
    // ones after a single question.
    lbNetworkList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lbNetworkList->setFixedHeight(80);
    btNetworkAdd = Button("btNetworkAdd", "追加(&N)", U("IPアドレスを追加"), page);
    btNetworkDelete = Button("btNetworkDelete", "削除(&D)", U("IPアドレスを削除"), page);
    SetHelp(lbNetworkList, 113);
    SetHelp(btNetworkAdd, 114);
    SetHelp(btNetworkDelete, 115);
    auto* list = new QHBoxLayout;
    list->setContentsMargins(14, 0, 0, 0);
    list->addWidget(lbNetworkList, 1);
    auto* listButtons = new QVBoxLayout;
    listButtons->addWidget(btNetworkAdd);
    listButtons->addWidget(btNetworkDelete);
    listButtons->addStretch(1);
    list->addLayout(listButtons);
    layout->addLayout(list);

    layout->addWidget(Separator(page));
    layout->addLayout(IconRow(ilOption, 7,
                              U("使用するポート番号を指定することができます。\n"
                                "特定の人のみと通信したい場合や、他のアプリケーションと\n"
                                "ポート番号が競合している場合に設定してください。"),
                              page));
    layout->addWidget(Heading(U("使用ポート番号"), page));
    cbNetworkPort = Check("cbNetworkPort", "使用ポート番号を指定する", page);
    // Five characters are enough for 65535, the highest port number. The edit limits the length
    // and not the range, so 70000 can be typed as well.
    edNetworkPortNo = NumberEdit("edNetworkPortNo", U("ポート番号"), 5, page);
    laNetworkPortNo = LabelFor(edNetworkPortNo, U("ポート番号"), page);
    laNetworkPortNo->setObjectName(QStringLiteral("laNetworkPortNo"));
    SetHelp(cbNetworkPort, 11);
    SetHelp(edNetworkPortNo, 116);
    layout->addLayout(Indented(cbNetworkPort));
    auto* port = new QHBoxLayout;
    // The same indent as the closing time on the event page, placing the number under the check
    // box it depends on.
    port->addSpacing(34);
    port->addWidget(laNetworkPortNo);
    port->addWidget(edNetworkPortNo);
    port->addStretch(1);
    layout->addLayout(port);
    layout->addStretch(1);
    return page;
}

}  // namespace tw
