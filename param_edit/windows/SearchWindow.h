#pragma once
// "Parameter Search": asks for the text to search the parameter names for.
// The answer is DialogResults.SearchRequested and DialogResults.SearchText.

#include <QDialog>

class QComboBox;
class QPushButton;

namespace pemtra {

class TSearchIt : public QDialog {
    Q_OBJECT
public:
    explicit TSearchIt(QWidget *parent = nullptr);

    // Search, or Enter in the box: the box's text (also when empty) is searched for.
    void SearchButtonClick();
    // Close, Escape or the title bar: no search, the last search text stays.
    void F3OKClick();
    void reject() override;

    QComboBox *SearchBox = nullptr;
    QPushButton *SearchButton = nullptr;
    QPushButton *F3OK = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
};

extern TSearchIt *SearchIt;

} // namespace pemtra
