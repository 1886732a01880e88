#pragma once
// The absence-message window: the absence message another user sent back on request.

#include <QWidget>
#include <string>

class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace tw {

class THeaderStrip;
class TPeerBox;

class TAbsenceForm : public QWidget {
    Q_OBJECT
public:
    // FormCreate: ownerless, geometry from "AbsenceWindow".
    TAbsenceForm(std::string MachineName, std::string Discrimination);
    // FormDestroy: writes the geometry.
    ~TAbsenceForm() override;

    static int OpenCount() { return openCount_; }

    THeaderStrip* pnHeader;
    TPeerBox* gbSender;
    QPlainTextEdit* mmAbsenceMessage;
    QPushButton* btSend;
    QPushButton* btClose;
    QStatusBar* StatusBar;

public slots:
    void btSendClick();
    void btCloseClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string FMachineName;
    std::string FDiscrimination;
    static int openCount_;
};

}  // namespace tw
