#pragma once
#include "RowModel.h"

#include <QStringList>

// One role of every row of a row model, as text, in order.
inline QStringList rowColumn(const RowModel *model, const QByteArray &role)
{
    QStringList column;
    for (int row = 0; row < model->count(); ++row)
        column.append(model->value(row, role).toString());
    return column;
}
