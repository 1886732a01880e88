#pragma once
// The options dialog's view of the main window and the event window: the main window
// makes one for itself and hands it to the dialog it opens.

#include "ui/OptionTarget.h"

namespace tw {

class TMainForm;

class TMainWindowOptionTarget final : public TOptionTarget {
public:
    explicit TMainWindowOptionTarget(TMainForm& form) : form_(form) {}

    TTellwaterNetwork& Engine() override;
    void SetMainTopMost(bool on) override;
    void SetEventTopMost(bool on) override;
    void BuildAbsenceMenus() override;
    void ApplyTaskbarMode() override;
    void ShowError(const std::string& text) override;

private:
    TMainForm& form_;
};

}  // namespace tw
