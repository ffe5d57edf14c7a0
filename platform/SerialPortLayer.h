#pragma once
// The serial port as the drive link and the flash tool use it: open with line
// settings, clear buffers, bytes waiting, read a count, wait for a count of
// bytes while the program keeps running, send; error and close events.

#include <QObject>
#include <QSerialPort>
#include <QString>
#include <deque>

namespace pemtra::platform {

// The device of port "COMn": the setting "DEVICE<n>" under
// "SOFTWARE\Tolvane\Pemtra\COM\SETTINGS" when it holds a path, else /dev/ttyS<n-1>.
QString SerialDevicePath(int portNumber);

enum class SerialParity { None, Odd, Even };

// When bytes reached the port: not before `earliest`, the last moment the
// port was seen to hold nothing more, and by `latest`, when the program saw
// them (SteadyMs). The two lie apart only after a spell in which the program
// did not look (it, or the machine, was busy): then nothing tells when in it
// the bytes came.
struct ArrivalTime {
    qint64 earliest = 0;
    qint64 latest = 0;
};

struct SerialLineSettings {
    int BaudRate = 9600;
    SerialParity Parity = SerialParity::None;
    int StopBits = 1;
    int DataBits = 8;
    // RS-485: RTS raised only while sending. Asked of the driver; a device
    // that cannot do it runs as a plain serial line.
    bool Rs485 = false;
};

class SerialPortLayer : public QObject {
    Q_OBJECT
public:
    explicit SerialPortLayer(QObject *parent = nullptr);
    ~SerialPortLayer() override;

    // Opens "COM<portNumber>" through SerialDevicePath; false when the device
    // cannot be opened or does not take the settings (errorText says why).
    bool open(int portNumber, const SerialLineSettings &settings);
    void close();
    bool isOpen() const;
    // The port and line settings of the last open, whether or not it is still open.
    int portNumber() const { return PortNumber; }
    const SerialLineSettings &lineSettings() const { return Line; }
    // The line's speed of the last open, in bits per second.
    int baudRate() const { return Line.BaudRate; }
    QString devicePath() const;  // of the last open
    // The device itself behind the path of the last open (links resolved), so
    // two names of one adapter are one device.
    QString deviceIdentity() const { return DeviceIdentity; }
    // The line of the last open: the device and what makes its bytes
    // readable (speed and framing). Named once as the port opens.
    QString lineIdentity() const { return LineIdentity; }
    QString errorText() const;

    void clearInput();
    void clearOutput();
    void clearBuffers();

    // Bytes received and not read yet, including those the driver still holds.
    int bytesWaiting();
    // Reads up to `count` waiting bytes. `receivedMs`, when given, is set to
    // when the port reported the last of them (SteadyMs): a caller back from
    // a long wait, or from a window that ran inside it, still knows when they
    // came.
    QByteArray read(int count, qint64 *receivedMs = nullptr);
    // The bytes the port reported at one moment, the oldest first, and when;
    // empty when none are waiting.
    QByteArray readArrival(ArrivalTime &time);
    // Waits until `count` bytes are waiting or `timeoutMs` passed; the event
    // loop runs meanwhile and arriving data ends the wait at once.
    bool waitForBytes(int count, int timeoutMs);

    // Hands the bytes to the driver; false when the port is closed or reports an error.
    bool send(const QByteArray &bytes);

    // A wait that needs `count` bytes more before it can decide anything:
    // the driver reports the port readable only once that many are there,
    // not at every piece an adapter hands over. Bytes read meanwhile are
    // stamped as not seen coming. Ended by holdReadsFor(0), by any read or
    // count that finds bytes waiting, and when the port reports data.
    void holdReadsFor(int count);
    // Bytes the port itself holds, read from the driver and not taken yet.
    bool holdsInput() const { return Port.isOpen() && Port.bytesAvailable() > 0; }

signals:
    void commError(int code);  // a QSerialPort::SerialPortError
    void closed();
    // The device went away under the open port (an adapter pulled, the far
    // side of a pseudo-terminal ended): after its error event the port has
    // closed itself (with its closed event), and it opens again only once the
    // device is back.
    void deviceLost();

private:
    // Bytes the port reported together.
    struct Arrival {
        qint64 size = 0;
        qint64 ms = 0;
        qint64 earliest = 0;
    };

    void pullFromDriver();
    // `looked`: the driver was just seen to hold nothing more.
    void noteArrivals(bool looked = false);
    void setReadMinimum(int count);
    // The port looked at on the program's tick, so it is known when it last held nothing more.
    void look();
    QByteArray take(qint64 count, qint64 *receivedMs);
    void onError(QSerialPort::SerialPortError error);

    QSerialPort Port;
    int PortNumber = 0;
    SerialLineSettings Line;
    QString DevicePath;
    QString DeviceIdentity;
    QString LineIdentity;
    bool ProbeRunning = false;
    bool Opening = false;
    bool HoldsTick = false;        // the 25 ms tick runs for look() while the port is open
    std::deque<Arrival> Arrivals;  // of the bytes in Port's buffer, in order
    qint64 QuietAt = 0;            // when the port was last seen to hold nothing more
    int HeldFor = 0;               // the driver reports the port readable at so many bytes, not at one
    bool Unwatched = false;        // since QuietAt, bytes may have come without the port reporting them
};

} // namespace pemtra::platform
