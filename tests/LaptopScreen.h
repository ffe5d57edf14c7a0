#pragma once
// The screen of a 1366 by 768 laptop less its 40 pixel panel, as the window
// tests judge the program's windows on it (LaptopScreen.json gives it to the
// offscreen platform).

#include <QMargins>
#include <QSize>

namespace pemtra::test {

inline const QSize LaptopScreen(1366, 728);

// The offscreen platform draws no frame, so a window is judged with the one
// a desktop's window manager would draw: borders of 4 px on the sides and
// below and a title bar of 30 px above (common desktop themes draw 1 to 5 px
// borders and title bars of 20 to 30 px).
inline const QMargins DesktopFrame(4, 30, 4, 4);

// A window maximised on that screen: the screen less its frame.
inline QSize MaximisedOnLaptop()
{
    return LaptopScreen - QSize(DesktopFrame.left() + DesktopFrame.right(), DesktopFrame.top() + DesktopFrame.bottom());
}

} // namespace pemtra::test
