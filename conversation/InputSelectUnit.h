#pragma once
// The selection request window: a service peer asks for one entry of a list.

#include <QWidget>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;
class QSplitter;
class QStatusBar;

namespace tw {

class THeaderStrip;
class TPeerBox;
class TTellwaterNetwork;

inline constexpr int kInputSelectDesignedSpliter = 64;

class TInputSelectForm : public QWidget {
    Q_OBJECT
public:
    // FormCreate: ownerless, geometry and "Spliter" from "InputSelectWindow".
    TInputSelectForm(TTellwaterNetwork& network, std::string MachineName, std::string Discrimination,
                     std::string SelectDiscrimination);
    // FormDestroy: writes the geometry and "Spliter".
    ~TInputSelectForm() override;

    // Choice i of the "&:" list with return value i (empty where the return list is
    // shorter); an empty choice ends the list. The first entry is selected.
    void SetChoices(const std::string& SelectList, const std::string& SelectReturn);
    const std::vector<std::string>& ReturnValues() const { return FSelectReturn; }

    static int OpenCount() { return openCount_; }

    THeaderStrip* pnHeader;
    TPeerBox* gbControl;
    QSplitter* Splitter;
    QScrollArea* scMessage;
    QLabel* laMessage;
    QListWidget* lbSelect;
    QPushButton* btSend;
    QPushButton* btCancel;
    QStatusBar* StatusBar;

public slots:
    void lbSelectDblClick();
    void btSendClick();
    void btCancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TTellwaterNetwork& network_;
    std::string FMachineName;
    std::string FDiscrimination;
    std::string FSelectDiscrimination;
    std::vector<std::string> FSelectReturn;
    int spliter_;
    bool shown_ = false;
    static int openCount_;
};

// ShowInputSelectForm on a given engine; nullptr when the bound of open windows is reached.
TInputSelectForm* OpenInputSelectForm(TTellwaterNetwork& network, const std::string& HandleName,
                                      const std::string& MachineName, const std::string& Discrimination,
                                      const std::string& Message, const std::string& SelectList,
                                      const std::string& SelectReturn, const std::string& SelectDiscrimination);

}  // namespace tw
