#pragma once
#include "StudioDisplay.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// A tool's prompt templates as a list model (roles "label" and "text"), so
// a view creates items only for the rows on screen, however long the
// service's list is.
class StudioTemplateModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Forms own their template models")
public:
    enum Role { LabelRole = Qt::UserRole + 1, TextRole };

    using QAbstractListModel::QAbstractListModel;

    const QList<StudioPrompt> &templates() const noexcept { return m_templates; }
    // Resets the model only when the list differs.
    void setTemplates(const QList<StudioPrompt> &templates);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<StudioPrompt> m_templates;
};
