#pragma once
#include <QString>

class QNetworkAccessManager;
class QQmlEngine;

// The app's shared URL cache: a disk cache in the app's cache folder behind
// the network access that covers and QML images use. The cache page measures
// and empties it, together with the studio's WAV copies of speech works.
class MediaCache {
public:
    // "<cache folder>/network".
    static QString directory();
    // Gives the manager a disk cache in directory(); the main thread's
    // manager is the one clear() works through.
    static void install(QNetworkAccessManager *manager);
    // The same for every manager the engine makes (QML images).
    static void install(QQmlEngine *engine);
    // Bytes on disk plus bytes held in memory (none: the disk cache keeps nothing there).
    static qint64 usage();
    // Removes every cached response and every WAV copy.
    static void clear();
    // The size in the file-size units of the user's locale.
    static QString formatSize(qint64 bytes);
};
