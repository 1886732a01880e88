#pragma once
// Adding an absence kind: a new, non-empty name that no kind has yet.

#include "options/OptionEditorForm.h"

namespace tw {

class TOptionAbsenceAddForm : public TOptionEditorForm {
    Q_OBJECT
public:
    // titles: the kinds listed now (CP932).
    TOptionAbsenceAddForm(QWidget* owner, std::vector<std::string> titles);

protected:
    bool Check() override;

private:
    QLineEdit* edAbsenceAdd;
    std::vector<std::string> titles_;
};

}  // namespace tw
