#pragma once
// Renaming the selected absence kind: a non-empty name that no other kind has.

#include "options/OptionEditorForm.h"

namespace tw {

class TOptionAbsenceNameForm : public TOptionEditorForm {
    Q_OBJECT
public:
    // titles: the kinds listed now (CP932); selected: the one being renamed.
    TOptionAbsenceNameForm(QWidget* owner, std::vector<std::string> titles, int selected);

protected:
    bool Check() override;

private:
    QLineEdit* edAbsenceName;
    std::vector<std::string> titles_;
    int selected_;
};

}  // namespace tw
