// Runs the local service for the app on this machine: loopback only.
#include "LocalService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>

#ifndef POMELARO_CERT_DIR
// The fallback is a relative path, so without a build-time folder or --certs the certificates are
// looked up under the directory the service was started from.
#define POMELARO_CERT_DIR "certs"
#endif

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Set before the options are built, because the AppLocalDataLocation path contains the
    // application name; both the help text and the default data folder depend on it.
    QCoreApplication::setApplicationName(QStringLiteral("pomelaro-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Local stand-in of the Pomelaro service (https on 127.0.0.1, media over http on 127.0.0.1)."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0 picks a free one)."),
                                        QStringLiteral("port"), QStringLiteral("8443"));
    const QCommandLineOption certsOption(QStringLiteral("certs"),
                                         QStringLiteral("Folder with server.pem and server.key."),
                                         QStringLiteral("folder"), QStringLiteral(POMELARO_CERT_DIR));
    const QCommandLineOption mediaPortOption(QStringLiteral("media-port"),
                                             QStringLiteral("Port of the plain-http media listener (0 picks a free one)."),
                                             QStringLiteral("port"), QStringLiteral("8480"));
    const QCommandLineOption mediaFolderOption(QStringLiteral("media-cache"),
                                               QStringLiteral("Folder for the generated episodes."),
                                               QStringLiteral("folder"));
    const QCommandLineOption dataOption(
        QStringLiteral("data"),
        QStringLiteral("Folder of the service's database: accounts, sessions, coins, orders, chat (default: %1).")
            .arg(QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))),
        QStringLiteral("folder"));
    parser.addOption(portOption);
    parser.addOption(mediaPortOption);
    parser.addOption(certsOption);
    parser.addOption(mediaFolderOption);
    parser.addOption(dataOption);
    // For --help and for unknown options process() prints its text and ends the process, so the
    // code below sees only options that parsed.
    parser.process(app);

    // Parses into a uint rather than a quint16, so a number that is too large is refused instead
    // of wrapped: 70000 fails the range test, "abc" and "-1" clear ok, and 0 passes as a request
    // for a free port.
    const auto readPort = [&parser](const QCommandLineOption &option, uint *port) {
        bool ok = false;
        *port = parser.value(option).toUInt(&ok);
        if (!ok || *port > 65535) {
            std::fprintf(stderr, "pomelaro-service: invalid port %s\n", qPrintable(parser.value(option)));
            return false;
        }
        return true;
    };
    uint port = 0, mediaPort = 0;
    if (!readPort(portOption, &port) || !readPort(mediaPortOption, &mediaPort))
        return 2;

    const QString data = parser.isSet(dataOption) ? parser.value(dataOption)
                                                  : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // This has to come before QDir sees the path, since QDir turns an empty path into the current
    // directory and the database would land there.
    if (data.isEmpty()) {
        std::fprintf(stderr, "pomelaro-service: no data folder (pass --data)\n");
        return 2;
    }
    LocalService service(QDir(parser.value(certsOption)).absolutePath(), QDir(data).absolutePath());
    if (parser.isSet(mediaFolderOption))
        service.setMediaFolder(QDir(parser.value(mediaFolderOption)).absolutePath());
    // The casts lose nothing because readPort() has already refused values above 65535. A failed
    // start exits with 1, while bad arguments exit with 2.
    if (!service.start(quint16(port), quint16(mediaPort))) {
        std::fprintf(stderr, "pomelaro-service: cannot open the data in %s or listen on 127.0.0.1:%u and 127.0.0.1:%u\n",
                     qPrintable(QDir::toNativeSeparators(QDir(data).absolutePath())), port, mediaPort);
        return 1;
    }
    // The port is read back from the service, as the requested one may have been 0.
    std::printf("listening on https://localhost:%u\n", unsigned(service.port()));
    std::printf("media on %s (cache %s)\n", qPrintable(service.mediaBaseURL().toString()),
                qPrintable(QDir::toNativeSeparators(service.mediaFolder())));
    std::printf("data in %s\n", qPrintable(QDir::toNativeSeparators(QDir(data).absolutePath())));
    // Output to a pipe is buffered and exec() blocks, so without the flush a program that started
    // the service might not see these lines while it runs.
    std::fflush(stdout);
    return app.exec();
}
