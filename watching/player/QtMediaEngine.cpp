// The media module: Qt Multimedia behind MediaEngine. Opened on first use.
#include "FrameImage.h"
#include "MediaEngine.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFile>
#include <QLibraryInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QVideoFrame>
#include <QVideoSink>

#include <gio/gio.h>
#include <gst/gst.h>

#include <dlfcn.h>
#include <elf.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

namespace {
// libav's decoders run frame threads by default: one per core, each holding
// back a picture before the first comes out, tens of milliseconds before
// the feed's first picture. Slice threads show the first picture at once,
// and a phone-sized picture decodes well within a frame's time anyway. The
// pipeline is Qt's, so the decoders are set as they are made, through a
// tracer hook on every new element.
struct DecoderTuner {
    GstTracer parent;
};
struct DecoderTunerClass {
    GstTracerClass parent;
};
G_DEFINE_TYPE(DecoderTuner, decoder_tuner, GST_TYPE_TRACER)
void decoder_tuner_class_init(DecoderTunerClass *) {}
void decoder_tuner_init(DecoderTuner *) {}

// The first pipeline made on this thread since it was cleared: the one a
// QMediaPlayer makes as it is constructed (see QtMediaEngine::make).
thread_local GstElement *t_madePipeline = nullptr;

void onElementNew(GObject *, GstClockTime, GstElement *element)
{
    if (GST_IS_PIPELINE(element)) {
        if (!t_madePipeline)
            t_madePipeline = element;
        return;
    }
    GstElementFactory *factory = gst_element_get_factory(element);
    if (!factory || !g_str_has_prefix(GST_OBJECT_NAME(factory), "avdec_")
        || !gst_element_factory_list_is_type(factory, GST_ELEMENT_FACTORY_TYPE_DECODER
                                                          | GST_ELEMENT_FACTORY_TYPE_MEDIA_VIDEO))
        return;
    // By its nick; a decoder without the property is left as it is.
    gst_util_set_object_arg(G_OBJECT(element), "thread-type", "slice");
    // Slice threads only share the slices a picture is cut into, rarely more
    // than two; the decoder otherwise starts one per core when it opens, on
    // the demuxer's thread, before the sound's decoder is even made (about
    // 3.5 ms for fifteen).
    gst_util_set_object_arg(G_OBJECT(element), "max-threads", "2");
}

void tuneDecoders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gst_init_check(nullptr, nullptr, nullptr))
            return;
        // Kept for the life of the process, as the hook is.
        auto *tuner = static_cast<GstTracer *>(g_object_new(decoder_tuner_get_type(), nullptr));
        gst_tracing_register_hook(tuner, "element-new", G_CALLBACK(onElementNew));
    });
}

// Whether an automatic audio sink in READY found a real sink, not its fake
// stand-in.
bool hasSoundSink(GstElement *autoSink)
{
    bool found = false;
    GstIterator *children = gst_bin_iterate_elements(GST_BIN(autoSink));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(children, &item) == GST_ITERATOR_OK) {
        GstElementFactory *factory = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&item)));
        if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "fakesink") != 0)
            found = true;
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(children);
    return found;
}

// Automatic audio sinks only try sinks ranked at least marginal.
void retireSoundSinks()
{
    GList *sinks = gst_element_factory_list_get_elements(
        GST_ELEMENT_FACTORY_TYPE_SINK | GST_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO, GST_RANK_MARGINAL);
    for (GList *at = sinks; at; at = at->next)
        gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(at->data), GST_RANK_NONE);
    gst_plugin_feature_list_free(sinks);
}

// GStreamer's libav plugin brings some 170 libraries. Opened by one
// dlopen(), the loader's lock is held for most of 100 ms, and every other
// thread opening a library meanwhile (the QML thread importing the controls
// of the page built after the first frame) waits for all of it. Opened
// dependencies first, one at a time, no single hold lasts more than a few
// milliseconds. Libraries stay loaded, as the plugin would keep them.
class DependencyLoader {
public:
    // Dependencies are looked for beside GStreamer's own library.
    DependencyLoader()
    {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void *>(&gst_init), &info) && info.dli_fname) {
            m_directory = info.dli_fname;
            m_directory.truncate(m_directory.lastIndexOf('/') + 1);
        }
    }

    void openDependencies(const QByteArray &path)
    {
        if (m_directory.isEmpty())
            return;
        for (const QByteArray &name : needed(path)) {
            if (m_seen.contains(name))
                continue;
            m_seen.insert(name);
            const QByteArray candidate = m_directory + name;
            if (access(candidate.constData(), R_OK) != 0)
                continue; // left to the plugin's own load
            openDependencies(candidate);
            dlopen(candidate.constData(), RTLD_LAZY | RTLD_LOCAL);
        }
    }

private:
    // The DT_NEEDED names of a 64-bit ELF file; none when it cannot be read.
    static QList<QByteArray> needed(const QByteArray &path)
    {
        QList<QByteArray> names;
        QFile file(QFile::decodeName(path));
        if (!file.open(QIODevice::ReadOnly))
            return names;
        const qint64 size = file.size();
        const uchar *data = file.map(0, size);
        if (!data || size < qint64(sizeof(Elf64_Ehdr)))
            return names;
        const auto within = [size](quint64 offset, quint64 length) {
            return offset <= quint64(size) && length <= quint64(size) - offset;
        };
        Elf64_Ehdr header;
        memcpy(&header, data, sizeof header);
        if (memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
            || header.e_shentsize != sizeof(Elf64_Shdr)
            || !within(header.e_shoff, quint64(header.e_shnum) * sizeof(Elf64_Shdr)))
            return names;
        const auto section = [&](quint32 index) {
            Elf64_Shdr entry;
            memcpy(&entry, data + header.e_shoff + quint64(index) * sizeof(Elf64_Shdr), sizeof entry);
            return entry;
        };
        for (quint32 i = 0; i < header.e_shnum; ++i) {
            const Elf64_Shdr dynamic = section(i);
            if (dynamic.sh_type != SHT_DYNAMIC || dynamic.sh_link >= header.e_shnum
                || !within(dynamic.sh_offset, dynamic.sh_size))
                continue;
            const Elf64_Shdr strings = section(dynamic.sh_link);
            if (!within(strings.sh_offset, strings.sh_size))
                continue;
            for (quint64 at = 0; at + sizeof(Elf64_Dyn) <= dynamic.sh_size; at += sizeof(Elf64_Dyn)) {
                Elf64_Dyn entry;
                memcpy(&entry, data + dynamic.sh_offset + at, sizeof entry);
                if (entry.d_tag == DT_NULL)
                    break;
                if (entry.d_tag != DT_NEEDED || entry.d_un.d_val >= strings.sh_size)
                    continue;
                const char *name = reinterpret_cast<const char *>(data + strings.sh_offset + entry.d_un.d_val);
                const qsizetype length = qstrnlen(name, qsizetype(strings.sh_size - entry.d_un.d_val));
                // A plain file name, never a path.
                const QByteArray text(name, length);
                if (!text.isEmpty() && !text.contains('/'))
                    names.append(text);
            }
        }
        return names;
    }

    QByteArray m_directory;
    QSet<QByteArray> m_seen;
};

// Loads the plugins, their libraries first (see DependencyLoader), then
// makes one element of each kind: each kind's first element sets up its
// class (the decoders' list every format they take), milliseconds each on
// the stream's thread otherwise.
void loadPlugins(std::initializer_list<const char *> plugins, std::initializer_list<const char *> elements)
{
    DependencyLoader dependencies;
    for (const char *name : plugins) {
        if (GstPlugin *found = gst_registry_find_plugin(gst_registry_get(), name)) {
            if (const gchar *file = gst_plugin_get_filename(found))
                dependencies.openDependencies(QByteArray(file));
            gst_object_unref(found);
        }
        if (GstPlugin *loaded = gst_plugin_load_by_name(name))
            gst_object_unref(loaded);
    }
    for (const char *name : elements) {
        if (GstElement *element = gst_element_factory_make(name, nullptr))
            gst_object_unref(element);
    }
}

class QtMediaEngine final : public QObject, public MediaEngine {
public:
    explicit QtMediaEngine(Events events) : m_events(std::move(events))
    {
        tuneDecoders();
        m_frameThread = new QThread(this);
        m_frameThread->setObjectName(QStringLiteral("MediaPlayer frames"));
        m_frameThread->start();
        {
            // The sink's frame hand-over happens on the thread the sink is made on.
            QObject anchor;
            anchor.moveToThread(m_frameThread);
            QMetaObject::invokeMethod(&anchor, [this] { m_sink = new QVideoSink; }, Qt::BlockingQueuedConnection);
        }
        // Converted here, off the main thread, while the back end waits.
        connect(
            m_sink, &QVideoSink::videoFrameChanged, m_sink,
            [this](const QVideoFrame &frame) { m_events.frame(FrameImage::toImage(frame)); },
            Qt::DirectConnection);
        make();
    }

    ~QtMediaEngine() override
    {
        disconnect(m_sink, nullptr, nullptr, nullptr);
        // The pipeline may still hand a frame over while it goes, so the
        // frame thread runs until the back end is gone.
        dropPlayer();
        m_frameThread->quit();
        m_frameThread->wait();
        delete m_sink;
    }

    bool isAvailable() override { return m_player->isAvailable(); }
    bool hasSource() override { return !m_player->source().isEmpty(); }

    void renew() override
    {
        dropPlayer();
        make();
    }

    void flushFrames() override { QMetaObject::invokeMethod(m_sink, [] {}, Qt::BlockingQueuedConnection); }
    void setSource(const QUrl &url) override { m_player->setSource(url); }
    void play() override { m_player->play(); }
    void pause() override { m_player->pause(); }

    State state() override
    {
        switch (m_player->playbackState()) {
        case QMediaPlayer::PlayingState:
            return State::Playing;
        case QMediaPlayer::PausedState:
            return State::Paused;
        default:
            return State::Stopped;
        }
    }

    qint64 position() override { return m_player->position(); }
    void setPosition(qint64 ms) override { m_player->setPosition(ms); }
    QString errorString() override { return m_player->errorString(); }

    void attachAudio(bool muted) override
    {
        if (m_player->audioOutput())
            return;
        // Belongs to the back end and goes with it.
        auto *audio = new QAudioOutput(m_player);
        audio->setMuted(muted);
        m_player->setAudioOutput(audio);
    }

    bool setMuted(bool muted) override
    {
        QAudioOutput *audio = m_player->audioOutput();
        if (!audio)
            return false;
        audio->setMuted(muted);
        return true;
    }

private:
    void make()
    {
        t_madePipeline = nullptr;
        m_player = new QMediaPlayer(this);
        // Kept to stop it before the back end goes (see dropPlayer).
        m_pipeline = t_madePipeline ? GST_ELEMENT(gst_object_ref(t_madePipeline)) : nullptr;
        t_madePipeline = nullptr;
        m_player->setVideoSink(m_sink);
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            switch (status) {
            case QMediaPlayer::LoadedMedia:
            case QMediaPlayer::BufferingMedia:
            case QMediaPlayer::BufferedMedia:
                m_events.status(Status::Loaded);
                break;
            case QMediaPlayer::InvalidMedia:
                m_events.status(Status::Invalid);
                break;
            case QMediaPlayer::EndOfMedia:
                m_events.status(Status::End);
                break;
            default:
                m_events.status(Status::Other);
                break;
            }
        });
        connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
            if (error != QMediaPlayer::NoError)
                m_events.error(text);
        });
        connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this] { m_events.state(state()); });
        connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 ms) { m_events.duration(ms); });
        connect(m_player, &QMediaPlayer::positionChanged, this, [this] { m_events.position(); });
    }

    // Qt pauses a playing pipeline before it takes it apart, and waits up to
    // a second for the pause. A stream whose data stopped coming mid-way
    // (a stalled connection) never pauses: leaving it froze the main thread
    // for that second. Stopped first, there is nothing to wait for, and
    // Qt's own teardown finds it stopped.
    void dropPlayer()
    {
        // The back end must not call into a half-destroyed engine.
        disconnect(m_player, nullptr, this, nullptr);
        if (m_pipeline) {
            gst_element_set_state(m_pipeline, GST_STATE_NULL);
            gst_object_unref(m_pipeline);
            m_pipeline = nullptr;
        }
        delete m_player;
        m_player = nullptr;
    }

    Events m_events;
    QMediaPlayer *m_player = nullptr;
    GstElement *m_pipeline = nullptr;
    // The back end hands each frame to the thread its sink lives on and
    // waits for it (up to 300 ms). Taking a back end down on the main thread
    // waits for the pipeline, so with the sink there both would wait on each
    // other until that time-out: the sink lives on a thread of its own.
    QThread *m_frameThread = nullptr;
    QVideoSink *m_sink = nullptr;
};
}

extern "C" {
__attribute__((visibility("default"))) MediaEngine *pomelaro_media_engine(MediaEngine::Events events)
{
    return new QtMediaEngine(std::move(events));
}

__attribute__((visibility("default"))) bool pomelaro_media_prepare()
{
    // Mapping the back end's plugin with its libraries and reading the
    // GStreamer registry are most of the framework's start; both are safe on
    // any thread. Qt later finds the library loaded and GStreamer set up.
    // Nothing is unloaded: the app keeps using both.
    const QByteArray plugin = QFile::encodeName(QLibraryInfo::path(QLibraryInfo::PluginsPath)
                                                + QStringLiteral("/multimedia/libgstreamermediaplugin.so"));
    if (!dlopen(plugin.constData(), RTLD_LAZY | RTLD_LOCAL) || !gst_init_check(nullptr, nullptr, nullptr))
        return false;
    tuneDecoders();
    // The decoders' plugin is most of the start (its libraries alone take
    // 60-100 ms) and no back end needs it: it loads on a worker of its own,
    // beside the rest, and a stream that reaches its decoders sooner waits
    // for it inside GStreamer. The global pool is waited for before the
    // application goes.
    QThreadPool::globalInstance()->start([] {
        loadPlugins({"libav"}, {"avdec_h264", "avdec_aac"});
    });
    // What the first episode's pipeline and the device probes load. The
    // first audio output makes the first few elements' classes, and its sink
    // tries the kinds of sound sink in turn, loading each one's libraries
    // (all of them where no sound server runs): here, not on the main thread
    // with the first episode.
    loadPlugins({"coreelements", "playback", "typefindfunctions", "soup", "isomp4", "videoconvertscale", "audioparsers",
                 "audioconvert", "audioresample", "volume", "autodetect", "pulseaudio", "video4linux2"},
                {"queue", "audioconvert", "audioresample", "volume", "uridecodebin", "decodebin", "souphttpsrc", "typefind",
                 "queue2", "qtdemux", "multiqueue", "aacparse", "videoconvert", "input-selector"});
    if (GstElement *sink = gst_element_factory_make("autoaudiosink", nullptr)) {
        gst_element_set_state(sink, GST_STATE_READY);
        const bool found = hasSoundSink(sink);
        gst_element_set_state(sink, GST_STATE_NULL);
        gst_object_unref(sink);
        // Where none works (no sound server), each item's output would try
        // them all again on its pipeline's thread before the first picture:
        // this run's outputs go straight to the silent stand-in instead.
        if (!found)
            retireSoundSinks();
    }
    return true;
}

__attribute__((visibility("default"))) void pomelaro_media_prepare_connections()
{
    // The first HTTPS stream's connection reads the system's trust store
    // (tens of milliseconds) on the pipeline's own thread, just before the
    // first picture. GIO keeps the store once read.
    if (GTlsBackend *backend = g_tls_backend_get_default()) {
        if (GTlsDatabase *store = g_tls_backend_get_default_database(backend))
            g_object_unref(store);
    }
    // Every stream's first connection, plain or not, asks the proxy resolver,
    // whose first use loads its module and reads the settings (about 5 ms,
    // on the pipeline's thread before the first picture).
    if (GProxyResolver *resolver = g_proxy_resolver_get_default()) {
        gchar **proxies = g_proxy_resolver_lookup(resolver, "http://127.0.0.1/", nullptr, nullptr);
        g_strfreev(proxies);
    }
}

__attribute__((visibility("default"))) void pomelaro_media_warm_up()
{
    tuneDecoders();
    delete new QVideoSink;
    // The first audio output connects to the sound server (or finds there is
    // none): done now, not when the first unmuted episode starts.
    QMediaDevices::defaultAudioOutput();
}
}
