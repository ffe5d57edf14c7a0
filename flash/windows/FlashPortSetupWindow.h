#pragma once
// TSerialSetup2, the flash tool's "Preferences": the COM port of the flash
// port. OK opens the chosen port and keeps it only when it opens; Cancel puts
// back the port shown at opening.

#include <QDialog>
#include <cstdint>

class QComboBox;
class QPushButton;

namespace pemtra {

class TSerialSetup2 : public QDialog {
    Q_OBJECT
public:
    explicit TSerialSetup2(QWidget *parent = nullptr);

    void OKBTNClick();
    void CANCELClick();
    // The text of the port chosen in Comport2.
    QString PortText() const;

    QComboBox *Comport2 = nullptr;
    QPushButton *ok_button = nullptr;
    QPushButton *cancel_button = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void reject() override;

private:
    void ShowPortIndex();
    uint16_t PortIndexOnShow = 0;
};

extern TSerialSetup2 *SerialSetup2;

} // namespace pemtra
