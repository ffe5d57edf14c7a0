// Runs the drive emulator on its own, for trying the program against it by
// hand: prints the pseudo-terminal and the TCP port, then logs each request.
// With "--second-device MS" another device on the drive's serial address
// answers every request as well, MS milliseconds after it arrives.

#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "tests/DriveEmulator.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    pemtra::BuildDriveTablesAtStartup();
    pemtra::test::DriveEmulator emulator(pemtra::ParameterTable);
    QTextStream out(stdout);
    pemtra::test::DriveEmulator secondDevice(pemtra::ParameterTable);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype second = arguments.indexOf(QStringLiteral("--second-device"));
    if (second > 0 && second + 1 < arguments.size())
        emulator.shareSerialLineWith(&secondDevice, arguments.at(second + 1).toInt());
    if (!emulator.startSerial() || !emulator.startTcp()) {
        out << "The emulator could not open its pseudo-terminal or its TCP port.\n";
        return 1;
    }
    out << "Modbus RTU on " << emulator.serialDevicePath() << ", station " << int(pemtra::test::DriveEmulator::DefaultStation) << "\n"
        << "Modbus/TCP on 127.0.0.1:" << emulator.tcpPort() << "\n";
    out.flush();
    QObject::connect(&emulator, &pemtra::test::DriveEmulator::requestReceived,
                     [&out](const pemtra::test::EmulatorRequest &r) {
                         out << (r.link == pemtra::test::EmulatorRequest::Link::Serial ? "RTU " : "TCP ")
                             << "station " << int(r.station) << " function " << int(r.function) << " register "
                             << QString::number(r.reg, 16).rightJustified(4, QLatin1Char('0')) << " value "
                             << r.value << "\n";
                         out.flush();
                     });
    return QCoreApplication::exec();
}
