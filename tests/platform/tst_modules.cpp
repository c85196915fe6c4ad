// Run-time modules open only from places no one but their owner can write.
#include "Module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#ifndef POMELARO_PROBE_PATH
#error "POMELARO_PROBE_PATH names the probe module"
#endif

namespace {
bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool link(const QString &target, const QString &name)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()) == 0;
}
}

class TestModules : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    int m_round = 0;

    // A folder of the scratch folder, `mode`, holding a copy of the probe, `fileMode`.
    QString plant(const QString &folder, mode_t mode, mode_t fileMode)
    {
        const QString at = m_dir->filePath(folder);
        // Each copy a file of its own, so no earlier load answers for it.
        const QString file = at + QStringLiteral("/libprobe-%1.so").arg(++m_round);
        if (!QDir().mkpath(at) || !QFile::copy(QStringLiteral(POMELARO_PROBE_PATH), file) || !setMode(file, fileMode)
            || !setMode(at, mode))
            return QString();
        return file;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(setMode(m_dir->path(), 0755));
    }

    void cleanup()
    {
        // Folders left without write permission still go.
        QDirIterator it(m_dir->path(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            setMode(it.next(), 0755);
    }

    void trusted_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("opens");
        QTest::newRow("owner's file in the owner's folder") << "plain" << true;
        QTest::newRow("read-only file") << "read-only" << true;
        QTest::newRow("file the group can write") << "group file" << false;
        QTest::newRow("file anyone can write") << "other file" << false;
        QTest::newRow("folder the group can write") << "group folder" << false;
        QTest::newRow("shared folder with the sticky bit") << "sticky folder" << false;
        QTest::newRow("link into a shared folder") << "link out" << false;
        QTest::newRow("link in a shared folder") << "link in" << false;
        QTest::newRow("link between safe folders") << "safe link" << true;
        QTest::newRow("named pipe") << "fifo" << false;
        QTest::newRow("folder in its place") << "folder" << false;
        QTest::newRow("missing") << "missing" << false;
    }

    // Only a module that no one but its owner could have put there opens;
    // refused ones are never handed to the loader (a pipe would hang it).
    void trusted()
    {
        QFETCH(QString, shape);
        QFETCH(bool, opens);
        QString path;
        if (shape == "plain")
            path = plant("safe", 0755, 0755);
        else if (shape == "read-only")
            path = plant("safe", 0555, 0444);
        else if (shape == "group file")
            path = plant("safe", 0755, 0775);
        else if (shape == "other file")
            path = plant("safe", 0755, 0757);
        else if (shape == "group folder")
            path = plant("shared", 0775, 0755);
        else if (shape == "sticky folder")
            path = plant("shared", 01777, 0755);
        else if (shape == "link out") {
            const QString target = plant("shared", 0777, 0755);
            path = m_dir->filePath("safe-link.so");
            QVERIFY(link(target, path));
        } else if (shape == "link in") {
            const QString target = plant("safe", 0755, 0755);
            path = plant("shared", 0777, 0755) + ".link";
            QVERIFY(link(target, path));
        } else if (shape == "safe link") {
            const QString target = plant("safe", 0755, 0755);
            path = m_dir->filePath("safe-link.so");
            QVERIFY(link(target, path));
        } else if (shape == "fifo") {
            path = m_dir->filePath("libprobe-fifo.so");
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        } else if (shape == "folder") {
            path = m_dir->filePath("libprobe-folder.so");
            QVERIFY(QDir().mkpath(path));
        } else {
            path = m_dir->filePath("libprobe-missing.so");
        }
        QVERIFY(!path.isEmpty());

        QString why;
        const QString trusted = ProgramModule::trustedPath(path, &why);
        QCOMPARE(!trusted.isEmpty(), opens);
        QCOMPARE(why.isEmpty(), opens);
        // Opened through its build path, as a development build does.
        const QByteArray name = QFileInfo(path).fileName().toUtf8();
        if (!opens)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^The module " + QRegularExpression::escape(name)));
        void *module = openProgramModule(name.constData(), QFile::encodeName(path).constData());
        QCOMPARE(module != nullptr, opens);
        if (opens) {
            QCOMPARE(trusted, QFileInfo(path).canonicalFilePath());
            const auto answer = moduleFunction<int (*)()>(module, "pomelaro_probe_answer");
            QVERIFY(answer);
            QCOMPARE(answer(), 42);
        }
    }

    // The program's own folder first, then the installed library folder,
    // and the build path last (only development builds, as this one, have it).
    void searchOrder()
    {
        const QStringList places = ProgramModule::candidates("libexample.so", "/build/libexample.so");
        QCOMPARE(places.size(), 3);
        QCOMPARE(places.at(0), QCoreApplication::applicationDirPath() + "/libexample.so");
        QVERIFY(QDir::isAbsolutePath(places.at(1)));
        QVERIFY(places.at(1).endsWith("/pomelaro/libexample.so"));
        QVERIFY(!places.at(1).startsWith(QCoreApplication::applicationDirPath()));
        QCOMPARE(places.at(2), QString("/build/libexample.so"));
        // No build path, none tried.
        QCOMPARE(ProgramModule::candidates("libexample.so", "").size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestModules)
#include "tst_modules.moc"
