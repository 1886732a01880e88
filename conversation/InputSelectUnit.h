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

// ShowInputSelectForm on a given engine; nullptr when the bound of open windows is reached.
TInputSelectForm* OpenInputSelectForm(TTellwaterNetwork& network, const std::string& HandleName,
                                      const std::string& MachineName, const std::string& Discrimination,
                                      const std::string& Message, const std::string& SelectList,
                                      const std::string& SelectReturn, const std::string& SelectDiscrimination);

}  // namespace tw
