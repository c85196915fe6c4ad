#include "StudioDetail.h"

#include "FileActions.h"
#include "MediaPlayer.h"
#include "PlayerItem.h"
#include "FrameSink.h"
#include "SpeechAudio.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <memory>

namespace {
// Spelled outside the coroutine: GCC 12 cannot build QStringLiteral inside one.
const QString mp4Suffix = QStringLiteral("mp4");
const QString cafSuffix = QStringLiteral("caf");
const QString txtSuffix = QStringLiteral("txt");
}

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
        return QStringLiteral("无法读取作品");
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("无法读取作品");
    // Stateless, so bytes cut off inside a character at the end count as an error too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return QStringLiteral("无法读取作品");
    return text;
}

void StudioDetail::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
}

void StudioDetail::setPlayer(const QUrl &url)
{
    if (m_player)
        m_player->deleteLater();
    Player *player = m_makePlayer(this);
    m_player = player;
    connect(player, &Player::rateChanged, this, &StudioDetail::playingChanged);
    m_position = 0;
    player->addPeriodicTimeObserver(0.25, this, [this, player](double seconds) {
        if (player != m_player || !std::isfinite(seconds))
            return;
        m_position = seconds;
        emit timeChanged();
    });
    auto *item = new PlayerItem(url);
    connect(item, &PlayerItem::durationChanged, this, &StudioDetail::timeChanged);
    connect(item, &PlayerItem::statusChanged, this, [this, player](PlayerItem::Status status) {
        if (status == PlayerItem::Status::ReadyToPlay && player == m_player) {
            primeFirstFrame();
            emit playerReady();
        }
    });
    player->replaceCurrentItem(item);
    emit playerChanged();
    emit timeChanged();
    emit playingChanged();
}

// A stopped player shows no picture: a video is started muted and held at
// its first frame, so the page shows the work before it is played.
void StudioDetail::primeFirstFrame()
{
    Player *player = m_player;
    if (!player || m_work.suffix != mp4Suffix || player->isPlaying() || !player->frameSink()->frame().isNull())
        return;
    m_priming = true;
    const bool muted = player->isMuted();
    player->setMuted(true);
    auto shown = std::make_shared<QMetaObject::Connection>();
    *shown = connect(player->frameSink(), &FrameSink::frameChanged, this, [this, player, muted, shown](const QImage &frame) {
        if (frame.isNull())
            return;
        disconnect(*shown);
        if (player != m_player || !m_priming)
            return;
        m_priming = false;
        player->pause();
        player->seek(0, Player::SeekMode::Exact);
        player->setMuted(muted);
        emit playingChanged();
    });
    player->play();
}

void StudioDetail::onAppear()
{
    m_load.start(QString::number(++m_appearances), [this](CancelToken token) { return load(token); });
}

void StudioDetail::onDisappear()
{
    m_load.stop();
    if (m_player)
        m_player->pause();
}

QCoro::Task<void> StudioDetail::load(CancelToken token)
{
    QPointer<StudioDetail> self(this);
    const QString path = m_work.filePath();
    if (m_work.suffix == mp4Suffix) {
        setPlayer(QUrl::fromLocalFile(path));
    } else if (m_work.suffix == cafSuffix) {
        // Played from a WAV copy of its samples; without one the player
        // gets the file itself and stays silent, as for any unreadable file.
        const QString copy = co_await QtConcurrent::run(&SpeechAudio::playableCopy, path);
        if (!self || token.isCancelled())
            co_return;
        self->setPlayer(QUrl::fromLocalFile(copy.isEmpty() ? path : copy));
    } else if (m_work.suffix == txtSuffix) {
        setText(readText(path));
    }
}

QString StudioDetail::timeLine() const
{
    const PlayerItem *item = playerItem();
    return timeLine(m_position, item ? item->duration() : std::nan(""));
}

QString StudioDetail::timeLine(double position, double duration)
{
    const auto format = [](double seconds) {
        const qint64 whole = qint64(seconds);
        return QString::number(whole / 60) + QLatin1Char(':') + QString::number(whole % 60).rightJustified(2, QLatin1Char('0'));
    };
    const QString played = std::isfinite(position) && position > 0 ? format(position) : QStringLiteral("0:00");
    const QString length = std::isfinite(duration) && duration > 0 ? format(duration) : QStringLiteral("--:--");
    return played + QStringLiteral(" / ") + length;
}

void StudioDetail::togglePlayback()
{
    if (!m_player)
        return;
    if (m_priming) {
        // Asked to play before the first frame came: keep playing, with sound.
        m_priming = false;
        m_player->setMuted(false);
        emit playingChanged();
        return;
    }
    if (m_player->isPlaying())
        m_player->pause();
    else
        m_player->play();
}

void StudioDetail::openPreview()
{
    const QString path = m_work.filePath();
    if (path == m_preview)
        return;
    m_preview = path;
    emit previewChanged();
    // A video or a speech is previewed playing.
    if (!playing())
        togglePlayback();
}

void StudioDetail::closePreview()
{
    if (m_preview.isEmpty())
        return;
    m_preview.clear();
    emit previewChanged();
}
