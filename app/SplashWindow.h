#pragma once
// The splash window shown while the program starts; the main window frees it
// one second after it was first shown.

#include <QWidget>

class QLabel;

namespace pemtra {

class TLOADING : public QWidget {
public:
    explicit TLOADING(QWidget *parent = nullptr);

    // Clicking the picture hides the splash early.
    void Image1Click();

    QLabel *Image1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};

// The splash while it exists.
extern TLOADING *LOADING;

} // namespace pemtra
