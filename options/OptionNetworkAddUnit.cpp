/*
 * Asks for one IPv4 address and closes as accepted only when it is filled in, well formed and new
 * to the list. The tests run in that order, and the first failure warns and keeps the dialog open.
 */
#include "options/OptionNetworkAddUnit.h"

#include <QLineEdit>
#include <algorithm>

#include "network/TellwaterNetwork.h"
#include "platform/QtText.h"
#include "ui/Widgets.h"

namespace tw {

TOptionNetworkAddForm::TOptionNetworkAddForm(QWidget* owner, std::vector<std::string> addresses)
    : TOptionEditorForm(owner, WindowCaption(QStringLiteral("オプション IPアドレス追加")),
                        QStringLiteral("追加するIPアドレスを入力してください。"),
                        QStringLiteral("追加するIPアドレス"), QStringLiteral("edNetworkAdd"), new TAsciiLine),
      addresses_(std::move(addresses)) {
    setObjectName(QStringLiteral("OptionNetworkAddForm"));
    edNetworkAdd = edEdit;
    // Fifteen characters hold the longest dotted address, 255.255.255.255.
    edNetworkAdd->setMaxLength(15);
    edNetworkAdd->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhPreferNumbers | Qt::ImhNoPredictiveText);
}

bool TOptionNetworkAddForm::Check() {
    std::string address = Text();
    if (address.empty()) return Refuse("追加するIPアドレスを入力してください。");
    if (!TTellwaterNetwork::CheckIPAddress(address)) return Refuse("IPアドレスの入力形式が正しくありません。");
    // The caller reads Text() after closing, so the checked form must be back in the edit.
    edNetworkAdd->setText(ToQString(address));
    if (std::find(addresses_.begin(), addresses_.end(), address) != addresses_.end())
        return Refuse("指定されたIPアドレスは既に存在しています。");
    return true;
}

}  // namespace tw
