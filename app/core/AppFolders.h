#pragma once
#include <QString>

class QFileDevice;

// The app keeps what it stores to the user alone: its data, config and cache
// folders are 0700 and the files it writes there 0600.
namespace AppFolders {
// True when `path` is a folder of this user's that no one else may enter.
bool isPrivateFolder(const QString &path);
// Makes `path` such a folder: each folder made on the way is 0700, and the
// user's own folder at `path` is tightened to it. A link in its place is not
// followed: false then, as when another user owns it or it cannot be made.
bool makePrivateFolder(const QString &path);
// The app's data, config and cache folders, made or tightened; at start.
void makePrivate();
// Restricts an open file to its owner (0600); call before writing to it.
bool restrictToOwner(const QFileDevice &file);
}
