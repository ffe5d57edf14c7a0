#include "platform/windows/NumericEdit.h"

#include "platform/windows/ControlFactory.h"

#include <QKeyEvent>

namespace pemtra::platform {

NumericEdit::NumericEdit(QWidget *parent, const QString &name, int typingLimit, NumericKeys keys)
    : QLineEdit(parent), m_keys(keys)
{
    setObjectName(name);
    if (typingLimit > 0) LimitTyping(this, typingLimit);
}

bool NumericEdit::Passes(QChar typed, NumericKeys keys)
{
    if (typed >= QLatin1Char('0') && typed <= QLatin1Char('9')) return true;
    if (typed == QLatin1Char('\b')) return true;
    if (typed == QLatin1Char('.')) return keys.Dot;
    if (typed == QLatin1Char('-')) return keys.Minus;
    if (typed == QLatin1Char('\r')) return keys.Return;
    return false;
}

void NumericEdit::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn) {
        if (m_keys.Return) emit returnTyped();
        event->accept();
        return;
    }
    // Keys without a character (arrows, Delete, Home) and shortcuts keep their work.
    const bool character = !typed.isEmpty() && typed.at(0).isPrint() && !(event->modifiers() & Qt::ControlModifier);
    if (character && !Passes(typed.at(0), m_keys)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void NumericEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Another window or a menu taking the focus (a box, the window closing)
    // leaves the edit the focus widget of its window: it was not left.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
    // Disabled by the program (while what was typed goes out) it was not
    // left by the user either: leaving it would send the value again.
    if (!isEnabled()) return;
    emit left();
}

} // namespace pemtra::platform
