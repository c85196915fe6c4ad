// The invitation's validation, the poster's pixels and its QR code read back
// with zbar, the invite screen's load, copy and save, and the invite records.
#include "AppFolders.h"
#include "InviteArtwork.h"
#include "InviteRecordsView.h"
#include "RowColumn.h"
#include "InviteView.h"
#include "Navigation.h"
#include "PhotoLibrary.h"
#include "Platform.h"
#include "PoolGate.h"
#include "Session.h"
#include "TestService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <QtTest>

#include <optional>

#include <zbar.h>

#include <memory>

using namespace zbar;

namespace {
LocalService &service()
{
    return TestService::instance()->service();
}

// Drops the first four characters of each recorded path, so callers compare against short forms
// such as "/invite". Repeats stay in, in the order recorded, which lets a test count how often a
// path was asked for.
QStringList apiPaths()
{
    QStringList paths;
    for (const LocalService::RecordedRequest &request : service().requests())
        paths.append(request.path.mid(4));
    return paths;
}

// Malformed text parses to a null document, whose object is empty. A typo in a test's reply
// therefore shows up as missing fields, not as a parse error here.
QJsonObject json(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// The records page's lines as "kind|text".
QStringList lines(const InviteRecordsView &view)
{
    // Both columns are read from the same rows, so one index fits both lists. A header row comes
    // out as "header|已邀请 3 人", for example.
    const QStringList kinds = rowColumn(view.lines(), "kind");
    const QStringList texts = rowColumn(view.lines(), "text");
    QStringList shown;
    for (int row = 0; row < kinds.size(); ++row)
        shown << kinds.at(row) + "|" + texts.at(row);
    return shown;
}

// Layout units to pixels.
QPoint px(double x, double y)
{
    // The casts cut off the fraction, so a positive position maps to the pixel that contains it.
    // Tests give positions in layout units and leave the factor to InviteArtwork::scale.
    return QPoint(int(x * InviteArtwork::scale), int(y * InviteArtwork::scale));
}

// The match is exact: a pixel even slightly blended with its surroundings does not count as white.
bool white(const QImage &image, double x, double y)
{
    return image.pixel(px(x, y)) == qRgb(255, 255, 255);
}

// Every QR code zbar finds in the picture.
QStringList decodeQr(const QImage &picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    QByteArray bytes;
    bytes.reserve(grey.width() * grey.height());
    // QImage pads each scan line to a multiple of four bytes, while zbar expects rows packed
    // without gaps. Copying only width bytes a row removes the padding; handing over the image's
    // own buffer would skew the code at widths not divisible by four.
    for (int y = 0; y < grey.height(); ++y)
        bytes.append(reinterpret_cast<const char *>(grey.constScanLine(y)), grey.width());
    zbar_image_scanner_t *scanner = zbar_image_scanner_create();
    // ZBAR_NONE addresses every symbology at once, so this switches them all off before the next
    // line turns QR back on. In the other order QR would be off as well.
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t *image = zbar_image_create();
    // Y800 is one brightness byte per pixel, the same layout as Format_Grayscale8.
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, unsigned(grey.width()), unsigned(grey.height()));
    // The null cleanup handler leaves the buffer's ownership here: zbar reads from bytes without
    // copying or freeing it. The array must stay alive and unchanged until the image is destroyed
    // below.
    zbar_image_set_data(image, bytes.constData(), unsigned(bytes.size()), nullptr);
    zbar_scan_image(scanner, image);
    // The symbols belong to the scan's results, so their text is copied into QStrings before the
    // image and scanner are destroyed. A picture without a code gives an empty list.
    QStringList found;
    for (const zbar_symbol_t *symbol = zbar_image_first_symbol(image); symbol; symbol = zbar_symbol_next(symbol))
        found.append(QString::fromUtf8(zbar_symbol_get_data(symbol), int(zbar_symbol_get_data_length(symbol))));
    zbar_image_destroy(image);
    zbar_image_scanner_destroy(scanner);
    return found;
}

// Rows of the band [top, bottom) (layout units) holding any near-white pixel
// left of the QR backing: the code's ink.
int inkHeight(const QImage &image, double top, double bottom)
{
    // -1 means no inked row has been met yet. The result spans first to last inclusive, gaps
    // between them counted too: ink in rows 10 and 14 alone gives 5, and no ink gives 0.
    int first = -1, last = -1;
    for (int y = px(0, top).y(); y < px(0, bottom).y(); ++y) {
        for (int x = px(25, 0).x(); x < px(430, 0).x(); ++x) {
            if (qGray(image.pixel(x, y)) > 200) {
                if (first < 0)
                    first = y;
                last = y;
                // One bright pixel is enough for the row to count, so the rest of it is skipped.
                break;
            }
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

Invitation invitation(const QString &code, const QString &link, qint64 count = 3)
{
    return Invitation{code, link, count};
}

// A screen with the session and navigation it points to. Members are destroyed in reverse order of
// declaration, so the screen goes before the two objects it uses; keep it declared last.
struct Shown {
    Session session;
    Navigation nav;
    std::unique_ptr<InviteView> screen;

    Shown(bool signedIn, bool autoCopy)
    {
        // The token is set before the screen is built, so the screen meets the session already
        // signed in or signed out. An empty token stands for signed out.
        session.setToken(signedIn ? TestService::instance()->signInDemo() : QString());
        screen = std::make_unique<InviteView>(&session, autoCopy);
        screen->setNavigation(&nav);
    }
    // shown-> reaches the screen, while shown.session and shown.nav reach its surroundings. After
    // screen.reset() the arrow yields null and must not be used.
    InviteView *operator->() { return screen.get(); }
};
}

class TestInvite : public QObject {
    Q_OBJECT

    QTemporaryDir m_pictures;

private slots:
    void initTestCase()
    {
        QVERIFY(TestService::instance());
        // As the program starts: the user's own mask (022 here) gives way to
        // the app's private one.
        ::umask(022);
        // The mask is set to a fixed 022 first, so the result does not depend on the shell that
        // starts the tests. savePoster() relies on it: 022 turns 0777 into 0755 for folders and
        // 0666 into 0644 for files.
        AppFolders::restrictNewFiles();
        QVERIFY(m_pictures.isValid());
        // The default folder for saves. Tests that point PhotoLibrary elsewhere set it back to
        // this one as their last step.
        PhotoLibrary::setFolder(m_pictures.filePath("Pomelaro"));
    }

    // Qt Test runs this before every test function and again before every data row, so canned
    // replies from one row do not reach the next. The pasteboard text "before" is a marker:
    // finding it unchanged later proves that nothing was copied.
    void init()
    {
        TestService::instance()->reset();
        Pasteboard::setText(QStringLiteral("before"));
    }

    // ---- Invitation and poster -----------------------------------------------

    void invitationValidation_data()
    {
        // In JSON "\/" is just an escaped slash, so the parsed links contain plain "//".
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("valid");
        QTest::newRow("https") << R"({"code":"ABC","link":"https:\/\/pomelaro.example\/r\/ABC","direct_count":2})" << true;
        QTest::newRow("http") << R"({"code":"ABC","link":"http:\/\/h.example"})" << true;
        QTest::newRow("empty code") << R"({"code":"","link":"https:\/\/h.example"})" << false;
        // A number is refused, not turned into the text "12".
        QTest::newRow("numeric code") << R"({"code":12,"link":"https:\/\/h.example"})" << false;
        // QUrl lower-cases a scheme while parsing, so a check of the parsed scheme alone would let
        // this row and the next one through.
        QTest::newRow("upper-case scheme") << R"({"code":"ABC","link":"HTTPS:\/\/h.example"})" << false;
        QTest::newRow("mixed-case scheme") << R"({"code":"ABC","link":"Http:\/\/h.example"})" << false;
        QTest::newRow("ftp") << R"({"code":"ABC","link":"ftp:\/\/h.example\/x"})" << false;
        // Three slashes leave the host empty, with "/path" as the path.
        QTest::newRow("no host") << R"({"code":"ABC","link":"https:\/\/\/path"})" << false;
        QTest::newRow("relative") << R"({"code":"ABC","link":"\/r\/ABC"})" << false;
        // "%zz" is not a valid percent escape, so this link has a host but is still refused.
        QTest::newRow("not a url") << R"({"code":"ABC","link":"https:\/\/h.example\/%zz"})" << false;
        QTest::newRow("missing link") << R"({"code":"ABC"})" << false;
    }

    void invitationValidation()
    {
        QFETCH(QString, reply);
        QFETCH(bool, valid);
        try {
            // fromJson() reports a refusal by throwing, so the lines after it run only for an
            // accepted reply. Every refused row must carry the same message, whatever its reason.
            const Invitation made = Invitation::fromJson(json(reply));
            QVERIFY2(valid, "an invalid invitation was accepted");
            QCOMPARE(made.code, QStringLiteral("ABC"));
        } catch (const APIError &error) {
            QVERIFY2(!valid, "a valid invitation was refused");
            QCOMPARE(error.message(), QStringLiteral("推广链接暂不可用"));
        }
    }

    // Only the host name is kept: port, path and query are dropped. A link without a host, or one
    // that cannot be parsed, gives an empty string and no error.
    void hostLine_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("host");
        QTest::newRow("host and path") << "https://pomelaro.example/r/ABC?x=1" << "pomelaro.example";
        QTest::newRow("port") << "http://h.example:8080/" << "h.example";
        QTest::newRow("no host") << "mailto:a@b" << "";
        QTest::newRow("unparsable") << "https://h.example/%zz" << "";
    }

    void hostLine()
    {
        QFETCH(QString, link);
        QFETCH(QString, host);
        QCOMPARE(InviteArtwork::hostLine(link), host);
    }

    void posterSizeAndOpacity_data()
    {
        QTest::addColumn<bool>("full");
        QTest::newRow("placeholder") << false;
        QTest::newRow("full") << true;
    }

    void posterSizeAndOpacity()
    {
        QFETCH(bool, full);
        const QImage poster = full ? InviteArtwork::render(invitation("ABCDEF", "https://pomelaro.example/r/ABCDEF"), "")
                                   : InviteArtwork::render(std::nullopt, "登录后生成");
        QCOMPARE(poster.size(), QSize(1080, 1670));
        QVERIFY(!poster.hasAlphaChannel());
        // The QR backing and its white margin exist only in the full form.
        QCOMPARE(white(poster, 450, 1105), full);
        // The two probes lie on opposite sides of the code, one below left and one above right.
        // Both fall outside the square from (469, 866) to (689, 1086) that
        // missingPicturesLeaveTheBackground() compares, so they hit the margin and not a module.
        QCOMPARE(white(poster, 705, 845), full);
        // Above the QR backing both forms are the same picture.
        const QImage other = full ? InviteArtwork::render(std::nullopt, "x") : InviteArtwork::render(invitation("Z", "https://a.example"), "");
        // The second poster has the opposite form and other texts, so equal pixels show that
        // nothing above y 836 depends on the invitation or the placeholder.
        QCOMPARE(poster.copy(0, 0, 1080, px(0, 836).y()), other.copy(0, 0, 1080, px(0, 836).y()));
    }

    void placeholderTextIsDrawn()
    {
        const QImage empty = InviteArtwork::render(std::nullopt, "");
        const QImage placeholder = InviteArtwork::render(std::nullopt, "登录后生成");
        // An empty placeholder leaves the band without ink, so the ink measured on the next line
        // can come only from the text.
        QCOMPARE(inkHeight(empty, 930, 990), 0);
        QVERIFY(inkHeight(placeholder, 930, 990) > 20);
        QVERIFY(decodeQr(placeholder).isEmpty());
    }

    // The rows fit the smaller of 60 and 540 / length: 9 characters give exactly 60, 10 give 54,
    // 12 give 45 and 18 give 30. An empty code also gets 60, so the length must not be divided by
    // unchecked.
    void codeSize_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<double>("size");
        QTest::newRow("0") << "" << 60.0;
        QTest::newRow("6") << "ABCDEF" << 60.0;
        QTest::newRow("9") << "ABCDEFGHI" << 60.0;
        QTest::newRow("10") << "ABCDEFGHIJ" << 54.0;
        QTest::newRow("12") << "ABCDEFGHIJKL" << 45.0;
        QTest::newRow("18") << "ABCDEFGHIJKLMNOPQR" << 30.0;
        // Twelve visible characters, each a thumb plus a skin tone and four UTF-16 units long.
        // Counted as graphemes they give 540 / 12 = 45; counted by QString::size() they would be
        // 48 and far too small.
        QTest::newRow("graphemes") << QString::fromUtf8("👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽") << 45.0;
    }

    void codeSize()
    {
        QFETCH(QString, code);
        QFETCH(double, size);
        QCOMPARE(InviteArtwork::codeSize(code), size);
    }

    void codeInkFollowsItsSize()
    {
        // Capital letters: the ink's height is the cap height, proportional to the size.
        const int six = inkHeight(InviteArtwork::render(invitation("HHHHHH", "https://a.example"), ""), 900, 990);
        const int eighteen = inkHeight(InviteArtwork::render(invitation("HHHHHHHHHHHHHHHHHH", "https://a.example"), ""), 900, 990);
        // Without ink in both posters the ratio below would mean nothing or divide by zero, so
        // this is checked first.
        QVERIFY2(six > 0 && eighteen > 0, qPrintable(QStringLiteral("%1 %2").arg(six).arg(eighteen)));
        const double ratio = double(six) / double(eighteen);
        // Six letters are drawn at size 60 and eighteen at 30, so the ratio should be near 2. The
        // range leaves room for heights that are whole pixel rows and for soft glyph edges.
        QVERIFY2(ratio > 1.7 && ratio < 2.3, qPrintable(QString::number(ratio)));
    }

    void qrDecodesToTheLink_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("short") << "https://pomelaro.example/r/PM5YC1";
        QTest::newRow("query and fragment") << "http://h.example/path/to?q=1&x=%20y#frag";
        QTest::newRow("long") << QStringLiteral("https://pomelaro.example/r/") + QString(200, QLatin1Char('a'));
    }

    void qrDecodesToTheLink()
    {
        QFETCH(QString, link);
        const QImage poster = InviteArtwork::render(invitation("PM5YC1", link), "");
        // Comparing whole lists requires exactly one code in the poster and its text unchanged,
        // with "%20" still escaped.
        QCOMPARE(decodeQr(poster), QStringList{link});
    }

    void qrIsDrawnWithoutSmoothing()
    {
        const QString link = QStringLiteral("https://pomelaro.example/r/PM5YC1");
        const QImage poster = InviteArtwork::render(invitation("PM5YC1", link), "");
        const std::optional<QrMatrix> matrix = InviteArtwork::qrMatrix(link.toUtf8());
        QVERIFY(matrix);
        // Every module's centre is pure black or pure white: no blending.
        const double module = InviteArtwork::qrSide / matrix->width;
        for (int y = 0; y < matrix->width; ++y) {
            for (int x = 0; x < matrix->width; ++x) {
                const QPoint at = px(InviteArtwork::qrX + (x + 0.5) * module, InviteArtwork::qrY + (y + 0.5) * module);
                const QRgb expected = matrix->dark(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
                QCOMPARE(poster.pixel(at), expected);
            }
        }
    }

    void missingPicturesLeaveTheBackground()
    {
        const Invitation made = invitation("HHHHHH", "https://pomelaro.example/r/HHHHHH");
        const QImage withPictures = InviteArtwork::render(made, "");
        // An empty URL for every name acts as if no picture could be found.
        InviteArtwork::setPictureLookup([](const QString &) { return QUrl(); });
        const QImage without = InviteArtwork::render(made, "");
        // The override is global, so it is removed before the first check: a failing QCOMPARE
        // returns from the function at once and would leave later tests without pictures.
        InviteArtwork::setPictureLookup(nullptr);
        // The dark background shows where the hero and the headline were.
        const QRgb background = QColor::fromRgbF(0.05f, 0.05f, 0.05f).rgb();
        QCOMPARE(without.pixel(px(700, 100)), background);
        QCOMPARE(without.pixel(px(200, 420)), background);
        // Shows that a picture really covers this point in the normal poster; otherwise the check
        // above would pass whether or not the headline was missing.
        QVERIFY(withPictures.pixel(px(200, 420)) != background);
        // Every text and the QR code stay where they were.
        QCOMPARE(inkHeight(without, 900, 990), inkHeight(withPictures, 900, 990));
        QCOMPARE(decodeQr(without), QStringList{made.link});
        QCOMPARE(without.copy(QRect(px(469, 866), px(689, 1086))), withPictures.copy(QRect(px(469, 866), px(689, 1086))));
    }

    void oversizedInputStillDraws_data()
    {
        QTest::addColumn<int>("codeLength");
        QTest::addColumn<int>("linkLength");
        QTest::addColumn<bool>("qr");
        QTest::newRow("500-character code") << 500 << 40 << true;
        QTest::newRow("2000-character link") << 6 << 2000 << true;
        // The largest QR code holds 2953 bytes, so 4000 cannot fit at any correction level. The
        // poster is then drawn without a code, not refused.
        QTest::newRow("4000-character link") << 6 << 4000 << false;
    }

    void oversizedInputStillDraws()
    {
        QFETCH(int, codeLength);
        QFETCH(int, linkLength);
        QFETCH(bool, qr);
        // The prefix is 25 characters long, so 25 is taken off the fill: a length of 2000 gets
        // 1975 times "x".
        const QString link = QStringLiteral("https://pomelaro.example/") + QString(linkLength - 25, QLatin1Char('x'));
        QCOMPARE(link.size(), linkLength);
        const QImage poster = InviteArtwork::render(invitation(QString(codeLength, QLatin1Char('C')), link), "");
        QCOMPARE(poster.size(), QSize(1080, 1670));
        QCOMPARE(InviteArtwork::qrMatrix(link.toUtf8()).has_value(), qr);
        // When no matrix can be made, the white backing is left out together with the code.
        QCOMPARE(white(poster, 450, 1105), qr);
    }

    // ---- Invite screen --------------------------------------------------------

    void signedOutShowsThePlaceholderAndAsksSignIn()
    {
        Shown shown(false, true);
        shown->appear();
        QVERIFY(shown->hasPoster());
        QCOMPARE(shown->poster(), InviteArtwork::render(std::nullopt, "登录后生成"));
        QVERIFY(!shown->invitation());
        QVERIFY(!shown->canSave());
        QCOMPARE(shown->copyButtonLabel(), QStringLiteral("登录后复制分享链接"));
        QCOMPARE(shown->posterLabel(), QStringLiteral("邀请好友海报"));
        // Appearing while signed out draws the placeholder locally and asks the service for
        // nothing.
        QVERIFY(apiPaths().isEmpty());

        shown->copyOrLoad();
        // The press asks the session for sign-in and marks it as coming from the invite screen;
        // nothing is copied until a link exists.
        QVERIFY(shown.session.signIn());
        QVERIFY(shown.session.authenticatingForInvite);
        QVERIFY(!shown.session.afterMenuLogin);
        QCOMPARE(Pasteboard::text(), QStringLiteral("before"));

        // After sign-in the screen stays, loads and copies the link.
        shown.session.setToken(TestService::instance()->signInDemo());
        QTRY_VERIFY(shown->invitation().has_value());
        // Compared without waiting, so the copy has to be made in the same step that stores the
        // invitation, before control returns to the event loop.
        QCOMPARE(Pasteboard::text(), shown->invitation()->link);
        QCOMPARE(shown->note(), QStringLiteral("推广链接已复制"));
        QCOMPARE(shown->posterLabel(), QStringLiteral("我的邀请码 ") + shown->invitation()->code + QStringLiteral("，累计邀请 0 人，推广链接二维码"));
        shown->disappear();
    }

    void recordsButtonSignedOutAndIn()
    {
        Shown shown(false, false);
        shown->openRecords();
        QVERIFY(shown.session.signIn());
        QVERIFY(shown.session.authenticatingForInvite);
        // The signed-out press opens no page. The test presses again after signing in, and only
        // then is the route expected.
        QVERIFY(shown.nav.path().isEmpty());
        shown.session.setToken(TestService::instance()->signInDemo());
        shown->openRecords();
        QCOMPARE(shown.nav.path(), QList<Route>{Route::inviteRecords()});
    }

    void autoCopyOnlyOnce()
    {
        Shown shown(true, true);
        shown->appear();
        QTRY_VERIFY(shown->invitation().has_value());
        QVERIFY(!shown->loading());
        QCOMPARE(Pasteboard::text(), shown->invitation()->link);
        QCOMPARE(shown->note(), QStringLiteral("推广链接已复制"));
        // The first copy uses the flag up, which is why the reload below leaves the pasteboard
        // alone.
        QVERIFY(!shown->autoCopy());
        QCOMPARE(shown->copyButtonLabel(), QStringLiteral("复制分享链接"));

        // A reload under another token does not copy again.
        Pasteboard::setText(QStringLiteral("kept"));
        // Forgets the first load's request, so that the wait for "/invite" below can be met only
        // by the reload.
        service().clearRequests();
        shown.session.setToken(TestService::instance()->signInDemo());
        // The order of the two waits matters: loading() is still false until the reload starts, so
        // waiting for it alone could pass before anything was sent.
        QTRY_VERIFY(apiPaths().contains("/invite"));
        QTRY_VERIFY(!shown->loading());
        QCOMPARE(Pasteboard::text(), QStringLiteral("kept"));
        shown->disappear();
    }

    void copyDuringTheFirstLoadWaitsForIt()
    {
        Shown shown(true, false);
        shown->appear();
        // appear() starts the load before it returns; no event loop has run yet. The copy below
        // therefore falls within the load.
        QVERIFY(shown->loading());
        QCOMPARE(shown->copyButtonLabel(), QStringLiteral("正在获取…"));
        shown->copyOrLoad();
        QCOMPARE(Pasteboard::text(), QStringLiteral("before"));
        QTRY_VERIFY(shown->invitation().has_value());
        QCOMPARE(Pasteboard::text(), shown->invitation()->link);
        // One request: the copy did not start a second load.
        QCOMPARE(apiPaths().count("/invite"), 1);
        shown->disappear();
    }

    void tokenSwitchDropsTheFirstReply()
    {
        service().addAccount(QStringLiteral("friend"), QStringLiteral("pw"));
        Shown shown(true, false);
        // A button-started load of the first account, then another account signs in.
        shown->copyOrLoad();
        QVERIFY(shown->loading());
        // The token changes while the first account's request is still under way. Its reply
        // belongs to the old token, so it ends the load but is neither shown nor copied.
        shown.session.setToken(service().signIn(QStringLiteral("friend")));
        QTRY_VERIFY(!shown->loading());
        QVERIFY(!shown->invitation());
        QCOMPARE(Pasteboard::text(), QStringLiteral("before"));

        // Only a load started under the new token may fill the screen. The code is then compared
        // with the demo account's to show that no earlier reply slipped in.
        shown->appear();
        QTRY_VERIFY(shown->invitation().has_value());
        const QJsonObject reply = json(QString::fromUtf8(QJsonDocument(QJsonObject()).toJson()));
        Q_UNUSED(reply);
        QVERIFY(shown->invitation()->code != service().profile(LocalService::demoUsername).value("invite_code").toString());
        // The last part of the link's path is the code itself, so both must come from the same
        // account.
        QCOMPARE(shown->invitation()->link.section('/', -1), shown->invitation()->code);
        shown->disappear();
    }

    void invalidRepliesShowTheRetryPoster_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("note");
        QTest::newRow("empty code") << R"({"code":"","link":"https:\/\/h.example"})" << 200 << "推广链接暂不可用";
        QTest::newRow("link without host") << R"({"code":"A","link":"https:\/\/\/x"})" << 200 << "推广链接暂不可用";
        QTest::newRow("ftp") << R"({"code":"A","link":"ftp:\/\/h.example"})" << 200 << "推广链接暂不可用";
        // The reply column is not used for this row. The note shown is the service's own message,
        // where the rows above get the message of the failed validation.
        QTest::newRow("failed status") << "" << 503 << "服务繁忙";
    }

    void invalidRepliesShowTheRetryPoster()
    {
        QFETCH(QString, reply);
        QFETCH(int, status);
        QFETCH(QString, note);
        if (status == 200)
            Replies::serve("/invite", json(reply));
        else
            Replies::fail("/invite", status, note);
        Shown shown(true, true);
        shown->appear();
        QTRY_COMPARE(shown->note(), note);
        QVERIFY(!shown->loading());
        QVERIFY(!shown->invitation());
        QCOMPARE(shown->poster(), InviteArtwork::render(std::nullopt, "点击下方重试"));
        QVERIFY(!shown->canSave());
        // The screen was opened with autoCopy on, yet a failed load must leave the pasteboard
        // untouched.
        QCOMPARE(Pasteboard::text(), QStringLiteral("before"));
        // The copy button is the retry.
        TestService::instance()->reset();
        shown->copyOrLoad();
        QTRY_VERIFY(shown->invitation().has_value());
        QCOMPARE(Pasteboard::text(), shown->invitation()->link);
        shown->disappear();
    }

    void signingOutTurnsBackToThePlaceholder()
    {
        Shown shown(true, true);
        shown->appear();
        QTRY_VERIFY(shown->invitation().has_value());
        shown.session.setToken(QString());
        QTRY_VERIFY(!shown->invitation());
        QCOMPARE(shown->poster(), InviteArtwork::render(std::nullopt, "登录后生成"));
        // Signing out replaces the poster but leaves the last note standing.
        QCOMPARE(shown->note(), QStringLiteral("推广链接已复制"));
        QVERIFY(!shown->canSave());
        shown->disappear();
    }

    void savePoster_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("note");
        QTest::newRow("allowed") << true << "邀请海报已保存到相册";
        QTest::newRow("denied") << false << "请在设置中允许添加照片";
    }

    void savePoster()
    {
        QFETCH(bool, writable);
        QFETCH(QString, note);
        QTemporaryDir root;
        QString folder = root.filePath("Pictures/Pomelaro");
        if (!writable) {
            // A file where the folder should be: it can be neither made nor written.
            QFile blocker(root.filePath("Pictures"));
            // Creating the file is enough; it closes at the end of this block. A file in the path
            // stops the folder from being made even for a user whom permission bits would not
            // stop.
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        PhotoLibrary::setFolder(folder);
        Shown shown(true, false);
        shown->savePoster();
        QVERIFY(shown->note().isEmpty()); // nothing to save yet
        shown->appear();
        QTRY_VERIFY(shown->canSave());
        // Holds the pool back so that the encode cannot finish before the checks below look at the
        // saving state. The optional lets the gate be lifted in mid-function, and a failed check
        // that returns early lifts it too.
        std::optional<PoolGate> gate(std::in_place);
        shown->savePoster();
        // The encode runs on the pool: the call returns at once, and a second
        // press meanwhile saves nothing more.
        QVERIFY(shown->saving());
        QVERIFY(!shown->canSave());
        QVERIFY(shown->note().isEmpty());
        shown->savePoster();
        gate.reset();
        QTRY_VERIFY(!shown->saving());
        QCOMPARE(shown->note(), note);
        QVERIFY(shown->canSave());
        // A folder that was never made lists as empty, which gives the 0 expected in the denied
        // row. In the allowed row a single file shows that the second press was ignored.
        const QStringList saved = QDir(folder).entryList({"*.png"}, QDir::Files);
        QCOMPARE(saved.size(), writable ? 1 : 0);
        if (writable) {
            const QImage image(QDir(folder).filePath(saved.first()));
            QCOMPARE(image.size(), QSize(1080, 1670));
            QCOMPARE(decodeQr(image), QStringList{shown->invitation()->link});
            // The poster and the folders made for it are the user's, as the
            // user's own mask makes them, not private to the app.
            for (const QString &made : {root.filePath("Pictures"), folder})
                QCOMPARE(QFileInfo(made).permissions() & 0x0777, QFileDevice::Permissions(0x0755));
            // Qt's permission flags use one hex digit each for owner, user, group and others, so
            // 0x0644 reads like the octal mode 0644. The mask 0x0777 drops the owner digit and
            // keeps the other three.
            QCOMPARE(QFileInfo(QDir(folder).filePath(saved.first())).permissions() & 0x0777,
                     QFileDevice::Permissions(0x0644));
        }
        shown->disappear();
        PhotoLibrary::setFolder(m_pictures.filePath("Pomelaro"));
    }

    // The save runs to its end when the screen goes before it is done.
    void savePosterOutlivesTheScreen()
    {
        QTemporaryDir root;
        const QString folder = root.filePath("Pictures/Pomelaro");
        PhotoLibrary::setFolder(folder);
        Shown shown(true, false);
        shown->appear();
        QTRY_VERIFY(shown->canSave());
        shown->savePoster();
        QVERIFY(shown->saving());
        shown->disappear();
        // The screen is destroyed with the save still marked as running. From here on only the
        // folder can tell whether it finished, so the test polls for the file.
        shown.screen.reset();
        QTRY_COMPARE(QDir(folder).entryList({"*.png"}, QDir::Files).size(), 1);
        const QString saved = QDir(folder).entryList({"*.png"}, QDir::Files).first();
        QCOMPARE(QImage(QDir(folder).filePath(saved)).size(), QSize(1080, 1670));
        PhotoLibrary::setFolder(m_pictures.filePath("Pomelaro"));
    }

    // ---- Invite records ------------------------------------------------------

    void recordsShowBothReplies()
    {
        Replies::serve("/invite", json(R"({"direct_count":3,"agents":[{"name":"小明","time":"12-01"},{"name":"小红"}]})"));
        Replies::serve("/invite/records", json(R"({"total_coins":120,"total_vip_days":7,"items":[{"time":"12-01","note":"邀请奖励"}]})"));
        InviteRecordsView view;
        // Before any load the headers already read as zeros and the list counts as empty. Failed
        // loads must come back to this same state.
        QCOMPARE(view.friendsHeader(), QStringLiteral("已邀请 0 人"));
        QCOMPARE(view.rewardsHeader(), QStringLiteral("累计奖励 0 金币 · 0 天会员"));
        QVERIFY(view.showsNoRewards());
        TaskRunner::run(view.load());
        QCOMPARE(view.friendsHeader(), QStringLiteral("已邀请 3 人"));
        QCOMPARE(view.rewardsHeader(), QStringLiteral("累计奖励 120 金币 · 7 天会员"));
        QVERIFY(!view.showsNoRewards());
        QVERIFY(view.error().isEmpty());
        // The friends come from "/invite" and the rewards from "/invite/records". A friend without
        // a time keeps the four-space separator with nothing after it. The extra parentheses stop
        // the macro from splitting the list at its commas.
        QCOMPARE(lines(view), (QStringList{"header|已邀请 3 人", "row|小明    12-01", "row|小红    ",
                                           "header|累计奖励 120 金币 · 7 天会员", "row|12-01    邀请奖励"}));
    }

    void recordsFailures_data()
    {
        QTest::addColumn<bool>("inviteFails");
        QTest::addColumn<bool>("recordsFail");
        QTest::addColumn<QString>("error");
        QTest::newRow("records fail") << false << true << "记录暂不可用";
        QTest::newRow("invite fails") << true << false << "邀请信息暂不可用";
        // When both requests fail, the message of "/invite" is the one shown.
        QTest::newRow("both fail") << true << true << "邀请信息暂不可用";
    }

    void recordsFailures()
    {
        QFETCH(bool, inviteFails);
        QFETCH(bool, recordsFail);
        QFETCH(QString, error);
        Replies::serve("/invite", json(R"({"direct_count":3,"agents":[{"name":"小明"}]})"));
        // Set after the good reply for the same path, so the failure takes its place.
        if (inviteFails)
            Replies::fail("/invite", 500, "邀请信息暂不可用");
        if (recordsFail)
            Replies::fail("/invite/records", 500, "记录暂不可用");
        InviteRecordsView view;
        TaskRunner::run(view.load());
        QCOMPARE(view.error(), error);
        // The screen keeps its empty state: the successful reply is not shown.
        QCOMPARE(view.friendsHeader(), QStringLiteral("已邀请 0 人"));
        QVERIFY(view.showsNoRewards());
        QCOMPARE(lines(view), (QStringList{"header|已邀请 0 人", "header|累计奖励 0 金币 · 0 天会员", "empty|暂无奖励记录"}));
    }

    void failedInviteCancelsTheRecordsRequest()
    {
        Replies::fail("/invite", 500, "邀请信息暂不可用");
        // This request never gets an answer, so load() can end only if the failure of "/invite"
        // cancels it.
        Replies::stall("/invite/records");
        InviteRecordsView view;
        // The load ends although the records never answer: a records request
        // left running would hold it on its stall.
        TaskRunner::run(view.load(), std::chrono::milliseconds(10000));
        QCOMPARE(view.error(), QStringLiteral("邀请信息暂不可用"));
    }

    void cancelledLoadWritesNothing()
    {
        Replies::stall("/invite");
        InviteRecordsView view;
        view.appear();
        // Waits until the request has really been sent, so that disappear() interrupts a running
        // load and not one that has yet to begin.
        QTRY_VERIFY(apiPaths().contains("/invite"));
        view.disappear();
        // Gives the cancelled request time to report back; if cancelling were treated as a
        // failure, its error would be visible by now.
        QTest::qWait(20);
        QVERIFY(view.error().isEmpty());
        // A later visit that succeeds shows no failure.
        TestService::instance()->reset();
        view.appear();
        QTRY_VERIFY(apiPaths().contains("/invite/records"));
        QTRY_COMPARE(view.friendsHeader(), QStringLiteral("已邀请 0 人"));
        // The header reads the same before and after this load, so the wait above can pass at
        // once. The pause gives the replies time to arrive before the error is checked.
        QTest::qWait(50);
        QVERIFY(view.error().isEmpty());
        view.disappear();
    }
};

// Supplies main() and the Qt application object. The test class is declared in a .cpp file, so the
// moc output has to be included after it for its slots to be found.
QTEST_MAIN(TestInvite)
#include "tst_invite.moc"
