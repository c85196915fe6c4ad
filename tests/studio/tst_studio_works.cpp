// The works list and detail: the status line, rows, a listing failure that
// keeps the rows, entries into the local editors, a work made meanwhile,
// the detail by suffix (text with bad UTF-8, the play/pause button, a new
// paused player per appearance, files that cannot be read), the preview's
// own player, real playback of an MP4 and a CAF work, and the export: where
// the dialog's choice puts the file, the question before replacing one, links
// refused and failures in Chinese.
#include "AppFolders.h"
#include "Defaults.h"
#include "FakePlayer.h"
#include "FileActions.h"
#include "LocalStudioShelf.h"
#include "MediaPlayer.h"
#include "Navigation.h"
#include "PhotoPicker.h"
#include "PlayerItem.h"
#include "PoolGate.h"
#include "SpeechAudio.h"
#include "StudioDetail.h"
#include "StudioMedia.h"
#include "StudioTestSupport.h"
#include "TestPictures.h"
#include "TestService.h"
#include "WorkExport.h"
#include "WorkPicture.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <vector>

namespace {
// The first box of an MP4 file, its size and "ftyp": all the detail reads
// before it hands the file to a player.
const QByteArray mp4Head("\x00\x00\x00\x18" "ftypisom", 12);

// A stored work with this suffix whose file holds `bytes`, made by hand.
StudioWork storeWork(const QString &title, const QString &tool, const QString &suffix, const QByteArray &bytes,
                     double date)
{
    // A random id names the work's folder, so works of the same title never collide, and the
    // `date` passed in is what a test uses to set the order of the list.
    StudioWork work{QUuid::createUuid(), title, tool, suffix, date};
    // Opening a QFile creates the file but not the folders above it, so the work's folder has to
    // exist before the two opens below.
    QDir().mkpath(StudioWork::root() + QLatin1Char('/') + work.idText());
    QFile media(work.filePath());
    media.open(QIODevice::WriteOnly);
    media.write(bytes);
    media.close();
    QFile info(StudioWork::root() + QLatin1Char('/') + work.idText() + QStringLiteral("/info.json"));
    info.open(QIODevice::WriteOnly);
    // `info` is closed when it goes out of scope at the return, which flushes it; the caller can
    // list the store as soon as it has the work.
    info.write(work.infoJson());
    return work;
}

// The mode bits of a file or folder, links not followed; -1 when it is missing.
int modeOf(const QString &path)
{
    // lstat rather than stat, so a link reports itself and a dangling one is not taken for
    // missing. The mask 0777 drops the file type bits, which lets callers compare with plain modes
    // such as 0644.
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// Dates the folder or file `age` back.
void ageBy(const QString &path, std::chrono::hours age)
{
    namespace fs = std::filesystem;
    // Call this after the last write into a folder: adding an entry sets the folder's own
    // modification time to now and would undo the ageing.
    fs::last_write_time(fs::path(QFile::encodeName(path).toStdString()), fs::file_time_type::clock::now() - age);
}

// One second of a 440 Hz tone as CAF, 22050 Hz mono 16-bit, as the speech writer makes it.
QByteArray toneCaf(const QString &scratch, int frames = 22050)
{
    // For writing, libsndfile takes the rate, channel count and format from this struct; the other
    // fields start at zero.
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
    // A file that cannot be opened gives an empty array, not a failed check, as this helper runs
    // outside any test macro.
    SNDFILE *file = sf_open(QFile::encodeName(scratch).constData(), SFM_WRITE, &info);
    if (!file)
        return {};
    // At 22050 frames a second the default makes 1 second, and the 11025 that
    // speechCopyKeepsTheSamples passes makes half a second. The peak of 8000 is about a quarter of
    // the 16-bit range, so nothing clips.
    std::vector<short> samples(static_cast<size_t>(frames), 0);
    for (int i = 0; i < frames; ++i)
        samples[size_t(i)] = short(8000 * std::sin(2 * M_PI * 440 * i / 22050.0));
    // The `writef` call counts frames, not samples; with one channel the two are the same number.
    sf_writef_short(file, samples.data(), frames);
    // Closing completes the header and flushes the data, so it must come before the file is read
    // back. The file stays at `scratch`, and some callers use it there instead of the returned
    // bytes.
    sf_close(file);
    QFile read(scratch);
    read.open(QIODevice::ReadOnly);
    return read.readAll();
}
}

// Qt Test runs the private slots in the order written, and calls init() and cleanup() around each
// test and each row of its `_data` table. The store and the navigation are therefore new each
// time, while process-wide settings such as the opener, the Pictures folder and the mask carry
// over unless a test puts them back. Helpers stay out of the slots section, or they would run as
// tests.
class TestStudioWorks : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedRoot> m_root;
    // The screens get this as a raw pointer. They are locals of the tests, so they are gone before
    // cleanup() resets it.
    std::unique_ptr<Navigation> m_nav;
    // One folder for the whole run, not emptied between tests, so each test picks its own file
    // names in it. It lies apart from the store, which makes it the place for files that must not
    // be listed as works.
    QTemporaryDir m_scratch;

    // A new list screen that has read nothing yet: the listing starts with appear(), which each
    // test calls when its store is set up.
    std::unique_ptr<LocalStudioShelf> shelf()
    {
        auto screen = std::make_unique<LocalStudioShelf>();
        screen->setNavigation(m_nav.get());
        return screen;
    }

    // Fifty stored works and the list, just come on screen while `gate`
    // holds the pool, so the listing cannot have run yet.
    std::unique_ptr<LocalStudioShelf> appearedOverFiftyWorks(std::optional<PoolGate> &gate)
    {
        // The loop index is both title and date, so the newest work is "49" and should come first
        // in the list.
        for (int i = 0; i < 50; ++i)
            storeWork(QString::number(i), QStringLiteral("海报生图"), QStringLiteral("png"), "x", i);
        // The gate goes in after the works are stored and before appear(), so the listing is
        // queued behind it. It lives in the caller's optional because the caller has to open it
        // after this returns.
        gate.emplace();
        auto screen = shelf();
        screen->appear();
        return screen;
    }

    // With `fake` the detail builds FakePlayers, whose readiness and failure the test drives by
    // hand. Without it the factory is empty and the detail makes its own player, which
    // realPlayback checks to be a MediaPlayer.
    std::unique_ptr<StudioDetail> detail(const StudioWork &work, bool fake = true)
    {
        auto screen = std::make_unique<StudioDetail>(work, nullptr, fake ? StudioDetail::PlayerFactory(
                                                         [](QObject *parent) -> Player * { return new FakePlayer(parent); })
                                                                          : StudioDetail::PlayerFactory());
        screen->setNavigation(m_nav.get());
        return screen;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestService::instance());
        // As the program starts: the user's own mask (022 here) gives way to
        // the app's private one.
        ::umask(022);
        // The mask must be set before this call. exportChoices later expects a new export to have
        // mode 0644, which is 0666 less the bits of 022, although the app's own files are made
        // under the private mask.
        AppFolders::restrictNewFiles();
    }

    void init()
    {
        m_root = std::make_unique<ScopedRoot>();
        m_nav = std::make_unique<Navigation>();
    }

    void cleanup()
    {
        // Torn down in the reverse order of init().
        m_nav.reset();
        m_root.reset();
    }

    void emptyStore()
    {
        auto screen = shelf();
        screen->appear();
        // No "none" before the listing has looked.
        QCOMPARE(screen->statusLine(), QString());
        // QTRY_VERIFY keeps running the event loop while it waits, and the listing's result needs
        // that to reach this thread. A plain QVERIFY here would look too early.
        QTRY_VERIFY(!screen->loading());
        QVERIFY(screen->items().isEmpty());
        QCOMPARE(screen->statusLine(), QStringLiteral("暂无本机作品"));
        QVERIFY(!screen->statusIsError());
        QCOMPARE(screen->title(), QStringLiteral("本机作品"));
        QVERIFY(screen->hidesTabBar());
    }

    void rowsNewestFirstWithTheStoredTool()
    {
        // A fixed moment in UTC, so the stored dates do not depend on when or where the test runs.
        const QDateTime moment(QDate(2026, 3, 5), QTime(10, 30), Qt::UTC);
        // The older work is stored first, so rows in the order of storing would fail the checks
        // below. The second work's tool is not one the app offers, and its caption must still show
        // the stored words.
        storeWork(QStringLiteral("早"), QStringLiteral("双人拼图"), QStringLiteral("png"), "x", StudioWork::dateFrom(moment));
        storeWork(QStringLiteral("晚"), QStringLiteral("随便什么"), QStringLiteral("txt"), "y",
                  StudioWork::dateFrom(moment.addSecs(3600)));
        auto screen = shelf();
        screen->appear();
        QTRY_VERIFY(!screen->loading());
        QCOMPARE(screen->statusLine(), QString());
        const QVariantList rows = screen->rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].toMap().value("title").toString(), QStringLiteral("晚"));
        QCOMPARE(rows[1].toMap().value("title").toString(), QStringLiteral("早"));
        const QString caption = rows[1].toMap().value("caption").toString();
        // The expected time is built with the same locale and local zone as the test process, so
        // the comparison holds on a machine in any time zone.
        QCOMPARE(caption, QStringLiteral("双人拼图 · ") + QLocale().toString(moment.toLocalTime(), QLocale::ShortFormat));
        QVERIFY(rows[0].toMap().value("caption").toString().startsWith(QStringLiteral("随便什么 · ")));

        // The argument is the row as shown, newest first, so 1 means the older work "早".
        screen->openWork(1);
        QCOMPARE(m_nav->path().size(), 1);
        QCOMPARE(m_nav->path().first().studioWork().title, QStringLiteral("早"));
    }

    void listingFailureKeepsTheRows()
    {
        storeWork(QStringLiteral("留着"), QStringLiteral("魔法改图"), QStringLiteral("png"), "x", 100);
        auto screen = shelf();
        screen->appear();
        // Waiting for the row first matters: the failure below can only be shown to keep rows that
        // had already arrived.
        QTRY_COMPARE(screen->items().size(), 1);
        screen->disappear();

        // The store's folder is now a plain file: it cannot be listed.
        const QString blocker = m_scratch.filePath(QStringLiteral("not-a-folder"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The root is shared by the whole process, so the screen picks up the new one at its next
        // appear() and the test has to set it back.
        StudioWork::setRoot(blocker);
        screen->appear();
        QTRY_VERIFY(screen->statusIsError());
        QVERIFY(!screen->loading());
        QVERIFY(!screen->error().isEmpty());
        // The error takes the status line even though a row is still listed.
        QCOMPARE(screen->statusLine(), screen->error());
        QCOMPARE(screen->items().size(), 1);
        QCOMPARE(screen->items().first().title, QStringLiteral("留着"));

        // A later successful read clears the error.
        StudioWork::setRoot(m_root->path());
        // A listing starts when the screen appears, so it has to leave and come back for the store
        // to be read again.
        screen->disappear();
        screen->appear();
        QTRY_COMPARE(screen->error(), QString());
        QCOMPARE(screen->items().size(), 1);
    }

    // The screen is up before the store is read; the rows fill in when the
    // listing lands, off the main thread.
    void listingFillsInAfterAppearing()
    {
        std::optional<PoolGate> gate;
        auto screen = appearedOverFiftyWorks(gate);
        // The gate is still closed, so no signal can have been sent before the spy was attached.
        QSignalSpy filled(screen.get(), &LocalStudioShelf::itemsChanged);
        QVERIFY(screen->loading());
        QVERIFY(screen->items().isEmpty());
        QCOMPARE(screen->statusLine(), QString());
        gate->open();
        // One signal for fifty works: the rows arrive together, not one by one.
        QTRY_COMPARE(filled.count(), 1);
        QCOMPARE(screen->items().size(), 50);
        QCOMPARE(screen->items().first().title, QStringLiteral("49"));
        QVERIFY(!screen->loading());
    }

    // Leaving the screen, or its going away, cancels the listing: it writes nothing.
    void leavingCancelsTheListing_data()
    {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("disappears") << false;
        QTest::newRow("is destroyed") << true;
    }

    void leavingCancelsTheListing()
    {
        QFETCH(bool, destroyed);
        // Declared before the screen, so if a check fails and the test returns early, the screen
        // is destroyed first and the gate after it.
        std::optional<PoolGate> gate;
        auto screen = appearedOverFiftyWorks(gate);
        QSignalSpy filled(screen.get(), &LocalStudioShelf::itemsChanged);
        QVERIFY(screen->loading());
        // Either way of leaving happens while the gate is closed, so the listing meets the
        // cancellation before it has run at all.
        if (destroyed)
            screen.reset();
        else
            screen->disappear();
        gate->open();
        // The listing ends on the pool; its result reaches this thread as an event.
        QThreadPool::globalInstance()->waitForDone();
        // There is no signal to wait for when nothing should happen. Once the pool is idle, any
        // result is already posted to this thread, and handling the events here would let a stray
        // one show itself.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // With the screen gone there is nothing left to ask; the row passes if the late listing
        // did not touch the destroyed object.
        if (destroyed)
            return;
        QVERIFY(!screen->loading());
        QCOMPARE(filled.count(), 0);
        QVERIFY(screen->items().isEmpty());
        QCOMPARE(screen->statusLine(), QString());
    }

    // The hidden folders of makes a killed process left behind go when the
    // list loads, once untouched for a day; younger ones, the one a make is
    // still writing, links and names no make uses stay.
    void halfMadeWorksGoWhenTheListLoads()
    {
        using namespace std::chrono_literals;
        // The name a make gives its folder while it writes: a dot, then an upper-case UUID without
        // braces.
        const auto hidden = [] { return QStringLiteral(".") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); };
        const auto plant = [this](const QString &name, std::chrono::hours age) {
            const QString folder = m_root->path() + QLatin1Char('/') + name;
            QDir().mkpath(folder);
            QFile part(folder + QStringLiteral("/作品.mp4"));
            part.open(QIODevice::WriteOnly);
            part.write("half a video");
            part.close();
            // Last, because creating the part file has just set the folder's time to now.
            ageBy(folder, age);
            return name;
        };
        // The limit is 24 hours: 48 and 30 are past it and go, the second also showing that letter
        // case does not matter, while 23 and 0 stay. ".keep" is old enough but is not a UUID, so
        // its name alone saves it.
        const QString stale = plant(hidden(), 48h);
        const QString staleLowerCase = plant(hidden().toLower(), 30h);
        const QString lastNight = plant(hidden(), 23h);
        const QString fresh = plant(hidden(), 0h);
        const QString notOurs = plant(QStringLiteral(".keep"), 48h);
        // A hidden link to an old folder elsewhere: neither it nor the folder goes.
        const QString elsewhere = m_scratch.filePath(QStringLiteral("elsewhere"));
        QDir().mkpath(elsewhere);
        ageBy(elsewhere, 48h);
        // The link has the name of a half-made work and points to a folder 48 hours old, so only
        // its being a link can save it.
        const QString link = hidden();
        QVERIFY(QFile::link(elsewhere, m_root->path() + QLatin1Char('/') + link));
        // A finished work beside the leftovers, which must be kept and is the one row the list
        // should show.
        const StudioWork made = StudioMedia::makeNow(StudioTool::story, QStringLiteral("留下"), QStringLiteral("正文"), {},
                                                     QStringLiteral("原色"), QStringLiteral("竖幅"), 3, 0.5f);

        // A make under way, held once its folder exists; its folder looks old.
        QSemaphore folderMade, goOn;
        StudioMedia::MakeOptions options;
        // This runs on the making thread. At the "folder" step it tells the test that the folder
        // exists, then holds the make until `goOn` is released; the 20 second limit keeps a failed
        // test from hanging.
        options.progress = [&](const QString &step) {
            if (step == QLatin1String("folder")) {
                folderMade.release();
                goOn.tryAcquire(1, 20000);
            }
        };
        // Written by the making thread and read here only after join(), so it needs no lock.
        std::optional<StudioWork> second;
        std::thread making([&] {
            second = StudioMedia::makeNow(StudioTool::story, QStringLiteral("正在写"), QStringLiteral("正文"), {},
                                          QStringLiteral("原色"), QStringLiteral("竖幅"), 3, 0.5f, {}, options);
        });
        // However the test leaves, the make is let go and waited for.
        const auto finish = qScopeGuard([&] {
            // A failed check returns from the test early, and destroying a std::thread that is
            // still joinable ends the process. The guard is declared after all that the thread
            // uses, so it runs before any of it is destroyed. On the normal path the thread is
            // already joined, and the extra release does no harm.
            goOn.release();
            if (making.joinable())
                making.join();
        });
        // Until this succeeds the make's folder may not exist, and the search for it below would
        // find nothing.
        QVERIFY(folderMade.tryAcquire(1, 20000));
        const QStringList planted{stale, staleLowerCase, lastNight, fresh, notOurs, link, made.idText()};
        // The make chooses its own folder name, so it is found by elimination: whatever is left
        // after taking away the names the test knows.
        QStringList underWay = m_root->entries();
        for (const QString &name : planted)
            underWay.removeAll(name);
        QCOMPARE(underWay.size(), 1);
        // At 48 hours, age and name both mark this folder for removal, so it can survive only
        // because its make is known to be under way.
        ageBy(m_root->path() + QLatin1Char('/') + underWay.first(), 48h);

        auto screen = shelf();
        screen->appear();
        QTRY_VERIFY(!screen->loading());
        // Released only once the listing is over, so the clean-up ran while the make was still
        // holding its folder.
        goOn.release();
        making.join();
        // Neither the unfinished make nor any hidden folder or link shows up as a row.
        QCOMPARE(screen->items(), QList<StudioWork>{made});
        // Read after the join, so it already has the second work in its final place.
        const QStringList left = m_root->entries();
        QVERIFY2(!left.contains(stale) && !left.contains(staleLowerCase), qPrintable(left.join(QLatin1Char(' '))));
        for (const QString &kept : {lastNight, fresh, notOurs, link, made.idText()})
            QVERIFY2(left.contains(kept), qPrintable(kept));
        QVERIFY(QFileInfo(elsewhere).isDir());
        // The held make finished into place.
        QVERIFY(second);
        // The hidden name is gone and a folder with the work's id stands instead.
        QVERIFY(!left.contains(underWay.first()) && left.contains(second->idText()));
        screen->disappear();
        screen->appear();
        QTRY_COMPARE(screen->items().size(), 2);
    }

    void entriesOpenTheLocalEditors()
    {
        auto screen = shelf();
        screen->openPosterEditor();
        screen->openMotionEditor();
        // The routes are compared as a list, so both the target of each entry and the order of the
        // calls count. No listing is needed: the entries work before appear().
        QCOMPARE(m_nav->path(), (QList<Route>{Route::job(QStringLiteral("海报生图")), Route::job(QStringLiteral("图生视频"))}));
    }

    void aWorkMadeMeanwhileShowsOnReturn()
    {
        auto screen = shelf();
        screen->appear();
        QTRY_VERIFY(!screen->loading());
        QVERIFY(screen->items().isEmpty());
        screen->disappear();
        const StudioWork made = StudioMedia::makeNow(StudioTool::story, QStringLiteral("新作"), QStringLiteral("正文"), {},
                                                     QStringLiteral("原色"), QStringLiteral("竖幅"), 3, 0.5f);
        // Making a work does not reach a list that is off screen; the row comes with the next
        // appear().
        QVERIFY(screen->items().isEmpty());
        screen->appear();
        QTRY_COMPARE(screen->items(), QList<StudioWork>{made});
        QCOMPARE(screen->statusLine(), QString());
    }

    void detailText_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("keepFile");
        QTest::addColumn<QString>("text");
        QTest::newRow("manuscript") << "txt" << QByteArray("标题\n\n正文") << true << "标题\n\n正文";
        // The bytes 0xff and 0xfe never occur in valid UTF-8. The whole text is refused; "abc" is
        // not shown with replacement marks after it.
        QTest::newRow("bad UTF-8") << "txt" << QByteArray("abc\xff\xfe") << true << "无法读取作品";
        // 0xe6 opens a character of three bytes and only two are there, as in a file cut short.
        QTest::newRow("cut in a character") << "txt" << QByteArray("\xe6\x95") << true << "无法读取作品";
        QTest::newRow("missing file") << "txt" << QByteArray("x") << false << "无法读取作品";
        // An unknown suffix still counts as text, but the file's "x" is not shown and no failure
        // is reported.
        QTest::newRow("unknown suffix: empty text") << "doc" << QByteArray("x") << true << "";
    }

    void detailText()
    {
        QFETCH(QString, suffix);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, keepFile);
        QFETCH(QString, text);
        const StudioWork work = storeWork(QStringLiteral("稿"), QStringLiteral("故事手稿"), suffix, bytes, 1);
        // Only the media file goes; the work's info.json stays, as when a file is deleted behind
        // the app's back.
        if (!keepFile)
            QFile::remove(work.filePath());
        auto screen = detail(work);
        QCOMPARE(screen->title(), QStringLiteral("稿"));
        QVERIFY(screen->hidesTabBar());
        QCOMPARE(screen->kind(), QStringLiteral("text"));
        screen->appear();
        QTRY_COMPARE(screen->text(), text);
        QVERIFY(!screen->player());
    }

    void kindAndAspect_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("aspect");
        QTest::newRow("png") << "png" << "picture" << 0.75;
        QTest::newRow("mp4") << "mp4" << "video" << 0.75;
        QTest::newRow("caf") << "caf" << "audio" << 1.9;
        QTest::newRow("txt") << "txt" << "text" << 0.75;
    }

    void kindAndAspect()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, kind);
        QFETCH(double, aspect);
        // No file is stored and appear() is never called: kind and aspect follow from the suffix
        // alone.
        StudioDetail screen(StudioWork{QUuid::createUuid(), "t", "x", suffix, 0});
        QCOMPARE(screen.kind(), kind);
        // The aspect is compared only for the two kinds that have a player.
        if (kind == QLatin1String("video") || kind == QLatin1String("audio"))
            QCOMPARE(screen.playerAspect(), aspect);
    }

    void playPauseButton()
    {
        // A real tone is needed even with the fake player, because the detail makes the WAV copy
        // of the speech before it creates a player.
        const StudioWork work = storeWork(QStringLiteral("声"), QStringLiteral("故事配音"), QStringLiteral("caf"),
                                          toneCaf(m_scratch.filePath(QStringLiteral("a.caf"))), 1);
        auto screen = detail(work);
        // Before the player exists it does nothing.
        screen->togglePlayback();
        QVERIFY(!screen->player());
        screen->appear();
        QTRY_VERIFY(screen->player());
        // The cast gives access to the fake's own state, and the check after it confirms that the
        // factory was used.
        auto *player = qobject_cast<FakePlayer *>(screen->player());
        QVERIFY(player);
        QVERIFY(!player->isPlaying()); // nothing starts by itself
        screen->togglePlayback();
        QVERIFY(player->isPlaying());
        screen->togglePlayback();
        QVERIFY(!player->isPlaying());
        // Waiting (the item not ready yet) counts as not playing: it plays.
        screen->togglePlayback();
        QVERIFY(player->isPlaying());
        QVERIFY(screen->playing());
        // The speech plays from its WAV copy.
        QCOMPARE(player->currentItem()->url(), QUrl::fromLocalFile(SpeechAudio::copyPath(work.filePath())));
    }

    void eachAppearanceMakesANewPausedPlayer()
    {
        const StudioWork work = storeWork(QStringLiteral("影"), QStringLiteral("图生视频"), QStringLiteral("mp4"), mp4Head, 1);
        auto screen = detail(work);
        screen->appear();
        QTRY_VERIFY(screen->player());
        // A QPointer turns null when its object is deleted, which lets the end of the test see
        // that the old player really went.
        QPointer<Player> first = screen->player();
        // Playing first gives disappear() something to pause.
        first->play();
        screen->disappear();
        QVERIFY(!first->isPlaying()); // leaving pauses
        screen->appear();
        QTRY_VERIFY(screen->player() && screen->player() != first);
        QVERIFY(!screen->player()->isPlaying());
        QCOMPARE(screen->player()->currentItem()->url(), QUrl::fromLocalFile(work.filePath()));
        // The old player may be deleted later from the event loop, hence the wait.
        QTRY_VERIFY(first.isNull());
    }

    // A video or speech whose file cannot be played leaves the failure text
    // in place of its player, and its preview plays nothing.
    void unreadableMedia_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("keepFile");
        QTest::addColumn<bool>("failsInPlayer");
        // A player that goes by content, not by name, would take this for an HLS playlist and try
        // to fetch the segment it names. It does not start with an "ftyp" box, so the detail must
        // refuse it before any player sees it.
        const QByteArray playlist("#EXTM3U\n#EXTINF:4,\nhttp://127.0.0.1:9/segment.ts\n#EXT-X-ENDLIST\n");
        QTest::newRow("playlist named mp4") << "mp4" << playlist << true << false;
        QTest::newRow("missing mp4") << "mp4" << mp4Head << false << false;
        // This head passes the detail's own check, so a player is made and the failure has to come
        // from there. In the other rows `failsInPlayer` is false because no player is ever made.
        QTest::newRow("mp4 the player cannot play") << "mp4" << mp4Head << true << true;
        QTest::newRow("caf that is no sound") << "caf" << QByteArray("caff, then nothing") << true << false;
    }

    void unreadableMedia()
    {
        QFETCH(QString, suffix);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, keepFile);
        QFETCH(bool, failsInPlayer);
        const StudioWork work = storeWork(QStringLiteral("坏"), QStringLiteral("图生视频"), suffix, bytes, 1);
        if (!keepFile)
            QFile::remove(work.filePath());
        auto screen = detail(work);
        screen->appear();
        if (failsInPlayer) {
            QTRY_VERIFY(screen->player());
            QCOMPARE(screen->failure(), QString());
            // The player's own message, "broken", must not reach the user; the page shows the
            // app's fixed text.
            qobject_cast<FakePlayer *>(screen->player())->makeFailed(QStringLiteral("broken"));
        }
        QTRY_COMPARE(screen->failure(), StudioWork::unreadableText);
        // The player is taken away with the failure, so the page offers no controls for something
        // that cannot play.
        QVERIFY(!screen->player());
        screen->openPreview();
        // The preview still opens on the file's path, but has no playback.
        QCOMPARE(screen->previewPath(), work.filePath());
        QVERIFY(!screen->previewPlayback());
    }

    // A picture that cannot be read says so; one declaring more than the
    // reader may allocate is refused from its header, without the reader's
    // warning or the allocation.
    void unreadablePicture_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("failure");
        QImage small(8, 6, QImage::Format_RGB32);
        small.fill(Qt::darkCyan);
        QByteArray png;
        // The buffer writes straight into `png`, so the array holds the finished picture once
        // save() returns.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "PNG");
        QTest::newRow("picture") << png << "";
        QTest::newRow("not a picture") << QByteArray("<html></html>") << StudioWork::unreadableText;
        QTest::newRow("over the reader's limit") << TestPictures::hugePng(8000) << StudioWork::unreadableText;
    }

    void unreadablePicture()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, failure);
        const StudioWork work = storeWork(QStringLiteral("图"), QStringLiteral("海报生图"), QStringLiteral("png"), bytes, 1);
        // The pattern matches any message with at least one character, so any warning fails the
        // test. It must be set before the picture is read.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        WorkPicture picture;
        picture.setPath(work.filePath());
        // Compared without waiting: setPath() has to settle the result before it returns.
        QCOMPARE(picture.failure(), failure);
        // Exactly one of the two holds: there is a picture, or there is a failure text.
        QCOMPARE(picture.hasPicture(), failure.isEmpty());
    }

    // The preview plays the work with a player of its own; the page's waits,
    // paused, while it is open and after it closes.
    void previewPlaysAlone_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("playingBefore");
        QTest::newRow("video, page paused") << "mp4" << false;
        QTest::newRow("video, page playing") << "mp4" << true;
        QTest::newRow("speech, page paused") << "caf" << false;
        QTest::newRow("speech, page playing") << "caf" << true;
    }

    void previewPlaysAlone()
    {
        QFETCH(QString, suffix);
        QFETCH(bool, playingBefore);
        const QByteArray bytes =
            suffix == QLatin1String("mp4") ? mp4Head : toneCaf(m_scratch.filePath(QStringLiteral("p.caf")));
        const StudioWork work = storeWork(QStringLiteral("预"), QStringLiteral("图生视频"), suffix, bytes, 1);
        auto screen = detail(work);
        screen->appear();
        QTRY_VERIFY(screen->player());
        auto *page = qobject_cast<FakePlayer *>(screen->player());
        // The fake does not load anything, so the test stands in for the back end: 3 seconds long,
        // 4 by 3 in size.
        page->makeReady(3, QSizeF(4, 3));
        page->showFrame(QSize(4, 3)); // a video holds its first frame, paused
        QVERIFY(!page->isPlaying());
        if (playingBefore) {
            screen->togglePlayback();
            QVERIFY(page->isPlaying());
        }

        screen->openPreview();
        QVERIFY(screen->previewPlayback());
        // Held by QPointer because closing the preview should delete this player, which the last
        // line of the test waits for.
        QPointer<Player> own = screen->previewPlayback()->player();
        QVERIFY(own && own != page);
        QVERIFY(own->isPlaying());
        // Both play the same file, which for speech is the WAV copy and not the CAF.
        QCOMPARE(own->currentItem()->url(), page->currentItem()->url());
        // Opening the preview pauses the page's player, so in the rows where it was playing there
        // are never two sounds at once.
        QVERIFY(!page->isPlaying());
        QVERIFY(!screen->playing());

        screen->closePreview();
        QVERIFY(!screen->previewPlayback());
        QCOMPARE(screen->player(), page);
        // Closing does not resume: the page stays paused even in the rows where it was playing
        // before.
        QVERIFY(!page->isPlaying());
        QTRY_VERIFY(own.isNull());
    }

    // A preview opened before the speech's copy is made plays once it is.
    void previewOpenedBeforeThePlayer()
    {
        const StudioWork work = storeWork(QStringLiteral("早"), QStringLiteral("故事配音"), QStringLiteral("caf"),
                                          toneCaf(m_scratch.filePath(QStringLiteral("e.caf"))), 1);
        auto screen = detail(work);
        // Opened before appear(), so there is no file ready to play and the preview has to wait
        // for one.
        screen->openPreview();
        QVERIFY(!screen->previewPlayback());
        screen->appear();
        QTRY_VERIFY(screen->previewPlayback());
        QVERIFY(screen->previewPlayback()->player()->isPlaying());
        // Once the preview plays, the page's player exists too, and it must stay silent.
        QVERIFY(!screen->player()->isPlaying());
    }

    void speechCopyKeepsTheSamples()
    {
        const QString caf = m_scratch.filePath(QStringLiteral("speech.caf"));
        // Only the file left at `caf` matters here, so the returned bytes are dropped. 11025
        // frames, half the default, show that the length comes from the file.
        toneCaf(caf, 11025);
        const QString copy = SpeechAudio::playableCopy(caf);
        QVERIFY(!copy.isEmpty());
        SF_INFO info{};
        SNDFILE *file = sf_open(QFile::encodeName(copy).constData(), SFM_READ, &info);
        QVERIFY(file);
        // The same frame count and rate mean the copy was neither cut nor resampled.
        QCOMPARE(info.frames, sf_count_t(11025));
        QCOMPARE(info.samplerate, 22050);
        // The format value packs the container and the sample encoding together; the mask leaves
        // just the container to compare.
        QCOMPARE(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
        sf_close(file);
        // Asking again for the same speech gives the same path, so copies do not pile up under new
        // names.
        QCOMPARE(SpeechAudio::playableCopy(caf), copy);
        // A missing file and one that is not sound both give an empty path, which callers take as
        // "cannot be played".
        QVERIFY(SpeechAudio::playableCopy(m_scratch.filePath(QStringLiteral("none.caf"))).isEmpty());
        const QString garbage = m_scratch.filePath(QStringLiteral("garbage.caf"));
        QFile bad(garbage);
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not audio at all");
        bad.close();
        QVERIFY(SpeechAudio::playableCopy(garbage).isEmpty());
    }

    // The real back end loads the works the engine makes.
    void realPlayback_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("warmed");
        // The expected lengths come from how each work is made: the 3 seconds asked of the engine,
        // and 22050 frames at 22050 a second.
        QTest::newRow("mp4") << "mp4" << 3.0 << false;
        QTest::newRow("caf") << "caf" << 1.0 << false;
        // Last: the app's media warm-up is once per process. Where no sound
        // server runs it sends audio to the silent stand-in, which must
        // still let a sound-only work load.
        QTest::newRow("caf after the warm-up") << "caf" << 1.0 << true;
    }

    void realPlayback()
    {
        QFETCH(QString, suffix);
        QFETCH(double, seconds);
        QFETCH(bool, warmed);
        if (warmed) {
            MediaPlayer::warmUp();
            // Part of the warm-up may run on the pool and report back by events, so both are
            // drained before a player is made.
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        }
        StudioWork work;
        // The video is really encoded, from one plain 640 by 480 picture, since a bare head like
        // `mp4Head` would not load in a real player.
        if (suffix == QLatin1String("mp4"))
            work = StudioMedia::makeNow(StudioTool::motion, QStringLiteral("动"), {}, {solid(640, 480, Qt::darkGreen)},
                                        QStringLiteral("原色"), QStringLiteral("推进"), 3, 0.5f);
        else
            work = storeWork(QStringLiteral("声"), QStringLiteral("故事配音"), QStringLiteral("caf"),
                             toneCaf(m_scratch.filePath(QStringLiteral("real.caf"))), 1);
        auto screen = detail(work, false);
        QSignalSpy ready(screen.get(), &StudioDetail::playerReady);
        screen->appear();
        // Longer limits than the default 5 seconds, as a real back end has to start up and load
        // the file.
        QTRY_VERIFY_WITH_TIMEOUT(screen->player(), 10000);
        QVERIFY(qobject_cast<MediaPlayer *>(screen->player()));
        // At least one, because the signal may come more than once while loading.
        QTRY_VERIFY_WITH_TIMEOUT(ready.count() >= 1, 20000);
        // A container's length is rounded to whole frames or packets, so 0.3 seconds either way is
        // allowed: 2.7 to 3.3 for the video.
        QVERIFY2(std::abs(screen->playerItem()->duration() - seconds) < 0.3,
                 qPrintable(QString::number(screen->playerItem()->duration())));
    }

    void previewAndExport()
    {
        // The title has a slash and a colon, which a file name must not carry; each becomes "_" in
        // the proposed name.
        const StudioWork work = storeWork(QStringLiteral("海/报:1"), QStringLiteral("海报生图"), QStringLiteral("png"),
                                          QByteArray("picture bytes"), 1);
        auto screen = detail(work);
        QCOMPARE(screen->exportName(), QStringLiteral("海_报_1.png"));
        screen->openPreview();
        QCOMPARE(screen->previewPath(), work.filePath());
        screen->closePreview();
        QCOMPARE(screen->previewPath(), QString());

        // "用默认应用打开" reports what came of it; the preview shows a failure.
        QList<QUrl> opened;
        bool opens = true;
        FileActions::setOpener([&opened, &opens](const QUrl &url) {
            opened << url;
            return opens;
        });
        QStringList reported;
        const auto open = [&](const QString &path) {
            FileActions::openExternally(path, screen.get(), [&reported](const QString &failure) { reported << failure; });
        };
        open(work.filePath());
        open(m_scratch.filePath(QStringLiteral("missing.png")));
        opens = false;
        open(work.filePath());
        // One report for each call, in order: empty for success, then the missing file, then an
        // opener that answers false.
        QCOMPARE(reported, QStringList({QString(), QStringLiteral("文件或文件夹不存在"), FileActions::noApplicationText}));
        // Two entries for three calls: the missing file was turned down before the opener was
        // asked.
        QCOMPARE(opened, QList<QUrl>(2, QUrl::fromLocalFile(work.filePath())));
        screen->openPreview();
        screen->openExternally();
        QCOMPARE(screen->previewNote(), FileActions::noApplicationText);
        screen->closePreview();
        // The note belongs to one opening of the preview and goes when it closes.
        QCOMPARE(screen->previewNote(), QString());
        FileActions::setOpener({});
    }

    // The file the save dialog's choice names.
    void exportTargets_data()
    {
        QTest::addColumn<QUrl>("chosen");
        QTest::addColumn<QString>("target");
        // The rule is to append ".png" unless the name already ends in it. The comparison ignores
        // case and keeps what was typed, so "MyChoice.PNG" stays, while "mychoice.jpg" becomes
        // "mychoice.jpg.png" and is not renamed.
        QTest::newRow("with the suffix") << QUrl::fromLocalFile("/f/mychoice.png") << "/f/mychoice.png";
        QTest::newRow("without a suffix") << QUrl::fromLocalFile("/f/mychoice") << "/f/mychoice.png";
        QTest::newRow("the suffix in capitals") << QUrl::fromLocalFile("/f/MyChoice.PNG") << "/f/MyChoice.PNG";
        QTest::newRow("another suffix") << QUrl::fromLocalFile("/f/mychoice.jpg") << "/f/mychoice.jpg.png";
        QTest::newRow("a bare path") << QUrl(QStringLiteral("/f/mychoice")) << "/f/mychoice.png";
        // From here on the choice names no local file, and an empty target stands for that.
        QTest::newRow("a folder") << QUrl::fromLocalFile("/f/") << "";
        QTest::newRow("the folder above") << QUrl::fromLocalFile("/f/..") << "";
        QTest::newRow("nothing") << QUrl() << "";
        QTest::newRow("not on this computer") << QUrl(QStringLiteral("https://example.com/x.png")) << "";
    }

    void exportTargets()
    {
        QFETCH(QUrl, chosen);
        QFETCH(QString, target);
        // The suffix is passed without its dot, as the work stores it.
        QCOMPARE(FileActions::exportTarget(chosen, QStringLiteral("png")), target);
    }

    // The dialog opens in the last export's folder, else Pictures; the typed
    // name is honoured; an existing file is replaced only after "替换", and
    // "取消" brings the dialog back with the same choice.
    void exportChoices()
    {
        const StudioWork work = storeWork(QStringLiteral("双人拼图"), QStringLiteral("双人拼图"), QStringLiteral("png"),
                                          QByteArray("picture bytes"), 1);
        const QString pictures = m_scratch.filePath(QStringLiteral("Pictures"));
        QVERIFY(QDir().mkpath(pictures));
        PhotoSource::setPicturesFolder(pictures);
        // The last export folder is a stored setting; an export in an earlier test would otherwise
        // decide the first proposal here.
        Defaults::standard().remove(WorkExport::folderKey);
        auto screen = detail(work);
        WorkExport *exporter = screen->exporter();

        exporter->begin();
        QVERIFY(exporter->choosing());
        QCOMPARE(exporter->proposal(), QUrl::fromLocalFile(pictures + QStringLiteral("/双人拼图.png")));
        exporter->dismiss();
        QVERIFY(!exporter->choosing());
        // Pictures gone: the home folder.
        PhotoSource::setPicturesFolder(m_scratch.filePath(QStringLiteral("gone")));
        exporter->begin();
        // This also shows that the dismissed dialog above remembered no folder, or it would be
        // proposed now in place of the home folder.
        QCOMPARE(exporter->folder(), QUrl::fromLocalFile(QDir::homePath()));
        exporter->dismiss();
        PhotoSource::setPicturesFolder(pictures);

        const QString folder = m_scratch.filePath(QStringLiteral("exports"));
        QVERIFY(QDir().mkpath(folder));
        const QString proposed = folder + QStringLiteral("/双人拼图.png");
        exporter->begin();
        // Typed without a suffix; ".png" is added before the file is written.
        exporter->choose(QUrl::fromLocalFile(folder + QStringLiteral("/mychoice")));
        QVERIFY(!exporter->choosing());
        QCOMPARE(exporter->message(), QStringLiteral("已导出到 ") + folder + QStringLiteral("/mychoice.png"));
        QFile chosen(folder + QStringLiteral("/mychoice.png"));
        QVERIFY(chosen.open(QIODevice::ReadOnly));
        QCOMPARE(chosen.readAll(), QByteArray("picture bytes"));
        // Nothing was written under the name first proposed, so the typed name really replaced it.
        QVERIFY(!QFileInfo::exists(proposed));
        // A finished export records its folder, and the next begin() starts from there.
        QCOMPARE(Defaults::standard().stringValue(WorkExport::folderKey), folder);
        // An export is the user's file, not one of the app's private ones: a
        // new one gets the mode of the user's mask, one replaced keeps its own.
        QCOMPARE(modeOf(chosen.fileName()), 0644);

        // Another work of the same title was exported there before.
        QFile older(proposed);
        QVERIFY(older.open(QIODevice::WriteOnly));
        // Longer than the 13 bytes of "picture bytes", so writing over it without cutting it short
        // would leave a tail that the comparison below would catch.
        older.write("an older, longer file that must be replaced whole");
        older.close();
        // Mode 0640 differs both from the 0644 of a new export and from an owner-only file, so the
        // check at the end can tell that the old file's mode was kept.
        QVERIFY(older.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        exporter->begin();
        QCOMPARE(exporter->proposal(), QUrl::fromLocalFile(proposed));
        exporter->choose(exporter->proposal());
        QCOMPARE(exporter->question(), QStringLiteral("“双人拼图.png”已存在，要替换它吗？"));
        QVERIFY(!exporter->choosing());
        exporter->keep();
        QCOMPARE(exporter->question(), QString());
        QVERIFY(exporter->choosing());
        QCOMPARE(exporter->proposal(), QUrl::fromLocalFile(proposed));
        // The question alone must not touch the file. It is closed again after reading because the
        // same object is opened once more below.
        QVERIFY(older.open(QIODevice::ReadOnly));
        QCOMPARE(older.readAll(), QByteArray("an older, longer file that must be replaced whole"));
        older.close();
        // Typed without the suffix this time: the question is about the completed name, not the
        // one typed.
        exporter->choose(QUrl::fromLocalFile(folder + QStringLiteral("/双人拼图")));
        QVERIFY(!exporter->question().isEmpty());
        exporter->replace();
        QCOMPARE(exporter->question(), QString());
        QCOMPARE(exporter->message(), QStringLiteral("已导出到 ") + proposed);
        QVERIFY(older.open(QIODevice::ReadOnly));
        QCOMPARE(older.readAll(), QByteArray("picture bytes"));
        older.close();
        QCOMPARE(modeOf(proposed), 0640);
        // Nothing half-written is left beside the exports.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("mychoice.png"), QStringLiteral("双人拼图.png")}));
        // An empty folder puts the default back, as this setting is shared by the whole process.
        PhotoSource::setPicturesFolder({});
    }

    // A target that is a symbolic link is refused, also when the link was
    // planted while the user was being asked; what it points to is untouched.
    void exportRefusesLinks()
    {
        const StudioWork work = storeWork(QStringLiteral("作品"), QStringLiteral("海报生图"), QStringLiteral("png"),
                                          QByteArray("picture bytes"), 1);
        auto screen = detail(work);
        WorkExport *exporter = screen->exporter();
        const QString folder = m_scratch.filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkpath(folder));
        const QString outside = m_scratch.filePath(QStringLiteral("bashrc"));
        QFile victim(outside);
        QVERIFY(victim.open(QIODevice::WriteOnly));
        victim.write("alias ll='ls -l'\n");
        victim.close();
        // The link has the name the export would propose for this work, and it leads to a file
        // outside the export folder.
        const QString link = folder + QStringLiteral("/作品.png");
        QVERIFY(QFile::link(outside, link));

        exporter->begin();
        exporter->choose(QUrl::fromLocalFile(link));
        QCOMPARE(exporter->message(), QStringLiteral("导出失败：“作品.png”是一个链接，不能导出到这里"));
        // A link is refused outright; the user is not asked whether to replace it.
        QCOMPARE(exporter->question(), QString());
        // A dangling link as well.
        const QString dangling = folder + QStringLiteral("/dangling.png");
        // QFileInfo::exists() follows links and answers false here, so a plain test for an
        // existing file would miss this one, and writing through it would create the file it
        // names.
        QVERIFY(QFile::link(m_scratch.filePath(QStringLiteral("nowhere")), dangling));
        exporter->begin();
        exporter->choose(QUrl::fromLocalFile(folder + QStringLiteral("/dangling")));
        QCOMPARE(exporter->message(), QStringLiteral("导出失败：“dangling.png”是一个链接，不能导出到这里"));
        QVERIFY(!QFileInfo::exists(m_scratch.filePath(QStringLiteral("nowhere"))));

        // Asked about a plain file, which becomes a link before "替换".
        const QString plain = folder + QStringLiteral("/plain.png");
        QFile existing(plain);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        exporter->begin();
        exporter->choose(QUrl::fromLocalFile(folder + QStringLiteral("/plain")));
        QVERIFY(!exporter->question().isEmpty());
        // The swap happens between the question and the answer, so the check made in choose() is
        // out of date and replace() has to look again.
        QVERIFY(QFile::remove(plain));
        QVERIFY(QFile::link(outside, plain));
        exporter->replace();
        QCOMPARE(exporter->message(), QStringLiteral("导出失败：“plain.png”是一个链接，不能导出到这里"));

        QVERIFY(victim.open(QIODevice::ReadOnly));
        QCOMPARE(victim.readAll(), QByteArray("alias ll='ls -l'\n"));
        // The links are still links: the export neither followed them nor put its own file in
        // their place.
        QVERIFY(QFileInfo(link).isSymLink() && QFileInfo(plain).isSymLink());
    }

    // Failures in the app's Chinese, never the system's English.
    void exportFailures()
    {
        const StudioWork work = storeWork(QStringLiteral("作品"), QStringLiteral("海报生图"), QStringLiteral("png"),
                                          QByteArray("picture bytes"), 1);
        auto screen = detail(work);
        WorkExport *exporter = screen->exporter();
        // begin() comes before each choose(), as in the app, and the message checked afterwards is
        // that of the latest attempt.
        const auto exportTo = [exporter](const QString &path) {
            exporter->begin();
            exporter->choose(QUrl::fromLocalFile(path));
        };
        exportTo(m_scratch.filePath(QStringLiteral("no/such/folder/x.png")));
        QCOMPARE(exporter->message(), QStringLiteral("导出失败：文件或文件夹不存在"));
        // The kernel refuses new files under /proc with "no such file", even for root, so the
        // folder exists and the creation itself fails.
        exportTo(QStringLiteral("/proc/nope.png"));
        QCOMPARE(exporter->message(), QStringLiteral("导出失败：文件或文件夹不存在"));
        // The suffix is added first, so the choice "a folder" becomes "a folder.png", which is the
        // name of this folder.
        QVERIFY(QDir().mkpath(m_scratch.filePath(QStringLiteral("a folder.png"))));
        exportTo(m_scratch.filePath(QStringLiteral("a folder")));
        QCOMPARE(exporter->message(), QStringLiteral("导出失败：该位置是一个文件夹"));
        // Not through `exportTo`, which turns its argument into a local file address; this one has
        // to stay remote.
        exporter->begin();
        exporter->choose(QUrl(QStringLiteral("https://example.com/x.png")));
        QCOMPARE(exporter->message(), QStringLiteral("只能导出到本机文件夹"));
        const QString locked = m_scratch.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(locked));
        // The folder can be entered but not written to, so creating the new file is the step that
        // fails.
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        // Root ignores permissions; this thread alone acts as "nobody" then.
        std::thread([&] {
            if (::geteuid() == 0)
                ::setfsuid(65534);
            exportTo(locked + QStringLiteral("/x.png"));
        }).join();
        // Write access comes back so that the scratch folder can be removed at the end of the run.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(exporter->message(), QStringLiteral("导出失败：没有权限访问该位置"));
        // Now the source is missing and the target is fine. The export must fail without leaving
        // an empty target behind.
        QVERIFY(QFile::remove(work.filePath()));
        exportTo(m_scratch.filePath(QStringLiteral("again.png")));
        QCOMPARE(exporter->message(), QStringLiteral("导出失败：文件或文件夹不存在"));
        QVERIFY(!QFileInfo::exists(m_scratch.filePath(QStringLiteral("again.png"))));
    }

    void timeLine()
    {
        // A length that is not yet known arrives as NaN and shows as dashes.
        QCOMPARE(WorkPlayback::timeLine(0, std::nan("")), QStringLiteral("0:00 / --:--"));
        // Seconds are cut, not rounded, so 3.7 shows as 0:03 and the clock never runs ahead of the
        // sound.
        QCOMPARE(WorkPlayback::timeLine(3.7, 8), QStringLiteral("0:03 / 0:08"));
        // 75 seconds are 1 minute and 15; minutes are not padded, seconds have two digits.
        QCOMPARE(WorkPlayback::timeLine(75, 600), QStringLiteral("1:15 / 10:00"));
    }
};

// This defines main() with an application object, which the event loop and the players need. The
// moc file is included after it because the class with Q_OBJECT is declared in this source file
// and not in a header.
QTEST_MAIN(TestStudioWorks)
#include "tst_studio_works.moc"
