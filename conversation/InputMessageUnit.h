#pragma once
// The notice window: a service peer shows a text; nothing is answered.

#include <QWidget>
#include <string>

class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace tw {

class THeaderStrip;
class TPeerBox;

class TInputMessageForm : public QWidget {
    Q_OBJECT
public:
    // FormCreate: ownerless, geometry from "InputMessageWindow".
    TInputMessageForm();
    // FormDestroy: writes the geometry.
    ~TInputMessageForm() override;

    static int OpenCount() { return openCount_; }

    THeaderStrip* pnHeader;
    TPeerBox* gbSender;
    QPlainTextEdit* mmRecvMessage;
    QPushButton* btClose;
    QStatusBar* StatusBar;

public slots:
    void btCloseClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static int openCount_;
};

}  // namespace tw
