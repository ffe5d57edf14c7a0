/*
 * Shows the help file in a window with Back, Forward and Close buttons, made on first request and
 * then reused. ShowTopic drives a request: the window is hung above the asker, shown and raised,
 * then Load decides whether the file must be read. The topic is looked up only after that, because
 * the lookup walks the document the browser holds. Path, change time and size of the last file
 * read are kept between requests to tell whether it changed.
 */
#include "platform/windows/HelpWindow.h"

#include "platform/windows/ControlFactory.h"
#include "platform/windows/HelpBrowser.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

namespace pemtra {

THelpWindow::THelpWindow()
    // A dialog to the window manager: it keeps the window above the window it
    // belongs to, also above a modal one.
    : QWidget(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                           Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Tolvane Pemtra SCADA Help"));
    setWindowModality(Qt::NonModal);
    resize(760, 600);

    auto *layout = new QVBoxLayout(this);
    Browser = new HelpBrowser(this);
    Browser->setObjectName(QStringLiteral("HelpBrowser"));
    layout->addWidget(Browser, 1);

    auto *buttons = new QHBoxLayout;
    BackButton = platform::MakeButton(this, QStringLiteral("BackButton"), QStringLiteral("&Back"));
    ForwardButton = platform::MakeButton(this, QStringLiteral("ForwardButton"), QStringLiteral("&Forward"));
    CloseButton = platform::MakeButton(this, QStringLiteral("CloseButton"), QStringLiteral("&Close"));
    // Nothing has been visited yet; from here on the browser's availability signals switch both
    // buttons.
    BackButton->setEnabled(false);
    ForwardButton->setEnabled(false);
    connect(BackButton, &QPushButton::clicked, Browser, &QTextBrowser::backward);
    connect(ForwardButton, &QPushButton::clicked, Browser, &QTextBrowser::forward);
    connect(Browser, &QTextBrowser::backwardAvailable, BackButton, &QPushButton::setEnabled);
    connect(Browser, &QTextBrowser::forwardAvailable, ForwardButton, &QPushButton::setEnabled);
    // Closing only hides the window, as it is not set to delete itself, so the page and its
    // history are still there at the next request.
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(BackButton);
    buttons->addWidget(ForwardButton);
    buttons->addStretch(1);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);
}

THelpWindow::Loading THelpWindow::Load(const QString &path)
{
    const QFileInfo info(path);
    if (path == m_path && info.lastModified() == m_modified && info.size() == m_size) return Loading::Unchanged;
    const QUrl url = QUrl::fromLocalFile(path);
    // The folder comes first: the browser judges a file by the folder it may read from.
    Browser->setHelpFolderOf(path);
    if (const QString refusal = Browser->refusalOf(url); !refusal.isEmpty()) {
        // An empty window would leave the user guessing.
        Browser->showNotice(QStringLiteral("The help file %1 is not shown: it is %2.")
                                .arg(QDir::toNativeSeparators(path), refusal));
        // With the path forgotten, the next request tests the file again instead of taking it as
        // unchanged.
        m_path.clear();
        return Loading::Refused;
    }
    if (path != m_path) {
        Browser->setSource(url);
    } else {
        // The same file with a new time or size. setSource comes back from a page the user may
        // have followed a link to, but does not reread an address that is already current; reload
        // does.
        Browser->setSource(url);
        Browser->reload();
    }
    m_path = path;
    m_modified = info.lastModified();
    m_size = info.size();
    return Loading::Loaded;
}

// Walks the text fragments in document order and returns the character position of the first one
// carrying the anchor name, so of two equal anchors the earlier wins.
int THelpWindow::TopicPosition(const QString &topic) const
{
    if (topic.isEmpty()) return -1;
    const QTextDocument *document = Browser->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorNames().contains(topic)) return it.fragment().position();
    return -1;
}

bool THelpWindow::HasTopic(const QString &topic) const { return TopicPosition(topic) >= 0; }

// Makes the asker's native window the transient parent. Without an asker, or when its window has
// no native handle yet, the earlier owner stays.
void THelpWindow::PlaceAbove(QWidget *asker)
{
    QWindow *owner = asker ? asker->window()->windowHandle() : nullptr;
    // Help asked for from the help window itself must not make it its own owner.
    if (asker && asker->window() == this) owner = nullptr;
    winId();  // the window's handle, to hang it below its owner
    QWindow *own = windowHandle();
    if (!own || !owner || own->transientParent() == owner) return;
    // The window manager reads the owner when the window is mapped.
    const bool shown = isVisible();
    if (shown) hide();
    own->setTransientParent(owner);
    if (shown) show();
}

void THelpWindow::ShowTopic(const QString &path, const QString &topic, QWidget *asker)
{
    PlaceAbove(asker);
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();

    const Loading loading = Load(path);
    if (loading == Loading::Refused) return;
    QUrl target = QUrl::fromLocalFile(path);
    if (HasTopic(topic)) target.setFragment(topic);
    // Also done for an unchanged file: it scrolls to the topic and adds a step that Back can
    // return from.
    Browser->setSource(target);
    // Back leads through the topics of this file only.
    if (loading == Loading::Loaded) Browser->clearHistory();
    if (target.fragment().isEmpty()) {
        // Back at the start, also when the file was already shown further down.
        Browser->moveCursor(QTextCursor::Start);
        Browser->verticalScrollBar()->setValue(0);
        Browser->horizontalScrollBar()->setValue(0);
    }
}

THelpWindow &HelpWindow()
{
    // The pointer turns null when the window is deleted, so it never dangles.
    static QPointer<THelpWindow> window;
    if (!window) {
        window = new THelpWindow;
        // A window of no owner: freed when the program's loop ends.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, [] { delete window; });
    }
    return *window;
}

} // namespace pemtra
