#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

// The byte-level check of a picked photo: at most maxMB megabytes (of 2^20
// bytes) and a JPEG or PNG by its content, whatever its name. Synchronous and
// stateless, so several imports may run on worker threads at once.
// Fails with APIError: "单张图片不能超过 <maxMB> MB", "请选择 JPG 或 PNG 图片",
// or the platform's text when the file cannot be read.
QByteArray readLimitedImage(const QString &path, int maxMB);
// The same with the size the file system reported (none: not reported), so
// tests can make the attribute lie.
QByteArray readLimitedImage(const QString &path, int maxMB, std::optional<qint64> reportedSize);

// The file's size attribute; none when the file system does not report one.
std::optional<qint64> reportedFileSize(const QString &path);

// What a picked file is, read from its content (QMimeDatabase), not its name.
struct PickedContent {
    bool image = false;
    bool movie = false;
};
PickedContent pickedContent(const QString &path);
// What its name says it is.
PickedContent namedContent(const QString &path);
