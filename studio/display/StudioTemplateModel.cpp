/*
 * Serves a flat list of prompt templates to views, replacing it as a whole through a model reset
 * when it differs.
 */
#include "StudioTemplateModel.h"

void StudioTemplateModel::setTemplates(const QList<StudioPrompt> &templates)
{
    if (templates == m_templates)
        return;
    beginResetModel();
    m_templates = templates;
    endResetModel();
}

int StudioTemplateModel::rowCount(const QModelIndex &parent) const
{
    // The list has no nested rows, so a valid parent has none.
    return parent.isValid() ? 0 : int(m_templates.size());
}

QVariant StudioTemplateModel::data(const QModelIndex &index, int role) const
{
    // Rejects stale or foreign indexes before at(), which requires a row in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const StudioPrompt &prompt = m_templates.at(index.row());
    switch (role) {
    case LabelRole:
        return prompt.label;
    case TextRole:
        return prompt.text;
    default:
        return {};
    }
}

QHash<int, QByteArray> StudioTemplateModel::roleNames() const
{
    return {{LabelRole, "label"}, {TextRole, "text"}};
}
