// The support chat holding 2,000 messages: the time to merge a poll reply
// of 50 new messages (goal: under 16 ms) and to bring the newest into view
// and draw the frame (goal: under one frame, 16.7 ms), on the real chat
// page offscreen. Prints medians and worst cases; asserts nothing.
#include "ProfileDestination.h"
#include "SupportConversation.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

Q_IMPORT_QML_PLUGIN(Pomelaro_CorePlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_ResourcesPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_WatchingPlugin)
Q_IMPORT_QML_PLUGIN(Pomelaro_MinePlugin)

namespace {
// `--messages N` holds N instead.
int held = 2000;
constexpr int batch = 50;
constexpr int rounds = 30;

QList<QJsonObject> messages(qint64 firstId, int count)
{
    QList<QJsonObject> list;
    for (int i = 0; i < count; ++i) {
        const qint64 id = firstId + i;
        list.append(QJsonObject{{"id", id}, {"sender", id % 3 ? "support" : "user"},
                                {"content", QStringLiteral("第 %1 条消息：会员权益在开通后立即生效，可在会员中心查看。").arg(id)},
                                {"time", "12:00"}});
    }
    return list;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

double worst(const QList<double> &values)
{
    return *std::max_element(values.cbegin(), values.cend());
}
}

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--messages") == 0)
            held = std::max(1, std::atoi(argv[i + 1]));
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    // The model alone.
    QList<double> modelMerge;
    {
        SupportConversation chat(nullptr);
        chat.merge(messages(1, held));
        for (int round = 0; round < rounds; ++round) {
            const auto reply = messages(held + 1 + round * batch, batch);
            QElapsedTimer timer;
            timer.start();
            chat.merge(reply);
            modelMerge.append(timer.nsecsElapsed() / 1e6);
        }
    }

    // The page: the merge with its view attached, then the scroll and one frame.
    ProfileDestination screen(nullptr, QStringLiteral("帮助客服"));
    SupportConversation *chat = screen.chat();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQuickWindow window;
    window.resize(390, 844);
    QQmlComponent component(&engine, screen.page());
    auto *page = qobject_cast<QQuickItem *>(component.createWithInitialProperties({{"screen", QVariant::fromValue(&screen)}}));
    if (!page) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    page->setParentItem(window.contentItem());
    page->setSize(QSizeF(390, 844));
    window.show();
    chat->merge(messages(1, held));
    window.grabWindow();

    QList<double> viewMerge;
    QList<double> frame;
    for (int round = 0; round < rounds; ++round) {
        const auto reply = messages(held + 1 + round * batch, batch);
        QElapsedTimer timer;
        timer.start();
        // The merge moves the last id, which scrolls the list to the newest row.
        chat->merge(reply);
        viewMerge.append(timer.nsecsElapsed() / 1e6);
        timer.restart();
        window.grabWindow();
        frame.append(timer.nsecsElapsed() / 1e6);
    }

    std::printf("chat with %d messages, poll replies of %d new ones, %d rounds\n", held, batch, rounds);
    std::printf("merge, model only:            median %.3f ms, worst %.3f ms (goal < 16 ms)\n", median(modelMerge), worst(modelMerge));
    std::printf("merge and scroll, with view:  median %.3f ms, worst %.3f ms (goal < 16 ms)\n", median(viewMerge), worst(viewMerge));
    std::printf("frame with the newest shown:  median %.3f ms, worst %.3f ms (one frame = 16.7 ms)\n", median(frame), worst(frame));
    QQuickItem *list = page->findChild<QQuickItem *>(QStringLiteral("chatMessages"));
    std::printf("messages held at the end: %d, list at its end: %s\n", chat->messages()->count(),
                list && list->property("atYEnd").toBool() ? "yes" : "no");
    delete page;
    return 0;
}
