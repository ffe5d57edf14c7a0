/*
 * Provides the two dialogs that playback uses around loading a trend file. The first blocks in
 * exec and returns the picked source as a value. The second is shown without blocking, so the
 * loading code goes on running and moves the bar through SetPercent. Its Abort does not end the
 * load by itself: it sets a shared flag that the reading code has to look at.
 */
#include "trend/windows/TrendPlaybackWindows.h"

#include "drive_model/TextFileMachinery.h"
#include "platform/windows/ControlFactory.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace pemtra {

TOSCTRANSFER *TrendSourceWindow = nullptr;
TLoadTrendWindow *TrendLoadWindow = nullptr;

namespace {

// The size has to be settled first, because the corner is worked out from it. The frame's
// rectangle is used since move() places the frame, title bar included.
void CentreOn(QWidget *window, const QRect &area)
{
    window->adjustSize();
    QRect frame = window->frameGeometry();
    frame.moveCenter(area.center());
    window->move(frame.topLeft());
}

} // namespace

TOSCTRANSFER::TOSCTRANSFER(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("OSCTRANSFER"));
    setWindowTitle(QStringLiteral("Trend File"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    openTrend = platform::MakeButton(this, QStringLiteral("openTrend"), QStringLiteral("&Open Trend file from disk"));
    LastRecording = platform::MakeButton(this, QStringLiteral("LastRecording"), QStringLiteral("&Playback last recording"));
    TeThemeButton3 = platform::MakeButton(this, QStringLiteral("TeThemeButton3"), QStringLiteral("&Cancel"));
    for (QPushButton *button : {openTrend, LastRecording, TeThemeButton3}) layout->addWidget(button);
    connect(LastRecording, &QPushButton::clicked, this, [this] {
        // The choice must be stored before accept(), which ends the exec() that ChooseSource is
        // waiting in.
        m_result = TrendSource::LastRecording;
        accept();
    });
    connect(openTrend, &QPushButton::clicked, this, [this] {
        m_result = TrendSource::FileFromDisk;
        accept();
    });
    connect(TeThemeButton3, &QPushButton::clicked, this, &QDialog::reject);
}

TrendSource TOSCTRANSFER::ChooseSource()
{
    // The window is used again and again; without this, a cancelled visit would return the source
    // picked the time before.
    m_result = TrendSource::None;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) CentreOn(this, screen->availableGeometry());
    exec();
    return m_result;
}

TLoadTrendWindow::TLoadTrendWindow(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("LoadTrendWindow"));
    setWindowTitle(QStringLiteral("Trend Recorder"));
    auto *layout = new QVBoxLayout(this);
    MainLabel = platform::MakeLabel(this, QStringLiteral("Please wait loading Trend Recorder file..."));
    MainLabel->setObjectName(QStringLiteral("MainLabel"));
    LoadBar = new QProgressBar(this);
    LoadBar->setObjectName(QStringLiteral("LoadBar"));
    LoadBar->setRange(0, 100);
    Cancel = platform::MakeButton(this, QStringLiteral("Cancel"), QStringLiteral("&Abort"));
    layout->addWidget(MainLabel);
    layout->addWidget(LoadBar);
    layout->addWidget(Cancel);
    connect(Cancel, &QPushButton::clicked, this, &TLoadTrendWindow::reject);
}

void TLoadTrendWindow::ShowLoading(QWidget *over)
{
    LoadBar->setValue(0);
    // Without a window to centre on, the position is left as it is.
    if (over != nullptr) CentreOn(this, over->frameGeometry());
    show();
    raise();
}

void TLoadTrendWindow::HideLoading()
{
    unsetCursor();
    hide();
}

void TLoadTrendWindow::SetPercent(int percent)
{
    if (LoadBar->value() != percent) LoadBar->setValue(percent);
}

// Abort and the Escape key: the scan or the data pass stops at its next line.
void TLoadTrendWindow::reject()
{
    // The flag outlives the window: ShowLoading resets only the bar, so the flag has to be cleared
    // elsewhere before the next load.
    FileReaderState.LoadCancelled = true;
    QDialog::reject();
}

} // namespace pemtra
