#pragma once
// The text input request window: a service peer asks for a text of several lines.

#include <string>

#include "conversation/InputRequestUnit.h"

namespace tw {

inline constexpr int kInputTextMaxLength = 1024;

class TInputTextForm : public TInputRequestForm, public TRemoteWindowCount<TInputTextForm> {
    Q_OBJECT
public:
    // FormCreate: ownerless, geometry and "Spliter" from "InputTextWindow".
    TInputTextForm(TTellwaterNetwork& network, std::string MachineName, std::string Discrimination,
                   std::string TextDiscrimination);

    TByteLimitedMemo* mmText;

public slots:
    void mmTextChange();
    void btSendClick();

protected:
    void showEvent(QShowEvent* event) override;
};

// Opens a request window that answers through the engine that raised the request;
// nullptr when the bound of open windows is reached.
TInputTextForm* ShowInputTextForm(TTellwaterNetwork& network, const std::string& HandleName,
                                  const std::string& MachineName, const std::string& Discrimination,
                                  const std::string& Message, const std::string& TextDiscrimination);

}  // namespace tw
