// The local editor: its initial state per tool, the checks in their order
// (counted on decoded pictures, graphemes for speech), the title
// substitution, the photo import and its cancellation, the busy guard and
// leaving during a render, with the real engine; the pickers' shared folders.
#include "Defaults.h"
#include "Navigation.h"
#include "PhotoPicker.h"
#include "StudioEditor.h"
#include "StudioTestSupport.h"
#include "TestService.h"

#include <QBuffer>
#include <QJsonArray>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <cstring>

#include <link.h>

namespace {
QString poster() { return StudioTools::rawValue(StudioTool::poster); }

// A PNG file of this size in `dir`.
QString photoFile(const QTemporaryDir &dir, const QString &name, int w, int h, QColor colour = Qt::darkCyan)
{
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    // The file format follows from the .png ending, so the picture keeps its exact size and
    // colours.
    solid(w, h, colour).save(path);
    return path;
}

QList<Route> pushed(const Navigation &nav)
{
    return nav.path();
}

// Whether a shared library whose file name contains `name` is loaded in this process.
bool loaded(const char *name)
{
    // The C callback can't capture anything, so the name to look for and the answer travel through
    // its data pointer in this struct.
    struct Search {
        const char *name;
        bool found = false;
    } search{name};
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            auto *s = static_cast<Search *>(data);
            // The name is matched anywhere in the path, so "libsndfile.so" also finds
            // "/usr/lib/libsndfile.so.1". An entry may have no name, hence the null check before
            // strstr.
            s->found = s->found || (info->dlpi_name && std::strstr(info->dlpi_name, s->name));
            // A result other than 0 would end the walk; with 0 it goes on, and found keeps a match
            // once it has been made.
            return 0;
        },
        &search);
    return search.found;
}
}

Q_DECLARE_METATYPE(StudioTool)

class TestStudioEditor : public QObject {
    Q_OBJECT

    QTemporaryDir m_photos;
    std::unique_ptr<ScopedRoot> m_root;
    std::unique_ptr<Navigation> m_nav;

    std::unique_ptr<StudioEditor> editor(StudioTool tool, const QString &story = {})
    {
        // The screen hasn't appeared yet when it is returned. A test that needs what happens on
        // entering calls appear() itself.
        auto screen = std::make_unique<StudioEditor>(tool, story, nullptr);
        // The screen gets a plain pointer to m_nav, which the fixture owns, so it must not be used
        // after cleanup.
        screen->setNavigation(m_nav.get());
        return screen;
    }

    // Picks the files (as the picker's "完成" does) and waits for the import.
    static void pick(StudioEditor &screen, const QStringList &paths)
    {
        QList<PhotoPick> picks;
        for (const QString &path : paths)
            picks.append(PhotoPick{path});
        screen.picker()->setPicks(picks);
        // On a timeout this macro returns from pick alone, so the calling test goes on with its
        // next line although it has already failed.
        QTRY_VERIFY(!screen.importing());
    }

private slots:
    void initTestCase() { QVERIFY(TestService::instance()); }

    void init()
    {
        // Each test and each data row gets an empty work root and an empty navigation path, which
        // is why the tests can compare whole lists and exact sizes.
        m_root = std::make_unique<ScopedRoot>();
        m_nav = std::make_unique<Navigation>();
        PhotoSource::setLoader({});
    }

    void cleanup()
    {
        // cleanup also runs after a failed test, so a loader that a test put in can't reach the
        // next one.
        PhotoSource::setLoader({});
        m_nav.reset();
        m_root.reset();
    }

    // First: no voice editor may have appeared in this process before. The
    // voice and the audio file library load when the editor appears, with no
    // make pressed, so the first make does not wait for them.
    void voiceLoadsWhenTheVoiceEditorAppears()
    {
        // The audio file library is not checked before: the sound server's
        // client library brings it too, whenever the media framework loads.
        QVERIFY(!loaded("libespeak-ng.so"));
        // Building the voice screen isn't what is being tested; the libraries are looked for after
        // appear() has run.
        auto screen = editor(StudioTool::voice);
        screen->appear();
        QTRY_VERIFY(loaded("libespeak-ng.so"));
        QTRY_VERIFY(loaded("libsndfile.so"));
        // The libraries came in without a make: the screen is neither busy nor has it a job.
        QVERIFY(!screen->busy() && !screen->hasJob());
    }

    void initialState_data()
    {
        QTest::addColumn<StudioTool>("tool");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("header");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("layoutLabel");
        QTest::newRow("poster") << StudioTool::poster << "原色" << "竖幅" << "背景照片（选填）" << 1 << "海报标题" << "构图";
        QTest::newRow("style") << StudioTool::style << "暖调" << "竖幅" << "素材" << 1 << "作品名称" << "构图";
        QTest::newRow("motion") << StudioTool::motion << "原色" << "推进" << "素材" << 1 << "作品名称" << "运镜";
        // Of these tools, collage alone takes two photos, so its picker limit is 2.
        QTest::newRow("collage") << StudioTool::collage << "原色" << "并排" << "素材" << 2 << "作品名称" << "构图";
        QTest::newRow("edit") << StudioTool::edit << "原色" << "竖幅" << "素材" << 1 << "作品名称" << "构图";
        QTest::newRow("voice") << StudioTool::voice << "原色" << "竖幅" << "" << 1 << "作品名称" << "";
        QTest::newRow("story") << StudioTool::story << "原色" << "竖幅" << "" << 1 << "作品名称" << "";
        QTest::newRow("face: one photo") << StudioTool::face << "原色" << "竖幅" << "素材" << 1 << "作品名称" << "";
    }

    void initialState()
    {
        QFETCH(StudioTool, tool);
        QFETCH(QString, style);
        QFETCH(QString, layout);
        QFETCH(QString, header);
        QFETCH(int, limit);
        QFETCH(QString, placeholder);
        QFETCH(QString, layoutLabel);
        // All the rows pass an opening text, whether or not the tool shows one, and each screen
        // has to hold it.
        auto screen = editor(tool, QStringLiteral("开头"));
        QCOMPARE(screen->style(), style);
        QCOMPARE(screen->layout(), layout);
        QCOMPARE(screen->photoHeader(), header);
        QCOMPARE(screen->picker()->limit(), limit);
        QCOMPARE(screen->titlePlaceholder(), placeholder);
        QCOMPARE(screen->layoutLabel(), layoutLabel);
        QCOMPARE(screen->seconds(), 3);
        QCOMPARE(screen->rate(), 0.5);
        QCOMPARE(screen->story(), QStringLiteral("开头"));
        QCOMPARE(screen->fieldTitle(), QString());
        // canMake is true although no photo or title is there yet. Missing input doesn't block the
        // button; it is reported when make() runs its checks.
        QVERIFY(!screen->busy() && !screen->importing() && screen->canMake());
        QCOMPARE(screen->makeLabel(), QStringLiteral("制作并保存"));
    }

    void rateCaption_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("caption");
        QTest::newRow("lowest") << 0.32 << "语速 64%";
        // A rate of 0.5 counts as normal speed, so the percentage is the rate times 200: 0.5 gives
        // 100 and 0.62 gives 124.
        QTest::newRow("default") << 0.5 << "语速 100%";
        QTest::newRow("highest") << 0.62 << "语速 124%";
        // 0.4449 times 200 is 88.98, which shows as 88 and not as 89.
        QTest::newRow("cut toward zero") << 0.4449 << "语速 88%";
    }

    void rateCaption()
    {
        QFETCH(double, rate);
        QFETCH(QString, caption);
        QCOMPARE(StudioEditor::rateCaption(rate), caption);
    }

    void checks_data()
    {
        QTest::addColumn<StudioTool>("tool");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("story");
        QTest::addColumn<int>("images");
        QTest::addColumn<QString>("message");
        const QString thousand(1000, QChar(u'字'));
        // U+3000 is the full-width space. QString::trimmed removes it along with tabs and line
        // ends, so this title counts as empty.
        QTest::newRow("poster, blank title") << StudioTool::poster << " \n\t\u3000" << "" << 0 << "请输入海报标题";
        QTest::newRow("poster, title, no photo") << StudioTool::poster << "夏天" << "" << 0 << "";
        // Five photos are wrong for a poster as well, so the row shows which of two errors is
        // reported.
        QTest::newRow("poster title check comes first") << StudioTool::poster << "" << "" << 5 << "请输入海报标题";
        QTest::newRow("voice, empty story before length") << StudioTool::voice << "" << "" << 0 << "请输入故事正文";
        QTest::newRow("story, blank story") << StudioTool::story << "题" << "  \n" << 0 << "请输入故事正文";
        QTest::newRow("voice, 1000 characters") << StudioTool::voice << "" << thousand << 0 << "";
        // The limit itself is still allowed; the first length refused is 1001.
        QTest::newRow("voice, 1001 characters") << StudioTool::voice << "" << thousand + u'字' << 0 << "单次配音最多 1000 字";
        // One family is four emoji held together by three joiners, 11 UTF-16 units in all. The
        // text is thus 11000 units long, yet counts as 1000 characters.
        QTest::newRow("voice, 1000 emoji sequences")
            << StudioTool::voice << "" << QString::fromUtf8("👨‍👩‍👧‍👦").repeated(1000) << 0 << "";
        // A flag is a pair of regional letters, and here 1000 flags stand side by side. They have
        // to be split pair by pair, not taken as one long run.
        QTest::newRow("voice, 1000 flags") << StudioTool::voice << "" << QString::fromUtf8("🇨🇳").repeated(1000) << 0 << "";
        QTest::newRow("voice, 1000 combined letters") << StudioTool::voice << "" << QString::fromUtf8("é").repeated(1000)
                                                      << 0 << "";
        QTest::newRow("voice, 1001 combined letters")
            << StudioTool::voice << "" << QString::fromUtf8("é").repeated(1001) << 0 << "单次配音最多 1000 字";
        // The limit belongs to voice; a written story five times as long passes.
        QTest::newRow("story has no limit") << StudioTool::story << "" << QString(5000, QChar(u'字')) << 0 << "";
        QTest::newRow("collage, one picture") << StudioTool::collage << "" << "" << 1 << "请选择两张照片";
        QTest::newRow("collage, two pictures") << StudioTool::collage << "" << "" << 2 << "";
        QTest::newRow("style, none") << StudioTool::style << "" << "" << 0 << "请选择一张照片";
        // The photo count has to match exactly, so one too many is refused with the same words as
        // none.
        QTest::newRow("edit, two") << StudioTool::edit << "" << "" << 2 << "请选择一张照片";
        QTest::newRow("motion, one") << StudioTool::motion << "" << "" << 1 << "";
        QTest::newRow("face, none") << StudioTool::face << "" << "" << 0 << "请选择一张照片";
    }

    void checks()
    {
        QFETCH(StudioTool, tool);
        QFETCH(QString, title);
        QFETCH(QString, story);
        QFETCH(int, images);
        QFETCH(QString, message);
        // check() gets its texts already trimmed, as a caller has to pass them; an empty message
        // means that nothing is wrong.
        QCOMPARE(StudioEditor::check(tool, title.trimmed(), story.trimmed(), images), message);
    }

    void perceivedLength()
    {
        QCOMPARE(StudioEditor::perceivedLength(QString::fromUtf8("👨‍👩‍👧‍👦")), 1);
        // The e and the accent after it are two code points but one character, and the plain a
        // makes it two.
        QCOMPARE(StudioEditor::perceivedLength(QString::fromUtf8("e\u0301a")), 2);
        // A carriage return followed by a line feed is a single character by the Unicode rules for
        // grapheme clusters.
        QCOMPARE(StudioEditor::perceivedLength(QStringLiteral("\r\n")), 1);
        QCOMPARE(StudioEditor::perceivedLength(QString()), 0);
    }

    // A failed check sets its text and changes nothing else.
    void failedCheckOnTheScreen()
    {
        auto screen = editor(StudioTool::voice);
        screen->appear();
        screen->setStory(QStringLiteral("  \n"));
        screen->make();
        QCOMPARE(screen->message(), QStringLiteral("请输入故事正文"));
        QVERIFY(!screen->busy());
        QVERIFY(!screen->hasJob());
        // The check works on a trimmed copy, so the field still holds just what was typed.
        QCOMPARE(screen->story(), QStringLiteral("  \n"));
    }

    void checksCountDecodedPictures()
    {
        const QString broken = m_photos.filePath(QStringLiteral("broken.png"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();
        auto screen = editor(StudioTool::style);
        screen->appear();
        pick(*screen, {broken});
        QCOMPARE(screen->message(), QStringLiteral("这张图片无法读取"));
        // The pick stays selected although its picture couldn't be read, so picks and images may
        // differ in number.
        QCOMPARE(screen->picks().size(), 1);
        QVERIFY(screen->images().isEmpty());
        screen->make();
        // One file is picked but none was decoded, and the message shows that the decoded pictures
        // are what counts.
        QCOMPARE(screen->message(), QStringLiteral("请选择一张照片"));
    }

    void missingBytesDiscardTheSelection()
    {
        const QString good = photoFile(m_photos, QStringLiteral("good"), 300, 200);
        // This loader stands in for a photo source that knows a photo but can't deliver its bytes:
        // for any path but the good one it returns nothing.
        PhotoSource::setLoader([good](const PhotoPick &pick) -> std::optional<QByteArray> {
            if (pick.path != good)
                return std::nullopt;
            QFile file(good);
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        });
        auto screen = editor(StudioTool::collage);
        screen->appear();
        pick(*screen, {good, m_photos.filePath(QStringLiteral("gone.png"))});
        QCOMPARE(screen->message(), QStringLiteral("相册未提供这张照片"));
        // The good photo was first in the list and could be read, yet it is dropped too. An import
        // gives all its pictures or none.
        QVERIFY(screen->images().isEmpty());
        QVERIFY(screen->imageSources().isEmpty());
    }

    void collagePicturesKeepThePickOrder()
    {
        // The shapes are opposite, so the sizes alone tell which picture came first.
        const QString wide = photoFile(m_photos, QStringLiteral("wide"), 400, 100);
        const QString tall = photoFile(m_photos, QStringLiteral("tall"), 100, 400);
        auto screen = editor(StudioTool::collage);
        screen->appear();
        pick(*screen, {tall, wide});
        QCOMPARE(screen->message(), QString());
        QCOMPARE(screen->images().size(), 2);
        QCOMPARE(screen->images().at(0).size(), QSize(100, 400));
        QCOMPARE(screen->images().at(1).size(), QSize(400, 100));
        QCOMPARE(screen->imageSources(), (QStringList{QUrl::fromLocalFile(tall).toString(), QUrl::fromLocalFile(wide).toString()}));
    }

    void picksChangeCancelsTheImport()
    {
        const QString slow = photoFile(m_photos, QStringLiteral("slow"), 640, 480);
        const QString fast = photoFile(m_photos, QStringLiteral("fast"), 120, 90);
        // The loader holds its own share of the semaphore and the counter, so they stay alive for
        // as long as an import still uses them.
        auto release = std::make_shared<QSemaphore>();
        auto started = std::make_shared<std::atomic<int>>(0);
        PhotoSource::setLoader([slow, release, started](const PhotoPick &pick) -> std::optional<QByteArray> {
            if (pick.path == slow) {
                ++*started;
                // The slow import stops here until the test releases it. That works only because
                // the loader runs outside the main thread, which has to go on handling events
                // meanwhile.
                release->acquire();
            }
            QFile file(pick.path);
            if (!file.open(QIODevice::ReadOnly))
                return std::nullopt;
            return file.readAll();
        });
        auto screen = editor(StudioTool::style);
        screen->appear();
        QSignalSpy imagesSet(screen.get(), &StudioEditor::imagesChanged);
        screen->picker()->setPicks({PhotoPick{slow}});
        // The slow import must already be inside the loader when the next pick comes; otherwise
        // the test would cancel one that hadn't started.
        QTRY_COMPARE(started->load(), 1);
        QVERIFY(screen->importing());
        QVERIFY(!screen->canMake());
        screen->picker()->setPicks({PhotoPick{fast}});
        // The second import ends while the first is still held up, so a new one doesn't wait for
        // the one it replaces.
        QTRY_VERIFY(!screen->importing());
        QCOMPARE(screen->images().size(), 1);
        QCOMPARE(screen->images().first().size(), QSize(120, 90));
        // The first import ends now; its picture is never applied.
        release->release();
        // This leaves time for the late result to arrive; if it were applied, the size would
        // change to 640 by 480.
        QTest::qWait(100);
        QCOMPARE(screen->images().first().size(), QSize(120, 90));
        QVERIFY(!screen->importing());
    }

    void comingBackReimportsAndClearsTheMessage()
    {
        const QString photo = photoFile(m_photos, QStringLiteral("photo"), 200, 150);
        auto screen = editor(StudioTool::edit);
        screen->appear();
        screen->setFieldTitle(QStringLiteral("留下"));
        screen->setStyle(QStringLiteral("黑白"));
        pick(*screen, {photo});
        // Emptying the selection also empties the pictures, and make() then gives the message that
        // coming back has to clear.
        screen->picker()->setPicks({});
        QTRY_VERIFY(!screen->importing());
        screen->make();
        QCOMPARE(screen->message(), QStringLiteral("请选择一张照片"));
        screen->picker()->setPicks({PhotoPick{photo}});
        QTRY_VERIFY(!screen->importing());
        screen->disappear();
        // Appearing again clears the message and imports the current picks once more, but leaves
        // the title and the style alone.
        screen->appear();
        QCOMPARE(screen->message(), QString());
        QTRY_VERIFY(!screen->importing());
        QCOMPARE(screen->images().size(), 1);
        QCOMPARE(screen->fieldTitle(), QStringLiteral("留下"));
        QCOMPARE(screen->style(), QStringLiteral("黑白"));
    }

    void titleSubstitution_data()
    {
        QTest::addColumn<StudioTool>("tool");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("stored");
        // The title is trimmed before it is judged, so two spaces count as empty and the tool's
        // own name is stored instead.
        QTest::newRow("collage, two spaces") << StudioTool::collage << "  " << "双人拼图";
        QTest::newRow("style, empty") << StudioTool::style << "" << "照片风格化";
        QTest::newRow("edit, trimmed") << StudioTool::edit << "  黄昏 \n" << "黄昏";
        QTest::newRow("face, empty") << StudioTool::face << "" << "AI换脸";
    }

    void titleSubstitution()
    {
        QFETCH(StudioTool, tool);
        QFETCH(QString, title);
        QFETCH(QString, stored);
        const QString a = photoFile(m_photos, QStringLiteral("a"), 240, 180, Qt::red);
        const QString b = photoFile(m_photos, QStringLiteral("b"), 180, 240, Qt::blue);
        auto screen = editor(tool);
        screen->appear();
        // The collage check wants exactly two pictures and the other tools here exactly one; with
        // the wrong number no make would start.
        pick(*screen, tool == StudioTool::collage ? QStringList{a, b} : QStringList{a});
        screen->setFieldTitle(title);
        screen->make();
        // busy is set before make() returns, so a second press right after the first already meets
        // the guard.
        QVERIFY(screen->busy());
        QCOMPARE(screen->makeLabel(), QStringLiteral("制作中…"));
        QTRY_VERIFY(!screen->busy());
        QCOMPARE(screen->message(), QString());
        // A finished make pushes one page, and its route carries the work just stored.
        QCOMPARE(m_nav->path().size(), 1);
        const StudioWork work = m_nav->path().first().studioWork();
        QCOMPARE(work.title, stored);
        QCOMPARE(work.tool, StudioTools::rawValue(tool));
        QCOMPARE(work.suffix, QStringLiteral("png"));
        // The substitute goes into the work alone; the field on the screen isn't rewritten.
        QCOMPARE(screen->fieldTitle(), title);
        // The store lists this one work, equal to the one in the route, so both describe the same
        // result.
        QCOMPARE(StudioWork::list(), QList<StudioWork>{work});
    }

    void storyIsTrimmedForTheEngine()
    {
        auto screen = editor(StudioTool::story, QStringLiteral("\n  从前有座山。 \n"));
        screen->appear();
        screen->setFieldTitle(QStringLiteral("山"));
        screen->make();
        QTRY_VERIFY(!screen->busy());
        QCOMPARE(m_nav->path().size(), 1);
        QFile file(m_nav->path().first().studioWork().filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // The space after the sentence is in the field but must not be in the file, which shows
        // that the trimmed text reached the engine.
        QVERIFY2(text.contains(QStringLiteral("从前有座山。")) && !text.contains(QStringLiteral("从前有座山。 ")), qPrintable(text));
        QCOMPARE(screen->story(), QStringLiteral("\n  从前有座山。 \n"));
    }

    void busyGuard()
    {
        auto screen = editor(StudioTool::poster);
        screen->appear();
        QTRY_VERIFY(!screen->importing());
        screen->setFieldTitle(QStringLiteral("第一张"));
        screen->make();
        QVERIFY(screen->busy());
        QVERIFY(!screen->canMake());
        // The title changes while the first render runs. That render has to use the title it
        // started with, and this one waits for the next make.
        screen->setFieldTitle(QStringLiteral("第二张"));
        screen->make();
        // While busy, neither make() nor openJobs() does anything, which is why the path holds a
        // single page afterwards.
        screen->openJobs();
        QTRY_VERIFY(!screen->busy());
        QCOMPARE(m_nav->path().size(), 1);
        QCOMPARE(m_nav->path().first().studioWork().title, QStringLiteral("第一张"));
        QCOMPARE(StudioWork::list().size(), 1);

        // A second render starts from the current fields; the first work stays.
        screen->make();
        QTRY_VERIFY(!screen->busy());
        QCOMPARE(m_nav->path().size(), 2);
        QCOMPARE(m_nav->path().last().studioWork().title, QStringLiteral("第二张"));
        QCOMPARE(StudioWork::list().size(), 2);
    }

    void leavingDuringARender()
    {
        const QString photo = photoFile(m_photos, QStringLiteral("motion"), 800, 600);
        auto screen = editor(StudioTool::motion);
        screen->appear();
        pick(*screen, {photo});
        // Eight seconds of video take long enough to make that the render is still running when
        // the screen is left.
        screen->setSeconds(8);
        screen->make();
        QVERIFY(screen->busy());
        screen->disappear();
        QTRY_VERIFY(!screen->busy());
        // Leaving isn't reported as an error, and no page is pushed for a render the user has
        // walked away from.
        QCOMPARE(screen->message(), QString());
        QVERIFY(m_nav->path().isEmpty());
        // The files may go a little after busy ends, so this waits. Hidden entries are listed as
        // well, so a half-made folder left behind would be seen.
        QTRY_COMPARE(m_root->entries(), QStringList());
        screen->appear();
        QCOMPARE(screen->message(), QString());
    }

    void worksButtonPushesTheJobList()
    {
        auto screen = editor(StudioTool::voice);
        screen->openJobs();
        // The button needs neither appear() nor an earlier make; the route it pushes has an empty
        // id, as no single job is meant.
        QCOMPARE(m_nav->path(), QList<Route>{Route::job(QString())});
    }

    // A folder added through one picker is every picker's, is on disk for
    // the next start, and is dropped quietly once it has gone. "添加文件夹"
    // opens in Pictures, else at home.
    void pickerFolders()
    {
        // The folder list is in the standard store that all the pickers share, so entries from
        // earlier are removed before anything is compared.
        Defaults::standard().remove(QStringLiteral("pickerFolders"));
        QTemporaryDir pictures, added;
        PhotoSource::setPicturesFolder(pictures.path());
        const QString inPictures = photoFile(pictures, QStringLiteral("pictures"), 8, 8);
        const QString inAdded = photoFile(added, QStringLiteral("added"), 8, 8);
        auto poster = editor(StudioTool::poster);
        auto collage = editor(StudioTool::collage);
        PhotoPicker *first = poster->picker();
        PhotoPicker *second = collage->picker();
        // Pictures comes first in the list without having been added by anyone.
        QCOMPARE(first->folders(), QStringList{pictures.path()});
        QCOMPARE(first->folderDialogStart(), QUrl::fromLocalFile(pictures.path()));

        first->present();
        QCOMPARE(first->files(), QStringList{inPictures});
        QSignalSpy secondFolders(second, &PhotoPicker::foldersChanged);
        first->addFolder(QUrl::fromLocalFile(added.path()));
        // The picker that is open shows the new folder's files at once, after those from Pictures.
        QCOMPARE(first->files(), (QStringList{inPictures, inAdded}));
        // The other picker is told too, and just once, though it wasn't the one the folder was
        // added through.
        QCOMPARE(secondFolders.count(), 1);
        QCOMPARE(second->folders(), (QStringList{pictures.path(), added.path()}));
        second->present();
        QCOMPARE(second->files(), (QStringList{inPictures, inAdded}));
        // Added again, or Pictures itself: nothing new.
        second->addFolder(QUrl::fromLocalFile(added.path() + QStringLiteral("/")));
        second->addFolder(QUrl::fromLocalFile(pictures.path()));
        // A slash at the end doesn't make another folder, and Pictures is already in the list
        // without being stored, so neither call adds an entry.
        QCOMPARE(second->folders(), (QStringList{pictures.path(), added.path()}));

        Defaults::standard().flush();
        // A second store reads the file itself, which shows that the folder is on disk. Pictures
        // isn't saved with it, so it can change without leaving an old entry behind.
        QCOMPARE(Defaults(Defaults::standard().filePath()).value(QStringLiteral("pickerFolders")),
                 QJsonValue(QJsonArray{added.path()}));
        auto later = editor(StudioTool::edit);
        QCOMPARE(later->picker()->folders(), (QStringList{pictures.path(), added.path()}));

        QVERIFY(added.remove());
        // Opening the picker is the moment when folders that no longer exist are dropped.
        later->picker()->present();
        QCOMPARE(later->picker()->folders(), QStringList{pictures.path()});
        QCOMPARE(later->picker()->files(), QStringList{inPictures});
        // The shortened list is saved as well: what is left is an empty array, not a missing key.
        QCOMPARE(Defaults::standard().value(QStringLiteral("pickerFolders")), QJsonValue(QJsonArray{}));

        PhotoSource::setPicturesFolder(pictures.filePath(QStringLiteral("gone")));
        QCOMPARE(later->picker()->folderDialogStart(), QUrl::fromLocalFile(QDir::homePath()));
        // The Pictures folder is a setting for the whole process, and the temporary one is about
        // to be deleted, so it is reset for whatever runs next.
        PhotoSource::setPicturesFolder({});
    }
};

QTEST_MAIN(TestStudioEditor)
#include "tst_studio_editor.moc"
