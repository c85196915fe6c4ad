#pragma once
#include <QAbstractListModel>
#include <QFont>
#include <QList>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The hot words broken into lines that fit the page's width, in order, like
// a flow of buttons: a list view over it makes items only for the lines on
// screen, however many words the service sends. The page gives the width,
// the words' font and the gap between words; role "words" holds one line's.
class HotWordLines : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the catalog")
    Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY metricsChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY metricsChanged)
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY metricsChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { WordsRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    void setWords(const QStringList &words);
    qreal width() const noexcept { return m_width; }
    void setWidth(qreal width);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    qreal spacing() const noexcept { return m_spacing; }
    void setSpacing(qreal spacing);
    int count() const { return int(m_starts.size()); }
    // The words of one line.
    QStringList line(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : count(); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void metricsChanged();
    void countChanged();

private:
    void breakLines();

    QStringList m_words;
    qreal m_width = 0;
    QFont m_font;
    qreal m_spacing = 0;
    QList<qsizetype> m_starts; // the first word of each line
};
