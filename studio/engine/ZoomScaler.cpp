// Separable windowed-sinc resampling in fixed point. Every pass adds up
// whole rows, weighted (the work vectors do best): the copy is kept turned a
// quarter, so that a frame's first pass, across, adds up the copy's stored
// rows; its sums are stored turned back, so that the second pass, down,
// adds up rows again.
#include "ZoomScaler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {
// Weights in 14 fractional bits; sums keep 6 fractional bits of a channel,
// so that the overshoot of a lobe still fits 16 bits.
constexpr int kWeightBits = 14;
constexpr int kFractionBits = 6;

// Lanczos windows of three lobes. The copy sits a little above the largest
// scale a frame asks for, so that no frame is resampled at or above the
// copy's own resolution; a picture that would barely shrink is kept whole.
constexpr double kLobes = 3;
constexpr double kCopyMargin = 1.1;
constexpr double kCopyAtMost = 0.85;

double lanczos(double x)
{
    x = std::abs(x);
    if (x < 1e-9)
        return 1;
    if (x >= kLobes)
        return 0;
    const double px = M_PI * x;
    return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

// The taps along one axis. Output pixel i, centred at i + 0.5, shows the
// source point (i + 0.5 - origin) / scale; when shrinking, the window is
// widened by 1 / scale, so that it also removes what the output cannot show.
// Every output pixel has the same number of taps (even, zero-padded) over a
// window inside the source; taps past the source's edges fall on its edge pixel.
struct Axis {
    int outputs = 0;
    int taps = 0;
    std::vector<int> first;
    std::vector<int16_t> weights; // taps per output pixel, summing to 1 << kWeightBits
    std::vector<int32_t> pairs;   // the same two to an int, w0 in the low half
};

Axis axisTaps(int outputs, int sources, double origin, double scale)
{
    const double stretch = std::max(1.0, 1.0 / scale);
    const double radius = kLobes * stretch;
    Axis axis;
    axis.outputs = outputs;
    axis.taps = int(std::ceil(2 * radius));
    axis.taps = std::min(axis.taps + axis.taps % 2, sources); // odd only for a picture of a few pixels
    axis.first.resize(size_t(outputs));
    axis.weights.resize(size_t(outputs) * size_t(axis.taps));
    std::vector<double> window(size_t(axis.taps));
    for (int i = 0; i < outputs; ++i) {
        const double centre = (i + 0.5 - origin) / scale - 0.5;
        const int lo = int(std::floor(centre - radius)) + 1;
        const int hi = int(std::ceil(centre + radius)) - 1;
        const int first = std::clamp(lo, 0, sources - axis.taps);
        std::fill(window.begin(), window.end(), 0.0);
        double sum = 0;
        for (int k = lo; k <= hi; ++k) {
            const double weight = lanczos((k - centre) / stretch);
            window[size_t(std::clamp(std::clamp(k, 0, sources - 1) - first, 0, axis.taps - 1))] += weight;
            sum += weight;
        }
        // Rounded so that the weights still sum to one exactly.
        int16_t *weights = axis.weights.data() + size_t(i) * size_t(axis.taps);
        int total = 0, largest = 0;
        for (int t = 0; t < axis.taps; ++t) {
            weights[t] = int16_t(std::lround(window[size_t(t)] / sum * (1 << kWeightBits)));
            total += weights[t];
            if (std::abs(weights[t]) > std::abs(weights[largest]))
                largest = t;
        }
        weights[largest] = int16_t(weights[largest] + (1 << kWeightBits) - total);
        axis.first[size_t(i)] = first;
    }
    if (axis.taps % 2 == 0) {
        axis.pairs.resize(axis.weights.size() / 2);
        for (size_t p = 0; p < axis.pairs.size(); ++p)
            axis.pairs[p] = int32_t(uint32_t(uint16_t(axis.weights[2 * p]))
                                    | (uint32_t(uint16_t(axis.weights[2 * p + 1])) << 16));
    }
    return axis;
}

// Adding up rows of four-channel pixels, weighted: 8-bit channels (the
// picture) or 16-bit sums, into 16-bit sums (shifted right by `shift`) or
// into premultiplied 8-bit pixels (from sums, shifted by all their fractional
// bits, colours kept within their alpha).
template <typename In>
int channel(const In *const *rows, const int16_t *weights, int taps, size_t at)
{
    int sum = 0;
    for (int t = 0; t < taps; ++t)
        sum += weights[t] * rows[t][at];
    return sum;
}

#ifdef __SSE2__
// The vector loops, with the number of taps fixed so that the row pointers
// and weights stay in registers.
template <int Taps, typename In>
int addRowsVector(const In *const *rows, const int32_t *pairs, int pixels, int shift, int16_t *out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi32(1 << (shift - 1));
    const In *row[Taps];
    __m128i weight[Taps / 2];
    for (int t = 0; t < Taps; ++t)
        row[t] = rows[t];
    for (int t = 0; t < Taps / 2; ++t)
        weight[t] = _mm_set1_epi32(pairs[t]);
    // Two pixels at a time, the rows taken in pairs: a0 b0 a1 b1 ... against w0 w1.
    const auto load = [&zero](const In *p) {
        if constexpr (sizeof(In) == 1)
            return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)), zero);
        else
            return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    };
    int x = 0;
    for (; x + 2 <= pixels; x += 2) {
        __m128i lo = round, hi = round;
        for (int t = 0; t < Taps; t += 2) {
            const __m128i a = load(row[t] + 4 * x), b = load(row[t + 1] + 4 * x);
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), weight[t / 2]));
            hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), weight[t / 2]));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * x),
                         _mm_packs_epi32(_mm_srai_epi32(lo, shift), _mm_srai_epi32(hi, shift)));
    }
    return x;
}

template <int Taps>
int addRowsVector(const int16_t *const *rows, const int32_t *pairs, int pixels, uint8_t *out)
{
    constexpr int shift = kWeightBits + kFractionBits;
    const __m128i round = _mm_set1_epi32(1 << (shift - 1));
    const int16_t *row[Taps];
    __m128i weight[Taps / 2];
    for (int t = 0; t < Taps; ++t)
        row[t] = rows[t];
    for (int t = 0; t < Taps / 2; ++t)
        weight[t] = _mm_set1_epi32(pairs[t]);
    int x = 0;
    for (; x + 4 <= pixels; x += 4) {
        __m128i s0 = round, s1 = round, s2 = round, s3 = round;
        for (int t = 0; t < Taps; t += 2) {
            const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row[t] + 4 * x));
            const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row[t + 1] + 4 * x));
            const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row[t] + 4 * x + 8));
            const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row[t + 1] + 4 * x + 8));
            s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_unpacklo_epi16(a0, b0), weight[t / 2]));
            s1 = _mm_add_epi32(s1, _mm_madd_epi16(_mm_unpackhi_epi16(a0, b0), weight[t / 2]));
            s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_unpacklo_epi16(a1, b1), weight[t / 2]));
            s3 = _mm_add_epi32(s3, _mm_madd_epi16(_mm_unpackhi_epi16(a1, b1), weight[t / 2]));
        }
        const __m128i four = _mm_packus_epi16(_mm_packs_epi32(_mm_srai_epi32(s0, shift), _mm_srai_epi32(s1, shift)),
                                              _mm_packs_epi32(_mm_srai_epi32(s2, shift), _mm_srai_epi32(s3, shift)));
        __m128i alpha = _mm_srli_epi32(four, 24);
        alpha = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 8));
        alpha = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * x), _mm_min_epu8(four, alpha));
    }
    return x;
}

// The pixels done by a vector loop: none for a count of taps without one.
template <typename... Args>
int addRowsVector(int taps, Args... args)
{
    switch (taps) {
    case 2: return addRowsVector<2>(args...);
    case 4: return addRowsVector<4>(args...);
    case 6: return addRowsVector<6>(args...);
    case 8: return addRowsVector<8>(args...);
    case 10: return addRowsVector<10>(args...);
    case 12: return addRowsVector<12>(args...);
    case 14: return addRowsVector<14>(args...);
    case 16: return addRowsVector<16>(args...);
    default: return 0;
    }
}
#endif

template <typename In>
void addRows(const In *const *rows, const int16_t *weights, const int32_t *pairs, int taps, int pixels, int shift,
             int16_t *out)
{
    int x = 0;
#ifdef __SSE2__
    x = addRowsVector(taps, rows, pairs, pixels, shift, out);
#else
    Q_UNUSED(pairs);
#endif
    for (; x < pixels; ++x)
        for (int c = 0; c < 4; ++c) {
            const int sum = (channel(rows, weights, taps, size_t(4 * x + c)) + (1 << (shift - 1))) >> shift;
            out[4 * x + c] = int16_t(std::clamp(sum, -32768, 32767));
        }
}

void addRows(const int16_t *const *rows, const int16_t *weights, const int32_t *pairs, int taps, int pixels,
             uint8_t *out)
{
    constexpr int shift = kWeightBits + kFractionBits;
    int x = 0;
#ifdef __SSE2__
    x = addRowsVector(taps, rows, pairs, pixels, out);
#else
    Q_UNUSED(pairs);
#endif
    for (; x < pixels; ++x) {
        uint8_t pixel[4];
        for (int c = 0; c < 4; ++c)
            pixel[c] = uint8_t(std::clamp(
                (channel(rows, weights, taps, size_t(4 * x + c)) + (1 << (shift - 1))) >> shift, 0, 255));
        for (int c = 0; c < 3; ++c)
            pixel[c] = std::min(pixel[c], pixel[3]);
        std::memcpy(out + 4 * x, pixel, 4);
    }
}

// Two rows of `pixels` sums become two columns of `turned`, at column x.
void turnPair(const int16_t *a, const int16_t *b, int pixels, int16_t *turned, size_t stride, int x)
{
    int j = 0;
#ifdef __SSE2__
    for (; j + 2 <= pixels; j += 2) {
        const __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + 4 * j));
        const __m128i other = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 4 * j));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(turned + size_t(j) * stride + 4 * size_t(x)),
                         _mm_unpacklo_epi64(two, other));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(turned + size_t(j + 1) * stride + 4 * size_t(x)),
                         _mm_unpackhi_epi64(two, other));
    }
#endif
    for (; j < pixels; ++j) {
        std::memcpy(turned + size_t(j) * stride + 4 * size_t(x), a + 4 * j, 8);
        std::memcpy(turned + size_t(j) * stride + 4 * size_t(x + 1), b + 4 * j, 8);
    }
}

// Sums of four channels, padded to whole pairs of pixels.
size_t sumsLength(int pixels)
{
    return size_t(pixels + 2) / 2 * 8;
}

// One separable resampling in two steps, each shared among the threads by
// runs of rows: the input's rows are added up along `across` into sums
// held turned a quarter, whose rows are then added up along `down` into the
// output's rows.
template <typename In, typename Out>
struct Pass {
    const In *input; // rows of four-channel pixels
    size_t inputStride; // elements
    Out *output;
    size_t outputStride;
    int shift; // the first step's sums to kFractionBits
    Axis across;
    Axis down;
    // The run along the input's rows the output needs.
    int start() const { return down.first.front(); }
    int length() const { return down.first.back() + down.taps - start(); }

    // Sums for columns [x0, x1) of the turned rows, x0 even; `pair` holds two
    // columns' sums before they are turned.
    void acrossColumns(int x0, int x1, int16_t *turned, size_t stride, int16_t *pair) const
    {
        const int p0 = start(), n = length();
        int16_t *columns[2] = {pair, pair + sumsLength(n)};
        std::vector<const In *> rows(size_t(across.taps));
        for (int x = x0; x < x1; ++x) {
            for (int t = 0; t < across.taps; ++t)
                rows[size_t(t)] = input + size_t(across.first[size_t(x)] + t) * inputStride + 4 * size_t(p0);
            const size_t at = size_t(x) * size_t(across.taps);
            addRows(rows.data(), across.weights.data() + at, across.pairs.empty() ? nullptr : &across.pairs[at / 2],
                    across.taps, n, shift, columns[x % 2]);
            if (x % 2 == 1 || x + 1 == x1)
                turnPair(columns[0], columns[1], n, turned, stride, x - x % 2);
        }
    }

    void downRows(int y0, int y1, const int16_t *turned, size_t stride) const
    {
        std::vector<const int16_t *> sums(size_t(down.taps));
        for (int y = y0; y < y1; ++y) {
            for (int t = 0; t < down.taps; ++t)
                sums[size_t(t)] = turned + size_t(down.first[size_t(y)] - start() + t) * stride;
            const size_t at = size_t(y) * size_t(down.taps);
            const int32_t *pairs = down.pairs.empty() ? nullptr : &down.pairs[at / 2];
            if constexpr (sizeof(Out) == 1)
                addRows(sums.data(), down.weights.data() + at, pairs, down.taps, across.outputs,
                        output + size_t(y) * outputStride);
            else
                addRows(sums.data(), down.weights.data() + at, pairs, down.taps, across.outputs, kWeightBits,
                        output + size_t(y) * outputStride);
        }
    }
};
}

ZoomScaler::ZoomScaler(const QImage &picture, double largestScale, int threads) : m_threads(std::max(threads, 1))
{
    for (int i = 1; i < m_threads; ++i)
        m_workers.emplace_back([this] { workerLoop(); });
    const QImage premultiplied = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (premultiplied.isNull())
        return;
    double copyScale = std::min(1.0, largestScale * kCopyMargin);
    if (copyScale > kCopyAtMost)
        copyScale = 1;
    m_copyWidth = std::max(1, int(std::lround(picture.width() * copyScale)));
    m_copyHeight = std::max(1, int(std::lround(picture.height() * copyScale)));
    // The copy turned: row c holds the copy's column c, top to bottom. Made
    // like a frame, with the picture's rows added up first (down), then the
    // turned sums' rows (across).
    m_copyStride = sumsLength(m_copyHeight);
    m_copy.assign(size_t(m_copyWidth) * m_copyStride, 0);
    Pass<uchar, int16_t> pass{premultiplied.constBits(),
                              size_t(premultiplied.bytesPerLine()),
                              m_copy.data(),
                              m_copyStride,
                              kWeightBits - kFractionBits,
                              axisTaps(m_copyHeight, picture.height(), 0, double(m_copyHeight) / picture.height()),
                              axisTaps(m_copyWidth, picture.width(), 0, double(m_copyWidth) / picture.width())};
    run(pass);
    m_sums = {}; // the picture's sums are far more than a frame's
}

ZoomScaler::~ZoomScaler()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread &worker : m_workers)
        worker.join();
}

int ZoomScaler::threadsFor(int cores)
{
    return std::clamp(cores / 4, 1, 4);
}

void ZoomScaler::draw(QImage &frame, const QRectF &rect)
{
    if (m_copy.empty()) {
        frame.fill(Qt::black);
        return;
    }
    // The copy's rows are its columns: across adds them up first.
    Pass<int16_t, uchar> pass{m_copy.data(),
                              m_copyStride,
                              frame.bits(),
                              size_t(frame.bytesPerLine()),
                              kWeightBits,
                              axisTaps(frame.width(), m_copyWidth, rect.x(), rect.width() / m_copyWidth),
                              axisTaps(frame.height(), m_copyHeight, rect.y(), rect.height() / m_copyHeight)};
    run(pass);
}

template <typename P>
void ZoomScaler::run(const P &pass)
{
    // Sized here, so that no worker allocates.
    const size_t stride = sumsLength(pass.across.outputs);
    const size_t turned = size_t(pass.length()) * stride;
    if (m_sums.size() < turned + size_t(m_threads) * 2 * sumsLength(pass.length()))
        m_sums.resize(turned + size_t(m_threads) * 2 * sumsLength(pass.length()));
    // Runs of whole column pairs, so that no pair is split between threads.
    const int pairs = (pass.across.outputs + 1) / 2;
    runBands(m_threads, [&](int band) {
        const int x0 = 2 * (pairs * band / m_threads), x1 = std::min(2 * (pairs * (band + 1) / m_threads), pass.across.outputs);
        pass.acrossColumns(x0, x1, m_sums.data(), stride, m_sums.data() + turned + size_t(band) * 2 * sumsLength(pass.length()));
    });
    runBands(m_threads, [&](int band) {
        pass.downRows(pass.down.outputs * band / m_threads, pass.down.outputs * (band + 1) / m_threads, m_sums.data(), stride);
    });
}

void ZoomScaler::runBands(int bands, const std::function<void(int)> &body)
{
    std::unique_lock lock(m_mutex);
    m_body = &body;
    m_bands = bands;
    m_nextBand = 0;
    m_doneBands = 0;
    m_wake.notify_all();
    while (m_nextBand < m_bands) {
        const int band = m_nextBand++;
        lock.unlock();
        body(band);
        lock.lock();
        ++m_doneBands;
    }
    m_finished.wait(lock, [this] { return m_doneBands == m_bands; });
    m_body = nullptr;
}

void ZoomScaler::workerLoop()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_stopping || (m_body && m_nextBand < m_bands); });
        if (m_stopping)
            return;
        const int band = m_nextBand++;
        const std::function<void(int)> &body = *m_body;
        lock.unlock();
        body(band);
        lock.lock();
        if (++m_doneBands == m_bands)
            m_finished.notify_all();
    }
}
