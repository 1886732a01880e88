#pragma once
// The one-line input request window: a service peer asks for one line of text.

#include <string>

#include "conversation/InputRequestUnit.h"

namespace tw {

inline constexpr int kInputLineMaxLength = 255;

class TInputLineForm : public TInputRequestForm, public TRemoteWindowCount<TInputLineForm> {
    Q_OBJECT
public:
    // FormCreate: ownerless, geometry from "InputLineWindow".
    TInputLineForm(TTellwaterNetwork& network, std::string MachineName, std::string Discrimination,
                   std::string LineDiscrimination);

    QLabel* plLine;  // the request's description
    TByteLimitedLine* mmLine;

public slots:
    void mmLineChange();
    void btSendClick();

protected:
    void showEvent(QShowEvent* event) override;
};

// Opens a request window that answers through the engine that raised the request;
// nullptr when the bound of open windows is reached.
TInputLineForm* ShowInputLineForm(TTellwaterNetwork& network, const std::string& HandleName,
                                  const std::string& MachineName, const std::string& Discrimination,
                                  const std::string& Message, const std::string& MessageLine,
                                  const std::string& LineDiscrimination);

}  // namespace tw
