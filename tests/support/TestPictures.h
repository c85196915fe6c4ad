/*
 * Builds a PNG in memory from its signature and three chunks, computing each length and CRC, so
 * that a reader meets well-formed chunks and a declared size of its caller's choosing.
 */
#pragma once
// Pictures written byte by byte, for the tests of what reads pictures.
#include <QByteArray>

namespace TestPictures {

inline quint32 crc32Of(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        // The cast keeps a byte above 0x7f from sign-extending into the upper bits.
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A valid PNG header declaring a picture far larger than its few bytes.
inline QByteArray hugePng(quint32 side)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    const auto chunk = [&png](const QByteArray &type, const QByteArray &data) {
        const quint32 length = quint32(data.size());
        const char lengthBytes[4] = {char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
        png.append(lengthBytes, 4);
        // The CRC covers the type and data but not the length, as PNG requires.
        const QByteArray body = type + data;
        png.append(body);
        const quint32 crc = crc32Of(body);
        const char crcBytes[4] = {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
        png.append(crcBytes, 4);
    };
    QByteArray header;
    for (quint32 value : {side, side}) {
        header.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
    }
    // Bit depth 8 and colour type 6 (RGBA), then compression, filter and interlace methods 0.
    header.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
    chunk("IHDR", header);
    chunk("IDAT", QByteArray::fromHex("789c030000000001"));
    chunk("IEND", QByteArray());
    return png;
}

}
