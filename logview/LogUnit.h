#pragma once
// The log viewer: the entries of "Tellwater2.LOG" newest first, the body of the
// selected one, a search over sender, receiver and body, and deleting one entry or the
// whole log. One at a time; LogForm names it while it exists.

#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

class QAction;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTableView;

namespace tw {

class THeaderStrip;
class TLogModel;

class TLogForm : public QWidget {
    Q_OBJECT
public:
    TLogForm();
    ~TLogForm() override;

    // A new entry on top; the selection and the memo stay as they are.
    void AppendEntry(uint8_t kind, const std::string& sender, const std::string& receiver, const std::string& date,
                     const std::string& message);

    THeaderStrip* pnHeader = nullptr;
    QLineEdit* edSearch = nullptr;
    QAction* acClearSearch = nullptr;  // the search field's clear button, shown while it holds text
    QTableView* lvLog = nullptr;
    QSplitter* Spliter = nullptr;
    QPlainTextEdit* mmLog = nullptr;
    QPushButton* btAllDelete = nullptr;
    QPushButton* btDelete = nullptr;
    QPushButton* btClose = nullptr;
    QStatusBar* StatusBar = nullptr;
    TLogModel* Model = nullptr;
    std::vector<QPixmap> ilLog;  // send normal and disabled, received normal and disabled

    // The row selected, or -1.
    int SelectedRow() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void FormCreate();
    void FormShow();
    void KeepListHeight();
    void FormDestroy();
    void LoadLog();
    // After a change by another writer: the rows as the file now holds them.
    void ReloadLog();
    void lvLogChange();
    void btAllDeleteClick();
    void btDeleteClick();
    void edSearchChange();
    // "n件のログ（…現在）", or the matches under a filter, or "ログはありません（…現在）".
    void ShowCount();
    void SelectRow(int row);

    bool firstShow_ = true;
    int spliter_ = 0;
};

}  // namespace tw
