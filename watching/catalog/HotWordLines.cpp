#include "HotWordLines.h"

#include <QFontMetricsF>

#include <cmath>

void HotWordLines::setWords(const QStringList &words)
{
    if (words == m_words)
        return;
    m_words = words;
    breakLines();
}

void HotWordLines::setWidth(qreal width)
{
    if (width == m_width)
        return;
    m_width = width;
    emit metricsChanged();
    breakLines();
}

void HotWordLines::setFont(const QFont &font)
{
    if (font == m_font)
        return;
    m_font = font;
    emit metricsChanged();
    breakLines();
}

void HotWordLines::setSpacing(qreal spacing)
{
    if (spacing == m_spacing)
        return;
    m_spacing = spacing;
    emit metricsChanged();
    breakLines();
}

void HotWordLines::breakLines()
{
    const int before = count();
    beginResetModel();
    m_starts.clear();
    // Nothing is laid out before the page has a width.
    if (m_width > 0) {
        const QFontMetricsF metrics(m_font);
        qreal x = 0;
        for (qsizetype i = 0; i < m_words.size(); ++i) {
            // Rounded up, with a pixel to spare: a drawn word is never wider.
            const qreal width = std::ceil(metrics.horizontalAdvance(m_words.at(i))) + 1;
            // As a flow does: a word that does not fit starts a line; a
            // word wider than the line stands alone on it.
            if (m_starts.isEmpty() || x + m_spacing + width > m_width) {
                m_starts.append(i);
                x = width;
            } else {
                x += m_spacing + width;
            }
        }
    }
    endResetModel();
    if (count() != before)
        emit countChanged();
}

QStringList HotWordLines::line(int row) const
{
    if (row < 0 || row >= count())
        return {};
    const qsizetype first = m_starts.at(row);
    const qsizetype end = row + 1 < count() ? m_starts.at(row + 1) : m_words.size();
    return m_words.mid(first, end - first);
}

QVariant HotWordLines::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || role != WordsRole)
        return {};
    return line(index.row());
}

QHash<int, QByteArray> HotWordLines::roleNames() const
{
    return {{WordsRole, "words"}};
}
