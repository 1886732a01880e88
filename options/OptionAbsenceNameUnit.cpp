/*
 * Asks for a new name for one absence kind, starting from its present title, and on OK refuses an
 * empty name or one held by another kind.
 */
#include "options/OptionAbsenceNameUnit.h"

#include <QLineEdit>

#include "platform/QtText.h"
#include "ui/Widgets.h"

namespace tw {

TOptionAbsenceNameForm::TOptionAbsenceNameForm(QWidget* owner, std::vector<std::string> titles, int selected)
    : TOptionEditorForm(owner, WindowCaption(QStringLiteral("オプション 不在種類名変更")),
                        QStringLiteral("新しい種類名を入力してください。"), QStringLiteral("新しい種類名"),
                        QStringLiteral("edAbsenceName")),
      titles_(std::move(titles)),
      selected_(selected) {
    setObjectName(QStringLiteral("OptionAbsenceNameForm"));
    edAbsenceName = edEdit;
    // With an index outside the list the edit stays empty and Check compares against every title.
    if (selected_ >= 0 && selected_ < static_cast<int>(titles_.size()))
        edAbsenceName->setText(ToQString(titles_[static_cast<size_t>(selected_)]));
}

bool TOptionAbsenceNameForm::Check() {
    const std::string name = TrimBlanks(Text());
    if (name.empty()) return Refuse("新しい種類名を入力してください。");
    // The selected kind is skipped, so confirming the unchanged name passes.
    for (size_t i = 0; i < titles_.size(); ++i)
        if (static_cast<int>(i) != selected_ && titles_[i] == name)
            return Refuse("指定された種類名は既に存在しています。");
    return true;
}

}  // namespace tw
