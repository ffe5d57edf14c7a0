#pragma once
// A pseudo-terminal for an emulator to answer on: the program under test
// opens the slave's path as its serial port, the emulator reads and writes the
// master.

#include <QString>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace pemtra::test {

// Opens a raw pseudo-terminal with a non-blocking master; false when none
// could be made. Bytes pass unchanged; the caller keeps the slave open so the
// master never reads end-of-file while the program has its port closed.
inline bool OpenRawPseudoTerminal(int &masterFd, int &slaveFd, QString &slavePath)
{
    char name[256] = {};
    if (::openpty(&masterFd, &slaveFd, name, nullptr, nullptr) != 0) {
        masterFd = slaveFd = -1;
        return false;
    }
    termios tio{};
    if (::tcgetattr(slaveFd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slaveFd, TCSANOW, &tio);
    }
    ::fcntl(masterFd, F_SETFL, ::fcntl(masterFd, F_GETFL) | O_NONBLOCK);
    ::fcntl(masterFd, F_SETFD, FD_CLOEXEC);
    ::fcntl(slaveFd, F_SETFD, FD_CLOEXEC);
    slavePath = QString::fromLocal8Bit(name);
    return true;
}

} // namespace pemtra::test
