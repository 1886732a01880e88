#pragma once
// The about window: the program's name, version, credits and two links.

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

namespace tw {

class TVersionForm : public QWidget {
    Q_OBJECT
public:
    TVersionForm();
    ~TVersionForm() override;  // clears VersionForm

    QFrame* pnPanel;
    QWidget* pbLogo;
    QLabel* laTitle;
    QLabel* Label1;
    QLabel* Label6;
    QLabel* Label5;
    QLabel* laURL;
    QLabel* laMailAddress;
    QPushButton* btClose;

public slots:
    void laURLClick();
    void laMailAddressClick();
    void btCloseClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The about window while it exists, else nullptr.
extern TVersionForm* VersionForm;

inline constexpr const char* kHomePageUrl = "https://tellwater2.example.net/";
inline constexpr const char* kMailAddress = "tellwater2@example.net";

// Opens the about window topmost, or brings the open one to the front.
void ShowVersionForm();

}  // namespace tw
