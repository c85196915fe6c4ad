// The real program, started as a user starts it: a running app, then second
// starts that each hand it a link. Every second start hands over and leaves
// cleanly, and the running app ends on the last film. What the app stored on
// the way is the user's alone.
#include "Catalogue.h"
#include "TestService.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#ifndef POMELARO_APP_PATH
#error "POMELARO_APP_PATH names the program under test"
#endif

namespace {
constexpr int startWait = 30000;

struct Link {
    qint64 film;
    qint64 ep;
};

// The film and episode of each POST "/play" the service saw, oldest first.
QList<Link> playRequests()
{
    QList<Link> found;
    for (const auto &request : Recorded::to(QStringLiteral("/play"), QStringLiteral("POST"))) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        found.append({body.value(QStringLiteral("video_id")).toInteger(), body.value(QStringLiteral("ep")).toInteger()});
    }
    return found;
}

// Whether the service saw the link's episode asked for, among its play
// requests from the `from`-th on.
bool played(const Link &link, qsizetype from = 0)
{
    const auto all = playRequests().mid(from);
    return std::any_of(all.begin(), all.end(), [&](const Link &seen) { return seen.film == link.film && seen.ep == link.ep; });
}

QString allPaths()
{
    QStringList paths;
    for (const auto &request : TestService::instance()->service().requests())
        paths.append(request.method + QLatin1Char(' ') + request.path);
    return paths.join(QLatin1Char(' '));
}

QString describe(const QList<Link> &links)
{
    QStringList parts;
    for (const Link &link : links)
        parts.append(QStringLiteral("%1/%2").arg(link.film).arg(link.ep));
    return parts.join(QLatin1Char(' '));
}

int mode(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}
}

class TestAppLinks : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QProcessEnvironment m_env;
    QProcess m_app;

    QString folder(const QString &name) const { return m_root.filePath(name); }

    void startProgram(QProcess &process, const QStringList &arguments)
    {
        process.setProcessEnvironment(m_env);
        process.start(QStringLiteral(POMELARO_APP_PATH), arguments);
        QVERIFY2(process.waitForStarted(startWait), qPrintable(process.errorString()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        QVERIFY(TestService::instance());
        m_env = QProcessEnvironment::systemEnvironment();
        // The user's folders, each the test's own; the socket's folder is
        // private, as a login's runtime folder is.
        for (const char *name : {"run", "data", "config", "cache"})
            QVERIFY(QDir().mkpath(folder(QString::fromLatin1(name))));
        QCOMPARE(::chmod(QFile::encodeName(folder(QStringLiteral("run"))).constData(), 0700), 0);
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder(QStringLiteral("run")));
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), folder(QStringLiteral("data")));
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder(QStringLiteral("config")));
        m_env.insert(QStringLiteral("XDG_CACHE_HOME"), folder(QStringLiteral("cache")));
        // No Secret Service answers: the token would go to the private file.
        m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + folder(QStringLiteral("no-bus")));
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_env.remove(QStringLiteral("POMELARO_FIRST_FRAME_EXIT"));
        m_app.setProcessChannelMode(QProcess::ForwardedChannels);
    }

    void cleanupTestCase()
    {
        if (m_app.state() != QProcess::NotRunning) {
            m_app.terminate();
            if (!m_app.waitForFinished(10000))
                m_app.kill();
            m_app.waitForFinished();
        }
    }

    // Ten second starts in a row, each with a link; each exits with 0 and
    // its link reaches the running app, which ends on the last one's film.
    void secondStartsHandOver()
    {
        startProgram(m_app, {});
        const QString socket = folder(QStringLiteral("run/pomelaro-%1").arg(::getuid()));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), startWait);

        // Free episodes only: a locked one shows its price and is never asked
        // for (its early request goes out or not, depending on which answer
        // comes first).
        const QList<Link> links{{3, 4}, {5, 2}, {7, 1}, {9, 2}, {11, 1}, {13, 2}, {15, 1}, {17, 2}, {19, 1}, {12, 2}};
        for (const Link &link : links) {
            const Catalogue::Film *film = Catalogue::find(link.film);
            QVERIFY(film && Catalogue::isFree(*film, int(link.ep)));
            const QString text = QStringLiteral("pmshort://play?id=%1&ep=%2").arg(link.film).arg(link.ep);
            QProcess second;
            second.setProcessChannelMode(QProcess::MergedChannels);
            QSignalSpy finished(&second, &QProcess::finished);
            startProgram(second, {text});
            QVERIFY(finished.wait(startWait) || !finished.isEmpty());
            const QByteArray output = second.readAll();
            QVERIFY2(second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0,
                     qPrintable(text + QStringLiteral(" ended with %1: ").arg(second.exitCode()) + QString::fromLocal8Bit(output)));
            // A start that only hands over has nothing to say.
            QVERIFY2(output.isEmpty(), output.constData());
            // Taken in order: the next start waits for this film's page.
            QTRY_VERIFY2_WITH_TIMEOUT(played(link), qPrintable(text + QStringLiteral(" never asked for its episode; asked: ") + describe(playRequests()) + QStringLiteral("; seen: ") + allPaths()), startWait);
            QCOMPARE(m_app.state(), QProcess::Running);
        }
        // The last film is the one on screen: no page of an earlier link
        // asked for its episode after it.
        QList<Link> ofLinks = playRequests();
        ofLinks.removeIf([&links](const Link &seen) {
            return std::none_of(links.begin(), links.end(), [&seen](const Link &link) { return link.film == seen.film; });
        });
        const Link last = ofLinks.constLast();
        QCOMPARE(last.film, links.constLast().film);
        QCOMPARE(last.ep, links.constLast().ep);
    }

    // What the app keeps in its data, config and cache folders: the folders
    // 0700 (what lies below is closed to others with them), its files 0600.
    void storedPrivately()
    {
        QVERIFY(m_app.state() == QProcess::Running);
        m_app.terminate();
        QVERIFY(m_app.waitForFinished(startWait));
        int files = 0;
        for (const char *base : {"data", "config", "cache"}) {
            const QString app = folder(QString::fromLatin1(base)) + QStringLiteral("/Vext/Pomelaro");
            QVERIFY2(QFileInfo(app).isDir(), qPrintable(app));
            QCOMPARE(mode(QFileInfo(app).absolutePath()), 0700);
            QCOMPARE(mode(app), 0700);
            QDirIterator it(app, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (it.fileInfo().isDir() && !it.fileInfo().isSymLink())
                    continue;
                ++files;
                QVERIFY2(mode(path) == 0600, qPrintable(path + QStringLiteral(": %1").arg(mode(path), 0, 8)));
            }
        }
        // The feed's covers went through the network cache.
        QVERIFY(files > 0);
    }

    // A link opened just after the app was started: the second start comes
    // while the first is still building its window. One of the two becomes
    // the app (as a rule the first), the other hands over and leaves cleanly,
    // and the app opens the link. Each round ends with the app killed, so the
    // next one also finds the socket it left behind.
    void startsCloseTogether()
    {
        QVERIFY(m_app.state() == QProcess::NotRunning);
        const QList<Link> links{{21, 2}, {23, 2}, {25, 2}, {27, 2}, {29, 2}};
        for (const Link &link : links) {
            const Catalogue::Film *film = Catalogue::find(link.film);
            QVERIFY(film && Catalogue::isFree(*film, int(link.ep)));
            const QString text = QStringLiteral("pmshort://play?id=%1&ep=%2").arg(link.film).arg(link.ep);
            const qsizetype before = playRequests().size();
            QProcess first;
            QProcess second;
            for (QProcess *process : {&first, &second})
                process->setProcessChannelMode(QProcess::MergedChannels);
            const auto stop = qScopeGuard([&first, &second] {
                for (QProcess *process : {&first, &second}) {
                    process->kill();
                    process->waitForFinished(startWait);
                }
            });
            startProgram(first, {});
            // The gap under test, not a wait for anything.
            QTest::qSleep(20);
            startProgram(second, {text});

            QTRY_VERIFY2_WITH_TIMEOUT(first.state() == QProcess::NotRunning || second.state() == QProcess::NotRunning,
                                      qPrintable(text + QStringLiteral(": both starts run as the app")), startWait);
            QProcess &left = second.state() == QProcess::NotRunning ? second : first;
            QProcess &app = &left == &second ? first : second;
            const QByteArray output = left.readAll();
            QVERIFY2(left.exitStatus() == QProcess::NormalExit && left.exitCode() == 0,
                     qPrintable(text + QStringLiteral(" ended with %1: ").arg(left.exitCode()) + QString::fromLocal8Bit(output)));
            QVERIFY2(output.isEmpty(), output.constData());
            QTRY_VERIFY2_WITH_TIMEOUT(played(link, before), qPrintable(text + QStringLiteral(" never asked for its episode; asked: ") + describe(playRequests().mid(before))), startWait);
            QCOMPARE(app.state(), QProcess::Running);
        }
    }
};

QTEST_GUILESS_MAIN(TestAppLinks)
#include "tst_app_links.moc"
