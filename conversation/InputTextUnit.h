#pragma once
// The text input request window: a service peer asks for a text of several lines.

#include <QWidget>
#include <string>

class QLabel;
class QPushButton;
class QScrollArea;
class QSplitter;
class QStatusBar;

namespace tw {

class TByteLimitedMemo;
class THeaderStrip;
class TPeerBox;
class TTellwaterNetwork;

inline constexpr int kInputTextMaxLength = 1024;
inline constexpr int kInputTextDesignedSpliter = 68;

class TInputTextForm : public QWidget {
    Q_OBJECT
public:
    // FormCreate: ownerless, geometry and "Spliter" from "InputTextWindow".
    TInputTextForm(TTellwaterNetwork& network, std::string MachineName, std::string Discrimination,
                   std::string TextDiscrimination);
    // FormDestroy: writes the geometry and "Spliter".
    ~TInputTextForm() override;

    static int OpenCount() { return openCount_; }

    THeaderStrip* pnHeader;
    TPeerBox* gbControl;
    QSplitter* Splitter;
    QScrollArea* scMessage;
    QLabel* laMessage;
    TByteLimitedMemo* mmText;
    QPushButton* btSend;
    QPushButton* btCancel;
    QStatusBar* StatusBar;

public slots:
    void mmTextChange();
    void btSendClick();
    void btCancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TTellwaterNetwork& network_;
    std::string FMachineName;
    std::string FDiscrimination;
    std::string FTextDiscrimination;
    int spliter_;
    bool shown_ = false;
    static int openCount_;
};

// ShowInputTextForm on a given engine; nullptr when the bound of open windows is reached.
TInputTextForm* OpenInputTextForm(TTellwaterNetwork& network, const std::string& HandleName,
                                  const std::string& MachineName, const std::string& Discrimination,
                                  const std::string& Message, const std::string& TextDiscrimination);

}  // namespace tw
