/*
 * Runs the page of one work: the suffix decides what is shown, each appearance starts load(), and
 * up to two players exist, the page's and the preview's. load() checks or converts the file and
 * passes the result to setPlayback(), which replaces the page's player and catches up on a preview
 * opened too early. Both players use the url in m_playable, and a non-empty m_preview means that
 * the preview is open. A failure of either player ends in playbackFailed(), which drops both.
 */
#include "StudioDetail.h"

#include "FileActions.h"
#include "MediaPlayer.h"
#include "SpeechAudio.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// Spelled outside the coroutine: GCC 12 cannot build QStringLiteral inside one.
const QString mp4Suffix = QStringLiteral("mp4");
const QString cafSuffix = QStringLiteral("caf");
const QString txtSuffix = QStringLiteral("txt");
}

// exportName() reads m_work while m_export is being made, so m_work must stay declared before
// m_export.
StudioDetail::StudioDetail(const StudioWork &work, QObject *parent, PlayerFactory makePlayer)
    : Screen(QStringLiteral("StudioDetail"), QUrl(QStringLiteral("qrc:/Pomelaro/Studio/works/DetailPage.qml")), parent),
      m_work(work), m_makePlayer(std::move(makePlayer)),
      m_export(new WorkExport(work.filePath(), exportName(), work.suffix, this))
{
    if (!m_makePlayer)
        m_makePlayer = [](QObject *owner) -> Player * { return new MediaPlayer(owner); };
    setTitle(work.title);
    setHidesTabBar(true);
}

StudioDetail::~StudioDetail()
{
    // The load's callback holds a bare `this`, so the load is stopped before the members go.
    m_load.stop();
}

QString StudioDetail::kind() const
{
    if (m_work.suffix == QLatin1String("png"))
        return QStringLiteral("picture");
    if (m_work.suffix == mp4Suffix)
        return QStringLiteral("video");
    if (m_work.suffix == cafSuffix)
        return QStringLiteral("audio");
    return QStringLiteral("text");
}

QString StudioDetail::exportName() const
{
    return FileActions::suggestedName(m_work.title, m_work.suffix);
}

double StudioDetail::playerAspect() const
{
    return m_work.suffix == cafSuffix ? 1.9 : 0.75;
}

QString StudioDetail::readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return StudioWork::unreadableText;
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got and reports no error itself, so a read that broke off halfway
    // shows only here.
    if (file.error() != QFileDevice::NoError)
        return StudioWork::unreadableText;
    // Stateless, so bytes cut off inside a character at the end count as an error too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // The bytes are converted on assignment to QString, so hasError() has an answer only after
    // this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return StudioWork::unreadableText;
    return text;
}

bool StudioDetail::isMp4(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Bytes 0 to 3 hold the box's size and are not compared; bytes 4 to 7 hold its type. A file of
    // 6 bytes fails the size test.
    const QByteArray head = file.read(8);
    return head.size() == 8 && head.mid(4) == "ftyp";
}

void StudioDetail::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
}

void StudioDetail::setFailure(const QString &failure)
{
    if (failure == m_failure)
        return;
    m_failure = failure;
    emit failureChanged();
}

void StudioDetail::setPreviewNote(const QString &note)
{
    if (note == m_previewNote)
        return;
    m_previewNote = note;
    emit previewNoteChanged();
}

void StudioDetail::setPlayback(const QUrl &url)
{
    // deleteLater() and not delete, because playbackFailed() can get here from inside a signal of
    // the very object being replaced.
    if (m_playback)
        m_playback->deleteLater();
    m_playable = url;
    m_playback = url.isEmpty() ? nullptr : new WorkPlayback(m_makePlayer(this), url, m_work.suffix == mp4Suffix, this);
    if (m_playback) {
        connect(m_playback, &WorkPlayback::playingChanged, this, &StudioDetail::playingChanged);
        connect(m_playback, &WorkPlayback::ready, this, &StudioDetail::playerReady);
        connect(m_playback, &WorkPlayback::failed, this, &StudioDetail::playbackFailed);
    }
    emit playerChanged();
    // playing() reads m_playback, so replacing it can change the answer without any signal from
    // the new one.
    emit playingChanged();
    // A preview opened before the file was ready to play plays it now.
    if (m_playback && !m_preview.isEmpty() && !m_previewPlayback) {
        startPreviewPlayback();
        emit previewChanged();
    }
}

// Needs a non-null m_playback, which both callers check first. They also emit previewChanged()
// afterwards.
void StudioDetail::startPreviewPlayback()
{
    m_playback->pause();
    m_previewPlayback = new WorkPlayback(m_makePlayer(this), m_playable, false, this);
    connect(m_previewPlayback, &WorkPlayback::failed, this, &StudioDetail::playbackFailed);
    m_previewPlayback->play();
}

void StudioDetail::playbackFailed()
{
    // The preview stays open without a player: m_preview is kept, and the empty url below starts
    // no new one.
    if (m_previewPlayback) {
        dropPreviewPlayback();
        emit previewChanged();
    }
    setPlayback({});
    setFailure(StudioWork::unreadableText);
}

void StudioDetail::onAppear()
{
    // The keys run "0", "1", "2", so no two appearances share one.
    m_load.start(QString::number(++m_appearances), [this](CancelToken token) { return load(token); });
}

void StudioDetail::onDisappear()
{
    m_load.stop();
    if (m_playback)
        m_playback->pause();
    if (m_previewPlayback)
        m_previewPlayback->pause();
}

QCoro::Task<void> StudioDetail::load(CancelToken token)
{
    QPointer<StudioDetail> self(this);
    const QString path = m_work.filePath();
    if (m_work.suffix == mp4Suffix) {
        // Only an MP4 reaches the player: a file that merely bears the name
        // (a playlist, a web page) could make it fetch what the file names.
        const bool playable = isMp4(path);
        // Set before the player is made, so that a failure the new player reports is not cleared
        // afterwards.
        setFailure(playable ? QString() : StudioWork::unreadableText);
        setPlayback(playable ? QUrl::fromLocalFile(path) : QUrl());
    } else if (m_work.suffix == cafSuffix) {
        // Played from a WAV copy of its samples; without one it cannot be played.
        QFuture<QString> copying = QtConcurrent::run(&SpeechAudio::playableCopy, path);
        // The copy is made on a pool thread. The page may be left or destroyed before this
        // resumes, so `this` is reached only through `self`, once the check below has passed.
        const QString copy = co_await copying;
        if (!self || token.isCancelled())
            co_return;
        self->setFailure(copy.isEmpty() ? StudioWork::unreadableText : QString());
        self->setPlayback(copy.isEmpty() ? QUrl() : QUrl::fromLocalFile(copy));
    } else if (m_work.suffix == txtSuffix) {
        setText(readText(path));
    }
}

void StudioDetail::togglePlayback()
{
    if (m_playback)
        m_playback->toggle();
}

void StudioDetail::openPreview()
{
    const QString path = m_work.filePath();
    // Already open: going on would start a second preview player over the first.
    if (path == m_preview)
        return;
    m_preview = path;
    setPreviewNote({});
    if (m_playback)
        startPreviewPlayback();
    emit previewChanged();
}

void StudioDetail::closePreview()
{
    if (m_preview.isEmpty())
        return;
    m_preview.clear();
    setPreviewNote({});
    dropPreviewPlayback();
    emit previewChanged();
}

// Emits nothing; the callers emit previewChanged() when their own changes are done.
void StudioDetail::dropPreviewPlayback()
{
    if (!m_previewPlayback)
        return;
    m_previewPlayback->pause();
    m_previewPlayback->deleteLater();
    m_previewPlayback = nullptr;
}

void StudioDetail::openExternally()
{
    // An answer that comes after the preview was closed is dropped, as the note belongs to the
    // open preview.
    FileActions::openExternally(m_work.filePath(), this, [this](const QString &failure) {
        if (!m_preview.isEmpty())
            setPreviewNote(failure);
    });
}
