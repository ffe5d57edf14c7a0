#pragma once
// The setup wizards' example pages: fixed pictures and texts with one close
// button, made once at start and shown modally by the wizards' "Example"
// buttons. The only state they keep is the active tab.

#include <QDialog>
#include <QStringList>

class QPushButton;
class QStackedWidget;
class QTabBar;

namespace pemtra {

class WizardExampleWindow : public QDialog {
    Q_OBJECT
public:
    QPushButton *F3OK = nullptr;
    QTabBar *Tabs = nullptr;  // none on a page without tabs

    // The tab shown, -1 when none is (a position the page has no tab for).
    int ActiveTab() const { return m_activeTab; }
    // Shows `tab`'s picture; a position without a tab shows none.
    void OpenOnTab(int tab);

protected:
    WizardExampleWindow(const QString &objectName, const QString &caption, const QStringList &texts,
                        const QStringList &tabCaptions, QWidget *parent);

private:
    QStackedWidget *m_pages = nullptr;
    int m_activeTab = 0;
};

class TWExample : public WizardExampleWindow {
    Q_OBJECT
public:
    explicit TWExample(QWidget *parent = nullptr);
};

class TWExample2 : public WizardExampleWindow {
    Q_OBJECT
public:
    explicit TWExample2(QWidget *parent = nullptr);

protected:
    // The delta start level exists from software-version index 5 on.
    void showEvent(QShowEvent *event) override;
};

class TWExample3 : public WizardExampleWindow {
    Q_OBJECT
public:
    explicit TWExample3(QWidget *parent = nullptr);
};

class TWExample4 : public WizardExampleWindow {
    Q_OBJECT
public:
    explicit TWExample4(QWidget *parent = nullptr);
};

class TWExample5 : public WizardExampleWindow {
    Q_OBJECT
public:
    explicit TWExample5(QWidget *parent = nullptr);
};

class TWExample6 : public WizardExampleWindow {
    Q_OBJECT
public:
    explicit TWExample6(QWidget *parent = nullptr);
};

class TWExample7 : public WizardExampleWindow {
    Q_OBJECT
public:
    explicit TWExample7(QWidget *parent = nullptr);
    // The 0 to 10 V wiring for the signal type's list position 0, the current loop otherwise.
    void OpenForSignalType(int listPosition);
};

// Made at program start; nullptr before and after.
extern TWExample *WExample;
extern TWExample2 *WExample2;
extern TWExample3 *WExample3;
extern TWExample4 *WExample4;
extern TWExample5 *WExample5;
extern TWExample6 *WExample6;
extern TWExample7 *WExample7;

} // namespace pemtra
