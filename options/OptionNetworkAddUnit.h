#pragma once
// Adding a direct address: a valid IPv4 address, in the engine's normal form, that the
// list does not hold yet.

#include "options/OptionEditorForm.h"

namespace tw {

class TOptionNetworkAddForm : public TOptionEditorForm {
    Q_OBJECT
public:
    // addresses: the list now, each in normal form.
    TOptionNetworkAddForm(QWidget* owner, std::vector<std::string> addresses);

protected:
    bool Check() override;

private:
    QLineEdit* edNetworkAdd;
    std::vector<std::string> addresses_;
};

}  // namespace tw
