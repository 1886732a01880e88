#pragma once
// The one-line input request window: a service peer asks for one line of text.

#include <QWidget>
#include <string>

class QLabel;
class QPushButton;
class QScrollArea;
class QStatusBar;

namespace tw {

class TByteLimitedLine;
class THeaderStrip;
class TPeerBox;
class TTellwaterNetwork;

inline constexpr int kInputLineMaxLength = 255;

class TInputLineForm : public QWidget {
    Q_OBJECT
public:
    // FormCreate: ownerless, geometry from "InputLineWindow".
    TInputLineForm(TTellwaterNetwork& network, std::string MachineName, std::string Discrimination,
                   std::string LineDiscrimination);
    // FormDestroy: writes the geometry.
    ~TInputLineForm() override;

    static int OpenCount() { return openCount_; }

    THeaderStrip* pnHeader;
    TPeerBox* gbControl;
    QScrollArea* scMessage;
    QLabel* laMessage;
    QLabel* plLine;  // the request's description
    TByteLimitedLine* mmLine;
    QPushButton* btSend;
    QPushButton* btCancel;
    QStatusBar* StatusBar;

public slots:
    void mmLineChange();
    void btSendClick();
    void btCancelClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TTellwaterNetwork& network_;
    std::string FMachineName;
    std::string FDiscrimination;
    std::string FLineDiscrimination;
    static int openCount_;
};

// ShowInputLineForm on a given engine; nullptr when the bound of open windows is reached.
TInputLineForm* OpenInputLineForm(TTellwaterNetwork& network, const std::string& HandleName,
                                  const std::string& MachineName, const std::string& Discrimination,
                                  const std::string& Message, const std::string& MessageLine,
                                  const std::string& LineDiscrimination);

}  // namespace tw
