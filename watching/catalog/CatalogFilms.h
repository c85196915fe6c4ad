#pragma once
#include "Models.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The films of one list, in reply order, for a lazy grid: the view creates
// only the cards it shows. The caption depends on the list's source.
class CatalogFilms : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its list screen")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        FilmRole = Qt::UserRole + 1,
        IdRole,
        TitleRole,
        CoverRole,
        TagsRole,
        CountRole,
        LastEpisodeRole,
        PositionRole,
        CaptionRole,
    };

    explicit CatalogFilms(QString source, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_films.size()); }
    const QList<Film> &films() const noexcept { return m_films; }
    const Film &at(int row) const { return m_films.at(row); }

    void append(const QList<Film> &films);
    void clear();

    // The card's second line, by source.
    static QString caption(const QString &source, const Film &film);

signals:
    void countChanged();

private:
    QString m_source;
    QList<Film> m_films;
};
