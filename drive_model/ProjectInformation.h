#pragma once
// The project information kept with parameter and project files and printed on
// parameter reports, with the limits every store applies.

#include <QString>
#include <QStringList>

namespace pemtra {

// Empties the project name, the user name and the 20 information lines.
void ClearProjectInfo();

// The 20 information lines, empty ones included.
QStringList ProjectInfoLines();

// Stores the first 20 `lines` (each cut to 80 characters; missing ones
// empty) and the names cut to 60 characters.
void StoreProjectInfo(const QString &projectName, const QString &userName, const QStringList &lines);

} // namespace pemtra
