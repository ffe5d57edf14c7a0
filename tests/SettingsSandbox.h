#pragma once
// Points the program's settings at a fresh temporary folder for one test, so no
// test reads or changes the developer's own configuration.

#include "platform/Reg.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

namespace pemtra::test {

class SettingsSandbox {
public:
    SettingsSandbox()
    {
        for (auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope, m_dir.filePath(QStringLiteral("user")));
            QSettings::setPath(format, QSettings::SystemScope, m_dir.filePath(QStringLiteral("system")));
        }
        SettingsLocationChanged();
    }
    SettingsSandbox(const SettingsSandbox &) = delete;
    SettingsSandbox &operator=(const SettingsSandbox &) = delete;

    QString folder() const { return m_dir.path(); }

    // The settings as stored, for checking what the program wrote.
    static QSettings stored()
    {
        return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tolvane"),
                         QStringLiteral("Pemtra"));
    }

private:
    QTemporaryDir m_dir;
};

} // namespace pemtra::test
