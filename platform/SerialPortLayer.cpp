#include "platform/SerialPortLayer.h"

#include "platform/Waits.h"
#include "platform/Reg.h"
#include "platform/TimedWait.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>
#include <poll.h>
#include <unistd.h>
#include <sys/ioctl.h>
#include <termios.h>
#ifdef __linux__
#include <linux/serial.h>
#endif

namespace pemtra::platform {

namespace {

QSerialPort::Parity ToQt(SerialParity parity)
{
    switch (parity) {
    case SerialParity::Odd: return QSerialPort::OddParity;
    case SerialParity::Even: return QSerialPort::EvenParity;
    case SerialParity::None: break;
    }
    return QSerialPort::NoParity;
}

// RS-485 direction control lives in the driver: asked for on the open device;
// a device without it (a pseudo-terminal, most USB converters) refuses, and the
// line then runs as it is. When not asked for, a mode left on by an earlier
// user of the device is switched off.
void SetRs485(int descriptor, bool on)
{
#if defined(__linux__) && defined(TIOCSRS485)
    serial_rs485 rs485{};
    if (!on) {
        if (::ioctl(descriptor, TIOCGRS485, &rs485) != 0 || (rs485.flags & SER_RS485_ENABLED) == 0) return;
        rs485.flags &= ~static_cast<decltype(rs485.flags)>(SER_RS485_ENABLED);
    } else {
        rs485.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    }
    (void)::ioctl(descriptor, TIOCSRS485, &rs485);
#else
    (void)descriptor;
    (void)on;
#endif
}

// A device that went away leaves its descriptor hung up: reads end at once
// with nothing, writes fail, and the port reports an error at every turn of
// the event loop for as long as it stays open. A live line, however noisy,
// is neither hung up nor refuses its settings.
bool DeviceGone(int descriptor)
{
    pollfd watched{descriptor, POLLIN, 0};
    if (::poll(&watched, 1, 0) > 0 && (watched.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return true;
    termios settings{};
    return ::tcgetattr(descriptor, &settings) != 0;
}

} // namespace

QString SerialDevicePath(int portNumber)
{
    const TReg reg(QStringLiteral("SOFTWARE\\Tolvane\\Pemtra\\COM\\SETTINGS"));
    const QString device = reg.ReadString(QString(), QStringLiteral("DEVICE%1").arg(portNumber), QString()).trimmed();
    return device.isEmpty() ? QStringLiteral("/dev/ttyS%1").arg(portNumber - 1) : device;
}

SerialPortLayer::SerialPortLayer(QObject *parent) : QObject(parent)
{
    connect(&Port, &QSerialPort::readyRead, this, [this] {
        // The port read all the driver held: what the hold waited for came.
        holdReadsFor(0);
        noteArrivals(true);
        WakeWaits();
    });
    connect(&TickTimers::instance().Delay, &QTimer::timeout, this, [this] { look(); });
    connect(&Port, &QSerialPort::errorOccurred, this, &SerialPortLayer::onError);
    connect(&Port, &QSerialPort::aboutToClose, this, &SerialPortLayer::closed);
    connect(&Port, &QSerialPort::aboutToClose, this, [this] {
        if (!std::exchange(HoldsTick, false)) return;
        TickTimers::instance().releaseDelay();
    });
}

SerialPortLayer::~SerialPortLayer()
{
    // No events from a layer that is going away.
    disconnect(&Port, nullptr, this, nullptr);
    if (std::exchange(HoldsTick, false)) TickTimers::instance().releaseDelay();
    Port.close();
}

bool SerialPortLayer::open(int portNumber, const SerialLineSettings &settings)
{
    close();
    PortNumber = portNumber;
    DevicePath = SerialDevicePath(portNumber);
    const QString resolved = QFileInfo(DevicePath).canonicalFilePath();
    DeviceIdentity = resolved.isEmpty() ? DevicePath : resolved;
    LineIdentity = QStringLiteral("%1 %2 %3%4%5").arg(DeviceIdentity).arg(settings.BaudRate).arg(settings.DataBits)
                       .arg(QLatin1Char("NOE"[static_cast<int>(settings.Parity)])).arg(settings.StopBits);
    Port.setPortName(DevicePath);
    Port.setBaudRate(settings.BaudRate);
    Line = settings;
    Port.setParity(ToQt(settings.Parity));
    Port.setStopBits(settings.StopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    Port.setDataBits(static_cast<QSerialPort::DataBits>(settings.DataBits));
    Port.setFlowControl(QSerialPort::NoFlowControl);
    // A failed open is the caller's answer, not an error event of a working port.
    Opening = true;
    const bool opened = Port.open(QIODevice::ReadWrite);
    Opening = false;
    if (!opened) return false;
    SetRs485(Port.handle(), settings.Rs485);
    // Looked at on every tick while open (look()); released as it closes, whoever closes it.
    if (!HoldsTick) {
        HoldsTick = true;
        TickTimers::instance().holdDelay();
    }
    QuietAt = SteadyMs();
    return true;
}

void SerialPortLayer::close()
{
    // Closing restores the settings the port was opened with.
    HeldFor = 0;
    Unwatched = false;
    if (Port.isOpen()) Port.close();
    Arrivals.clear();
}

bool SerialPortLayer::isOpen() const { return Port.isOpen(); }

QString SerialPortLayer::devicePath() const { return DevicePath; }

QString SerialPortLayer::errorText() const { return Port.errorString(); }

void SerialPortLayer::clearInput()
{
    if (Port.isOpen()) Port.clear(QSerialPort::Input);
    Arrivals.clear();
}

void SerialPortLayer::clearOutput()
{
    if (Port.isOpen()) Port.clear(QSerialPort::Output);
}

void SerialPortLayer::clearBuffers()
{
    if (Port.isOpen()) Port.clear(QSerialPort::AllDirections);
    Arrivals.clear();
}

// QSerialPort only fills its buffer when the event loop runs; a caller that
// asks between events must still see what the driver holds.
void SerialPortLayer::pullFromDriver()
{
    int pending = 0;
    if (!Port.isOpen() || ::ioctl(Port.handle(), FIONREAD, &pending) != 0) return;
    if (pending <= 0) {
        noteArrivals(true);
        return;
    }
    // Held, the port reads nothing short of the count.
    holdReadsFor(0);
    // Data is there, so this reads at once; its time-out error is no port error.
    ProbeRunning = true;
    Port.waitForReadyRead(0);
    ProbeRunning = false;
    noteArrivals(true);
}

// How long the program may go between two looks at the port and still be
// turning: a tick of the 25 ms timer, late by as much as a timer is late on
// a machine that keeps up. Bytes seen after a longer spell came at some time
// during it.
constexpr qint64 kLookGapMs = 40;

// Stamps the bytes that joined Port's buffer since the last look: the port
// reports them as they come, whatever wait or window is running then.
void SerialPortLayer::noteArrivals(bool looked)
{
    qint64 known = 0;
    for (const Arrival &arrival : Arrivals) known += arrival.size;
    const qint64 buffered = Port.isOpen() ? Port.bytesAvailable() : 0;
    const qint64 now = SteadyMs();
    // While the port was held, or not looked at for a spell, nothing tells
    // when after the last look the bytes came.
    const bool unseen = Unwatched || now - QuietAt > kLookGapMs;
    if (buffered > known) Arrivals.push_back({buffered - known, now, unseen ? QuietAt : now});
    // Held, the port tells of nothing short of the count: only a look at
    // the driver knows it empty.
    if (HeldFor == 0 || looked) {
        QuietAt = now;
        Unwatched = HeldFor > 0;
    }
    // Bytes gone without a read of ours (the port closed or was cleared) were the oldest.
    for (qint64 gone = known - buffered; gone > 0 && !Arrivals.empty();) {
        const qint64 dropped = std::min(gone, Arrivals.front().size);
        Arrivals.front().size -= dropped;
        gone -= dropped;
        if (Arrivals.front().size == 0) Arrivals.pop_front();
    }
}

void SerialPortLayer::look()
{
    if (!Port.isOpen() || ProbeRunning) return;
    if (HeldFor > 0) {
        // Bytes short of the count stay with the driver for the wait that
        // holds them; only a driver seen empty is news.
        int pending = 0;
        if (::ioctl(Port.handle(), FIONREAD, &pending) == 0 && pending == 0) noteArrivals(true);
        return;
    }
    pullFromDriver();
}

void SerialPortLayer::holdReadsFor(int count)
{
    count = std::clamp(count, 0, 255);
    // A count of one reports each byte, as the port opens with none.
    if (count == 1) count = 0;
    if (count == HeldFor || !Port.isOpen()) return;
    setReadMinimum(count);
}

// Only the count changes: QSerialPort keeps its own copy of the settings
// and writes them whole when one of them is set.
void SerialPortLayer::setReadMinimum(int count)
{
    termios settings{};
    if (::tcgetattr(Port.handle(), &settings) != 0) return;
    // With a time set, the driver reports any byte at once: the count would mean nothing.
    if (count > 0 && settings.c_cc[VTIME] != 0) return;
    settings.c_cc[VMIN] = static_cast<cc_t>(count);
    if (::tcsetattr(Port.handle(), TCSANOW, &settings) != 0) return;
    if (count > 0) Unwatched = true;
    HeldFor = count;
}

QByteArray SerialPortLayer::take(qint64 count, qint64 *receivedMs)
{
    noteArrivals();
    const QByteArray bytes = Port.read(count);
    qint64 left = bytes.size();
    qint64 last = Arrivals.empty() ? SteadyMs() : Arrivals.front().ms;
    while (left > 0 && !Arrivals.empty()) {
        Arrival &front = Arrivals.front();
        last = front.ms;
        const qint64 taken = std::min(left, front.size);
        front.size -= taken;
        left -= taken;
        if (front.size == 0) Arrivals.pop_front();
    }
    if (receivedMs) *receivedMs = last;
    return bytes;
}

int SerialPortLayer::bytesWaiting()
{
    pullFromDriver();
    return Port.isOpen() ? static_cast<int>(Port.bytesAvailable()) : 0;
}

QByteArray SerialPortLayer::read(int count, qint64 *receivedMs)
{
    if (!Port.isOpen() || count <= 0) return {};
    if (Port.bytesAvailable() < count) pullFromDriver();
    return take(count, receivedMs);
}

QByteArray SerialPortLayer::readArrival(ArrivalTime &time)
{
    time.earliest = time.latest = SteadyMs();
    if (!Port.isOpen()) return {};
    pullFromDriver();
    if (Arrivals.empty()) return {};
    time.earliest = Arrivals.front().earliest;
    return take(Arrivals.front().size, &time.latest);
}

bool SerialPortLayer::waitForBytes(int count, int timeoutMs)
{
    if (!Port.isOpen()) return false;
    if (bytesWaiting() >= count) return true;
    WaitUntilOrTimeout([this, count] { return !Port.isOpen() || Port.bytesAvailable() >= count; }, timeoutMs);
    return bytesWaiting() >= count;
}

bool SerialPortLayer::send(const QByteArray &bytes)
{
    if (!Port.isOpen()) return false;
    if (Port.error() != QSerialPort::NoError) Port.clearError();
    // A frame fits the driver's buffer: written at once, it needs no write
    // notifier turned on and off again through the event loop. Whatever
    // the driver did not take goes the port's own way, errors and all.
    qsizetype written = 0;
    if (Port.bytesToWrite() == 0) {
        const ssize_t n = ::write(Port.handle(), bytes.constData(), static_cast<size_t>(bytes.size()));
        if (n > 0) written = n;
    }
    if (written == bytes.size()) return true;
    const QByteArray rest = bytes.mid(written);
    if (Port.write(rest) != rest.size()) return false;
    Port.flush();
    return Port.isOpen() && Port.error() == QSerialPort::NoError;
}

void SerialPortLayer::onError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError || Opening) return;
    if (error == QSerialPort::TimeoutError && ProbeRunning) return;
    const bool gone = error != QSerialPort::TimeoutError && Port.isOpen() && DeviceGone(Port.handle());
    emit commError(static_cast<int>(error));
    if (!gone || !Port.isOpen()) return;
    close();
    // A wait for bytes on this port ends now, not at its time-out.
    WakeWaits();
    emit deviceLost();
}

} // namespace pemtra::platform
