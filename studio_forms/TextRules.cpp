/*
 * Counts and cuts text by scalars or by graphemes, and fits an edit into a limit at the cursor.
 * The grapheme functions take their boundaries from graphemeEnds, whose offsets are UTF-16 units,
 * as QString's left and mid expect, while the scalar functions walk the string themselves.
 * fitAtCursor picks one of the two measures and uses it for both counting and cutting.
 */
#include "TextRules.h"

#include <QList>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utypes.h>

#include <memory>

namespace {
// The UTF-16 offsets of the grapheme boundaries after each cluster, up to
// `limit` clusters (all when negative).
QList<qsizetype> graphemeEnds(const QString &text, qsizetype limit)
{
    QList<qsizetype> ends;
    if (text.isEmpty() || limit == 0)
        return ends;
    UErrorCode status = U_ZERO_ERROR;
    // The iterator reads the string's own buffer without copying it, so text must stay alive and
    // unchanged until it closes.
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> iterator(
        ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), &status),
        &ubrk_close);
    if (U_FAILURE(status) || !iterator) {
        // Without ICU's tables every code unit stands alone: never worse than a cut inside a pair.
        for (qsizetype i = 1; i <= text.size() && (limit < 0 || ends.size() < limit); ++i)
            ends.append(i);
        return ends;
    }
    ubrk_first(iterator.get());
    for (int32_t end = ubrk_next(iterator.get()); end != UBRK_DONE; end = ubrk_next(iterator.get())) {
        // An e with a combining accent, then x, gives 2 and 3.
        ends.append(end);
        if (limit >= 0 && ends.size() >= limit)
            break;
    }
    return ends;
}
}

namespace TextRules {

qsizetype scalarCount(const QString &text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An unpaired surrogate falls through and counts as one.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

QString scalarPrefix(qsizetype n, const QString &text)
{
    if (n <= 0)
        return QString();
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Tested before the next scalar is read, so the cut falls between scalars, not inside a
        // surrogate pair.
        if (count == n)
            return text.left(i);
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return text;
}

qsizetype graphemeCount(const QString &text)
{
    return graphemeEnds(text, -1).size();
}

QString graphemePrefix(qsizetype n, const QString &text)
{
    if (n <= 0)
        return QString();
    const QList<qsizetype> ends = graphemeEnds(text, n);
    if (ends.size() < n)
        return text;
    return text.left(ends.last());
}

Fitted fitAtCursor(const QString &text, qsizetype cursor, qsizetype limit, bool graphemes)
{
    const auto count = [graphemes](const QString &part) { return graphemes ? graphemeCount(part) : scalarCount(part); };
    const auto prefix = [graphemes](qsizetype n, const QString &part) {
        return graphemes ? graphemePrefix(n, part) : scalarPrefix(n, part);
    };
    if (count(text) <= limit)
        return {text, qBound(qsizetype(0), cursor, text.size())};
    cursor = qBound(qsizetype(0), cursor, text.size());
    const QString tail = text.mid(cursor);
    // With limit 6, "abXYcde" and the cursor at 4, the tail "cde" leaves room for 3, so "abX" is
    // kept before it and the cursor goes to 3.
    const qsizetype room = limit - count(tail);
    if (room < 0) {
        // Not an edit at the cursor: keep the start.
        const QString kept = prefix(limit, text);
        return {kept, qMin(cursor, kept.size())};
    }
    const QString head = prefix(room, text.left(cursor));
    QString kept = head + tail;
    // A character joined across the cut may count differently: the limit holds anyway.
    if (count(kept) > limit)
        kept = prefix(limit, kept);
    return {kept, qMin(head.size(), kept.size())};
}

bool isNumberGrapheme(const QString &grapheme)
{
    if (grapheme.isEmpty())
        return false;
    char32_t first = grapheme.at(0).unicode();
    if (grapheme.at(0).isHighSurrogate() && grapheme.size() > 1 && grapheme.at(1).isLowSurrogate())
        first = QChar::surrogateToUcs4(grapheme.at(0), grapheme.at(1));
    // Just the first scalar decides, so a digit with a combining mark passes whole.
    return u_getIntPropertyValue(UChar32(first), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Numerals such as 三 or ½ pass too, so the result need not parse as a decimal number.
QString digitsOnly(const QString &text)
{
    QString kept;
    qsizetype start = 0;
    for (qsizetype end : graphemeEnds(text, -1)) {
        const QString grapheme = text.mid(start, end - start);
        if (isNumberGrapheme(grapheme))
            kept += grapheme;
        start = end;
    }
    return kept;
}

}
