#pragma once
// The main window. It owns the tick timers that every blocking wait counts.

#include <QMainWindow>

namespace pemtra {

class TMainForm : public QMainWindow {
public:
    explicit TMainForm(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_shownOnce = false;
};

} // namespace pemtra
