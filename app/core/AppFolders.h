#pragma once
#include <QString>

class QFileDevice;
class QFileDevice;
class QSaveFile;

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

// From now on every file and folder this process makes, through Qt or any
// library, is the user's alone (umask 077). The mask belongs to the process:
// call it first in main(), before any thread starts.
void restrictNewFiles();
// What the app hands to the user outside its own folders (an exported work,
// a saved poster) is made as the user's own mask would make it, not private.
// Makes `path` with the folders on the way to it; false when it is no folder.
bool makeUserFolder(const QString &path);
// Opens `file` for writing; a new file gets the user's mode, one it replaces
// keeps its own.
bool openForUser(QSaveFile &file);
// Gives the open, newly made `file` the user's mode.
void giveToUser(QFileDevice &file);
}
