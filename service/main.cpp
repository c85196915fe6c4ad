// Runs the local service for the app on this machine: loopback only.
#include "LocalService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>

#ifndef POMELARO_CERT_DIR
#define POMELARO_CERT_DIR "certs"
#endif

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pomelaro-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in of the Pomelaro service (https on 127.0.0.1)."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0 picks a free one)."),
                                        QStringLiteral("port"), QStringLiteral("8443"));
    const QCommandLineOption certsOption(QStringLiteral("certs"),
                                         QStringLiteral("Folder with server.pem and server.key."),
                                         QStringLiteral("folder"), QStringLiteral(POMELARO_CERT_DIR));
    parser.addOption(portOption);
    parser.addOption(certsOption);
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fprintf(stderr, "pomelaro-service: invalid port %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }

    LocalService service(QDir(parser.value(certsOption)).absolutePath());
    if (!service.start(quint16(port))) {
        std::fprintf(stderr, "pomelaro-service: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    std::printf("listening on https://localhost:%u\n", unsigned(service.port()));
    std::fflush(stdout);
    return app.exec();
}
