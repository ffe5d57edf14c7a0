#pragma once
// "Results...": after a wizard handed its parameters over, or after the main
// window read or loaded a full set, it offers viewing, printing and saving
// the parameter set. Made for each use and freed; choosing a function leaves
// it open.

#include <QDialog>
#include <array>

class QPushButton;

namespace pemtra::platform {
class TLink;
}

namespace pemtra {

// Printing the full program view without opening the overview, which the
// parameter editing windows own; the program registers it at start.
class ParameterReportPrinter {
public:
    virtual ~ParameterReportPrinter() = default;
    virtual void PrintAllParameters() = 0;
};

// nullptr takes it away.
void RegisterParameterReportPrinter(ParameterReportPrinter *printer);

class TWizardView : public QDialog {
    Q_OBJECT
public:
    explicit TWizardView(QWidget *parent = nullptr);

    std::array<QPushButton *, 4> Images{};      // Image1..Image4
    std::array<platform::TLink *, 4> Links{};   // OvcURL1..OvcURL4
    QPushButton *CloseB = nullptr;

    void Image1Click();
    void Image2Click();
    void Image3Click();
    void Image4Click();
};

} // namespace pemtra
