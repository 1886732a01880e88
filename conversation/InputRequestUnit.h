#pragma once
// What the three input request windows (one line, text, selection) share: a service
// peer asks for a value, the window answers it with InputReturn or is cancelled.

#include <QWidget>
#include <functional>
#include <string>

#include "conversation/ConversationWidgets.h"

namespace tw {

class TTellwaterNetwork;

class TInputRequestForm : public QWidget {
    Q_OBJECT
public:
    // FormDestroy: writes the geometry, and "Spliter" where the window has a splitter.
    ~TInputRequestForm() override;

    THeaderStrip* pnHeader;
    TPeerBox* gbControl;
    // The message above the lower pane; nullptr in a window without one.
    QSplitter* Splitter = nullptr;
    QScrollArea* scMessage = nullptr;
    QLabel* laMessage = nullptr;
    QPushButton* btSend = nullptr;
    QPushButton* btCancel = nullptr;
    QStatusBar* StatusBar = nullptr;

    // The request's sender and message shown, the window brought to the front.
    void Present(const std::string& HandleName, const std::string& Message);

public slots:
    void btCancelClick();

protected:
    // FormCreate, first part: ownerless, the header strip and the "制御先" box. The
    // answer goes back under ReturnDiscrimination.
    TInputRequestForm(const char* objectName, const TWindowSection& section, TTellwaterNetwork& network,
                      std::string MachineName, std::string Discrimination, std::string ReturnDiscrimination);
    // Splitter with the message area above and the pane makeLower puts in it below;
    // "Spliter" of the window's section gives the lower pane's height.
    void NewMessageSplitter(const std::function<QWidget*(QSplitter*)>& makeLower);
    // FormCreate, last part: status bar and the send/cancel row, the body (peer box,
    // main taking the height, extra below it when given, buttons), the geometry.
    void FinishLayout(QWidget* main, QLayout* extra = nullptr);

    void showEvent(QShowEvent* event) override;

    // The offline refusal; true when logged in.
    bool Online();
    // The refusals of a typed answer (see CheckOutgoingText); true when it may go.
    bool CheckAnswer(const std::string& text, const QString& subject, QWidget* input);
    // InputReturn of the value, and the window closes.
    void Answer(const std::string& value);

private:
    TTellwaterNetwork& network_;
    const TWindowSection& section_;
    std::string FMachineName;
    std::string FDiscrimination;
    std::string FReturnDiscrimination;
    int spliter_ = 0;
    bool shown_ = false;
};

}  // namespace tw
