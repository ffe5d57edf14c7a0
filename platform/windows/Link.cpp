/*
 * A label that acts as a link. A left press is accepted so that the release arrives here too, and
 * a release inside the label calls Click, which opens the URL or emits the signal. Entering saves
 * colour and cursor before changing them, and leaving puts them back.
 */
#include "platform/windows/Link.h"

#include "platform/windows/DesktopOpener.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QUrl>

namespace pemtra::platform {

TLink::TLink(QWidget *parent) : TLink(QString(), parent) {}

TLink::TLink(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    SetFontColor(Qt::blue);
    resize(50, height());
}

QColor TLink::FontColor() const { return palette().color(QPalette::WindowText); }

void TLink::SetFontColor(const QColor &colour)
{
    // A label draws plain text in this palette role; the rest of the palette is kept.
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, colour);
    setPalette(colours);
}

void TLink::Click()
{
    if (URL.isEmpty()) {
        emit clicked();
        return;
    }
    // A manual is named by its path, a web site or mailbox by its address.
    OpenWithDesktop(QUrl::fromUserInput(URL));
}

void TLink::enterEvent(QEnterEvent *event)
{
    // Saved before the hover look is set. A colour set by code during the hover is lost when the
    // mouse leaves.
    SavedColor = FontColor();
    SavedCursor = cursor();
    SetFontColor(HoverColor);
    setCursor(Qt::PointingHandCursor);
    QLabel::enterEvent(event);
}

void TLink::leaveEvent(QEvent *event)
{
    SetFontColor(SavedColor);
    setCursor(SavedCursor);
    QLabel::leaveEvent(event);
}

// Taken, so the release comes here and not to the window below.
void TLink::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) event->accept();
    else QLabel::mousePressEvent(event);
}

void TLink::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // Releasing outside the label cancels the click.
    if (rect().contains(event->position().toPoint())) Click();
}

} // namespace pemtra::platform
