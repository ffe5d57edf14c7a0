#include "platform/windows/ControlFactory.h"

#include "platform/windows/ColourNumbers.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QPointer>
#include <QProxyStyle>
#include <QValidator>

namespace pemtra::platform {

namespace {

// Refuses typing beyond the limit; unlike a maximum length it leaves a longer
// text set by code whole.
class TypingLimit : public QValidator {
public:
    TypingLimit(int maxLength, QObject *parent) : QValidator(parent), m_max(maxLength) {}
    State validate(QString &input, int &) const override { return input.size() > m_max ? Invalid : Acceptable; }

private:
    int m_max;
};

// Drops a list down below its box, at most its maximum visible items high.
// One instance serves every such list: a style sheet per list would parse
// and build a style for each, which dominates building a window of many rows.
class ListBelowBoxStyle : public QProxyStyle {
public:
    // Over a style of the application's own kind, not the platform's default.
    ListBelowBoxStyle() : QProxyStyle(QApplication::style()->name()) {}

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ComboBox_Popup) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QStyle *ListBelowBox()
{
    static QPointer<ListBelowBoxStyle> style;
    if (!style) style = new ListBelowBoxStyle;  // owned by the application, like its own style
    if (!style->parent()) style->setParent(QApplication::instance());
    return style;
}

} // namespace

QPushButton *MakeButton(QWidget *parent, const QString &name, const QString &caption, const QString &hint)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    if (!hint.isEmpty()) button->setToolTip(hint);
    button->setAutoDefault(false);
    return button;
}

QLabel *MakeLabel(QWidget *parent, const QString &text, const LabelStyle &style)
{
    auto *label = new QLabel(text, parent);
    if (!style.Name.isEmpty()) label->setObjectName(style.Name);
    if (style.Buddy) label->setBuddy(style.Buddy);
    if (style.PlainText) label->setTextFormat(Qt::PlainText);
    label->setWordWrap(style.WordWrap);
    return label;
}

QLineEdit *MakeEdit(QWidget *parent, const QString &name, int typingLimit)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    if (typingLimit > 0) LimitTyping(edit, typingLimit);
    return edit;
}

void LimitTyping(QLineEdit *edit, int typingLimit) { edit->setValidator(new TypingLimit(typingLimit, edit)); }

QComboBox *MakeList(QWidget *parent, const QString &name, const QStringList &items, ListDrop drop)
{
    auto *list = new QComboBox(parent);
    list->setObjectName(name);
    list->addItems(items);
    if (drop == ListDrop::BelowBox) list->setStyle(ListBelowBox());
    return list;
}

QAction *MakeMenuItem(QMenu *menu, const char *name, const QString &caption)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    return action;
}

void SetListBackground(QComboBox *list, const QColor &colour)
{
    QPalette palette = list->palette();
    // A disabled list (while a loop runs) keeps text that reads on the colour:
    // the style's grey does not on yellow.
    const QColor text = ReadableTextColour(colour);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, colour);
        palette.setColor(group, QPalette::Button, colour);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::ButtonText, text);
    }
    list->setPalette(palette);
}

} // namespace pemtra::platform
