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
#include <immintrin.h>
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

// The window, tabulated: a frame's taps ask for some ten thousand values,
// which the table gives far closer than the weights' own rounding.
double lanczos(double x)
{
    constexpr int steps = 1024; // a lobe
    static const std::vector<double> table = [] {
        std::vector<double> values(size_t(kLobes * steps) + 2, 0.0);
        values[0] = 1;
        for (size_t i = 1; i <= size_t(kLobes * steps); ++i) {
            const double px = M_PI * double(i) / steps;
            values[i] = kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
        }
        return values;
    }();
    x = std::abs(x) * steps;
    if (x >= kLobes * steps)
        return 0;
    const size_t i = size_t(x);
    const double f = x - double(i);
    return table[i] + f * (table[i + 1] - table[i]);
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

// Adding up `taps` rows of four-channel pixels, weighted: rows top,
// top + stride, ...; 8-bit channels (the picture) or 16-bit sums, into
// 16-bit sums (shifted right by `shift`) or into premultiplied 8-bit pixels
// (from sums, shifted by all their fractional bits, colours kept within
// their alpha). The vector loops fix the number of taps, so that the rows and
// weights stay in registers, and each returns the pixel it stopped at; every
// path gives the same bits.
template <typename In>
int channel(const In *top, size_t stride, const int16_t *weights, int taps, size_t at)
{
    int sum = 0;
    for (int t = 0; t < taps; ++t)
        sum += weights[t] * top[size_t(t) * stride + at];
    return sum;
}

#ifdef __SSE2__
template <int Taps, typename In>
int addRowsSse2(int x, const In *top, size_t stride, const int32_t *pairs, int pixels, int shift, int16_t *out)
{
    const __m128i round = _mm_set1_epi32(1 << (shift - 1));
    __m128i weight[Taps / 2];
    for (int t = 0; t < Taps / 2; ++t)
        weight[t] = _mm_set1_epi32(pairs[t]);
    for (; x + 2 <= pixels; x += 2) {
        // Two pixels, two rows at a time: a0 b0 a1 b1 ... against w0 w1.
        __m128i lo = round, hi = round;
        for (int t = 0; t < Taps; t += 2) {
            __m128i a, b;
            if constexpr (sizeof(In) == 1) {
                a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(top + t * stride + 4 * x)),
                                      _mm_setzero_si128());
                b = _mm_unpacklo_epi8(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i *>(top + (t + 1) * stride + 4 * x)),
                    _mm_setzero_si128());
            } else {
                a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(top + t * stride + 4 * x));
                b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(top + (t + 1) * stride + 4 * x));
            }
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), weight[t / 2]));
            hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), weight[t / 2]));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * x),
                         _mm_packs_epi32(_mm_srai_epi32(lo, shift), _mm_srai_epi32(hi, shift)));
    }
    return x;
}

template <int Taps>
int addRowsSse2(int x, const int16_t *top, size_t stride, const int32_t *pairs, int pixels, uint8_t *out)
{
    constexpr int shift = kWeightBits + kFractionBits;
    const __m128i round = _mm_set1_epi32(1 << (shift - 1));
    __m128i weight[Taps / 2];
    for (int t = 0; t < Taps / 2; ++t)
        weight[t] = _mm_set1_epi32(pairs[t]);
    for (; x + 4 <= pixels; x += 4) {
        __m128i s0 = round, s1 = round, s2 = round, s3 = round;
        for (int t = 0; t < Taps; t += 2) {
            const int16_t *a = top + t * stride + 4 * x, *b = a + stride;
            const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a));
            const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
            const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + 8));
            const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 8));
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

// The same with twice the width. AVX2 works in two 128-bit halves, so four
// pixels come out as 0 2 and 1 3 before packing puts them back in order.
template <int Taps, typename In>
__attribute__((target("avx2"))) int addRowsAvx2(int x, const In *top, size_t stride, const int32_t *pairs,
                                                 int pixels, int shift, int16_t *out)
{
    const __m256i round = _mm256_set1_epi32(1 << (shift - 1));
    const __m128i count = _mm_cvtsi32_si128(shift);
    __m256i weight[Taps / 2];
    for (int t = 0; t < Taps / 2; ++t)
        weight[t] = _mm256_set1_epi32(pairs[t]);
    for (; x + 4 <= pixels; x += 4) {
        __m256i lo = round, hi = round;
        for (int t = 0; t < Taps; t += 2) {
            __m256i a, b;
            if constexpr (sizeof(In) == 1) {
                a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(top + t * stride + 4 * x)));
                b = _mm256_cvtepu8_epi16(
                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(top + (t + 1) * stride + 4 * x)));
            } else {
                a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(top + t * stride + 4 * x));
                b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(top + (t + 1) * stride + 4 * x));
            }
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), weight[t / 2]));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), weight[t / 2]));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 4 * x),
                            _mm256_packs_epi32(_mm256_sra_epi32(lo, count), _mm256_sra_epi32(hi, count)));
    }
    return x;
}

template <int Taps>
__attribute__((target("avx2"))) int addRowsAvx2(int x, const int16_t *top, size_t stride, const int32_t *pairs,
                                                 int pixels, uint8_t *out)
{
    constexpr int shift = kWeightBits + kFractionBits;
    const __m256i round = _mm256_set1_epi32(1 << (shift - 1));
    __m256i weight[Taps / 2];
    for (int t = 0; t < Taps / 2; ++t)
        weight[t] = _mm256_set1_epi32(pairs[t]);
    for (; x + 8 <= pixels; x += 8) {
        __m256i s0 = round, s1 = round, s2 = round, s3 = round;
        for (int t = 0; t < Taps; t += 2) {
            const int16_t *a = top + t * stride + 4 * x, *b = a + stride;
            const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a));
            const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b));
            const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + 16));
            const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + 16));
            s0 = _mm256_add_epi32(s0, _mm256_madd_epi16(_mm256_unpacklo_epi16(a0, b0), weight[t / 2]));
            s1 = _mm256_add_epi32(s1, _mm256_madd_epi16(_mm256_unpackhi_epi16(a0, b0), weight[t / 2]));
            s2 = _mm256_add_epi32(s2, _mm256_madd_epi16(_mm256_unpacklo_epi16(a1, b1), weight[t / 2]));
            s3 = _mm256_add_epi32(s3, _mm256_madd_epi16(_mm256_unpackhi_epi16(a1, b1), weight[t / 2]));
        }
        // Pixels 0 1 4 5 | 2 3 6 7 after packing, put in order.
        const __m256i eight = _mm256_permute4x64_epi64(
            _mm256_packus_epi16(_mm256_packs_epi32(_mm256_srai_epi32(s0, shift), _mm256_srai_epi32(s1, shift)),
                                _mm256_packs_epi32(_mm256_srai_epi32(s2, shift), _mm256_srai_epi32(s3, shift))),
            0xd8);
        __m256i alpha = _mm256_srli_epi32(eight, 24);
        alpha = _mm256_or_si256(alpha, _mm256_slli_epi32(alpha, 8));
        alpha = _mm256_or_si256(alpha, _mm256_slli_epi32(alpha, 16));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 4 * x), _mm256_min_epu8(eight, alpha));
    }
    return x;
}

const bool kHaveAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));

// Runs the vector loops for this count of taps, the wider first; returns
// the pixel they stopped at (0 for a count they do not cover).
template <typename... Args>
int addRowsVector(int taps, Args... args)
{
    int x = 0;
    switch (taps) {
#define ZOOM_TAPS(n)                                                                                                   \
    case n:                                                                                                            \
        if (kHaveAvx2)                                                                                                 \
            x = addRowsAvx2<n>(x, args...);                                                                            \
        return addRowsSse2<n>(x, args...);
        ZOOM_TAPS(2)
        ZOOM_TAPS(4)
        ZOOM_TAPS(6)
        ZOOM_TAPS(8)
        ZOOM_TAPS(10)
        ZOOM_TAPS(12)
        ZOOM_TAPS(14)
        ZOOM_TAPS(16)
#undef ZOOM_TAPS
    default:
        return 0;
    }
}
#endif

template <typename In>
void addRows(const In *top, size_t stride, const int16_t *weights, const int32_t *pairs, int taps, int pixels,
             int shift, int16_t *out)
{
    int x = 0;
#ifdef __SSE2__
    x = addRowsVector(taps, top, stride, pairs, pixels, shift, out);
#else
    Q_UNUSED(pairs);
#endif
    for (; x < pixels; ++x)
        for (int c = 0; c < 4; ++c) {
            const int sum = (channel(top, stride, weights, taps, size_t(4 * x + c)) + (1 << (shift - 1))) >> shift;
            out[4 * x + c] = int16_t(std::clamp(sum, -32768, 32767));
        }
}

void addRows(const int16_t *top, size_t stride, const int16_t *weights, const int32_t *pairs, int taps, int pixels,
             uint8_t *out)
{
    constexpr int shift = kWeightBits + kFractionBits;
    int x = 0;
#ifdef __SSE2__
    x = addRowsVector(taps, top, stride, pairs, pixels, out);
#else
    Q_UNUSED(pairs);
#endif
    for (; x < pixels; ++x) {
        uint8_t pixel[4];
        for (int c = 0; c < 4; ++c)
            pixel[c] = uint8_t(std::clamp(
                (channel(top, stride, weights, taps, size_t(4 * x + c)) + (1 << (shift - 1))) >> shift, 0, 255));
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
        for (int x = x0; x < x1; ++x) {
            const size_t at = size_t(x) * size_t(across.taps);
            addRows(input + size_t(across.first[size_t(x)]) * inputStride + 4 * size_t(p0), inputStride,
                    across.weights.data() + at, across.pairs.empty() ? nullptr : &across.pairs[at / 2], across.taps, n,
                    shift, columns[x % 2]);
            if (x % 2 == 1 || x + 1 == x1)
                turnPair(columns[0], columns[1], n, turned, stride, x - x % 2);
        }
    }

    void downRows(int y0, int y1, const int16_t *turned, size_t stride) const
    {
        for (int y = y0; y < y1; ++y) {
            const int16_t *top = turned + size_t(down.first[size_t(y)] - start()) * stride;
            const size_t at = size_t(y) * size_t(down.taps);
            const int32_t *pairs = down.pairs.empty() ? nullptr : &down.pairs[at / 2];
            if constexpr (sizeof(Out) == 1)
                addRows(top, stride, down.weights.data() + at, pairs, down.taps, across.outputs,
                        output + size_t(y) * outputStride);
            else
                addRows(top, stride, down.weights.data() + at, pairs, down.taps, across.outputs, kWeightBits,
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
    // Sized here, so that no worker allocates: the turned sums, then two
    // columns' sums for each thread.
    const size_t stride = sumsLength(pass.across.outputs);
    const size_t turned = size_t(pass.length()) * stride;
    const size_t columns = 2 * sumsLength(pass.length());
    if (m_sums.size() < turned + size_t(m_threads) * columns)
        m_sums.resize(turned + size_t(m_threads) * columns);
    int16_t *sums = m_sums.data();
    // Runs of whole column pairs, so that no pair is split between threads.
    const int pairs = (pass.across.outputs + 1) / 2;
    runBands(m_threads, [&](int band) {
        const int x0 = 2 * (pairs * band / m_threads);
        const int x1 = std::min(2 * (pairs * (band + 1) / m_threads), pass.across.outputs);
        pass.acrossColumns(x0, x1, sums, stride, sums + turned + size_t(band) * columns);
    });
    const int rows = pass.down.outputs;
    runBands(m_threads, [&](int band) {
        pass.downRows(rows * band / m_threads, rows * (band + 1) / m_threads, sums, stride);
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
