#pragma once
#include <QString>

// The three ways the forms count text. Scalars are code points (a surrogate
// pair is one); graphemes are the characters a user sees (extended grapheme
// clusters, by ICU); a number character is a grapheme whose first scalar has
// a Unicode Numeric_Type (digits of any script, CJK numerals, fractions...).
namespace TextRules {
qsizetype scalarCount(const QString &text);
// The first n scalars; may split a character made of several scalars.
QString scalarPrefix(qsizetype n, const QString &text);

qsizetype graphemeCount(const QString &text);
// The first n graphemes.
QString graphemePrefix(qsizetype n, const QString &text);

// An edit that may run past a field's limit, as the field keeps it: what was
// typed past the limit is dropped at the cursor, the text after the cursor
// stays, and the cursor stays behind what was kept. `graphemes` counts
// graphemes, otherwise scalars.
struct Fitted {
    QString text;
    qsizetype cursor = 0;
};
Fitted fitAtCursor(const QString &text, qsizetype cursor, qsizetype limit, bool graphemes);

// True when the first scalar of the grapheme has a Numeric_Type other than None.
bool isNumberGrapheme(const QString &grapheme);
// Keeps the number graphemes, in order.
QString digitsOnly(const QString &text);
}
