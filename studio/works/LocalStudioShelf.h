#pragma once
#include "Screen.h"
#include "StudioWork.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// "本机作品": every work stored on this device, newest first, re-read each
// time the list comes on screen, with the two entries into the local poster
// and motion editors. A failed read shows its text above the rows it had.
class LocalStudioShelf : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Screens are made by the shell")
    Q_PROPERTY(QVariantList rows READ rows NOTIFY itemsChanged)
    Q_PROPERTY(QString error READ error NOTIFY statusChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY statusChanged)
    Q_PROPERTY(bool statusIsError READ statusIsError NOTIFY statusChanged)
public:
    explicit LocalStudioShelf(QObject *parent = nullptr);

    const QList<StudioWork> &items() const noexcept { return m_items; }
    QString error() const { return m_error; }
    // The error, else "暂无本机作品" without works, else "".
    QString statusLine() const;
    bool statusIsError() const { return !m_error.isEmpty(); }
    // Each row: id, title and the caption "tool · date".
    QVariantList rows() const;
    // "双人拼图 · 2026/12/17 22:40": the stored tool text and the date in the user's short form.
    static QString caption(const StudioWork &work);

    // Reads the store; on failure keeps the rows it had.
    void load();

    Q_INVOKABLE void openPosterEditor();
    Q_INVOKABLE void openMotionEditor();
    Q_INVOKABLE void openWork(int row);

signals:
    void itemsChanged();
    void statusChanged();

protected:
    void onAppear() override;

private:
    QList<StudioWork> m_items;
    QString m_error;
};
