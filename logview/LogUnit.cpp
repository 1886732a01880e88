#include "logview/LogUnit.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableView>
#include <QVBoxLayout>
#include <new>

#include "core/LocaleTime.h"
#include "core/LogFile.h"
#include "core/Settings.h"
#include "logview/LogModel.h"
#include "logview/LogView.h"
#include "network/WireFormat.h"
#include "platform/AppEvents.h"
#include "platform/LocalClock.h"
#include "platform/MessageBox.h"
#include "platform/QtText.h"
#include "ui/MessageLog.h"
#include "ui/SubUnit.h"
#include "ui/Widgets.h"
#include "ui/WindowSettings.h"

namespace tw {
namespace {

std::string LogFileName() {
    return ProgramPath + kLogFileName;
}

// The memo shows at most this much of a body: laying out megabytes of text would hold
// the window for seconds and take memory many times the body's size.
constexpr size_t kMaxShownBodyBytes = 256 * 1024;

// The current time in the layout of a log entry's date, then "現在）".
QString AsOfNow() {
    std::string am, pm;
    LocaleAmPm(am, pm);
    return ToQString(wire::FormatRecvTime(LocalNow(), am, pm)) + U("現在）");
}

// A two-image glyph of the main window's buttons: normal on the left, disabled on the
// right, lime green transparent.
void AddGlyph(std::vector<QPixmap>& list, const QString& resource) {
    QPixmap strip = QPixmap::fromImage(QImage(resource));
    if (!strip.isNull()) strip.setMask(strip.createMaskFromColor(QColor(0, 255, 0)));
    // Two pictures are added even when the resource is missing, so the positions used for the
    // icons stay right.
    const int w = strip.width() / 2;
    list.push_back(strip.copy(0, 0, w, strip.height()));
    list.push_back(strip.copy(w, 0, w, strip.height()));
}

// The icon the style gives a line edit's clear button.
QIcon ClearButtonIcon(QLineEdit* edit) {
    QStyleOptionFrame option;
    option.initFrom(edit);
    return edit->style()->standardIcon(QStyle::SP_LineEditClearButton, &option, edit);
}

}  // namespace

TLogForm::TLogForm() : QWidget(nullptr) {
    InitResources();
    setObjectName(QStringLiteral("LogForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(WindowCaption(U("ログビューア")));
    CreateControls();
    FormCreate();
}

TLogForm::~TLogForm() {
    // The child widgets are destroyed later, by the base class, so the column widths and the
    // list's height can still be read here.
    FormDestroy();
}

void TLogForm::CreateControls() {
    pnHeader = new THeaderStrip(U("\u3000ログビューア"), this);

    edSearch = new QLineEdit(this);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->setPlaceholderText(U("検索（送信者・受信者・本文）  Ctrl+F"));
    // A clear button of the form's own rather than the field's built-in one, which fades in
    // and out and so wakes the program at every frame for a while after the first
    // character typed and after clearing.
    acClearSearch = edSearch->addAction(ClearButtonIcon(edSearch), QLineEdit::TrailingPosition);
    acClearSearch->setObjectName(QStringLiteral("acClearSearch"));
    acClearSearch->setText(U("検索語を消去"));
    acClearSearch->setVisible(false);
    connect(acClearSearch, &QAction::triggered, edSearch, &QLineEdit::clear);
    edSearch->installEventFilter(this);
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        edSearch->setFocus(Qt::ShortcutFocusReason);
        edSearch->selectAll();
    });
    connect(edSearch, &QLineEdit::textChanged, this, &TLogForm::edSearchChange);

    Model = new TLogModel(this);
    AddGlyph(ilLog, QStringLiteral(":/bitmaps/GLYPH_SEND.bmp"));
    AddGlyph(ilLog, QStringLiteral(":/bitmaps/GLYPH_RECV.bmp"));
    Model->SetIcons(QIcon(ilLog[0]), QIcon(ilLog[2]));

    lvLog = new QTableView(this);
    lvLog->setObjectName(QStringLiteral("lvLog"));
    lvLog->setModel(Model);
    lvLog->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvLog->setSelectionMode(QAbstractItemView::SingleSelection);
    lvLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvLog->setShowGrid(false);
    lvLog->setWordWrap(false);
    lvLog->setIconSize(QSize(16, 16));
    lvLog->setTabKeyNavigation(false);
    lvLog->verticalHeader()->hide();
    // One height for every row: a long log is laid out without measuring each row.
    lvLog->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lvLog->verticalHeader()->setDefaultSectionSize(lvLog->fontMetrics().height() + 4);
    lvLog->horizontalHeader()->setHighlightSections(false);
    lvLog->horizontalHeader()->setSectionsMovable(false);
    // The selection stays visible while another control has the focus.
    QPalette pal = lvLog->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    lvLog->setPalette(pal);
    connect(lvLog->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TLogForm::lvLogChange);
    lvLog->installEventFilter(this);

    mmLog = new TReadOnlyMemo(this);
    mmLog->setObjectName(QStringLiteral("mmLog"));
    mmLog->setReadOnly(true);
    mmLog->setFont(MemoFont());
    mmLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Read-only: Tab leaves the memo instead of doing nothing.
    mmLog->setTabChangesFocus(true);
    mmLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmLog->installEventFilter(this);

    Spliter = new QSplitter(Qt::Vertical, this);
    Spliter->setObjectName(QStringLiteral("Spliter"));
    Spliter->setChildrenCollapsible(false);
    Spliter->addWidget(lvLog);
    Spliter->addWidget(mmLog);
    Spliter->setStretchFactor(0, 0);
    Spliter->setStretchFactor(1, 1);

    const auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(U(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    btAllDelete = button("btAllDelete", "全消去");
    btDelete = button("btDelete", "一件削除");
    btClose = button("btClose", "閉じる(&C)");
    btDelete->setEnabled(false);
    connect(btAllDelete, &QPushButton::clicked, this, &TLogForm::btAllDeleteClick);
    connect(btDelete, &QPushButton::clicked, this, &TLogForm::btDeleteClick);
    connect(btClose, &QPushButton::clicked, this, &QWidget::close);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));

    auto* footer = new QHBoxLayout;
    footer->addWidget(btAllDelete);
    footer->addWidget(btDelete);
    footer->addStretch(1);
    footer->addWidget(btClose);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(6, 0, 6, 0);
    body->addWidget(edSearch);
    body->addWidget(Spliter, 1);
    body->addLayout(footer);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnHeader);
    layout->addLayout(body, 1);
    layout->addWidget(StatusBar);
    setTabOrder(edSearch, lvLog);
    setTabOrder(lvLog, mmLog);
}

void TLogForm::FormCreate() {
    // Top level with no parent: the viewer has a taskbar entry of its own.
    const TWindowSettings settings = LoadWindowSettings(this, kLogWindow);
    spliter_ = settings.Spliter;
    for (size_t i = 0; i < settings.Columns.size(); ++i)
        lvLog->setColumnWidth(static_cast<int>(i), settings.Columns[i]);
    KeepListHeight();
    connect(&AppEvents(), &TAppEvents::LogEntryWritten, this, &TLogForm::AppendEntry);
    LoadLog();
}

void TLogForm::KeepListHeight() {
    // The search field takes height the designed layout gave the list: the window grows
    // by what the list (at its stored height) and the memo would lack, within the screen.
    layout()->activate();
    const int needed = spliter_ + Spliter->handleWidth() + mmLog->minimumSizeHint().height();
    const int lacking = needed - Spliter->height();
    if (lacking <= 0) return;
    const QRect g = geometry();
    setGeometry(FitIntoScreen(g.x(), g.y(), g.width(), g.height() + lacking, AvailableScreenArea()));
}

void TLogForm::FormDestroy() {
    disconnect(&AppEvents(), nullptr, this, nullptr);
    if (LogForm == this) LogForm = nullptr;
    TWindowSettings extras;
    extras.Spliter = firstShow_ ? spliter_ : lvLog->height();
    for (int i = 0; i < 4; ++i) extras.Columns.push_back(lvLog->columnWidth(i));
    SaveWindowSettings(this, kLogWindow, std::move(extras));
}

void TLogForm::LoadLog() {
    FlushLog();  // entries of this turn still waiting for their rewrite
    TLogReadResult r;
    try {
        r = ReadLog(LogFileName());
    } catch (const std::bad_alloc&) {
        // A log larger than the memory left is reported like a damaged one.
        r = TLogReadResult{};
        r.Status = TLogReadStatus::ReadError;
    }
    switch (r.Status) {
        case TLogReadStatus::NoFile:
            StatusBar->showMessage(U("ログはありません（") + AsOfNow());
            btAllDelete->setEnabled(false);
            break;
        case TLogReadStatus::Loaded:
            Model->Load(std::move(r.Index));
            ShowCount();
            break;
        case TLogReadStatus::ReadError:
            Model->Clear();
            MessageBox(
                U("ログファイルの読み込みに失敗しました。ログファイルが手動で改変されたか、ファイルが壊れている可能性"
                  "があります。"),
                BoxIcon::Warning, BoxButtons::Ok, this);
            StatusBar->showMessage(U("ログファイルが不正です。"));
            break;
        case TLogReadStatus::OpenFailed: {
            QString text = QString::fromLocal8Bit(r.Error.c_str());
            if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
            MessageBox(U("ログファイルを開くことができませんでした。\r") + ToQString(LogFileName()) + U(": ") + text,
                       BoxIcon::Error, BoxButtons::Ok, this);
            break;
        }
    }
}

void TLogForm::ReloadLog() {
    {
        const QSignalBlocker block(edSearch);
        edSearch->clear();
    }
    btAllDelete->setEnabled(true);
    LoadLog();
    if (Model->rowCount() > 0) SelectRow(0);
    lvLogChange();
}

void TLogForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimized window is
    // restored. They must not reset the splitter and the selection.
    if (!event->spontaneous() && firstShow_) FormShow();
}

void TLogForm::FormShow() {
    firstShow_ = false;
    // The splitter has its size only now.
    const QList<int> sizes = Spliter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    // The saved height may come from a larger window: 700 with a total of 500 becomes 500. The
    // inner max keeps the upper limit from falling below the lower one, which clamp requires.
    const int upper = std::clamp(spliter_, 0, std::max(0, total));
    Spliter->setSizes({upper, total - upper});
    if (Model->rowCount() > 0) SelectRow(0);
    lvLog->setFocus(Qt::OtherFocusReason);
}

bool TLogForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edSearch && event->type() == QEvent::StyleChange)
        acClearSearch->setIcon(ClearButtonIcon(edSearch));
    if (watched == mmLog && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_A && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            mmLog->selectAll();
            return true;
        }
    }
    if (watched == lvLog && event->type() == QEvent::KeyPress && Model->rowCount() > 0) {
        // Home and End go to the first and last row, as in a list; a table would stay in the row.
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Home || key->key() == Qt::Key_End) && key->modifiers() == Qt::NoModifier) {
            SelectRow(key->key() == Qt::Key_Home ? 0 : Model->rowCount() - 1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Gives -1 when nothing is selected; callers test for it before they use the row.
int TLogForm::SelectedRow() const {
    const QModelIndexList rows = lvLog->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// The row must exist. Current row and selection are set together, so arrow keys continue from
// here, and a changed selection brings lvLogChange to fill the memo.
void TLogForm::SelectRow(int row) {
    const QModelIndex index = Model->index(row, 0);
    lvLog->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    lvLog->scrollTo(index);
}

void TLogForm::lvLogChange() {
    const int row = SelectedRow();
    if (row < 0) {
        mmLog->clear();
        btDelete->setEnabled(false);
        return;
    }
    QString text = ToQString(Model->Message(row, kMaxShownBodyBytes));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const size_t total = Model->MessageBytes(row);
    if (total > kMaxShownBodyBytes)
        text += U("\n\n（本文が長いため、%1 バイトのうち先頭の %2 バイトだけを表示しています）")
                    .arg(QLocale::c().toString(static_cast<qulonglong>(total)),
                         QLocale::c().toString(static_cast<qulonglong>(kMaxShownBodyBytes)));
    mmLog->setPlainText(text);
    btDelete->setEnabled(true);
}

void TLogForm::ShowCount() {
    const QString total = QString::number(Model->EntryCount());
    // The filter is tested first, so a search without hits still reports the total, such as 0 of
    // 12. An empty list counts as "no log" only while the delete-all button is disabled; otherwise
    // it is reported as a log of 0 entries.
    if (Model->Filtering())
        StatusBar->showMessage(total + U("件のログ中") + QString::number(Model->rowCount()) + U("件が一致（") +
                               AsOfNow());
    else if (Model->EntryCount() == 0 && !btAllDelete->isEnabled())
        StatusBar->showMessage(U("ログはありません（") + AsOfNow());
    else
        StatusBar->showMessage(total + U("件のログ（") + AsOfNow());
}

void TLogForm::AppendEntry(uint8_t kind, const std::string& sender, const std::string& receiver,
                           const std::string& date, const std::string& message) {
    // The model inserts a row instead of resetting, so the selection stays on its entry, which
    // moves down by one when the new one is shown.
    Model->Prepend(kind, sender, receiver, date, message);
    btAllDelete->setEnabled(true);
    ShowCount();
}

void TLogForm::edSearchChange() {
    acClearSearch->setVisible(!edSearch->text().isEmpty());
    Model->SetFilter(edSearch->text());
    // A reset drops the selection without telling; the first match is selected afresh.
    if (Model->rowCount() > 0) SelectRow(0);
    lvLogChange();
    ShowCount();
}

void TLogForm::btAllDeleteClick() {
    if (MessageBox(
            U("保存されているログを全て消去します。\r一度消去したログを元に戻すことはできませんのでご注意ください。"
              "\r\rログを全て消去してもよろしいですか？"),
            BoxIcon::Question, BoxButtons::YesNo, this) != BoxResult::Yes)
        return;
    // An entry still waiting would otherwise be written after the deletion and come back into the
    // log.
    FlushLog();
    const TLogDeleteResult r = DeleteAllLog(LogFileName());
    // On failure the rows and the search stay as they were, matching the file that is still there.
    if (r.Status != TLogDeleteStatus::Deleted) {
        MessageBox(U("ログを削除することができませんでした。\rログファイルが存在する場合は、読み込み専用になっていな"
                     "いか、ロッ"
                     "クされていないかを確認してください。"),
                   BoxIcon::Warning, BoxButtons::Ok, this);
        return;
    }
    {
        // Clearing the box would start edSearchChange on rows that are about to go. The signal is
        // held back, and Clear resets the model's filter itself, so box and model agree.
        const QSignalBlocker block(edSearch);
        edSearch->clear();
    }
    Model->Clear();
    lvLogChange();
    btAllDelete->setEnabled(false);
    StatusBar->showMessage(U("ログはありません（") + AsOfNow());
    MessageBox(U("ログを全て削除しました。"), BoxIcon::Information, BoxButtons::Ok, this);
}

void TLogForm::btDeleteClick() {
    const int row = SelectedRow();
    if (row < 0) return;
    if (MessageBox(
            U("選択されているログを削除します。\r一度削除したログを元に戻すことはできませんのでご注意ください。\r"
              "\rログを削除してもよろしいですか？"),
            BoxIcon::Question, BoxButtons::YesNo, this) != BoxResult::Yes)
        return;
    // The box ran an event loop: a new entry may have moved the row meanwhile.
    const int current = SelectedRow();
    if (current < 0) return;
    FlushLog();  // the rows count the entries on disk
    TLogDeleteResult r;
    try {
        // The entry is removed only if the file still holds this row's entry at its place:
        // another writer may have changed the file since it was read.
        r = DeleteLogEntry(LogFileName(), Model->FileIndex(current), Model->EntryBytes(current));
    } catch (const std::bad_alloc&) {
        r = TLogDeleteResult{};
    }
    switch (r.Status) {
        case TLogDeleteStatus::Changed:
            MessageBox(U("ログファイルが変更されているため、選択されているログを削除できませんでした。\r\r"
                         "ログファイルを読み込みなおします。"),
                       BoxIcon::Warning, BoxButtons::Ok, this);
            ReloadLog();
            return;
        case TLogDeleteStatus::NoFile:
            MessageBox(U("ログファイルが存在しません。\r\rログファイルが手動で削除された可能性があります。\rログビュ"
                         "ーアを開き"
                         "なおしてください。"),
                       BoxIcon::Warning, BoxButtons::Ok, this);
            return;
        case TLogDeleteStatus::Failed:
            // The entry is still in the file, so its row stays.
            MessageBox(U("ログを削除中にエラーが発生しました。ログファイルがロックされているか、書き込み禁止になって"
                         "いる可能性が"
                         "あります。\rログを削除することが出来ませんでした。"),
                       BoxIcon::Warning, BoxButtons::Ok, this);
            return;
        case TLogDeleteStatus::NoSuchEntry:
        case TLogDeleteStatus::Deleted:
            break;
    }
    Model->RemoveRow(current);
    // The view would select the next row; the deleted one leaves no selection behind.
    lvLog->selectionModel()->clearSelection();
    lvLogChange();
    btAllDelete->setEnabled(Model->EntryCount() > 0);
    if (Model->EntryCount() == 0)
        StatusBar->showMessage(U("ログはありません（") + AsOfNow());
    else
        ShowCount();
    if (r.Status == TLogDeleteStatus::NoSuchEntry)
        MessageBox(
            U("削除対象となるログが存在しません。\r\rログファイルが手動で削除された可能性があります。\rログビューアを"
              "開きなおしてください。"),
            BoxIcon::Warning, BoxButtons::Ok, this);
}

// Keeps to one viewer at a time. The window owns itself, and FormDestroy resets LogForm, so the
// next call after closing creates a new one.
void ShowLogForm() {
    if (LogForm) {
        BringToFront(LogForm);
        return;
    }
    auto* form = new TLogForm;
    LogForm = form;
    form->show();
}

}  // namespace tw
