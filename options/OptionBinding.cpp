#include "options/OptionBinding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <stdexcept>

#include "network/WireFormat.h"
#include "platform/QtText.h"

namespace tw {
namespace {

using K = TBindingKind;

constexpr TOptionBinding CheckRow(const char* control, const char* key, bool TOptions::*flag) {
    return {control, key, K::Check, flag};
}
constexpr TOptionBinding FlagRadio(const char* control, const char* key, bool TOptions::*flag, bool value) {
    return {control, key, K::Radio, flag, nullptr, nullptr, value ? 1 : 0};
}
constexpr TOptionBinding NumberRadio(const char* control, const char* key, int32_t TOptions::*number, int32_t value) {
    return {control, key, K::Radio, nullptr, number, nullptr, value};
}
constexpr TOptionBinding NumberRow(const char* control, const char* key, int32_t TOptions::*number) {
    return {control, key, K::Number, nullptr, number};
}
constexpr TOptionBinding IndexRow(const char* control, const char* key, int32_t TOptions::*number) {
    return {control, key, K::Index, nullptr, number};
}
template <size_t N>
std::string& SoundFile(TOptionsShown& v) {
    return v.SoundFiles[N];
}
std::string& HandleName(TOptionsShown& v) {
    return v.HandleName;
}

const TOptionBinding kBindings[] = {
    // Profile.
    {"edHandleName", "HandleName", K::Edit, nullptr, nullptr, &HandleName},
    // Events.
    CheckRow("cbEventOtherLogin", "EventOtherLogin", &TOptions::EventOtherLogin),
    CheckRow("cbEventOtherLogout", "EventOtherLogout", &TOptions::EventOtherLogout),
    CheckRow("cbEventOtherAbsence", "EventOtherAbsence", &TOptions::EventOtherAbsence),
    CheckRow("cbEventOtherNonAbsence", "EventOtherNonAbsence", &TOptions::EventOtherNonAbsence),
    CheckRow("cbEventRecv", "EventRecv", &TOptions::EventRecv),
    CheckRow("cbEventMessageOpen", "EventMessageOpen", &TOptions::EventMessageOpen),
    FlagRadio("rbEventShowCenter", "EventShowCenter", &TOptions::EventShowCenter, true),
    FlagRadio("rbEventShowSame", "EventShowCenter", &TOptions::EventShowCenter, false),
    CheckRow("cbEventShowTopMost", "EventShowTopMost", &TOptions::EventShowTopMost),
    CheckRow("cbEventAutoClose", "EventAutoClose", &TOptions::EventAutoClose),
    NumberRow("edEventAutoCloseTime", "EventAutoCloseTime", &TOptions::EventAutoCloseTime),
    // Customise.
    CheckRow("cbCustomizeTaskTray", "CustomizeTaskTray", &TOptions::CustomizeTaskTray),
    CheckRow("cbCustomizeTaskBar", "CustomizeTaskBar", &TOptions::CustomizeTaskBar),
    CheckRow("cbCustomizeRecvWithMessage", "CustomizeRecvWithMessage", &TOptions::CustomizeRecvWithMessage),
    CheckRow("cbCustomizeLog", "CustomizeLog", &TOptions::CustomizeLog),
    CheckRow("cbCustomizeStartLogin", "CustomizeStartLogin", &TOptions::CustomizeStartLogin),
    CheckRow("cbCustomizeStartFormHide", "CustomizeStartFormHide", &TOptions::CustomizeStartFormHide),
    CheckRow("cbCustomizeAutoRecv", "CustomizeAutoRecv", &TOptions::CustomizeAutoRecv),
    CheckRow("cbCustomizeReplyHide", "CustomizeReplyHide", &TOptions::CustomizeReplyHide),
    CheckRow("cbCustomizeSendHide", "CustomizeSendHide", &TOptions::CustomizeSendHide),
    CheckRow("cbCustomizeShowTopMost", "CustomizeShowTopMost", &TOptions::CustomizeShowTopMost),
    // Effects.
    NumberRadio("rbCustomizeSoundOff", "CustomizeSoundKind", &TOptions::CustomizeSoundKind, 0),
    NumberRadio("rbCustomizeSoundBeep", "CustomizeSoundKind", &TOptions::CustomizeSoundKind, 1),
    NumberRadio("rbCustomizeSoundWave", "CustomizeSoundKind", &TOptions::CustomizeSoundKind, 2),
    {"edCustomizeSoundFile1", "CustomizeSoundFile0", K::Edit, nullptr, nullptr, &SoundFile<0>},
    {"edCustomizeSoundFile2", "CustomizeSoundFile1", K::Edit, nullptr, nullptr, &SoundFile<1>},
    {"edCustomizeSoundFile3", "CustomizeSoundFile2", K::Edit, nullptr, nullptr, &SoundFile<2>},
    IndexRow("cbAnimationMouse", "AnimationMouse", &TOptions::AnimationMouse),
    // Network.
    CheckRow("cbNetworkPort", "NetworkPort", &TOptions::NetworkPort),
    NumberRow("edNetworkPortNo", "NetworkPortNo", &TOptions::NetworkPortNo),
};

int32_t SettingOf(const TOptionBinding& row, const TOptionsShown& v) {
    return row.Flag ? (v.Options.*row.Flag ? 1 : 0) : v.Options.*row.Number;
}

void SetSetting(const TOptionBinding& row, TOptionsShown& v, int32_t value) {
    if (row.Flag)
        v.Options.*row.Flag = value != 0;
    else
        v.Options.*row.Number = value;
}

template <class W>
W* As(QWidget* control, const TOptionBinding& row) {
    auto* w = qobject_cast<W*>(control);
    if (!w) throw std::logic_error(std::string("options dialog: ") + row.Control + " is not of its row's kind");
    return w;
}

}  // namespace

std::span<const TOptionBinding> OptionBindings() {
    return kBindings;
}

QWidget* BoundControl(const QWidget& dialog, const TOptionBinding& row) {
    auto* control = dialog.findChild<QWidget*>(QString::fromLatin1(row.Control));
    if (!control) throw std::logic_error(std::string("options dialog: no control ") + row.Control);
    switch (row.Kind) {
        case K::Check:
            return As<QCheckBox>(control, row);
        case K::Radio:
            return As<QRadioButton>(control, row);
        case K::Edit:
        case K::Number:
            return As<QLineEdit>(control, row);
        case K::Index:
            return As<QComboBox>(control, row);
    }
    return control;
}

void LoadBinding(QWidget* control, const TOptionBinding& row, const TOptionsShown& values) {
    switch (row.Kind) {
        case K::Check:
            static_cast<QCheckBox*>(control)->setChecked(SettingOf(row, values) != 0);
            break;
        case K::Radio:
            // The group's first button is selected as designed until one matches: an
            // exclusive group never has none selected.
            if (SettingOf(row, values) == row.Value) static_cast<QRadioButton*>(control)->setChecked(true);
            break;
        case K::Edit:
            // The accessor serves loading and saving; loading only reads through it.
            static_cast<QLineEdit*>(control)->setText(ToQString(row.Text(const_cast<TOptionsShown&>(values))));
            break;
        case K::Number:
            static_cast<QLineEdit*>(control)->setText(QString::number(SettingOf(row, values)));
            break;
        case K::Index: {
            auto* list = static_cast<QComboBox*>(control);
            const int32_t i = SettingOf(row, values);
            list->setCurrentIndex(i >= 0 && i < list->count() ? i : -1);
            break;
        }
    }
}

void SaveBinding(const QWidget* control, const TOptionBinding& row, TOptionsShown& values) {
    switch (row.Kind) {
        case K::Check:
            SetSetting(row, values, static_cast<const QCheckBox*>(control)->isChecked() ? 1 : 0);
            break;
        case K::Radio:
            if (static_cast<const QRadioButton*>(control)->isChecked()) SetSetting(row, values, row.Value);
            break;
        case K::Edit:
            row.Text(values) = FromQString(static_cast<const QLineEdit*>(control)->text());
            break;
        case K::Number:
            if (const auto n = wire::ParseDecimal(static_cast<const QLineEdit*>(control)->text().toStdString()))
                SetSetting(row, values, *n);
            break;
        case K::Index: {
            const int i = static_cast<const QComboBox*>(control)->currentIndex();
            if (i >= 0) SetSetting(row, values, i);
            break;
        }
    }
}

void ConnectBinding(QWidget* control, const TOptionBinding& row, QObject* context,
                    const std::function<void()>& changed, const std::function<void()>& enter) {
    switch (row.Kind) {
        case K::Check:
        case K::Radio:
            QObject::connect(static_cast<QAbstractButton*>(control), &QAbstractButton::toggled, context,
                             [changed](bool) { changed(); });
            break;
        case K::Edit:
        case K::Number: {
            auto* edit = static_cast<QLineEdit*>(control);
            QObject::connect(edit, &QLineEdit::textChanged, context, [changed](const QString&) { changed(); });
            QObject::connect(edit, &QLineEdit::returnPressed, context, enter);
            break;
        }
        case K::Index:
            QObject::connect(static_cast<QComboBox*>(control), &QComboBox::currentIndexChanged, context,
                             [changed](int) { changed(); });
            break;
    }
}

}  // namespace tw
