#pragma once
// The selection request window: a service peer asks for one entry of a list.

#include <string>
#include <vector>

#include "conversation/InputRequestUnit.h"

class QListWidget;

namespace tw {

class TInputSelectForm : public TInputRequestForm, public TRemoteWindowCount<TInputSelectForm> {
    Q_OBJECT
public:
    // FormCreate: ownerless, geometry and "Spliter" from "InputSelectWindow".
    TInputSelectForm(TTellwaterNetwork& network, std::string MachineName, std::string Discrimination,
                     std::string SelectDiscrimination);

    // Choice i of the "&:" list with return value i (empty where the return list is
    // shorter); an empty choice ends the list. The first entry is selected.
    void SetChoices(const std::string& SelectList, const std::string& SelectReturn);
    const std::vector<std::string>& ReturnValues() const { return FSelectReturn; }

    QListWidget* lbSelect;

public slots:
    void lbSelectDblClick();
    void btSendClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<std::string> FSelectReturn;
};

// Opens a request window that answers through the engine that raised the request;
// nullptr when the bound of open windows is reached.
TInputSelectForm* ShowInputSelectForm(TTellwaterNetwork& network, const std::string& HandleName,
                                      const std::string& MachineName, const std::string& Discrimination,
                                      const std::string& Message, const std::string& SelectList,
                                      const std::string& SelectReturn, const std::string& SelectDiscrimination);

}  // namespace tw
