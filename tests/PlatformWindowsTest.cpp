// The platform's window helpers on the offscreen platform: the captions of the
// standard boxes and the busy indicator of long waits.

#include "platform/windows/BusyIndicator.h"
#include "platform/MessageLayer.h"
#include "platform/windows/WidgetMessagePresenter.h"
#include "tests/ModalDriver.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>
#include <gtest/gtest.h>

using namespace pemtra;
using namespace pemtra::platform;

TEST(StandardBoxes, AreCaptionedByTheirTypeAndCarryNothingElse)
{
    const struct {
        MessageIcon icon;
        const char *caption;  // given by the caller; nullptr: none
        const char *shown;
    } cases[] = {
        {MessageIcon::Warning, nullptr, "Warning"},
        {MessageIcon::Error, nullptr, "Error"},
        {MessageIcon::Information, nullptr, "Information"},
        {MessageIcon::Confirmation, nullptr, "Confirm"},
        {MessageIcon::None, nullptr, "Tolvane Pemtra SCADA"},
        {MessageIcon::Error, "Error Detected", "Error Detected"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        MessageBoxRequest request;
        request.icon = c.icon;
        request.caption = c.caption ? QString::fromLatin1(c.caption) : QString();
        request.text = QStringLiteral("End Pemtra Software?");
        request.buttons = ButtonOk | ButtonCancel;
        QString title;
        test::ModalDriver driver([&](QWidget *box) {
            title = box->windowTitle();
            static_cast<QMessageBox *>(box)->button(QMessageBox::Cancel)->click();
        });
        EXPECT_EQ(presentWithWidgets(request), ModalResult::Cancel);
        EXPECT_EQ(title, QString::fromLatin1(c.shown));
    }
}

TEST(BusyIndicator, ShowsTheWaitAndPutsBackWhatItFoundAlsoWhenNested)
{
    QMainWindow main;
    main.statusBar()->showMessage(QStringLiteral("Ready"));
    main.setCursor(Qt::CrossCursor);
    QWidget dialog;
    auto *status = new QLabel(QStringLiteral("idle"), &dialog);
    status->hide();
    {
        const BusyIndicator command(&main, nullptr, QStringLiteral("Scanning Pemtra, Please wait..."));
        EXPECT_EQ(main.cursor().shape(), Qt::BusyCursor);
        EXPECT_EQ(main.statusBar()->currentMessage(), QStringLiteral("Scanning Pemtra, Please wait..."));
        {
            const BusyIndicator window(&dialog, status, QStringLiteral("Opening communication, Please wait..."));
            EXPECT_EQ(dialog.cursor().shape(), Qt::BusyCursor);
            EXPECT_FALSE(status->isHidden());
            EXPECT_EQ(status->text(), QStringLiteral("Opening communication, Please wait..."));
        }
        EXPECT_EQ(dialog.cursor().shape(), Qt::ArrowCursor);
        EXPECT_TRUE(status->isHidden());
        EXPECT_EQ(status->text(), QStringLiteral("idle"));
        EXPECT_EQ(main.cursor().shape(), Qt::BusyCursor);
    }
    EXPECT_EQ(main.cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(main.statusBar()->currentMessage(), QStringLiteral("Ready"));
}
