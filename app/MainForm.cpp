#include "app/MainForm.h"

#include "drive_model/Waits.h"

#include <QLabel>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStartup, "pemtra.startup", QtWarningMsg)

namespace pemtra {

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Tolvane Pemtra SCADA"));
    resize(1024, 720);
    auto *placeholder = new QLabel(this);
    placeholder->setObjectName(QStringLiteral("MainPages"));
    setCentralWidget(placeholder);
    TickTimers::instance().start();
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shownOnce) return;
    m_shownOnce = true;
    qCInfo(lcStartup) << "main window shown";
}

} // namespace pemtra
