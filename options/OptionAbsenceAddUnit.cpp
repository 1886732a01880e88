/*
 * Asks for the name of a new absence kind through the shared editor form and accepts it only if,
 * once trimmed, it is non-empty and equals none of the titles copied in at construction.
 */
#include "options/OptionAbsenceAddUnit.h"

#include <algorithm>

#include "ui/Widgets.h"

namespace tw {

TOptionAbsenceAddForm::TOptionAbsenceAddForm(QWidget* owner, std::vector<std::string> titles)
    : TOptionEditorForm(owner, WindowCaption(QStringLiteral("オプション 不在種類名追加")),
                        QStringLiteral("追加する不在の種類名を入力してください。"), QStringLiteral("追加する種類名"),
                        QStringLiteral("edAbsenceAdd")),
      titles_(std::move(titles)) {
    setObjectName(QStringLiteral("OptionAbsenceAddForm"));
    edAbsenceAdd = edEdit;
}

bool TOptionAbsenceAddForm::Check() {
    const std::string name = TrimBlanks(Text());
    if (name.empty()) return Refuse("追加する種類名を入力してください。");
    // The comparison is exact, so names differing only in letter case count as different.
    if (std::find(titles_.begin(), titles_.end(), name) != titles_.end())
        return Refuse("指定された種類名は既に存在しています。");
    return true;
}

}  // namespace tw
