#pragma once
// The main window's header band and its six pages of links and icons.

#include <QString>
#include <array>

class QLabel;
class QTabWidget;
class QToolButton;
class QWidget;

namespace pemtra {

class ClickLabel;
class MainCommands;

// Where each hot spot sits on the home picture (1002 by 488 at design size).
struct HotSpotPlace {
    const char *Name;
    const char *Hint;
    int Left;
    int Top;
};
const std::array<HotSpotPlace, 7> &HotSpotPlaces();

inline constexpr int HomePictureWidth = 1002;
inline constexpr int HomePictureHeight = 488;

struct MainPageControls {
    QTabWidget *ParameterTabs = nullptr;
    QLabel *Image6 = nullptr;  // the home picture, centred on page 0
    std::array<QToolButton *, 7> HotSpots{};
    ClickLabel *URL = nullptr;
    ClickLabel *DummyLink = nullptr;
    ClickLabel *FeedbackLink1 = nullptr;  // hidden; DummyLink opens its address
    ClickLabel *PasswordIconMain = nullptr;
    ClickLabel *PasswordIcon = nullptr;       // Write Parameters to Pemtra
    ClickLabel *PasswordIcon1 = nullptr;      // Reset / Initialize Pemtra
    ClickLabel *PasswordIcon2 = nullptr;      // Edit Pemtra Parameters
    ClickLabel *PasswordIcon3 = nullptr;      // Open File and Send to Pemtra
    ClickLabel *PasswordOperator = nullptr;   // Digital Operator Control
    ClickLabel *PasswordIconSetup = nullptr;  // Program Properties on the Help page
};

// Logo, web-site link, password icon and the help, home and page buttons.
QWidget *BuildHeaderBand(QWidget *parent, MainCommands &commands, MainPageControls &controls);

// The page control with its six pages.
QTabWidget *BuildPages(QWidget *parent, MainCommands &commands, MainPageControls &controls);

} // namespace pemtra
