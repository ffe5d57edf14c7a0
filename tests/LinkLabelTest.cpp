// The link label: its look, its hover colour and pointer, and what a click does.
#include "platform/windows/DesktopOpener.h"
#include "platform/windows/Link.h"
#include "tests/DesktopStandIn.h"

#include <QEnterEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace pemtra;
using namespace pemtra::platform;

namespace {

// The events are sent straight to the label, so the test needs no real pointer over it. sendEvent
// returns once the label has handled the event, so the caller can check the result on its next
// line.
void MouseEnters(TLink &link)
{
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), link.mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(&link, &enter);
}

void MouseLeaves(TLink &link)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&link, &leave);
}

TEST(LinkLabel, IsUnderlinedBlueAndFiftyPixelsWide)
{
    TLink link(QStringLiteral("www.tolvane.example"));
    EXPECT_TRUE(link.font().underline());
    EXPECT_EQ(link.FontColor(), QColor(Qt::blue));
    EXPECT_EQ(link.width(), 50);
}

// The colour given back is the one in force when the mouse came, also when
// the program changed it after the label was made or between two visits.
TEST(LinkLabel, HoverShowsItsColourAndHandAndLeavingGivesBackTheLabelsOwn)
{
    TLink link(QStringLiteral("Read all parameters"));
    link.HoverColor = Qt::red;
    // Neither the hand nor the default arrow, so a leave that merely reset the pointer would fail
    // the check below.
    link.setCursor(Qt::IBeamCursor);
    link.SetFontColor(QColor(0, 128, 0));

    MouseEnters(link);
    EXPECT_EQ(link.FontColor(), QColor(Qt::red));
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
    MouseLeaves(link);
    EXPECT_EQ(link.FontColor(), QColor(0, 128, 0));
    EXPECT_EQ(link.cursor().shape(), Qt::IBeamCursor);

    // A label that still held the green from the first visit would give it back at the second
    // leave and fail.
    link.SetFontColor(Qt::gray);
    MouseEnters(link);
    EXPECT_EQ(link.FontColor(), QColor(Qt::red));
    MouseLeaves(link);
    EXPECT_EQ(link.FontColor(), QColor(Qt::gray));
}

// The URL comes first: in the third case both are set, and the handler must not run. With neither,
// as in the first, the click does nothing.
TEST(LinkLabel, AClickOpensItsUrlOrElseRunsItsHandler)
{
    const struct {
        const char *url;
        bool handler;
        const char *opened;  // nullptr: nothing
        bool handled;
    } cases[] = {
        {"", false, nullptr, false},
        {"", true, nullptr, true},
        {"https://www.tolvane.example", true, "https://www.tolvane.example", false},
        {"/opt/pemtra/Pemtra Manual.pdf", false, "file:///opt/pemtra/Pemtra Manual.pdf", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        RecordingDesktop desktop;
        // Counted rather than flagged, so that a handler run twice by one click fails too.
        int handled = 0;
        TLink link(QStringLiteral("Link"));
        link.URL = QString::fromLatin1(c.url);
        if (c.handler) QObject::connect(&link, &TLink::clicked, [&handled] { ++handled; });
        link.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&link));
        QTest::mouseClick(&link, Qt::LeftButton);

        EXPECT_EQ(handled, c.handled ? 1 : 0);
        if (c.opened) {
            // The whole list is compared, so the click must open exactly one URL. A plain path is
            // expected as a file URL.
            EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl(QString::fromLatin1(c.opened))});
        } else {
            EXPECT_TRUE(desktop.opened.isEmpty());
        }
    }
}

} // namespace
