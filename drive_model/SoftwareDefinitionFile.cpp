#include "drive_model/SoftwareDefinitionFile.h"

#include "drive_model/ProgramState.h"

namespace pemtra {

QString FlashFileName(uint16_t softwareNumber)
{
    return QStringLiteral("%1.PTF").arg(softwareNumber, 4, 10, QLatin1Char('0'));
}

bool LoadFlashFile(const QString &fileName, ParameterTableType &table, int mode)
{
    Q_UNUSED(fileName);
    Q_UNUSED(table);
    Q_UNUSED(mode);
    // The reader of the file's sections comes with the file formats; until
    // then no definition file can be applied.
    FlashDefinitionInfo = {};
    return false;
}

} // namespace pemtra
