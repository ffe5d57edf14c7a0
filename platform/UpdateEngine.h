#pragma once
// The update engine: reads the control file over HTTPS, tells whether a newer
// version is there, fetches the what's-new and licence texts, streams the
// chosen files into a staging folder inside the program folder, checks each
// against its size and SHA-256, renames them over the old files (undoing every
// replacement when one fails) and starts the program anew.
// Each step waits in a nested event loop and reports a failure once through
// `failed` with its UpdateErrorCode; a cancelled step reports nothing.

#include "platform/UpdateControlFile.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace pemtra {

struct UpdateProxySettings {
    bool Use = false;
    QString Address;
    int Port = 8080;
    QString User;
    QString Password;
};

// A transfer that receives nothing for this long is given up.
inline constexpr int kUpdateTransferTimeoutMs = 20000;
// The staging folder's name inside the program folder.
inline constexpr char kUpdateStagingFolder[] = ".update-staging";

class UpdateEngine : public QObject {
    Q_OBJECT
public:
    explicit UpdateEngine(QObject *parent = nullptr);
    ~UpdateEngine() override;

    // Only an https address is ever contacted.
    void setControlFileUrl(const QString &url);
    QString controlFileUrl() const;
    void setCredentials(const QString &user, const QString &password);
    void setProxy(const UpdateProxySettings &proxy);
    void setTransferTimeout(int milliseconds);
    int transferTimeout() const;
    void setProgramFolder(const QString &folder);
    void setCurrentVersion(const QString &version);
    // What "Restart" starts; the running program when never set.
    void setProgramToStart(const QString &program, const QStringList &arguments = {});

    // Reads the control file. True when it names a newer version than the
    // current one with at least one file that differs from the one in the
    // program folder; updateFileList() then holds those files.
    bool checkForNewVersion();
    QStringList updateFileList() const;

    // The what's-new or licence text the control file names; empty when it
    // names none; nothing after a failure.
    std::optional<QString> fetchWhatsNew();
    std::optional<QString> fetchLicense();

    // Downloads the named files of the list into the staging folder, each
    // checked against its size and SHA-256.
    bool download(const QStringList &names);
    // Renames the downloaded files over the old ones; on a failure every file
    // already replaced is put back. The staging folder goes either way.
    bool install();
    // Starts the program anew.
    bool restart();

    // Stops the transfer under way and discards what was downloaded.
    void cancel();
    QString stagingFolder() const;

signals:
    void fileProgress(const QString &name, qint64 size, qint64 position);
    void failed(int code);

private:
    struct Private;
    std::unique_ptr<Private> d;

    std::optional<QString> fetchText(const QString &name);
    // A small file beside the control file (the control file itself for an
    // empty name), read whole.
    std::optional<QByteArray> fetchWhole(const QString &name);
    bool fail(int code);
};

} // namespace pemtra
