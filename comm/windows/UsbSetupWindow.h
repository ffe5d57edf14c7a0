#pragma once
// "USB Connection": three steps that show how to find the COM port of a
// USB-serial converter, in one version for newer systems and one for older.

#include <QDialog>

class QTabWidget;

namespace pemtra {

class TUSBSetup : public QDialog {
    Q_OBJECT

public:
    explicit TUSBSetup(QWidget *parent = nullptr);

    // The newer systems' steps are for every system from major version 6 on,
    // and for every system that is not of the older family at all.
    static bool UsesNewerSystemSteps();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QTabWidget *buildSteps(const char *name, const char *nextPrefix, bool newerSystem);

    QTabWidget *WindowVISTATabs = nullptr;
    QTabWidget *WindowXPTabs = nullptr;
};

} // namespace pemtra
