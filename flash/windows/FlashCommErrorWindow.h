#pragma once
// TERRFORMFLASH: the flash tool's error window. It shows why a frame was not
// confirmed and asks Retry or Abort; Ignore is never offered.

#include "flash/FlashProtocol.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace pemtra {

class TERRFORMFLASH : public QDialog, public FlashErrorWindow {
    Q_OBJECT
public:
    // Registers itself as the flash protocol's error window for as long as it lives.
    explicit TERRFORMFLASH(QWidget *parent = nullptr);
    ~TERRFORMFLASH() override;

    int ShowFlashCommError(const QString &message) override;

    void RETRYBClick();
    void ABORTBClick();

    QLabel *ErrMes = nullptr;
    QPushButton *ABORTB = nullptr;
    QPushButton *IGNORE = nullptr;
    QPushButton *RETRYB = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    // The close box and Escape answer Abort.
    void reject() override;

private:
    int Answer = FlashAbort;
};

extern TERRFORMFLASH *ERRFORMFLASH;

} // namespace pemtra
