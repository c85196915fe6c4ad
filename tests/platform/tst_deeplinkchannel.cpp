/*
 * Runs DeepLinkChannel over real Unix sockets, checking which start of the app receives links,
 * what passes over the connection, and where the socket may live. Most tests follow one path: a
 * channel claims a name with listen() or start(), a QSignalSpy watches linkReceived,
 * deliverLinks() opens the flow, and sendToRunning() or a raw QLocalSocket supplies links. The
 * helpers at the top build frames, stale sockets and links of an exact size. Tests share a
 * temporary folder and a name counter, while the folder tests also change process-wide environment
 * variables. Receivers mostly live on the test's own thread, so arrivals are awaited with QTRY
 * macros that run the event loop.
 */
#include "DeepLinkChannel.h"

#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
QByteArray frame(const QByteArray &payload)
{
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), bytes.data());
    return bytes + payload;
}

// Pads a valid link to exactly the given number of bytes. The head takes 24, so 8192 adds 8168 'x'
// characters. Everything is ASCII, which makes the QString length equal the byte count. Sizes
// below 24 can't be met, as the head alone is longer.
QByteArray linkOfSize(qsizetype bytes)
{
    const QByteArray head = "pmshort://play?id=1&pad=";
    return head + QByteArray(bytes - head.size(), 'x');
}

// A socket file whose process is gone: connecting is refused.
bool makeStaleSocket(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // Equality is refused too: the zeroed address must keep a final NUL after the copied name.
    if (size_t(name.size()) >= sizeof(address.sun_path))
        return false;
    memcpy(address.sun_path, name.constData(), name.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    // bind() creates the socket file, and closing the descriptor doesn't unlink it. As listen()
    // was not called and no process holds the socket any more, the path stays but refuses
    // connections.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

// Takes the first argument of each recorded signal, in order of emission, so comparisons check
// order and duplicates as well as content.
QStringList links(const QSignalSpy &spy)
{
    QStringList result;
    for (const QList<QVariant> &arguments : spy)
        result << arguments.at(0).toString();
    return result;
}

// A valid link sent after the input under test. Its arrival shows that the receiver got past that
// input, so an absent link was really ignored and is not merely late.
const QString sentinel = QStringLiteral("pmshort://play?id=999");

// Permission bits and owner of a path; a link is followed.
mode_t modeOf(const QString &path)
{
    // The mask drops the file type but keeps the sticky and set-id bits, so 01777 stays distinct
    // from 0777. A failed stat gives mode_t(-1), which can't equal the expected 0700.
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : mode_t(-1);
}

uid_t ownerOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_uid : uid_t(-1);
}
}

// Qt Test runs the private slots in order of declaration and calls a test once for each row of its
// _data partner. Environment variables set by one test stay set for later ones, so each test that
// calls defaultName() first sets or clears both XDG variables itself.
class TestDeepLinkChannel : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Raised before use, so the first name ends in "links-1". freshName() creates nothing on disk:
    // a test may use the path as a socket or make a folder there. The counter has no lock, and
    // names are taken on the main thread only.
    int m_names = 0;

    // A name of this run alone, so parallel runs and a running app never meet.
    QString freshName() { return m_dir.path() + "/links-" + QString::number(++m_names); }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // The permission check masks out ReadUser and WriteUser because Qt reports the current user's
    // access in those flags beside the owner's. What remains must be owner read and write alone.
    void secondInstanceHandsOver()
    {
        const QString name = freshName();
        DeepLinkChannel first(name);
        QVERIFY(first.listen());
        // Only the user may connect and hand the app a link.
        QCOMPARE(QFile::permissions(name) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        DeepLinkChannel second(name);
        QVERIFY(!second.listen());
        QSignalSpy firstLinks(&first, &DeepLinkChannel::linkReceived);
        QSignalSpy secondLinks(&second, &DeepLinkChannel::linkReceived);
        first.deliverLinks();
        // The refused channel is opened for delivery too, so a link that wrongly reached it would
        // show in secondLinks instead of being held back unseen.
        second.deliverLinks();

        // The refused listen left the running instance's socket in place.
        QVERIFY(DeepLinkChannel::sendToRunning("pmshort://play?id=12&ep=3", name));
        QVERIFY(DeepLinkChannel::sendToRunning(QStringLiteral("pmshort://register?invite=柚子🍊"), name));
        QTRY_COMPARE(links(firstLinks),
                     (QStringList{"pmshort://play?id=12&ep=3", QStringLiteral("pmshort://register?invite=柚子🍊")}));
        QVERIFY(secondLinks.isEmpty());
    }

    void staleSocketIsReplaced()
    {
        const QString name = freshName();
        QVERIFY(makeStaleSocket(name));
        // Confirms the precondition: the file exists but nobody answers. The listen() below must
        // therefore clear the leftover file before it can bind the same path.
        QVERIFY(!DeepLinkChannel::sendToRunning(sentinel, name));

        DeepLinkChannel channel(name);
        QVERIFY(channel.listen());
        QSignalSpy received(&channel, &DeepLinkChannel::linkReceived);
        channel.deliverLinks();
        QVERIFY(DeepLinkChannel::sendToRunning(sentinel, name));
        QTRY_COMPARE(links(received), QStringList{sentinel});
    }

    // A start that holds the channel but does not answer (it has only just
    // claimed it, or its socket was removed under it) keeps it: a later
    // start neither replaces its socket nor receives, and after waiting its
    // while runs alone. Once the holder is gone, the next start takes over.
    void heldChannelIsNotTaken()
    {
        const QString name = freshName();
        {
            DeepLinkChannel holder(name);
            QVERIFY(holder.listen());
            QVERIFY(QFile::remove(name));
            // The holder object still lives, but its path now leads to a dead socket. That looks
            // just like the leftover in staleSocketIsReplaced(), so a refused connection alone
            // must not let a later start take over.
            QVERIFY(makeStaleSocket(name));

            DeepLinkChannel later(name);
            QVERIFY(!later.listen());
            QCOMPARE(later.start(sentinel, 50), DeepLinkChannel::Start::Alone);
            QVERIFY(QFileInfo::exists(name));
            // Together with the existence check, this shows the dead socket was neither removed
            // nor replaced by a live one.
            QVERIFY(!DeepLinkChannel::sendToRunning(sentinel, name));
        }
        DeepLinkChannel next(name);
        // The end of the block destroyed the holder, so a start with a wait of 0 succeeds at once.
        // The link passed here is not emitted later: the spy below must hold exactly one sentinel,
        // the one sent afterwards. A receiving start's own link stays with its caller.
        QCOMPARE(next.start(sentinel, 0), DeepLinkChannel::Start::Receiving);
        QSignalSpy received(&next, &DeepLinkChannel::linkReceived);
        next.deliverLinks();
        QVERIFY(DeepLinkChannel::sendToRunning(sentinel, name));
        QTRY_COMPARE(links(received), QStringList{sentinel});
    }

    // Starts at the same instant, each with a link: exactly one becomes the
    // receiver, and every other start's link reaches it.
    void startsAtTheSameInstant()
    {
        constexpr int starts = 6;
        for (int round = 0; round < 10; ++round) {
            const QString name = freshName();
            // Each thread writes only its own element of the two arrays, and the main thread reads
            // them after wait() has returned, so no lock is needed.
            std::array<DeepLinkChannel::Start, starts> outcome{};
            std::array<QStringList, starts> received;
            QSemaphore gate;
            std::vector<std::unique_ptr<QThread>> threads;
            for (int i = 0; i < starts; ++i) {
                threads.emplace_back(QThread::create([&, i] {
                    const QString link = QStringLiteral("pmshort://play?id=%1").arg(i + 1);
                    // Threads block here until all six have been started and the gate is released,
                    // which brings their starts as close together as possible.
                    gate.acquire();
                    // Created inside the thread so that its socket events are handled by the event
                    // loop run below.
                    DeepLinkChannel channel(name);
                    outcome[i] = channel.start(link, 5000);
                    if (outcome[i] != DeepLinkChannel::Start::Receiving)
                        return;
                    // start() doesn't emit the receiver's own link, so it is added by hand. The
                    // total to wait for is then 6: this one and five handed over.
                    received[i] << link;
                    QEventLoop loop;
                    QObject::connect(&channel, &DeepLinkChannel::linkReceived, &loop, [&, i](const QString &got) {
                        received[i] << got;
                        if (received[i].size() == starts)
                            loop.quit();
                    });
                    // A lost link ends the loop after 20 s, within the 30 s the main thread waits,
                    // so the failure shows up as a wrong list and not as a stuck thread.
                    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
                    channel.deliverLinks();
                    // deliverLinks() emits links already kept before it returns, so all six may be
                    // present by now. The handler's quit() would then have come before exec() and
                    // had no effect, leaving the loop to run until the timeout.
                    if (received[i].size() < starts)
                        loop.exec();
                }));
                threads.back()->start();
            }
            gate.release(starts);
            for (const auto &thread : threads)
                QVERIFY(thread->wait(30000));

            const auto receiver = std::find(outcome.begin(), outcome.end(), DeepLinkChannel::Start::Receiving);
            QVERIFY2(receiver != outcome.end(), qPrintable(QString::number(round)));
            // With one receiver found above, five hand-overs among six starts leave no room for a
            // second receiver or for a start that ran alone.
            QCOMPARE(std::count(outcome.begin(), outcome.end(), DeepLinkChannel::Start::HandedOver), starts - 1);
            QStringList all = received[receiver - outcome.begin()];
            // Arrival order is not fixed, so the list is sorted. Text order matches the expected
            // order only while the ids have one digit: with ten starts, "id=10" would sort before
            // "id=2".
            all.sort();
            QStringList expected;
            for (int i = 0; i < starts; ++i)
                expected << QStringLiteral("pmshort://play?id=%1").arg(i + 1);
            QCOMPARE(all, expected);
        }
    }

    // Links that come while the app is still building its window are kept,
    // and given to it in the order they came, before any later one.
    void linksWaitForTheReceiver()
    {
        const QString name = freshName();
        DeepLinkChannel channel(name);
        QCOMPARE(channel.start(QString()), DeepLinkChannel::Start::Receiving);
        QSignalSpy received(&channel, &DeepLinkChannel::linkReceived);
        // Reaches the channel's internal server through the QObject tree, so this test depends on
        // the server, and the sockets it accepts, staying descendants of the channel.
        auto *server = channel.findChild<QLocalServer *>();
        QVERIFY(server);
        QSignalSpy accepted(server, &QLocalServer::newConnection);
        const QStringList early{"pmshort://play?id=1", QStringLiteral("pmshort://register?invite=柚子"),
                                "pmshort://play?id=2&ep=3"};
        for (const QString &link : early) {
            // Each send uses its own connection, and separate connections have no order between
            // them. Waiting until one has been accepted and closed makes the order of arrival
            // certain, so the comparison below tests the queue and not the timing.
            QVERIFY(DeepLinkChannel::sendToRunning(link, name));
            // Read to the end (the connection is gone) before the next comes.
            const qsizetype count = accepted.size() + 1;
            QTRY_VERIFY(accepted.size() == count && channel.findChildren<QLocalSocket *>().isEmpty());
        }
        QVERIFY(received.isEmpty());
        channel.deliverLinks();
        // A plain QCOMPARE, without running the event loop: the kept links must be emitted before
        // deliverLinks() returns.
        QCOMPARE(links(received), early);
        QVERIFY(DeepLinkChannel::sendToRunning(sentinel, name));
        QTRY_COMPARE(links(received), early + QStringList{sentinel});
    }

    // A socket another user made under the app's name is neither spoken to
    // nor replaced, live or stale. Only root can make one here.
    void anotherUsersSocketIsLeftAlone()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to hand a socket to another user");
        const uid_t stranger = 65534;
        const QString live = freshName();
        QLocalServer server;
        QVERIFY(server.listen(live));
        // The server goes on listening after its file changes owner, so a plain connection would
        // still work. The refusal below must come from the owner check.
        QCOMPARE(::chown(QFile::encodeName(live).constData(), stranger, stranger), 0);
        QVERIFY(!DeepLinkChannel::sendToRunning(sentinel, live));

        const QString stale = freshName();
        QVERIFY(makeStaleSocket(stale));
        QCOMPARE(::chown(QFile::encodeName(stale).constData(), stranger, stranger), 0);
        DeepLinkChannel channel(stale);
        // The same kind of dead socket is replaced in staleSocketIsReplaced(). Only the owner
        // differs here, and that must be enough to make listen() fail and leave the file.
        QVERIFY(!channel.listen());
        QVERIFY(QFileInfo::exists(stale));
    }

    void nobodyListening()
    {
        QVERIFY(!DeepLinkChannel::sendToRunning(sentinel, freshName()));
    }

    // What a second start puts on the wire, read by a bare server.
    void sendWritesOneFrame_data()
    {
        QTest::addColumn<QByteArray>("link");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray play = "pmshort://play?id=12";
        // The length counts UTF-8 bytes, not QString units. This link takes 36 bytes, as its last
        // three characters need 3, 3 and 4, but only 30 UTF-16 units, so a length taken from the
        // QString would cut it short.
        const QByteArray chinese = QStringLiteral("pmshort://register?invite=柚子🍊").toUtf8();
        QTest::newRow("play link") << play << frame(play);
        QTest::newRow("non-ASCII") << chinese << frame(chinese);
        // The bound applies to the payload without its four length bytes: 8192 is sent, making
        // 8196 bytes on the wire, and 8193 sends nothing at all.
        QTest::newRow("at the bound") << linkOfSize(8192) << frame(linkOfSize(8192));
        QTest::newRow("over the bound") << linkOfSize(8193) << QByteArray();
    }

    void sendWritesOneFrame()
    {
        QFETCH(QByteArray, link);
        QFETCH(QByteArray, expected);
        const QString name = freshName();
        QLocalServer server;
        QVERIFY(server.listen(name));
        // The running instance answered, whether or not the link was worth sending.
        QVERIFY(DeepLinkChannel::sendToRunning(QString::fromUtf8(link), name));
        // The connection is accepted only after sendToRunning() has returned. The system completes
        // a local connection while it waits in the listen queue, so the sender doesn't depend on
        // the receiver's event loop.
        QVERIFY(server.waitForNewConnection(5000));
        QLocalSocket *socket = server.nextPendingConnection();
        QVERIFY(socket);
        QByteArray received;
        // Ends when the sender disconnects or after 5 s without data. The readAll() after it
        // collects anything still buffered at that point.
        while (socket->waitForReadyRead(5000))
            received += socket->readAll();
        received += socket->readAll();
        QCOMPARE(received, expected);
    }

    void receiverTakesOnlyWholeValidLinks_data()
    {
        QTest::addColumn<QByteArrayList>("writes");
        QTest::addColumn<QStringList>("expected");
        // True where the sender must be cut off. A frame whose length is within the bound but
        // whose content is refused is skipped whole, so the connection stays in step and the
        // sentinel still arrives.
        QTest::addColumn<bool>("dropped");
        const QByteArray play = "pmshort://play?id=12";
        const QByteArray other = "pmshort://register?invite=ab";
        const QByteArray whole = frame(play);
        QTest::newRow("one link") << QByteArrayList{frame(play)} << QStringList{play, sentinel} << false;
        QTest::newRow("two in one write") << QByteArrayList{frame(play) + frame(other)}
                                          << QStringList{play, other, sentinel} << false;
        // The 24-byte frame is cut inside its length field (2 bytes), then after 4 payload bytes
        // (6 more), then the last 16 follow. The receiver has to keep partial lengths and partial
        // payloads between reads.
        QTest::newRow("split across writes")
            << QByteArrayList{whole.left(2), whole.mid(2, 6), whole.mid(8)} << QStringList{play, sentinel} << false;
        QTest::newRow("at the bound") << QByteArrayList{frame(linkOfSize(8192))}
                                      << QStringList{linkOfSize(8192), sentinel} << false;
        QTest::newRow("other scheme") << QByteArrayList{frame("https://example.com")} << QStringList{sentinel}
                                      << false;
        QTest::newRow("upper-case scheme") << QByteArrayList{frame("PMSHORT://play?id=1")} << QStringList{sentinel}
                                           << false;
        QTest::newRow("not UTF-8") << QByteArrayList{frame("pmshort://play?id=\xff\xfe")} << QStringList{sentinel}
                                   << false;
        QTest::newRow("empty") << QByteArrayList{frame("")} << QStringList{sentinel} << false;
        QTest::newRow("over the bound") << QByteArrayList{frame(linkOfSize(8193))} << QStringList{} << true;
        // The length reads as 4294967295. Held in a signed 32-bit integer it would be -1 and slip
        // under the upper bound, so it has to be compared unsigned or in a wider type.
        QTest::newRow("huge length") << QByteArrayList{QByteArray("\xff\xff\xff\xff") + play} << QStringList{}
                                     << true;
        // Without a length field, the first four characters "pmsh" are read as one: 0x706d7368,
        // about 1.9 billion, far over the bound. The sender is therefore cut off.
        QTest::newRow("a bare line") << QByteArrayList{play + "\n"} << QStringList{} << true;
    }

    // Each case is followed by a good link on the same connection; a sender
    // that announced an oversized link is cut off before it.
    void receiverTakesOnlyWholeValidLinks()
    {
        QFETCH(QByteArrayList, writes);
        QFETCH(QStringList, expected);
        QFETCH(bool, dropped);
        const QString name = freshName();
        DeepLinkChannel channel(name);
        QVERIFY(channel.listen());
        QSignalSpy received(&channel, &DeepLinkChannel::linkReceived);
        channel.deliverLinks();

        QLocalSocket sender;
        sender.connectToServer(name);
        QVERIFY(sender.waitForConnected(5000));
        for (const QByteArray &bytes : writes) {
            sender.write(bytes);
            QVERIFY(sender.waitForBytesWritten(5000));
            // Lets the channel, which shares this thread, read what has come so far. Without it
            // the pieces could pile up and be read as one, and the split case would test nothing.
            QCoreApplication::processEvents();
        }
        sender.write(frame(sentinel.toUtf8()));
        // The result is not checked, because in the dropped cases the channel may already have
        // closed the connection and the write may fail.
        sender.waitForBytesWritten(5000);
        // Either outcome ends the wait. The two comparisons below then decide whether it was the
        // right one for this row.
        QTRY_VERIFY(links(received).contains(sentinel) || sender.state() == QLocalSocket::UnconnectedState);
        QCOMPARE(links(received), expected);
        QCOMPARE(sender.state() == QLocalSocket::UnconnectedState, dropped);

        // The channel keeps serving other senders.
        received.clear();
        QVERIFY(DeepLinkChannel::sendToRunning(sentinel, name));
        QTRY_COMPARE(links(received), QStringList{sentinel});
    }

    void defaultNameIsInAPrivateFolder_data()
    {
        // Says how to prepare XDG_RUNTIME_DIR: empty leaves it unset, digits are the octal mode of
        // a folder to create, and "link", "missing" and "relative" name special cases handled in
        // the test.
        QTest::addColumn<QString>("runtime");
        QTest::addColumn<bool>("inRuntime");
        QTest::newRow("no runtime folder") << "" << false;
        QTest::newRow("private runtime folder") << "0700" << true;
        QTest::newRow("link to a private runtime folder") << "link" << true;
        QTest::newRow("world-writable runtime folder") << "1777" << false;
        QTest::newRow("runtime folder open to the group") << "0770" << false;
        QTest::newRow("runtime folder missing") << "missing" << false;
        QTest::newRow("relative runtime folder") << "relative" << false;
    }

    // Wherever the name lands, its folder is the user's alone, so no other
    // user can make the socket first; and the channel works there.
    void defaultNameIsInAPrivateFolder()
    {
        QFETCH(QString, runtime);
        QFETCH(bool, inRuntime);
        const QString root = freshName();
        QVERIFY(QDir().mkpath(root));
        const QString runtimeFolder = root + "/runtime";
        if (runtime == "link") {
            QVERIFY(QDir().mkdir(root + "/real-runtime"));
            QVERIFY(QFile::setPermissions(root + "/real-runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                       | QFileDevice::ExeOwner));
            QVERIFY(QFile::link(root + "/real-runtime", runtimeFolder));
        } else if (runtime.startsWith('0') || runtime.startsWith('1')) {
            QVERIFY(QDir().mkdir(runtimeFolder));
            // Sets the mode separately because the umask can strip bits when a folder is created.
            // The text is parsed in base 8, so "0770" gives group access as written.
            QCOMPARE(::chmod(QFile::encodeName(runtimeFolder).constData(), runtime.toUInt(nullptr, 8)), 0);
        }
        const QString cacheHome = root + "/cache";
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome));
        if (runtime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else if (runtime == "relative")
            qputenv("XDG_RUNTIME_DIR", "runtime");
        else
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder));

        const QString name = DeepLinkChannel::defaultName();
        QVERIFY(!name.isEmpty());
        const QString folder = QFileInfo(name).absolutePath();
        // absolutePath() doesn't resolve links, so in the "link" row the name must keep the path
        // given in the variable, not the real folder behind it. The owner and mode checks below do
        // follow the link.
        if (inRuntime)
            QCOMPARE(folder, runtimeFolder);
        else
            QVERIFY2(folder.startsWith(cacheHome + '/'), qPrintable(name));
        QCOMPARE(ownerOf(folder), ::getuid());
        QCOMPARE(modeOf(folder), mode_t(0700));

        DeepLinkChannel channel(name);
        QVERIFY(channel.listen());
        QSignalSpy received(&channel, &DeepLinkChannel::linkReceived);
        channel.deliverLinks();
        // Asks for the name again, as a second start would, so the two calls must agree for the
        // link to arrive.
        QVERIFY(DeepLinkChannel::sendToRunning(sentinel, DeepLinkChannel::defaultName()));
        QTRY_COMPARE(links(received), QStringList{sentinel});
    }

    // The user's own cache folder is tightened to 0700; a link in its place
    // (here to a world-writable folder) is never followed, and then there is
    // no channel at all rather than a shared one.
    void cacheFolderIsMadePrivate()
    {
        qunsetenv("XDG_RUNTIME_DIR");
        const QString root = freshName();
        qputenv("XDG_CACHE_HOME", QFile::encodeName(root + "/cache"));
        const QString first = DeepLinkChannel::defaultName();
        QVERIFY(!first.isEmpty());
        const QString folder = QFileInfo(first).absolutePath();
        // The folder already exists because defaultName() created it. Loosening it to 0755 lets
        // the next call show that an existing folder is tightened again and not just accepted.
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        QCOMPARE(DeepLinkChannel::defaultName(), first);
        QCOMPARE(modeOf(folder), mode_t(0700));

        const QString shared = root + "/shared";
        QVERIFY(QDir().mkdir(shared));
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QFile::link(shared, folder));
        QCOMPARE(DeepLinkChannel::defaultName(), QString());
        // An empty name means there is no channel, so both listen() and sendToRunning() must
        // refuse it. The braces in QString{} keep this line from being parsed as a function
        // declaration.
        DeepLinkChannel channel(QString{});
        QVERIFY(!channel.listen());
        QVERIFY(!DeepLinkChannel::sendToRunning(sentinel, QString{}));
        QVERIFY(QDir(shared).isEmpty());
    }

    // Qt would put a bare name in the shared temporary folder.
    void bareNameIsNeverUsed()
    {
        // The process id keeps parallel runs from meeting on this name, since it lies outside the
        // test's own temporary folder.
        const QString bare = "pomelaro-bare-" + QString::number(QCoreApplication::applicationPid());
        QLocalServer squatter;
        QVERIFY(squatter.listen(bare));
        DeepLinkChannel channel(bare);
        QVERIFY(!channel.listen());
        QVERIFY(!DeepLinkChannel::sendToRunning(sentinel, bare));
        QVERIFY(!squatter.hasPendingConnections());
        // A short wait also catches a connection that comes late. The squatter is live and
        // reachable, so silence here means sendToRunning() turned the name down before connecting.
        QVERIFY(!squatter.waitForNewConnection(100));
    }

    void linkFromArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QStringList{"pomelaro"} << "";
        QTest::newRow("empty list") << QStringList{} << "";
        QTest::newRow("one link") << QStringList{"pomelaro", "pmshort://play?id=1"} << "pmshort://play?id=1";
        // The prefix "pmshort:" is enough, with no slashes needed, and the search stops at the
        // first match. The rows below show that the match is case-sensitive, trims nothing and
        // skips the first argument, the program name.
        QTest::newRow("first of several") << QStringList{"pomelaro", "--verbose", "pmshort:a", "pmshort:b"}
                                          << "pmshort:a";
        QTest::newRow("upper-case scheme") << QStringList{"pomelaro", "PMSHORT://play?id=1"} << "";
        QTest::newRow("leading space") << QStringList{"pomelaro", " pmshort://play?id=1"} << "";
        QTest::newRow("program name only") << QStringList{"pmshort://play?id=1"} << "";
        QTest::newRow("other scheme") << QStringList{"pomelaro", "https://example.com"} << "";
    }

    void linkFromArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QCOMPARE(DeepLinkChannel::linkFromArguments(arguments), expected);
    }
};

// The guiless main creates a QCoreApplication, which provides the event loop the sockets need
// without requiring a display.
QTEST_GUILESS_MAIN(TestDeepLinkChannel)
#include "tst_deeplinkchannel.moc"
