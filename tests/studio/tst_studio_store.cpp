// The local work store: the record, "info.json", the listing and the folder
// rules of a make (root creation, hidden temporary folder, one rename).
#include "Errors.h"
#include "StudioMedia.h"
#include "StudioTestSupport.h"
#include "TaskRunner.h"

#include <QFile>
#include <QtTest>

#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
// Checks the work record and its folder store against real directories. StudioWork::list and
// StudioMedia::makeNow take no root argument, so a test creates a ScopedRoot before it calls them.
// The listing tests lay out folders with build and compare the titles that come back; the make
// tests run the real rendering and then look at what stands in the root. Expected failures are
// caught with thrownBy and compared by their Failure kind. The fixed ids let table rows cross a
// folder's name with the id inside its record.
const QString kA = QStringLiteral("0F0E0D0C-0B0A-4908-8706-050403020100");
const QString kB = QStringLiteral("A1B2C3D4-E5F6-4A1B-9C2D-3E4F5A6B7C8D");
const QString kC = QStringLiteral("11111111-2222-4333-8444-555555555555");

// Goes through the real writer, so fixtures have the same layout as stored records; only the id's
// spelling may then differ.
QByteArray info(const QString &id, const QString &title, double date, const QString &suffix = QStringLiteral("png"))
{
    StudioWork work{QUuid::fromString(id), title, QStringLiteral("海报生图"), suffix, date};
    QByteArray bytes = work.infoJson();
    // Keep the id's spelling as given (lower case stays lower case).
    bytes.replace(work.idText().toUtf8(), id.toUtf8());
    return bytes;
}

// One folder of a fixture: its name, its "info.json" (none when null) and its files.
struct Folder {
    QString name;
    // Null and empty differ here: QByteArray() writes no file at all, while an empty but non-null
    // array would write a file of zero bytes.
    QByteArray infoJson;
    QStringList files;
};

// Creates the root even for an empty list, so a test that needs a missing root must not call this.
// A failed QVERIFY returns from this helper only: the test is marked as failed, but its caller
// carries on.
void build(const QString &root, const QList<Folder> &folders)
{
    QDir().mkpath(root);
    for (const Folder &folder : folders) {
        const QString dir = root + QLatin1Char('/') + folder.name;
        QDir().mkpath(dir);
        if (!folder.infoJson.isNull()) {
            QFile file(dir + QStringLiteral("/info.json"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(folder.infoJson);
        }
        for (const QString &name : folder.files) {
            QFile file(dir + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
    }
}

// Keeps the order of the works, so one comparison checks both which works were listed and how they
// were sorted.
QStringList titles(const QList<StudioWork> &works)
{
    QStringList out;
    for (const StudioWork &work : works)
        out.append(work.title);
    return out;
}

const QString kPng = QStringLiteral("作品.png");
}

// Lets the listing table carry a list of folders as a column. The macro has to stand at global
// scope, after Folder is complete.
Q_DECLARE_METATYPE(QList<Folder>)

class TestStudioStore : public QObject {
    Q_OBJECT
private slots:
    void toolTable()
    {
        struct Row {
            StudioTool tool;
            const char *raw, *cardTitle, *subtitle, *key;
        };
        // The row order is checked too, against allCases. Raw value and card title differ only for
        // poster and story, so mixing up the two would show in those rows. The raw value is also
        // what a stored work keeps as its tool.
        const Row rows[] = {
            {StudioTool::poster, "海报生图", "AI生图", "输入文字或图片，生成专属图片", "poster"},
            {StudioTool::style, "照片风格化", "照片风格化", "选择照片，调整影调与色彩", "style"},
            {StudioTool::motion, "图生视频", "图生视频", "上传图片，释放想象，无限制自由创作", "motion"},
            {StudioTool::collage, "双人拼图", "双人拼图", "将两张照片拼成一幅作品", "collage"},
            {StudioTool::edit, "魔法改图", "魔法改图", "裁切画幅，调整照片风格", "edit"},
            {StudioTool::voice, "故事配音", "故事配音", "用设备中的声音朗读文字", "voice"},
            {StudioTool::story, "故事手稿", "AI小说", "AI一键创作，轻松生成属于你的故事", "story"},
            {StudioTool::face, "AI换脸", "AI换脸", "上传图片或视频，一键实现自然换脸", "face"},
        };
        // Must come before the loop: a tool without a row here would otherwise make rows[i] read
        // past the end of the array.
        QCOMPARE(StudioTools::allCases().size(), qsizetype(std::size(rows)));
        for (qsizetype i = 0; i < StudioTools::allCases().size(); ++i) {
            const Row &row = rows[i];
            QCOMPARE(StudioTools::allCases()[i], row.tool);
            QCOMPARE(StudioTools::rawValue(row.tool), QString::fromUtf8(row.raw));
            QCOMPARE(StudioTools::cardTitle(row.tool), QString::fromUtf8(row.cardTitle));
            QCOMPARE(StudioTools::subtitle(row.tool), QString::fromUtf8(row.subtitle));
            QCOMPARE(StudioTools::key(row.tool), QString::fromUtf8(row.key));
            QCOMPARE(StudioTools::artName(row.tool), QStringLiteral("tech_") + QString::fromUtf8(row.key));
            // Hashing a tool must equal hashing its raw text under the same seed; 7 is just some
            // seed other than zero.
            QCOMPARE(qHash(row.tool, 7), qHash(QString::fromUtf8(row.raw), 7));
        }
    }

    void infoJsonBytesAndKeyOrder()
    {
        // The title mixes a slash, quotes and a line feed: the slash must be written as it is, the
        // other two escaped. The id is parsed from lower case, yet is expected in upper case. The
        // date ends in an eighth, which a double holds exactly.
        const StudioWork work{QUuid::fromString(kA.toLower()), QStringLiteral("海边/日落 \"一\"\n"),
                              QStringLiteral("海报生图"), QStringLiteral("png"), 787654321.125};
        const QByteArray expected = QStringLiteral("{\"id\":\"%1\",\"title\":\"海边/日落 \\\"一\\\"\\n\","
                                                   "\"tool\":\"海报生图\",\"suffix\":\"png\",\"date\":787654321.125}")
                                        .arg(kA)
                                        .toUtf8();
        QCOMPARE(work.infoJson(), expected);
        QCOMPARE(StudioWork::fromInfoJson(work.infoJson()), std::optional<StudioWork>(work));
        // The shortest text that reads back as the same number.
        const StudioWork odd{work.id, work.title, work.tool, work.suffix, 0.1 + 0.2};
        QCOMPARE(StudioWork::fromInfoJson(odd.infoJson())->date, 0.1 + 0.2);
    }

    void infoJsonReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("accepted");
        const QByteArray id = kA.toUtf8();
        // Some writers escape the slash; both spellings are the same JSON string, so the reader
        // has to take either.
        QTest::newRow("any key order, escaped slash")
            << QByteArray("{\"date\":1.5,\"suffix\":\"png\",\"tool\":\"t\",\"title\":\"a\\/b\",\"id\":\"" + id + "\"}")
            << true;
        // Unknown keys are ignored, whatever type their value has.
        QTest::newRow("extra key") << QByteArray("{\"id\":\"" + id + "\",\"title\":\"a\",\"tool\":\"t\",\"suffix\":\"png\",\"date\":1,\"x\":[]}") << true;
        QTest::newRow("lower-case id") << QByteArray("{\"id\":\"" + id.toLower() + "\",\"title\":\"a\",\"tool\":\"t\",\"suffix\":\"png\",\"date\":1}") << true;
        QTest::newRow("no date") << QByteArray("{\"id\":\"" + id + "\",\"title\":\"a\",\"tool\":\"t\",\"suffix\":\"png\"}") << false;
        QTest::newRow("date as text") << QByteArray("{\"id\":\"" + id + "\",\"title\":\"a\",\"tool\":\"t\",\"suffix\":\"png\",\"date\":\"1\"}") << false;
        // A well-formed number, refused for its size: no calendar date within the accepted years
        // corresponds to it.
        QTest::newRow("date 1e300") << QByteArray("{\"id\":\"" + id + "\",\"title\":\"a\",\"tool\":\"t\",\"suffix\":\"png\",\"date\":1e300}") << false;
        QTest::newRow("date -1e300") << QByteArray("{\"id\":\"" + id + "\",\"title\":\"a\",\"tool\":\"t\",\"suffix\":\"png\",\"date\":-1e300}") << false;
        QTest::newRow("null title") << QByteArray("{\"id\":\"" + id + "\",\"title\":null,\"tool\":\"t\",\"suffix\":\"png\",\"date\":1}") << false;
        // QUuid::fromString accepts braces, so parsing the id with it is not enough to refuse this
        // row.
        QTest::newRow("id in braces") << QByteArray("{\"id\":\"{" + id + "}\",\"title\":\"a\",\"tool\":\"t\",\"suffix\":\"png\",\"date\":1}") << false;
        QTest::newRow("id without hyphens") << QByteArray("{\"id\":\"" + QByteArray(id).replace("-", "") + "\",\"title\":\"a\",\"tool\":\"t\",\"suffix\":\"png\",\"date\":1}") << false;
        // The bytes FF and FE never occur in UTF-8. The record is refused instead of being read
        // with replacement characters in its title.
        QTest::newRow("bad UTF-8") << QByteArray("{\"id\":\"" + kA.toUtf8() + "\",\"title\":\"\xff\xfe\",\"tool\":\"t\",\"suffix\":\"png\",\"date\":1}") << false;
        // Valid JSON, but not an object.
        QTest::newRow("array") << QByteArray("[]") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void infoJsonReading()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, accepted);
        QCOMPARE(StudioWork::fromInfoJson(json).has_value(), accepted);
    }

    void pathsAndDates()
    {
        ScopedRoot root;
        const StudioWork work{QUuid::fromString(kA.toLower()), QStringLiteral("t"), QStringLiteral("故事配音"),
                              QStringLiteral("caf"), 0};
        // The folder is named by the upper-case id, although the id was parsed from lower case.
        QCOMPARE(work.filePath(), root.path() + QLatin1Char('/') + kA + QStringLiteral("/作品.caf"));
        QCOMPARE(work.fileURL().fileName(), QStringLiteral("作品.caf"));
        QVERIFY(!QFileInfo::exists(root.path())); // derived, nothing created
        // Dates count seconds from the start of 2001 in UTC, so zero is that very moment.
        QCOMPARE(work.dateTime(), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
        // One day is 86400 seconds, and 1.5 more gives 86401.5: milliseconds survive as the
        // fraction.
        QCOMPARE(StudioWork::dateFrom(QDateTime(QDate(2001, 1, 2), QTime(0, 0, 1, 500), Qt::UTC)), 86401.5);
    }

    // A date no work can carry has no moment (a cast of it would overflow);
    // the years 1 to 9999 all have one.
    void dateRange_data()
    {
        QTest::addColumn<double>("date");
        // Year 0 marks a date that must be refused.
        QTest::addColumn<int>("year");
        QTest::newRow("1e300") << 1e300 << 0;
        QTest::newRow("-1e300") << -1e300 << 0;
        QTest::newRow("NaN") << std::nan("") << 0;
        // The first second past the accepted range; the next row is the last second inside it.
        QTest::newRow("year 10000") << StudioWork::dateFrom(QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC)) << 0;
        QTest::newRow("last second of 9999")
            << StudioWork::dateFrom(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC)) << 9999;
        QTest::newRow("year 1") << StudioWork::dateFrom(QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC)) << 1;
    }
    void dateRange()
    {
        QFETCH(double, date);
        QFETCH(int, year);
        const StudioWork work{QUuid::fromString(kA), QStringLiteral("t"), QStringLiteral("海报生图"), QStringLiteral("png"), date};
        QCOMPARE(work.dateTime().isValid(), year != 0);
        if (year != 0)
            QCOMPARE(work.dateTime().date().year(), year);
        // Reading a record and asking for its moment must agree on the range, so no listed work
        // can turn out to have an invalid date.
        QCOMPARE(StudioWork::fromInfoJson(work.infoJson()).has_value(), year != 0);
    }

    void listing_data()
    {
        QTest::addColumn<QList<Folder>>("folders");
        QTest::addColumn<QStringList>("expected");
        const Folder a{kA, info(kA, "A", 10), {kPng}};
        // The test skips build for an empty list, so the root really does not exist here; an
        // existing but empty root has its own test.
        QTest::newRow("missing root") << QList<Folder>{} << QStringList{};
        QTest::newRow("one work") << QList<Folder>{a} << QStringList{"A"};
        // The folder is complete, with record and media, and is left out for the leading dot
        // alone. That is how a make hides its unfinished work.
        QTest::newRow("hidden work being made") << QList<Folder>{{"." + kA, info(kA, "A", 10), {kPng}}} << QStringList{};
        QTest::newRow("name not a UUID") << QList<Folder>{{"notes", info(kA, "A", 10), {kPng}}} << QStringList{};
        QTest::newRow("name in braces") << QList<Folder>{{"{" + kA + "}", info(kA, "A", 10), {kPng}}} << QStringList{};
        QTest::newRow("no info.json") << QList<Folder>{{kA, QByteArray(), {kPng}}} << QStringList{};
        QTest::newRow("info.json without date")
            << QList<Folder>{{kA, QByteArray("{\"id\":\"" + kA.toUtf8() + "\",\"title\":\"A\",\"tool\":\"t\",\"suffix\":\"png\"}"), {kPng}}}
            << QStringList{};
        QByteArray extra = info(kA, "A", 10);
        // Position 1 is just after the opening brace, and the trailing comma joins the new key to
        // the old first one, so the JSON stays valid.
        extra.insert(1, "\"cover\":{\"x\":1},");
        QTest::newRow("extra key") << QList<Folder>{{kA, extra, {kPng}}} << QStringList{"A"};
        // The record's suffix leads to "作品.png"; a media file with any other suffix does not stand
        // in for it.
        QTest::newRow("media of another suffix") << QList<Folder>{{kA, info(kA, "A", 10), {"作品.mp4"}}} << QStringList{};
        QTest::newRow("lower-case id") << QList<Folder>{{kA, info(kA.toLower(), "A", 10), {kPng}}} << QStringList{"A"};
        // The media path is derived from the record's id, not from the folder the record was found
        // in. The record in kA therefore points to the picture in kB, and kB, having no record,
        // adds no work of its own.
        QTest::newRow("id of another folder that has the media")
            << QList<Folder>{{kA, info(kB, "B in A", 10), {}}, {kB, QByteArray(), {kPng}}} << QStringList{"B in A"};
        // The picture beside the record does not count, since the id leads to kB, which is not
        // there.
        QTest::newRow("id of a folder that does not exist")
            << QList<Folder>{{kA, info(kB, "B in A", 10), {kPng}}} << QStringList{};
        // Both records lead to the same media file in kB, so listing both would show one work
        // twice.
        QTest::newRow("one id in two folders: its own folder wins")
            << QList<Folder>{{kA, info(kB, "copy", 10), {kPng}}, {kB, info(kB, "own", 20), {kPng}}}
            << QStringList{"own"};
        // 36000, 43200 and 39600 seconds are 10, 12 and 11 hours. The folders are given in neither
        // rising nor falling order.
        QTest::newRow("newest first")
            << QList<Folder>{{kA, info(kA, "10:00", 36000), {kPng}}, {kB, info(kB, "12:00", 43200), {kPng}},
                             {kC, info(kC, "11:00", 39600), {kPng}}}
            << QStringList{"12:00", "11:00", "10:00"};
        QTest::newRow("every kind the studio makes")
            << QList<Folder>{{kA, info(kA, "mp4", 3, "mp4"), {"作品.mp4"}}, {kB, info(kB, "caf", 2, "caf"), {"作品.caf"}},
                             {kC, info(kC, "txt", 1, "txt"), {"作品.txt"}}}
            << QStringList{"mp4", "caf", "txt"};
        QTest::newRow("a kind the studio does not make")
            << QList<Folder>{{kA, info(kA, "planted", 10, "desktop"), {"作品.desktop"}}, a} << QStringList{"A"};
        // Padded with spaces: still valid JSON, only its size differs.
        const auto padded = [](QByteArray bytes, qsizetype size) { return bytes + QByteArray(size - bytes.size(), ' '); };
        // The limit is inclusive: 65536 bytes are still read.
        QTest::newRow("info.json of exactly 64 KB") << QList<Folder>{{kA, padded(info(kA, "A", 10), 64 * 1024), {kPng}}}
                                                     << QStringList{"A"};
        // One byte more and the record is skipped, but only that one: the listing goes on and
        // still finds B.
        QTest::newRow("info.json over 64 KB")
            << QList<Folder>{{kA, padded(info(kA, "A", 10), 64 * 1024 + 1), {kPng}}, {kB, info(kB, "B", 5), {kPng}}}
            << QStringList{"B"};
    }

    void listing()
    {
        QFETCH(QList<Folder>, folders);
        QFETCH(QStringList, expected);
        ScopedRoot root;
        if (!folders.isEmpty())
            build(root.path(), folders);
        const QList<StudioWork> works = StudioWork::list();
        QCOMPARE(titles(works), expected);
        for (const StudioWork &work : works)
            QVERIFY(QFileInfo::exists(work.filePath()));
        // The title alone would not tell which folder the media came from, so this row checks the
        // path too.
        if (QTest::currentDataTag() == QByteArray("id of another folder that has the media"))
            QVERIFY(works.first().filePath().contains(kB));
    }

    // A FIFO named info.json is skipped, not waited on; a stop ends the listing.
    void listingOpensOnlyRegularFiles()
    {
        ScopedRoot root;
        // A and C get no record, which leaves the name "info.json" free for a FIFO and a
        // directory. B is the only folder with a regular file.
        build(root.path(), {{kA, QByteArray(), {kPng}}, {kB, info(kB, "B", 5), {kPng}}, {kC, QByteArray(), {kPng}}});
        const QString fifo = root.path() + QLatin1Char('/') + kA + QStringLiteral("/info.json");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(QDir().mkdir(root.path() + QLatin1Char('/') + kC + QStringLiteral("/info.json")));
        // Opening a FIFO for reading waits for a writer. On a pool thread such a wait shows up as
        // a timeout below instead of hanging the test.
        QFuture<QList<StudioWork>> listing = QtConcurrent::run([] { return StudioWork::list(); });
        // Runs on every way out, early returns included. It is declared after the root and the
        // future, so it is destroyed first and both are still there when it runs.
        const auto release = qScopeGuard([&] {
            // Should the listing wait on the FIFO, a writer that comes and goes lets it end.
            if (!listing.isFinished()) {
                // Without O_NONBLOCK this open would itself wait for a reader; with it, the call
                // fails at once when there is none.
                const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
            // The listing thread must be done before the root goes out of scope.
            listing.waitForFinished();
        });
        QTRY_VERIFY_WITH_TIMEOUT(listing.isFinished(), 20000);
        QCOMPARE(titles(listing.result()), QStringList{"B"});

        int asked = 0;
        // The first question is answered no and the second yes. A count of exactly 2 shows that
        // the listing asks again along the way and does not go on after a yes.
        const Thrown stopped = thrownBy([&asked] { StudioWork::list([&asked] { return ++asked > 1; }); });
        QCOMPARE(stopped.kind, std::optional(Failure::Kind::Cancelled));
        QCOMPARE(asked, 2);
    }

    void equalDatesKeepListingOrder()
    {
        ScopedRoot root;
        QList<Folder> folders;
        for (int i = 0; i < 6; ++i) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            // The title is the id itself, so the listed titles can be compared with folder names.
            // Work 3 has date 99 and must come first; the other five share date 50.
            folders.append({id, info(id, id, i == 3 ? 99 : 50), {kPng}});
        }
        build(root.path(), folders);
        // The directory's own order, as the listing meets it.
        QStringList expected{folders[3].name};
        // The iteration order is unspecified, so the expected order is read from the directory
        // instead of being assumed to follow creation. Works with equal dates must keep it, which
        // takes a stable sort.
        for (const auto &entry : std::filesystem::directory_iterator(QFile::encodeName(root.path()).toStdString())) {
            const QString name = QFile::decodeName(entry.path().filename().c_str());
            if (name != folders[3].name)
                expected.append(name);
        }
        QCOMPARE(titles(StudioWork::list()), expected);
    }

    void emptyRootListsNothing()
    {
        ScopedRoot root;
        QVERIFY(QDir().mkpath(root.path()));
        QVERIFY(StudioWork::list().isEmpty());
    }

    void rootThatIsAFileFailsListingAndMaking()
    {
        ScopedRoot root;
        QFile file(root.path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a folder");
        file.close();
        // Unlike a missing root, which lists as empty, a file in its place is an error.
        const Thrown listing = thrownBy([] { StudioWork::list(); });
        QCOMPARE(listing.kind, std::optional(Failure::Kind::Platform));
        QVERIFY(!listing.text.isEmpty());
        const Thrown making = thrownBy([] {
            StudioMedia::makeNow(StudioTool::story, "T", "S", {}, "原色", "竖幅", 3, 0.5f);
        });
        QCOMPARE(making.kind, std::optional(Failure::Kind::Platform));
        // The failed make has neither removed the file nor put a folder in its place.
        QCOMPARE(QFileInfo(root.path()).isFile(), true);
    }

    void readOnlyRootFailsAndLeavesNothing()
    {
        ScopedRoot root;
        QVERIFY(QDir().mkpath(root.path()));
        // Without write permission the folder can be entered and read, but nothing can be created
        // in it. The rights for others are there for the thread that gives up being root.
        QVERIFY(QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        Thrown making;
        // Root ignores permissions; this thread alone acts as "nobody" then.
        std::thread([&] {
            // setfsuid affects the calling thread only, which is why the make runs on a thread of
            // its own; the change ends with it.
            if (::geteuid() == 0)
                ::setfsuid(65534);
            // thrownBy has to catch inside the thread: an exception that leaves a std::thread's
            // function ends the program. The join then makes the result readable outside.
            making = thrownBy([] { StudioMedia::makeNow(StudioTool::poster, "T", "", {}, "原色", "竖幅", 3, 0.5f); });
        }).join();
        // Restored before the first check that could return early, so the root can still be
        // cleaned up.
        QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(making.kind, std::optional(Failure::Kind::Platform));
        QVERIFY2(!making.text.isEmpty(), qPrintable(making.text));
        QCOMPARE(root.entries(), QStringList{});
    }

    // A full disk reads as such, in Chinese: Qt's and the system's texts
    // for it are English.
    void fullDiskIsNamed()
    {
        // Each write to this device fails with "no space left". Unbuffered, because a buffered
        // write would succeed at first and fail only on flushing.
        QFile full(QStringLiteral("/dev/full"));
        if (!full.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            QSKIP("no /dev/full here");
        errno = 0;
        QCOMPARE(full.write("bytes", 5), qint64(-1));
        // Copied right away, as any later call may change errno.
        const int code = errno;
        QCOMPARE(fileFailureText(full, code), QStringLiteral("存储空间不足"));
        // With no error code to go by, the cause has to come from the file object itself.
        QCOMPARE(fileFailureText(full, 0), QStringLiteral("存储空间不足"));
    }

    void manuscriptMakeStoresTwoFiles_data()
    {
        QTest::addColumn<QString>("story");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("one line") << QStringLiteral("从前有座山") << QStringLiteral("标题\n\n从前有座山").toUtf8();
        // The title and the blank line are written even when no story follows.
        QTest::newRow("empty story") << QString() << QStringLiteral("标题\n\n").toUtf8();
    }

    void manuscriptMakeStoresTwoFiles()
    {
        QFETCH(QString, story);
        QFETCH(QByteArray, bytes);
        ScopedRoot root;
        const double before = StudioWork::now();
        // Through the awaited form: the render runs on the pool, the result
        // comes back on this thread.
        const StudioWork work = TaskRunner::run(
            StudioMedia::make(StudioTool::story, QStringLiteral("标题"), story, {}, "原色", "竖幅", 3, 0.5f));
        QCOMPARE(work.tool, QStringLiteral("故事手稿"));
        QCOMPARE(work.suffix, QStringLiteral("txt"));
        // The work's date must lie between the two clock readings taken around the make.
        QVERIFY(work.date >= before && work.date <= StudioWork::now());
        QCOMPARE(root.entries(), QStringList{work.idText()});
        // Hidden entries are included, so a leftover temporary file would show. Sorting by name
        // makes the order predictable.
        QCOMPARE(QDir(root.path() + "/" + work.idText()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 (QStringList{QStringLiteral("info.json"), QStringLiteral("作品.txt")}));
        QFile file(work.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes); // no BOM, no trailing line feed
        QFile stored(root.path() + "/" + work.idText() + "/info.json");
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), work.infoJson());
        QCOMPARE(StudioWork::list(), QList<StudioWork>{work});
    }

    void cancelledMakeFinishesItsRenderThenLeavesNothing_data()
    {
        QTest::addColumn<int>("tool");
        // The tool travels as an int and is cast back in the test, so the column needs no type of
        // its own.
        QTest::newRow("picture") << int(StudioTool::poster);
        QTest::newRow("manuscript") << int(StudioTool::story);
    }

    void cancelledMakeFinishesItsRenderThenLeavesNothing()
    {
        QFETCH(int, tool);
        ScopedRoot root;
        CancelSource source;
        StudioMedia::MakeOptions options;
        QStringList steps;
        // Collects the steps in the order they are reported and cancels at the first one, before
        // the media is reported.
        options.progress = [&](const QString &step) {
            steps.append(step);
            if (step == QStringLiteral("folder"))
                source.cancel(); // while the render is under way
        };
        const Thrown thrown = thrownBy([&] {
            StudioMedia::makeNow(StudioTool(tool), "T", "S", {}, "原色", "竖幅", 3, 0.5f, source.token(), options);
        });
        QCOMPARE(thrown.kind, std::optional(Failure::Kind::Cancelled));
        // The "media" step still arrives after the cancel, so the render was not cut short. The
        // "info" step does not, so the cancel took effect before the record was reported.
        QCOMPARE(steps, (QStringList{"folder", "media"}));
        QCOMPARE(root.entries(), QStringList{});
    }

    void existingTargetFolderIsNeverReplaced()
    {
        // The rename refuses a target that exists, even an empty folder.
        ScopedRoot root;
        StudioMedia::MakeOptions options;
        options.progress = [&](const QString &step) {
            if (step != QStringLiteral("info"))
                return;
            // While the record is being reported, the work still sits in its hidden folder, the
            // only entry in the root. Its name is a dot followed by the final name, so mid(1)
            // gives the rename's target.
            const QString hidden = QDir(root.path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).value(0);
            // An empty folder is the hard case: a plain POSIX rename would silently replace an
            // empty directory with the new one.
            QDir().mkpath(root.path() + "/" + hidden.mid(1));
        };
        const Thrown thrown = thrownBy([&] {
            StudioMedia::makeNow(StudioTool::story, "T", "S", {}, "原色", "竖幅", 3, 0.5f, {}, options);
        });
        QCOMPARE(thrown.kind, std::optional(Failure::Kind::Platform));
        const QStringList left = root.entries();
        // The one entry left is the folder planted by the callback: the hidden one is gone, and
        // nothing was moved into the target.
        QCOMPARE(left.size(), 1);
        QVERIFY(!left.first().startsWith('.'));
        QVERIFY(QDir(root.path() + "/" + left.first()).isEmpty());
    }
};

QTEST_MAIN(TestStudioStore)
#include "tst_studio_store.moc"
