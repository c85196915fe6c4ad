/*
 * Serves rows to a view through a reader function, holding only the role names, the row count and
 * the reader. reset() starts the view over, while append() announces just the added rows.
 */
#include "RowModel.h"

RowModel::RowModel(const QList<QByteArray> &roles, QObject *parent) : QAbstractListModel(parent), m_roles(roles)
{
}

void RowModel::reset(int count, Reader reader)
{
    const bool counted = count != m_count;
    beginResetModel();
    m_count = count;
    m_reader = std::move(reader);
    endResetModel();
    if (counted)
        emit countChanged();
}

void RowModel::append(int count, Reader reader)
{
    if (count < m_count) {
        reset(count, std::move(reader));
        return;
    }
    // With an equal count the reader is swapped silently: views are not told to read their rows
    // again.
    m_reader = std::move(reader);
    if (count == m_count)
        return;
    // The last index is inclusive: growing from 20 to 30 rows announces 20 to 29.
    beginInsertRows({}, m_count, count - 1);
    m_count = count;
    endInsertRows();
    emit countChanged();
}

QVariant RowModel::value(int row, const QByteArray &role) const
{
    const qsizetype at = m_roles.indexOf(role);
    if (at < 0 || row < 0 || row >= m_count || !m_reader)
        return {};
    return m_reader(row, int(at));
}

QVariant RowModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || !m_reader)
        return {};
    // Undoes the numbering of roleNames(), where the first role is UserRole + 1, giving the reader
    // a position from 0.
    const int at = role - (Qt::UserRole + 1);
    if (at < 0 || at >= m_roles.size())
        return {};
    return m_reader(index.row(), at);
}

QHash<int, QByteArray> RowModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + 1 + i, m_roles.at(i));
    return names;
}
