#pragma once
// The edit for numbers: only digits, "." and backspace reach it (and "-" and
// Return where the window allows them, "." unless it refuses it); any other typed character is dropped
// before the edit sees it. A typing limit holds what the user types, never a
// text set by code. Leaving the edit (losing focus) is its own notice, apart
// from Return, because windows clamp on leaving but store on Return.

#include <QLineEdit>

namespace pemtra::platform {

struct NumericKeys {
    bool Minus = true;   // "-" may be typed
    bool Return = false; // Return is passed on as returnTyped(); otherwise dropped
    bool Dot = true;     // "." may be typed (whole-number edits refuse it)
};

class NumericEdit : public QLineEdit {
    Q_OBJECT
public:
    NumericEdit(QWidget *parent, const QString &name, int typingLimit, NumericKeys keys = {});

    // True when the typed character may reach an edit with `keys`.
    static bool Passes(QChar typed, NumericKeys keys);

signals:
    void left();
    void returnTyped();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    NumericKeys m_keys;
};

} // namespace pemtra::platform
