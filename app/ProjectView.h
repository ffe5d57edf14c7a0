#pragma once
// "New Project...": what to do first with a new project. New shows it after
// the project was set up; each choice is a picture and a link that run the
// same handler.

#include <QDialog>
#include <array>

class QPushButton;

namespace pemtra {

namespace platform {
class TLink;
}

enum class ProjectChoice { SetupWizard, ViewParameters, PrintParameters, ReadParameters };

class TProjectView : public QDialog {
public:
    explicit TProjectView(QWidget *parent = nullptr);

    // The links' and pictures' one handler.
    void ChoiceClick(ProjectChoice choice);

    // In the order of ProjectChoice.
    std::array<platform::TLink *, 4> Links{};
    std::array<QPushButton *, 4> Pictures{};
    QPushButton *CloseB = nullptr;

private:
    void ReadAllParameters();
};

} // namespace pemtra
