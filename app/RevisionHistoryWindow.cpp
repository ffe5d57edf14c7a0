/*
 * Shows an RTF file in a read-only text box, loading it from showEvent through
 * LoadRevisionHistory. A load either replaces the whole document or leaves the box as it was, and
 * showEvent then puts the placeholder text in. The message and the closing are posted through
 * m_tellUnavailable instead of running inside the show event.
 */
#include "app/RevisionHistoryWindow.h"

#include "platform/AppState.h"
#include "platform/MessageLayer.h"
#include "platform/Waits.h"
#include "platform/windows/ControlFactory.h"
#include "platform/windows/RtfReader.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace pemtra {

TREVHIS1 *REVHIS1 = nullptr;

TREVHIS1::TREVHIS1(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("REVHIS1"));
    setWindowTitle(QStringLiteral("Revision History"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    resize(640, 480);

    auto *layout = new QVBoxLayout(this);
    REVEDIT = new QTextEdit(this);
    REVEDIT->setObjectName(QStringLiteral("REVEDIT"));
    REVEDIT->setReadOnly(true);
    REVEDIT->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    REVEDIT->setPlainText(QStringLiteral("Revision History Unavailable"));
    layout->addWidget(REVEDIT, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ok_button = platform::MakeButton(this, QStringLiteral("ok_button"), QStringLiteral("&Close"));
    connect(ok_button, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(ok_button);
    layout->addLayout(buttons);

    // Built once and kept as a child of the window; showEvent only posts it. reject() follows the
    // message, so the window stays up behind the box until it is answered.
    m_tellUnavailable = new TurnOutsideRequests(this, [this] {
        platform::showMessage(platform::MessageIcon::None, QStringLiteral("Revision History Unavailable!"));
        reject();
    });
}

bool TREVHIS1::LoadRevisionHistory()
{
    QFile file(ProgramPaths.ProgramPath + QLatin1Char('/') + QLatin1String(RevisionHistoryFileName));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray rtf = file.readAll();
    // readAll() returns what it got before a failure, so only this check keeps a cut-off file from
    // being shown as complete.
    if (file.error() != QFileDevice::NoError) return false;
    // Read beside the edit, so the edit lays the text out once.
    auto *document = new QTextDocument(REVEDIT);
    // The new document is a child of REVEDIT, so a failed parse must delete it here, or each
    // failed showing would leave one more until the window goes.
    if (!platform::ReadRtf(rtf, *document)) {
        delete document;
        return false;
    }
    REVEDIT->setDocument(document);
    return true;
}

void TREVHIS1::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Coming back from the task bar is no new showing.
    if (event->spontaneous()) return;
    if (!LoadRevisionHistory()) {
        // No text of an earlier showing stays behind the message.
        REVEDIT->setPlainText(QStringLiteral("Revision History Unavailable"));
        // After the showing is done, so the window's own loop ends with it.
        m_tellUnavailable->post();
        return;
    }
    REVEDIT->moveCursor(QTextCursor::Start);
    REVEDIT->verticalScrollBar()->setValue(0);
}

} // namespace pemtra
