#pragma once
// The small controls every window builds: named as the rules and tests
// address them, with their caption and hint. A window makes them here so that
// they behave alike in every window.

#include <QString>
#include <QStringList>

class QAction;
class QColor;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QWidget;

namespace pemtra::platform {

// A button that is never pressed by Return behind the user's back: it is not
// the window's automatic default. No hint when `hint` is empty.
QPushButton *MakeButton(QWidget *parent, const QString &name, const QString &caption,
                        const QString &hint = QString());

struct LabelStyle {
    QString Name = {};         // none when empty
    QWidget *Buddy = nullptr;  // the control its "&" key moves to
    bool WordWrap = false;
    // Shown as it is: texts such as "<M>" must not be read as markup.
    bool PlainText = false;
};
QLabel *MakeLabel(QWidget *parent, const QString &text, const LabelStyle &style = {});

// A one-line edit. A typing limit (0: none) holds what the user types, never
// a text set by code.
QLineEdit *MakeEdit(QWidget *parent, const QString &name, int typingLimit = 0);
// Sets that typing limit on an edit.
void LimitTyping(QLineEdit *edit, int typingLimit);

// How a list drops down: the style's own popup over the box, or a list below
// the box that shows at most the list's maximum visible items and scrolls (the
// style's popup ignores that number and may take the screen's whole height).
enum class ListDrop { StylePopup, BelowBox };

// A drop-down list holding `items`.
QComboBox *MakeList(QWidget *parent, const QString &name, const QStringList &items = QStringList(),
                    ListDrop drop = ListDrop::StylePopup);

// Colours a list's box, also while it is disabled, with text that reads on
// the colour (ReadableTextColour) in every state.
void SetListBackground(QComboBox *list, const QColor &colour);

// A menu item named `name`, so windows and tests find it by the name the
// layouts gave it.
QAction *MakeMenuItem(QMenu *menu, const char *name, const QString &caption);

} // namespace pemtra::platform
