// The studio display configuration: strict decoding, the revision rule
// against the local service, the cache across launches, tile lookups and
// the image view's fallback states.
#include "Defaults.h"
#include "StudioDisplay.h"
#include "StudioDisplayImage.h"
#include "TaskRunner.h"
#include "TestService.h"

#include <QJsonArray>
#include <QQuickWindow>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QJsonObject prompt(const QString &label, const QString &text)
{
    return QJsonObject{{"label", label}, {"text", text}};
}

QJsonObject tile(const QString &card, const QString &prompt_ = QStringLiteral("示例"))
{
    // All five keys are present, so a test that needs a faulty tile takes one away or changes it
    // with edited().
    return QJsonObject{{"card_image", card},
                       {"tutorial_image", "/t.png"},
                       {"example_image", "/e.png"},
                       {"example_prompt", prompt_},
                       {"prompt_templates", QJsonArray{prompt("电影感", "光影")}}};
}

QJsonObject envelope(QJsonValue revision, QString header = QStringLiteral("/studio-art/header.png"),
                     QJsonObject tools = {})
{
    // An empty object means "use the default poster tile", so a reply without tools can't be built
    // here; the test for that empties the key with edited() afterwards.
    if (tools.isEmpty())
        tools = QJsonObject{{"poster", tile("/studio-art/card_poster.png")}};
    return QJsonObject{{"revision", revision},
                       {"settings", QJsonObject{{"header_image", header}, {"tools", tools}}}};
}

QByteArray bytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// `object` with the value at the path of keys replaced (or removed when undefined).
QJsonObject edited(QJsonObject object, const QStringList &path, const QJsonValue &value)
{
    // The last key ends the recursion. An undefined value takes the key out, while a null value
    // stays in the object as an explicit null, and the decoding rows tell these two apart.
    if (path.size() == 1) {
        if (value.isUndefined())
            object.remove(path.first());
        else
            object.insert(path.first(), value);
        return object;
    }
    // Qt's JSON values are copies, so the changed inner value has to be put back at each level on
    // the way out.
    const QJsonValue inner = object.value(path.first());
    if (inner.isArray()) {
        QJsonArray array = inner.toArray();
        // In an array the next key is an index, so two keys are used up at once: for
        // prompt_templates, 0, label the first element is edited with the path that is left,
        // label.
        const int index = path.at(1).toInt();
        array[index] = edited(array.at(index).toObject(), path.mid(2), value);
        object.insert(path.first(), array);
    } else {
        object.insert(path.first(), edited(inner.toObject(), path.mid(1), value));
    }
    return object;
}

LocalService &service()
{
    return TestService::instance()->service();
}

}

class TestStudioDisplay : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Defaults> m_defaults;
    int m_round = 0;

    // A fresh user-defaults store for each test.
    Defaults &defaults() { return *m_defaults; }
    // The same store read again, as a relaunch would (the app's exit writes
    // what is pending).
    std::unique_ptr<Defaults> relaunched() const
    {
        // The second store reads the file, so a value still waiting in memory would be missing
        // from it without this flush.
        m_defaults->flush();
        return std::make_unique<Defaults>(m_defaults->filePath());
    }

    // The tests look at the display right after this call, so it has to return only when the
    // refresh has ended.
    void refresh(StudioDisplay &display, CancelToken token = {}) { TaskRunner::run(display.refresh(token)); }

private slots:
    void initTestCase() { QVERIFY(TestService::instance()); }

    void init()
    {
        // Replies and faults set by the test before would otherwise still be answered here, as the
        // service is shared by the whole process.
        service().reset();
        // init runs before each data row too, and the rising number gives each one its own file,
        // so no row finds a configuration cached by another.
        m_defaults = std::make_unique<Defaults>(m_dir.filePath(QStringLiteral("defaults-%1.json").arg(++m_round)));
    }

    void decoding_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<bool>("decodes");
        // The other rows are this reply with one part changed, so a row that fails to decode
        // points at that part. Rows that do decode keep revision 4, which the test checks.
        const QJsonObject good = envelope(4);
        QTest::newRow("whole") << good << true;
        // The three edits nest from the inside out and add one unknown key to the envelope, one to
        // the tile and one to the prompt.
        QTest::newRow("extra keys everywhere")
            << edited(edited(edited(good, {"more"}, 1), {"settings", "tools", "poster", "extra"}, "x"),
                      {"settings", "tools", "poster", "prompt_templates", "0", "note"}, true)
            << true;
        QTest::newRow("no templates is fine") << edited(good, {"settings", "tools", "poster", "prompt_templates"}, QJsonArray())
                                             << true;
        QTest::newRow("no tools is fine") << edited(good, {"settings", "tools"}, QJsonObject()) << true;
        QTest::newRow("revision missing") << edited(good, {"revision"}, QJsonValue::Undefined) << false;
        QTest::newRow("revision a string") << edited(good, {"revision"}, "5") << false;
        // A JSON number isn't enough: it has to be whole, and 5.5 is refused, not rounded.
        QTest::newRow("revision a fraction") << edited(good, {"revision"}, 5.5) << false;
        QTest::newRow("revision null") << edited(good, {"revision"}, QJsonValue::Null) << false;
        QTest::newRow("settings missing") << edited(good, {"settings"}, QJsonValue::Undefined) << false;
        QTest::newRow("header null") << edited(good, {"settings", "header_image"}, QJsonValue::Null) << false;
        QTest::newRow("tools an array") << edited(good, {"settings", "tools"}, QJsonArray()) << false;
        QTest::newRow("tile without example_prompt")
            << edited(good, {"settings", "tools", "poster", "example_prompt"}, QJsonValue::Undefined) << false;
        QTest::newRow("tile without prompt_templates")
            << edited(good, {"settings", "tools", "poster", "prompt_templates"}, QJsonValue::Undefined) << false;
        QTest::newRow("card image a number") << edited(good, {"settings", "tools", "poster", "card_image"}, 3) << false;
        QTest::newRow("template without label")
            << edited(good, {"settings", "tools", "poster", "prompt_templates", "0", "label"}, QJsonValue::Undefined)
            << false;
        QTest::newRow("template text null")
            << edited(good, {"settings", "tools", "poster", "prompt_templates", "0", "text"}, QJsonValue::Null) << false;
        // One bad tile spoils the whole reply, even beside a good poster tile and under a key that
        // belongs to no tool. Decoding therefore checks each entry before anything looks up a
        // tile.
        QTest::newRow("a bad tile under a key no tool reads")
            << edited(good, {"settings", "tools", "foo"}, QJsonObject{{"card_image", ""}}) << false;
    }

    void decoding()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(bool, decodes);
        // decode is called directly, without service or cache, so a failure here lies in the
        // decoding alone.
        const auto decoded = StudioDisplay::decode(bytes(reply));
        QCOMPARE(decoded.has_value(), decodes);
        if (decodes)
            QCOMPARE(decoded->revision, 4);
    }

    void decodingKeepsEverything()
    {
        // Each field has a value of its own, so two fields swapped in decoding would show up.
        const auto decoded = StudioDisplay::decode(bytes(envelope(9, "/h.png")));
        QVERIFY(decoded);
        QCOMPARE(decoded->settings.header_image, QStringLiteral("/h.png"));
        const StudioTileDisplay poster = decoded->settings.tools.value(QStringLiteral("poster"));
        QCOMPARE(poster.card_image, QStringLiteral("/studio-art/card_poster.png"));
        QCOMPARE(poster.tutorial_image, QStringLiteral("/t.png"));
        QCOMPARE(poster.example_image, QStringLiteral("/e.png"));
        QCOMPARE(poster.example_prompt, QStringLiteral("示例"));
        QCOMPARE(poster.prompt_templates, (QList<StudioPrompt>{{QStringLiteral("电影感"), QStringLiteral("光影")}}));
    }

    void firstLaunchWithoutCacheOrNetwork()
    {
        // The store is new and the only reply is an error, so there is nothing to show and the
        // lookups below have to cope with that.
        Replies::fail(QStringLiteral("/ai/display"), 503, QStringLiteral("维护中"));
        StudioDisplay display(defaults());
        refresh(display);
        QVERIFY(!display.envelope());
        for (StudioTool tool : StudioTools::allCases())
            QVERIFY(!display.tile(tool));
        QVERIFY(!display.headerImageURL());
        // A failed first refresh must not leave an empty or partial entry for the next launch to
        // read.
        QVERIFY(!defaults().contains(StudioDisplay::cacheKey));
    }

    // Replies in order, each with its revision; what is held and cached after each.
    void revisionRule_data()
    {
        QTest::addColumn<QList<qint64>>("revisions");
        // Held is the revision expected after the reply at the same position, with -1 standing for
        // no configuration at all.
        QTest::addColumn<QList<qint64>>("held");
        // Nothing held counts as lower than 0, so the first 0 is taken; the second isn't higher
        // than the one held and is dropped.
        QTest::newRow("first 0 accepted, second 0 ignored") << QList<qint64>{0, 0} << QList<qint64>{0, 0};
        QTest::newRow("-1 ignored with nothing held") << QList<qint64>{-1} << QList<qint64>{-1};
        // The reply 6 comes after 7 was accepted, as a late or outdated answer would, and 7 stays.
        QTest::newRow("5, 7, then 6") << QList<qint64>{5, 7, 6} << QList<qint64>{5, 7, 7};
        QTest::newRow("rising") << QList<qint64>{1, 2, 3} << QList<qint64>{1, 2, 3};
    }

    void revisionRule()
    {
        QFETCH(QList<qint64>, revisions);
        QFETCH(QList<qint64>, held);
        StudioDisplay display(defaults());
        QSignalSpy changes(&display, &StudioDisplay::envelopeChanged);
        int expectedChanges = 0;
        qint64 last = -1;
        QByteArray acceptedBytes;
        for (qsizetype i = 0; i < revisions.size(); ++i) {
            // Every reply carries other content, so an ignored one would show.
            const QJsonObject reply = envelope(revisions[i], QStringLiteral("/header-%1.png").arg(i));
            Replies::serve(QStringLiteral("/ai/display"), reply);
            refresh(display);
            // A change is expected just when the held revision moves. For 5, 7, 6 the count goes
            // 1, 2, 2, and acceptedBytes stays at the reply with 7.
            if (held[i] != last) {
                ++expectedChanges;
                acceptedBytes = bytes(reply);
                last = held[i];
            }
            QCOMPARE(display.envelope() ? display.envelope()->revision : -1, held[i]);
            QCOMPARE(changes.count(), expectedChanges);
            if (held[i] >= 0) {
                // The cache holds the accepted reply, byte for byte as decoded again.
                const QByteArray cached = defaults().value(StudioDisplay::cacheKey).toString().toUtf8();
                // For the row 0, 0 the revisions are equal, so it is the header name that tells
                // the replies apart: the cache has to hold header-0 still, not header-1.
                QCOMPARE(StudioDisplay::decode(cached), StudioDisplay::decode(acceptedBytes));
            } else {
                QVERIFY(!defaults().contains(StudioDisplay::cacheKey));
            }
        }
    }

    void failuresKeepConfigurationAndCache_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("status with detail") << 0;
        QTest::newRow("not JSON") << 1;
        QTest::newRow("dropped") << 2;
        QTest::newRow("undecodable reply") << 3;
    }

    void failuresKeepConfigurationAndCache()
    {
        QFETCH(int, kind);
        StudioDisplay display(defaults());
        // A good configuration with revision 2 is accepted and cached first, so that there is
        // something for the failure to damage.
        Replies::serve(QStringLiteral("/ai/display"), envelope(2));
        refresh(display);
        const QJsonValue cacheBefore = defaults().value(StudioDisplay::cacheKey);
        const auto before = display.envelope();
        QVERIFY(before);

        using Fault = LocalService::Fault;
        using FaultKind = LocalService::FaultKind;
        // Each kind fails at another stage: an error status, a status of 200 with a body that
        // isn't JSON, a dropped connection, and valid JSON with a key missing.
        if (kind == 0)
            Replies::fail(QStringLiteral("/ai/display"), 500, QStringLiteral("服务繁忙"));
        else if (kind == 1)
            service().setFault(QStringLiteral("/ai/display"), Fault{FaultKind::RawBody, 200, std::nullopt, "<html>"});
        else if (kind == 2)
            service().setFault(QStringLiteral("/ai/display"), Fault{FaultKind::Drop});
        else
            Replies::serve(QStringLiteral("/ai/display"),
                           edited(envelope(9), {"settings", "tools", "poster", "example_prompt"}, QJsonValue::Undefined));
        // The spy starts after the good refresh and so counts signals of the failed one only.
        QSignalSpy changes(&display, &StudioDisplay::envelopeChanged);
        refresh(display);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(display.envelope(), before);
        QCOMPARE(defaults().value(StudioDisplay::cacheKey), cacheBefore);
    }

    void extraKeysStayInTheCache()
    {
        StudioDisplay display(defaults());
        // One unknown key sits at the top and one deep inside a tile, as a cache that kept the
        // unknown keys at just one level would otherwise pass.
        Replies::serve(QStringLiteral("/ai/display"),
                       edited(edited(envelope(1), {"note"}, "保留"), {"settings", "tools", "poster", "hint"}, 7));
        refresh(display);
        // The text is parsed as plain JSON because decode() gives back only the fields it knows.
        // Finding the extra keys shows that the cache isn't rebuilt from those fields.
        const QJsonObject cached = QJsonDocument::fromJson(defaults().value(StudioDisplay::cacheKey).toString().toUtf8()).object();
        QCOMPARE(cached.value("note").toString(), QStringLiteral("保留"));
        QCOMPARE(cached["settings"]["tools"]["poster"]["hint"].toInt(), 7);
    }

    void lateReplyAfterCancelWritesNothing()
    {
        StudioDisplay display(defaults());
        // A stalled request gets no answer by itself, so the refresh stays open until it is
        // cancelled.
        Replies::stall(QStringLiteral("/ai/display"));
        CancelSource source;
        bool done = false;
        spawn([&]() -> QCoro::Task<void> {
            co_await display.refresh(source.token());
            done = true;
        });
        // The request has to reach the service first; a cancel before that would test a refresh
        // that hadn't really begun.
        QTRY_COMPARE(Recorded::count(QStringLiteral("/ai/display")), 1);
        source.cancel();
        // The coroutine uses display, source and done by reference, so it has to end before this
        // function returns and they go.
        QTRY_VERIFY(done);
        QVERIFY(!display.envelope());
        QVERIFY(!defaults().contains(StudioDisplay::cacheKey));
    }

    void relaunchShowsTheCachedConfiguration()
    {
        {
            // The block ends the first display before the relaunch, so the second one can get
            // nothing from it but what is in the store.
            StudioDisplay display(defaults());
            Replies::serve(QStringLiteral("/ai/display"), envelope(6, "/cached.png"));
            refresh(display);
        }
        // No reply can arrive now, so whatever the new display shows comes from the cache it read
        // while being built.
        Replies::stall(QStringLiteral("/ai/display"));
        auto store = relaunched();
        StudioDisplay again(*store);
        QVERIFY(again.envelope());
        QCOMPARE(again.envelope()->revision, 6);
        QCOMPARE(again.envelope()->settings.header_image, QStringLiteral("/cached.png"));
    }

    void garbageCacheStaysUntilAnAcceptedReply_data()
    {
        QTest::addColumn<QJsonValue>("garbage");
        QTest::newRow("text that is no JSON") << QJsonValue(QStringLiteral("garbage"));
        // This row is valid JSON with revision 50 but without settings, so it has to count as no
        // cache at all. If its revision were remembered, the 0 served at the end would be refused.
        QTest::newRow("an envelope missing a key") << QJsonValue(QString::fromUtf8(bytes(edited(envelope(50), {"settings"}, QJsonValue::Undefined))));
        QTest::newRow("not text at all") << QJsonValue(42);
    }

    void garbageCacheStaysUntilAnAcceptedReply()
    {
        QFETCH(QJsonValue, garbage);
        // The value goes in before the display is built, because that is when the cache is read.
        defaults().setValue(StudioDisplay::cacheKey, garbage);
        {
            StudioDisplay display(defaults());
            QVERIFY(!display.envelope());
            // The reply decodes but its revision is below 0, so it isn't accepted even with
            // nothing held. Only an accepted reply may overwrite the cache, hence the garbage is
            // still there afterwards.
            Replies::serve(QStringLiteral("/ai/display"), envelope(-3));
            refresh(display);
            QVERIFY(!display.envelope());
            QCOMPARE(defaults().value(StudioDisplay::cacheKey), garbage);
        }
        auto store = relaunched();
        StudioDisplay display(*store);
        QVERIFY(!display.envelope());
        QCOMPARE(store->value(StudioDisplay::cacheKey), garbage);
        // 0 is the lowest revision that is accepted, and it replaces the garbage with text that
        // decodes.
        Replies::serve(QStringLiteral("/ai/display"), envelope(0));
        refresh(display);
        QVERIFY(display.envelope());
        QCOMPARE(StudioDisplay::decode(store->value(StudioDisplay::cacheKey).toString().toUtf8())->revision, 0);
    }

    void tileLookup()
    {
        StudioDisplay display(defaults());
        // Each tile has its own card image, so a lookup that returned the wrong tile would be
        // noticed. There is no story entry, and motion appears just under its longer name.
        QJsonObject tools{{"poster", tile("/p.png")}, {"tech_motion", tile("/m.png")}, {"face", tile("/f.png")}};
        Replies::serve(QStringLiteral("/ai/display"), envelope(1, "/h.png", tools));
        refresh(display);
        QCOMPARE(display.tile(StudioTool::poster)->card_image, QStringLiteral("/p.png"));
        QCOMPARE(display.tile(StudioTool::face)->card_image, QStringLiteral("/f.png"));
        // Only the key without "tech_" is read.
        QVERIFY(!display.tile(StudioTool::motion));
        QVERIFY(!display.tile(StudioTool::story));
        QCOMPARE(display.promptTemplates(QStringLiteral("poster")).size(), 1);
        // A tool without a tile gives an empty list, so callers needn't ask first whether there is
        // one.
        QVERIFY(display.promptTemplates(QStringLiteral("story")).isEmpty());
        QCOMPARE(display.examplePrompt(QStringLiteral("face")), QStringLiteral("示例"));
    }

    void headerImageURL_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<bool>("hasURL");
        QTest::newRow("server path") << QStringLiteral("/studio-art/header.png") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("another scheme") << QStringLiteral("ftp://example.com/h.png") << false;
        // The scheme is compared as written, so even https in capitals gives no URL.
        QTest::newRow("upper-case scheme") << QStringLiteral("HTTPS://example.com/h.png") << false;
    }

    void headerImageURL()
    {
        QFETCH(QString, header);
        QFETCH(bool, hasURL);
        StudioDisplay display(defaults());
        Replies::serve(QStringLiteral("/ai/display"), envelope(1, header));
        refresh(display);
        // An unusable header doesn't make the reply invalid: the configuration is accepted and
        // only the URL is missing.
        QVERIFY(display.envelope());
        QCOMPARE(display.headerImageURL().has_value(), hasURL);
        // Just the path is compared, so the host the service happens to run on doesn't matter.
        if (hasURL)
            QCOMPARE(display.headerImageURL()->path(), header);
    }

    // No URL, a URL that fails, one that loads: fallback, fallback, then the image.
    void displayImageStates()
    {
        // The view is in no window here, so its loading doesn't depend on a frame being drawn.
        StudioDisplayImage view;
        QCOMPARE(view.status(), StudioDisplayImage::None);
        QVERIFY(view.showsFallback());

        const QUrl base = TestService::instance()->baseURL();
        view.setUrl(base.resolved(QUrl(QStringLiteral("/studio-art/nothing.png"))));
        // The status changes inside setUrl, before any event is handled, so the view never shows
        // the old state for a new URL.
        QCOMPARE(view.status(), StudioDisplayImage::Loading);
        QVERIFY(view.showsFallback());
        QTRY_COMPARE(view.status(), StudioDisplayImage::Failed);
        QVERIFY(view.showsFallback());

        view.setUrl(base.resolved(QUrl(QStringLiteral("/studio-art/header.png"))));
        // The new load starts out from a failed one, and the fallback has to stay until the
        // picture is there.
        QVERIFY(view.showsFallback());
        QTRY_COMPARE(view.status(), StudioDisplayImage::Ready);
        QVERIFY(!view.showsFallback());
        QCOMPARE(view.image().size(), QSize(1080, 420));

        // Clearing the URL also drops the picture that was loaded, so the view goes back to its
        // first state at once.
        view.setUrl(QUrl());
        QCOMPARE(view.status(), StudioDisplayImage::None);
        QVERIFY(view.showsFallback());
    }

    // In a window on screen the load waits for the window's next frame, even
    // with the picture at hand: a page of these shows without waiting for them.
    void displayImageLoadsAfterTheFrame()
    {
        const QUrl url = TestService::instance()->baseURL().resolved(QUrl(QStringLiteral("/studio-art/header.png")));
        {
            // In memory already, as after an earlier visit.
            StudioDisplayImage earlier;
            earlier.setUrl(url);
            QTRY_COMPARE(earlier.status(), StudioDisplayImage::Ready);
        }
        // The graphics API has to be chosen before the window sets up its rendering. The software
        // renderer also works on a machine without a usable GPU.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QQuickWindow window;
        window.resize(200, 100);
        window.show();
        // A window that isn't exposed draws no frames, and the view would then have none to wait
        // for.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        StudioDisplayImage view(window.contentItem());
        view.setSize(QSizeF(200, 100));
        QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
        // -1 means that Ready hasn't been seen, so it can't be mistaken for Ready before the first
        // frame, which would store 0.
        qsizetype framesWhenReady = -1;
        // The handler is connected before the URL is set, or a load that finished at once would go
        // unnoticed.
        connect(&view, &StudioDisplayImage::statusChanged, &view, [&] {
            if (view.status() == StudioDisplayImage::Ready)
                framesWhenReady = frames.count();
        });
        view.setUrl(url);
        // Even with the picture in memory the status is Loading here; Ready at this point would
        // mean the view hadn't waited.
        QCOMPARE(view.status(), StudioDisplayImage::Loading);
        QTRY_COMPARE(view.status(), StudioDisplayImage::Ready);
        QVERIFY(framesWhenReady >= 1);
    }

    void fittedRect_data()
    {
        QTest::addColumn<QSizeF>("image");
        QTest::addColumn<QRectF>("bounds");
        QTest::addColumn<bool>("top");
        QTest::addColumn<QRectF>("expected");
        // The scale is the smaller of 100/200 and 100/100, so the image becomes 100 by 50. The 50
        // left over in height is halved, which puts it at y 25; with top set, in the next row, y
        // is 0.
        QTest::newRow("wide image, centred") << QSizeF(200, 100) << QRectF(0, 0, 100, 100) << false << QRectF(0, 25, 100, 50);
        QTest::newRow("wide image, top") << QSizeF(200, 100) << QRectF(0, 0, 100, 100) << true << QRectF(0, 0, 100, 50);
        // The bounds start at x 10, and that offset must be kept: the width left over is 50, half
        // of it is 25, and 10 + 25 gives 35.
        QTest::newRow("tall image") << QSizeF(50, 100) << QRectF(10, 0, 100, 100) << false << QRectF(35, 0, 50, 100);
        // Small images are enlarged too: the smaller of 40/10 and 20/10 is 2, which gives 20 by
        // 20, and half of the remaining width puts it at x 10.
        QTest::newRow("small image grows") << QSizeF(10, 10) << QRectF(0, 0, 40, 20) << false << QRectF(10, 0, 20, 20);
    }

    void fittedRect()
    {
        QFETCH(QSizeF, image);
        QFETCH(QRectF, bounds);
        QFETCH(bool, top);
        QFETCH(QRectF, expected);
        QCOMPARE(StudioDisplayImage::fittedRect(image, bounds, top), expected);
    }
};

QTEST_MAIN(TestStudioDisplay)
#include "tst_studio_display.moc"
