#pragma once
#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The rows of a list whose length the service decides, read from the
// owner's data only when a view asks for them: a ListView over it makes
// items for the rows on screen, and no row becomes a QML value before.
class RowModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Screens own their row models")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    // The value of one role (its position in the role names) of one row.
    using Reader = std::function<QVariant(int row, int role)>;

    explicit RowModel(const QList<QByteArray> &roles, QObject *parent = nullptr);

    // Replaces every row; the reader holds (a shared copy of) what it reads.
    void reset(int count, Reader reader);
    // More rows after those held, which the new reader reads as before: a
    // view keeps its place and items. Fewer rows than held reset instead.
    void append(int count, Reader reader);
    int count() const noexcept { return m_count; }
    // The value of the role with this name, for tests and the owner.
    QVariant value(int row, const QByteArray &role) const;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_count; }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<QByteArray> m_roles;
    int m_count = 0;
    Reader m_reader;
};
