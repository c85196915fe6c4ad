/*
 * Presents a growing list of films to a Qt view, with roles for a film's fields, the whole film
 * and a caption built on demand. Rows are added at the end by append or dropped all at once by
 * clear; both bracket the change to m_films with the model's begin and end calls, then emit
 * countChanged. The source given at construction picks the caption's wording and stays the same
 * for the model's life.
 */
#include "CatalogFilms.h"

CatalogFilms::CatalogFilms(QString source, QObject *parent)
    : QAbstractListModel(parent), m_source(std::move(source))
{
}

int CatalogFilms::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a film, and films have no child rows.
    return parent.isValid() ? 0 : int(m_films.size());
}

QVariant CatalogFilms::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_films.size())
        return {};
    const Film &film = m_films.at(index.row());
    switch (role) {
    case FilmRole: return QVariant::fromValue(film);
    case IdRole: return film.id;
    case Qt::DisplayRole:
    case TitleRole: return film.title;
    case CoverRole: return film.cover;
    case TagsRole: return film.tags;
    case CountRole: return film.count;
    case LastEpisodeRole: return film.lastEpisode;
    case PositionRole: return film.position;
    case CaptionRole: return caption(m_source, film);
    default: return {};
    }
}

QHash<int, QByteArray> CatalogFilms::roleNames() const
{
    return {
        {FilmRole, "film"},
        {IdRole, "filmId"},
        {TitleRole, "title"},
        {CoverRole, "cover"},
        {TagsRole, "tags"},
        {CountRole, "episodeCount"},
        {LastEpisodeRole, "lastEpisode"},
        {PositionRole, "position"},
        {CaptionRole, "caption"},
    };
}

void CatalogFilms::append(const QList<Film> &films)
{
    // An empty batch would put the last row before the first, a range beginInsertRows does not
    // accept.
    if (films.isEmpty())
        return;
    const int first = int(m_films.size());
    // The last row is inclusive: with 20 films held and 10 added, rows 20 to 29 are announced.
    beginInsertRows({}, first, first + int(films.size()) - 1);
    m_films.append(films);
    endInsertRows();
    emit countChanged();
}

void CatalogFilms::clear()
{
    if (m_films.isEmpty())
        return;
    beginResetModel();
    m_films.clear();
    endResetModel();
    emit countChanged();
}

QString CatalogFilms::caption(const QString &source, const Film &film)
{
    if (source == QLatin1String("/history"))
        return QStringLiteral("看到第 ") + QString::number(film.lastEpisode) + QStringLiteral(" 集");
    if (source == QLatin1String("/purchases"))
        return QStringLiteral("已购第 ") + QString::number(film.lastEpisode) + QStringLiteral(" 集");
    return QStringLiteral("全 ") + QString::number(film.count) + QStringLiteral(" 集");
}
