#pragma once
#include "Screen.h"
#include "StudioWork.h"
#include "Tasks.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// "本机作品": every work stored on this device, newest first, re-read off
// the main thread each time the list comes on screen (the rows fill in when
// the listing lands; leaving the screen cancels it), with the two entries
// into the local poster and motion editors. A failed read shows its text
// above the rows it had. Each listing first removes the hidden folders of
// makes a killed process left behind a day or more ago.
class LocalStudioShelf : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Screens are made by the shell")
    Q_PROPERTY(QVariantList rows READ rows NOTIFY itemsChanged)
    Q_PROPERTY(QString error READ error NOTIFY statusChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY statusChanged)
    Q_PROPERTY(bool statusIsError READ statusIsError NOTIFY statusChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY statusChanged)
public:
    explicit LocalStudioShelf(QObject *parent = nullptr);

    const QList<StudioWork> &items() const noexcept { return m_items; }
    QString error() const { return m_error; }
    // The error, else "暂无本机作品" once a listing found no works, else "".
    QString statusLine() const;
    bool statusIsError() const { return !m_error.isEmpty(); }
    // A listing is running.
    bool loading() const noexcept { return m_loading; }
    // Each row: id, title and the caption "tool · date".
    QVariantList rows() const;
    // "双人拼图 · 2026/12/17 22:40": the stored tool text and the date in the user's short form.
    static QString caption(const StudioWork &work);

    // Reads the store on the thread pool; on failure keeps the rows it had.
    QCoro::Task<void> load(CancelToken token);

    Q_INVOKABLE void openPosterEditor();
    Q_INVOKABLE void openMotionEditor();
    Q_INVOKABLE void openWork(int row);

signals:
    void itemsChanged();
    void statusChanged();

protected:
    void onAppear() override;
    void onDisappear() override;

private:
    void setLoading(bool loading);

    QList<StudioWork> m_items;
    QString m_error;
    bool m_loading = false;
    bool m_listed = false;
    quint64 m_appearances = 0;
    KeyedTask m_load;
};
