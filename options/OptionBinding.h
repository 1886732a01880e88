#pragma once
// Which control of the options dialog shows which setting, and how: one row per
// control, naming the control by its object name. Loading the dialog, Apply's
// enabling and the values Apply takes all go through these rows, so a setting with a
// control of its own is added here (and on its page) and nowhere else in the dialog.
// The lists edited through their own dialogs (the absence kinds and their messages,
// the direct addresses) are not rows: the dialog keeps them by hand.

#include <functional>
#include <span>
#include <string>

#include "core/Settings.h"

class QObject;
class QWidget;

namespace tw {

enum class TBindingKind {
    Check,   // a check box: ticked exactly when the flag is on
    Radio,   // a radio button: selected exactly when the setting has Value
    Edit,    // a line edit: the text
    Number,  // a line edit: the decimal number; text that is no number keeps the previous value
    Index,   // a drop-down list: the item index; an index outside the list selects none
};

struct TOptionBinding {
    const char* Control;  // the control's object name
    const char* Key;      // the key of "Option" the control shows, numbered keys with their number
    TBindingKind Kind;
    bool TOptions::*Flag = nullptr;                  // Check, and Radio of a flag (Value 1 or 0)
    int32_t TOptions::*Number = nullptr;             // Number, Index, and Radio of a number
    std::string& (*Text)(TOptionsShown&) = nullptr;  // Edit
    int32_t Value = 0;                               // Radio
};

// Every bound control, page by page in the order the pages show them.
std::span<const TOptionBinding> OptionBindings();

// The row's control among the dialog's children; a row without its control, or with a
// control of another kind, is a mistake of the program and throws std::logic_error.
QWidget* BoundControl(const QWidget& dialog, const TOptionBinding& row);
// Shows the row's setting of values in the control.
void LoadBinding(QWidget* control, const TOptionBinding& row, const TOptionsShown& values);
// The control's value into the row's setting of values (a radio button that is not
// selected leaves it alone: the selected one of its group sets it).
void SaveBinding(const QWidget* control, const TOptionBinding& row, TOptionsShown& values);
// Calls changed on every change of the control by the user or the program; Enter in a
// line edit calls enter.
void ConnectBinding(QWidget* control, const TOptionBinding& row, QObject* context,
                    const std::function<void()>& changed, const std::function<void()>& enter);

}  // namespace tw
