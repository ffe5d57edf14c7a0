// Where the platform's boxes come up, on the offscreen platform: every box
// that asks or tells something (standard boxes, the notice, the action boxes,
// the password dialog, file dialogs) comes up in front of the program's other
// windows, a window that stays on top included, as the active modal window
// with the keyboard and one showing; and a standard box is wide enough for
// its caption.

#include "platform/FileDialogs.h"
#include "platform/MessageLayer.h"
#include "platform/windows/ActionBoxWindows.h"
#include "platform/windows/FrontWindow.h"
#include "platform/windows/PasswordDialog.h"
#include "platform/windows/WidgetFileDialogs.h"
#include "platform/windows/WidgetMessagePresenter.h"
#include "tests/NamedWindows.h"
#include "tests/TestSupport.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace pemtra::test {
namespace {

using platform::MessageBoxRequest;
using platform::ModalResult;

platform::MessageBoxRequest StandardRequest(const QString &caption, const QString &text)
{
    MessageBoxRequest request;
    request.icon = platform::MessageIcon::Warning;
    request.caption = caption;
    request.text = text;
    request.buttons = platform::ButtonOk;
    return request;
}

void ClickStandard(QWidget *window, QMessageBox::StandardButton which)
{
    auto *box = qobject_cast<QMessageBox *>(window);
    QAbstractButton *button = box ? box->button(which) : nullptr;
    if (!button) {
        ADD_FAILURE() << "no such button in \"" << window->objectName().toStdString() << "\"";
        return;
    }
    button->click();
}

void Reject(QWidget *window)
{
    if (auto *dialog = qobject_cast<QDialog *>(window)) dialog->reject();
}

// One box of the platform, how it is asked for and how the test closes it.
struct BoxCase {
    const char *name;  // the window's objectName
    std::function<void()> ask;
    std::function<void(QWidget *)> close;
    bool staysOnTopItself;  // the program's own boxes always stay on top
};

std::vector<BoxCase> BoxCases()
{
    return {
        {"MessageBox", [] { platform::presentWithWidgets(StandardRequest({}, QStringLiteral("Text"))); },
         [](QWidget *w) { ClickStandard(w, QMessageBox::Ok); }, false},
        {"ShowMessageVK",
         [] {
             MessageBoxRequest request;
             request.kind = platform::MessageKind::Notice;
             request.text = QStringLiteral("Notice");
             presentActionBoxWindow(request);
         },
         [](QWidget *w) { ClickNamed(w, "CloseB"); }, true},
        {"ShowMessageVK2",
         [] {
             MessageBoxRequest request;
             request.kind = platform::MessageKind::ActionBox;
             request.actionBox = 2;
             request.buttons = platform::ButtonCancel | platform::ButtonYes;
             presentActionBoxWindow(request);
         },
         [](QWidget *w) { ClickNamed(w, "CancelButton"); }, true},
        {"PasswordDlg", [] { ShowPasswordDialog(); }, [](QWidget *w) { ClickNamed(w, "CancelButton"); }, false},
        {"FileDialog",
         [] {
             platform::FileDialogRequest request;
             request.title = QStringLiteral("Open");
             platform::WidgetFileDialogs().PresentFileDialog(request);
         },
         Reject, false},
    };
}

// Shows `window` and waits until it is the active window.
void ShowActive(QWidget &window)
{
    window.show();
    window.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return window.isActiveWindow(); }));
}

TEST(BoxesInFront, EachBoxBelongsToTheTopWindowAndStaysOnTopWhileAWindowOfOursDoes)
{
    for (const bool onTopShown : {true, false}) {
        for (const BoxCase &c : BoxCases()) {
            SCOPED_TRACE(std::string(c.name) + (onTopShown ? " over a window that stays on top" : " over a window"));
            QWidget mainWindow;
            mainWindow.setObjectName(QStringLiteral("MainWindow"));
            mainWindow.setGeometry(50, 50, 500, 400);
            QWidget onTop(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
            onTop.setObjectName(QStringLiteral("OnTop"));
            onTop.setGeometry(700, 300, 300, 120);
            ShowActive(mainWindow);
            if (onTopShown) ShowActive(onTop);
            QWidget *expectedOwner = onTopShown ? &onTop : &mainWindow;

            WindowLook look;
            ShowingsCount showings;
            int shown = 0, hidden = 0;
            {
                NamedWindows windows({{QString::fromLatin1(c.name), [&](QWidget *window) {
                                           look = LookAt(window);
                                           shown = showings.shown(window);
                                           hidden = showings.hidden(window);
                                           c.close(window);
                                       }}});
                c.ask();
            }
            EXPECT_TRUE(look.activeModal);
            EXPECT_TRUE(look.active);
            EXPECT_TRUE(look.keyboard);
            EXPECT_EQ(look.owner, expectedOwner)
                << (look.owner ? look.owner->objectName().toStdString() : std::string("no owner"));
            EXPECT_EQ(look.staysOnTop, onTopShown || c.staysOnTopItself);
            EXPECT_EQ(shown, 1);
            EXPECT_EQ(hidden, 0);
        }
    }
}

// The notice belongs to the top window for the window manager's stacking,
// and still comes up in the middle of the screen.
TEST(BoxesInFront, NoticeIsCentredOnTheScreenWhateverItBelongsTo)
{
    QWidget onTop(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    onTop.setGeometry(20, 20, 200, 100);
    ShowActive(onTop);
    WindowLook look;
    NamedWindows windows({{QStringLiteral("ShowMessageVK"), [&](QWidget *window) {
                               look = LookAt(window);
                               ClickNamed(window, "CloseB");
                           }}});
    MessageBoxRequest request;
    request.kind = platform::MessageKind::Notice;
    request.text = QStringLiteral("Notice");
    presentActionBoxWindow(request);

    EXPECT_EQ(look.owner, &onTop);
    const QPoint screenCentre = QApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE((look.geometry.center() - screenCentre).manhattanLength(), 4)
        << look.geometry.center().x() << "," << look.geometry.center().y();
}

// A splash screen stays on top but goes away on its own: a box shown over it
// stays on top and does not belong to it, so it outlives it.
TEST(BoxesInFront, ABoxOverASplashScreenStaysOnTopAndOutlivesIt)
{
    auto *splash = new QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    splash->resize(300, 150);
    splash->show();
    WindowLook look;
    bool upAfterTheSplash = false;
    NamedWindows windows({{QStringLiteral("MessageBox"), [&](QWidget *window) {
                               look = LookAt(window);
                               delete splash;
                               QApplication::processEvents();
                               upAfterTheSplash = window->isVisible();
                               ClickStandard(window, QMessageBox::Ok);
                           }}});

    EXPECT_EQ(platform::presentWithWidgets(StandardRequest({}, QStringLiteral("Text"))), ModalResult::Ok);
    EXPECT_TRUE(look.staysOnTop);
    EXPECT_EQ(look.owner, nullptr);
    EXPECT_TRUE(look.activeModal);
    EXPECT_TRUE(upAfterTheSplash);
}

// Should the window a box belongs to be deleted while the box is open, the
// box closes as if cancelled; nothing goes with it.
TEST(BoxesInFront, ABoxWhoseWindowIsDeletedWhileItIsOpenClosesAsCancelled)
{
    auto *owner = new QWidget;
    owner->setObjectName(QStringLiteral("Owner"));
    ShowActive(*owner);
    QWidget *boxOwner = nullptr;
    NamedWindows windows({{QStringLiteral("MessageBox"), [&](QWidget *window) {
                               boxOwner = OwnerOf(window);
                               QTimer::singleShot(0, [owner] { delete owner; });
                           }}});
    MessageBoxRequest request = StandardRequest({}, QStringLiteral("Text"));
    request.buttons = platform::ButtonOk | platform::ButtonCancel;

    EXPECT_EQ(platform::presentWithWidgets(request), ModalResult::Cancel);
    EXPECT_EQ(boxOwner, owner);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A box belongs to the window in front, but what made it still owns it:
// should that go while the box is up, the box goes with it, and what opened
// it gets no answer; nothing is left behind.
TEST(BoxesInFront, ABoxWhoseParentIsFreedWhileItIsUpIsFreedWithIt)
{
    auto *parent = new QWidget;
    parent->setObjectName(QStringLiteral("Parent"));
    parent->setGeometry(50, 50, 500, 400);
    ShowActive(*parent);
    QWidget onTop(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    onTop.setObjectName(QStringLiteral("OnTop"));
    ShowActive(onTop);
    QPointer<QMessageBox> box =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Caption"), QStringLiteral("Text"), QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("Box"));
    QWidget *boxOwner = nullptr;
    NamedWindows windows({{QStringLiteral("Box"), [&](QWidget *window) {
                               boxOwner = OwnerOf(window);
                               delete parent;
                               // Still up: close it, so the test ends.
                               if (box) box->reject();
                           }}});

    EXPECT_EQ(box->exec(), QDialog::Rejected);
    EXPECT_EQ(boxOwner, &onTop);
    EXPECT_TRUE(box.isNull());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(onTop.isVisible());
}

// ------------------------------------------------------------------ caption width

// Under a window manager the caption shares the title bar with the manager's
// buttons; a box sized to a short text alone cut "Warning" to "W...ng".
TEST(StandardBoxWidth, IsAtLeastWhatItsCaptionNeedsBesideTheTitleBarButtons)
{
    const struct {
        const char *caption;  // nullptr: the type's caption
        platform::MessageIcon icon;
        const char *text;
    } cases[] = {
        {nullptr, platform::MessageIcon::Warning, "OK"},
        {nullptr, platform::MessageIcon::Information, "."},
        {nullptr, platform::MessageIcon::None, "Saved."},
        {"Error Detected", platform::MessageIcon::Error, "No"},
    };
    for (const auto &c : cases) {
        MessageBoxRequest request = StandardRequest(c.caption ? QString::fromLatin1(c.caption) : QString(),
                                                    QString::fromLatin1(c.text));
        request.icon = c.icon;
        QString caption;
        int width = 0, minimumWidth = 0, needed = 0;
        NamedWindows windows({{QStringLiteral("MessageBox"), [&](QWidget *window) {
                                   caption = window->windowTitle();
                                   // The title in bold, and room for at least four title bar
                                   // buttons of the title's height and a margin.
                                   QFont bold = window->font();
                                   bold.setBold(true);
                                   const QFontMetrics metrics(bold);
                                   needed = metrics.horizontalAdvance(caption) + 6 * metrics.height();
                                   width = window->width();
                                   minimumWidth = window->minimumWidth();
                                   ClickStandard(window, QMessageBox::Ok);
                               }}});
        platform::presentWithWidgets(request);
        SCOPED_TRACE(caption.toStdString());
        EXPECT_GE(minimumWidth, needed);
        EXPECT_GE(width, needed);
    }
}

} // namespace
} // namespace pemtra::test
