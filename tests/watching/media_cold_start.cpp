// One cold start of the real player, the way the app makes its first one:
// the media warm-up begins and the first item, with sound, follows at once.
// Exits 0 once the item has shown a picture and played to its end, 1 when it
// fails or is interrupted, 2 when nothing happens in time.
#include "MediaPlayer.h"
#include "FrameSink.h"

#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2)
        return 3;
    MediaPlayer::warmUp();
    MediaPlayer player;
    auto *item = new PlayerItem(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    bool picture = false;
    QObject::connect(player.frameSink(), &FrameSink::frameChanged, &app, [&](const QImage &frame) {
        picture = picture || !frame.isNull();
    });
    const auto fail = [&](const QString &why) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        app.exit(1);
    };
    QObject::connect(item, &PlayerItem::statusChanged, &app, [&] {
        if (item->status() == PlayerItem::Status::Failed)
            fail(QStringLiteral("failed: ") + item->errorString());
    });
    QObject::connect(&player, &Player::itemFailedToPlayToEnd, &app,
                     [&](PlayerItem *, const QString &error) { fail(QStringLiteral("interrupted: ") + error); });
    QObject::connect(&player, &Player::itemPlayedToEnd, &app, [&] {
        if (picture)
            app.exit(0);
        else
            fail(QStringLiteral("ended without a picture"));
    });
    // Guards against a hang only.
    QTimer::singleShot(60000, &app, [&] { app.exit(2); });
    player.replaceCurrentItem(item);
    player.play();
    return app.exec();
}
