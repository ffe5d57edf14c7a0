#pragma once
// The two small windows of trend playback: "Trend File", where the user picks
// the last recording or a file from disk, and the loading window with its
// progress bar and Abort, shown beside the trend window while a file loads.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace pemtra {

// Where playback takes its file from.
enum class TrendSource { None = 0, LastRecording = 1, FileFromDisk = 2 };

class TOSCTRANSFER : public QDialog {
    Q_OBJECT
public:
    explicit TOSCTRANSFER(QWidget *parent = nullptr);

    // Shows the window modally, centred on the screen; None when it was
    // cancelled or closed.
    TrendSource ChooseSource();

    QPushButton *openTrend = nullptr;
    QPushButton *LastRecording = nullptr;
    QPushButton *TeThemeButton3 = nullptr;

private:
    TrendSource m_result = TrendSource::None;
};

class TLoadTrendWindow : public QDialog {
    Q_OBJECT
public:
    explicit TLoadTrendWindow(QWidget *parent = nullptr);

    // Shows the window without blocking, centred on `over` (the main window)
    // when given, with the bar at 0.
    void ShowLoading(QWidget *over);
    // Back to the default mouse cursor and hidden.
    void HideLoading();
    // Moves the bar only when the whole per cent changes, so a long load
    // does not repaint it for every line.
    void SetPercent(int percent);

    QLabel *MainLabel = nullptr;
    QProgressBar *LoadBar = nullptr;
    QPushButton *Cancel = nullptr;

protected:
    void reject() override;
};

// Made at program start; nullptr before and after. A trend window made
// without them (tests, benchmarks) makes its own on first use.
extern TOSCTRANSFER *TrendSourceWindow;
extern TLoadTrendWindow *TrendLoadWindow;

} // namespace pemtra
