#include "flash/FlashPort.h"

#include "platform/SerialPortLayer.h"
#include "platform/Waits.h"

namespace pemtra {

namespace {

class SerialFlashPort final : public FlashPort {
public:
    bool open(int portNumber, int baudRate) override
    {
        platform::SerialLineSettings settings;
        settings.BaudRate = baudRate;
        settings.Rs485 = true;
        return Port.open(portNumber, settings);
    }
    void close() override
    {
        Port.close();
        // A wait for reply bytes checks the port only when woken.
        WakeWaits();
    }
    bool isOpen() const override { return Port.isOpen(); }
    void clearInput() override { Port.clearInput(); }
    void clearOutput() override { Port.clearOutput(); }
    bool send(const QByteArray &bytes) override { return Port.send(bytes); }
    bool waitForBytes(int count, int timeoutMs) override { return Port.waitForBytes(count, timeoutMs); }
    QByteArray read(int count) override { return Port.read(count); }

private:
    platform::SerialPortLayer Port;
};

SerialFlashPort *&SerialFlashPortObject()
{
    static SerialFlashPort *port = nullptr;
    return port;
}

} // namespace

FlashPort &CurrentFlashPort()
{
    // Made on first use and kept to the end of the process, as the window that carried it was.
    SerialFlashPort *&port = SerialFlashPortObject();
    if (!port) port = new SerialFlashPort;
    return *port;
}

void CloseFlashPortNow()
{
    SerialFlashPort *port = SerialFlashPortObject();
    if (port && port->isOpen()) port->close();
}

} // namespace pemtra
