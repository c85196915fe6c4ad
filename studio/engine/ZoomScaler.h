#pragma once
#include <QImage>
#include <QRectF>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// Draws a picture scaled into a frame through a low-pass filter fitted to the
// scale (windowed sinc), placed to a fraction of a pixel: a photo's grain
// comes out as a soft texture, not as the aliased noise of a point or
// bilinear sample, which would also cost the encoder dearly. The picture is
// brought down once, about to the largest scale a frame asks for, and each
// frame resampled from that copy; the rows of a frame are shared among a few
// threads. The result depends on the pixels alone, never on the threads.
class ZoomScaler {
public:
    // `picture` in any format; `largestScale` the largest frame-per-picture
    // pixel ratio draw() will be asked for; `threads` at least 1, the caller's
    // own thread included.
    ZoomScaler(const QImage &picture, double largestScale, int threads);
    ~ZoomScaler();
    ZoomScaler(const ZoomScaler &) = delete;
    ZoomScaler &operator=(const ZoomScaler &) = delete;

    // Fills all of `frame` (premultiplied ARGB32) with the picture drawn in
    // `rect`, given in the frame's pixels for the whole picture; a frame
    // pixel past the picture's edge repeats the edge.
    void draw(QImage &frame, const QRectF &rect);

    // The threads for a frame: a few, leaving the cores to the encoder.
    static int threadsFor(int cores);

private:
    template <typename P>
    void run(const P &pass);
    void runBands(int bands, const std::function<void(int band)> &body);
    void workerLoop();

    // The copy, turned a quarter: row c holds its column c, top to bottom,
    // as premultiplied channels in 16-bit fixed point.
    std::vector<int16_t> m_copy;
    int m_copyWidth = 0;
    int m_copyHeight = 0;
    size_t m_copyStride = 0;
    int m_threads;
    std::vector<int16_t> m_sums; // a frame's sums, turned, and each thread's two columns
    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    const std::function<void(int)> *m_body = nullptr;
    int m_bands = 0;
    int m_nextBand = 0;
    int m_doneBands = 0;
    bool m_stopping = false;
};
