/*
 * Keeps the service's changing data in one SQLite file and gives the endpoints a small query
 * interface over it. open() has to succeed first: it prepares the folder and file, opens a
 * connection of its own and creates the tables. exec(), rows() and value() all run through
 * prepared(), which binds the values and logs a failure; callers then see false, an empty list or
 * the fallback. Transaction groups such calls with savepoints, which lets one be opened inside
 * another.
 */
#include "ServiceDatabase.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {
// What users change; the catalogue and the media are generated, not stored.
const char *const schema[] = {
    // Accounts, their sessions, coins and membership.
    "CREATE TABLE IF NOT EXISTS accounts (username TEXT PRIMARY KEY, password TEXT NOT NULL,"
    " public_id INTEGER NOT NULL UNIQUE, nickname TEXT NOT NULL, bio TEXT NOT NULL DEFAULT '',"
    " avatar_key TEXT NOT NULL DEFAULT '', invite_code TEXT NOT NULL DEFAULT '', own_invite_code TEXT NOT NULL,"
    " vip_until INTEGER NOT NULL DEFAULT 0, coins INTEGER NOT NULL DEFAULT 0, latest_token TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE IF NOT EXISTS tokens (token TEXT PRIMARY KEY, username TEXT NOT NULL)",
    // Watching: unlocked episodes, progress, the personal lists (latest has the highest id), comments.
    "CREATE TABLE IF NOT EXISTS unlocked (username TEXT NOT NULL, film INTEGER NOT NULL, ep INTEGER NOT NULL,"
    " PRIMARY KEY (username, film, ep))",
    "CREATE TABLE IF NOT EXISTS progress (username TEXT NOT NULL, film INTEGER NOT NULL, ep INTEGER NOT NULL,"
    " seconds INTEGER NOT NULL, PRIMARY KEY (username, film))",
    "CREATE TABLE IF NOT EXISTS film_lists (id INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT NOT NULL,"
    " list TEXT NOT NULL, film INTEGER NOT NULL, ep INTEGER NOT NULL DEFAULT 0, UNIQUE (username, list, film))",
    "CREATE INDEX IF NOT EXISTS film_lists_by_film ON film_lists (list, film)",
    "CREATE TABLE IF NOT EXISTS comments (id INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT NOT NULL,"
    " film INTEGER NOT NULL, ep INTEGER NOT NULL, content TEXT NOT NULL, created_at INTEGER NOT NULL)",
    // Commerce: orders (oldest has the lowest seq) and the invite rewards credited.
    "CREATE TABLE IF NOT EXISTS orders (seq INTEGER PRIMARY KEY AUTOINCREMENT, number TEXT NOT NULL UNIQUE,"
    " username TEXT NOT NULL, kind TEXT NOT NULL, plan_id INTEGER NOT NULL, plan_name TEXT NOT NULL,"
    " amount INTEGER NOT NULL, status TEXT NOT NULL, channel TEXT NOT NULL, created_at TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS invite_rewards (invitee TEXT PRIMARY KEY, inviter TEXT NOT NULL,"
    " coins INTEGER NOT NULL, vip_days INTEGER NOT NULL, created_at TEXT NOT NULL)",
    // Mine: the support chat by visitor, redeemed codes.
    "CREATE TABLE IF NOT EXISTS chat_messages (id INTEGER PRIMARY KEY AUTOINCREMENT, visitor TEXT NOT NULL,"
    " sender TEXT NOT NULL, content TEXT NOT NULL, time TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS chat_messages_by_visitor ON chat_messages (visitor, id)",
    "CREATE TABLE IF NOT EXISTS chat_visitors (visitor TEXT PRIMARY KEY, unanswered INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS redeemed (username TEXT NOT NULL, code TEXT NOT NULL, PRIMARY KEY (username, code))",
};

// Shared by all instances in the process, because Qt looks connections up by name and a repeated
// name would replace the earlier connection. Relaxed order is enough, as only the uniqueness of
// each number matters.
QAtomicInteger<quint64> connections;

// Binds the values to the "?" marks by position, so their order must follow the statement. After
// false the query holds no result to read.
bool prepared(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    if (!query.prepare(sql)) {
        qWarning("ServiceDatabase: %s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
        return false;
    }
    // A null QString binds as NULL; here text is never missing, at most empty.
    for (const QVariant &value : values) {
        // A NULL would be refused by NOT NULL columns such as content, and a condition such as
        // visitor = NULL matches no row.
        const bool nullText = value.typeId() == QMetaType::QString && value.toString().isNull();
        query.addBindValue(nullText ? QVariant(QStringLiteral("")) : value);
    }
    if (!query.exec()) {
        qWarning("ServiceDatabase: %s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
        return false;
    }
    return true;
}
}

ServiceDatabase::~ServiceDatabase()
{
    // The name is set only in open(), so an empty one means there is no connection to remove.
    if (m_connection.isEmpty())
        return;
    m_db.close();
    // Qt needs every QSqlDatabase handle on a connection gone before removeDatabase(), so the
    // member is replaced by an empty one first.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

// `error` must not be null; it is written only when the result is false.
bool ServiceDatabase::open(const QString &folder, QString *error)
{
    QDir dir(folder);
    if (!dir.exists()) {
        // A folder of its own is private; one that exists is left as its owner made it.
        if (!dir.mkpath(QStringLiteral("."))) {
            *error = QStringLiteral("cannot make %1").arg(folder);
            return false;
        }
        QFile::setPermissions(dir.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString path = dir.absoluteFilePath(QStringLiteral("service.sqlite"));
    if (!QFile::exists(path)) {
        // Made private before SQLite opens it; its journal files take its permissions.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }

    // Stored before the steps that can fail, so the destructor also removes a connection that
    // never opened.
    m_connection = QStringLiteral("pomelaro-service-%1").arg(connections.fetchAndAddRelaxed(1));
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    if (!m_db.isValid()) {
        *error = QStringLiteral("no SQLite driver for Qt SQL (QSQLITE)");
        return false;
    }
    // The file name and the connect options take effect only when set before m_db.open().
    m_db.setDatabaseName(path);
    // Another service on the same folder waits for a write instead of failing it.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!m_db.open()) {
        *error = m_db.lastError().text();
        return false;
    }
    // WAL: readers never wait for a writer; NORMAL sync is safe with it and keeps start-up and writes fast.
    if (!exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !exec(QStringLiteral("PRAGMA synchronous=NORMAL"))) {
        *error = m_db.lastError().text();
        return false;
    }
    Transaction transaction(*this);
    // Runs at every start and skips what exists. A column added to the schema text therefore does
    // not reach a table that is already in the file.
    for (const char *statement : schema) {
        if (!exec(QString::fromLatin1(statement))) {
            *error = m_db.lastError().text();
            return false;
        }
    }
    if (!transaction.commit()) {
        *error = m_db.lastError().text();
        return false;
    }
    return true;
}

bool ServiceDatabase::exec(const QString &sql, const QVariantList &values, int *changed)
{
    QSqlQuery query(m_db);
    if (!prepared(query, sql, values))
        return false;
    // Written only on success, so a caller should give its variable a starting value, as redeem()
    // does with 0.
    if (changed)
        *changed = query.numRowsAffected();
    return true;
}

// Copies the whole result into memory. An empty list can mean no match or a failed query; only the
// log tells them apart.
QList<QVariantList> ServiceDatabase::rows(const QString &sql, const QVariantList &values)
{
    QList<QVariantList> list;
    QSqlQuery query(m_db);
    // Must be set before the query runs; the rows are read once in order, so the driver need not
    // cache them for going back.
    query.setForwardOnly(true);
    if (!prepared(query, sql, values))
        return list;
    const int columns = query.record().count();
    while (query.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row.append(query.value(i));
        list.append(row);
    }
    return list;
}

// Gives the first column of the first row. The fallback covers a failed query and a missing row,
// but a NULL stored in that column comes back as a null QVariant.
QVariant ServiceDatabase::value(const QString &sql, const QVariantList &values, const QVariant &fallback)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!prepared(query, sql, values) || !query.next())
        return fallback;
    return query.value(0);
}

// Named by nesting depth: the outer one is s1 and one opened within it s2. SAVEPOINT is used
// because SQLite's BEGIN cannot be nested.
ServiceDatabase::Transaction::Transaction(ServiceDatabase &db)
    : m_db(db), m_name(QStringLiteral("s%1").arg(++db.m_savepoints))
{
    m_open = m_db.exec(QStringLiteral("SAVEPOINT ") + m_name);
}

ServiceDatabase::Transaction::~Transaction()
{
    // ROLLBACK TO undoes the changes but keeps the savepoint, so RELEASE must follow or the
    // transaction would stay open.
    if (m_open) {
        m_db.exec(QStringLiteral("ROLLBACK TO ") + m_name);
        m_db.exec(QStringLiteral("RELEASE ") + m_name);
    }
    // Matches the increment in the constructor even when the savepoint failed. Nested transactions
    // must end in reverse order, as local variables do, or the names would no longer fit the
    // depth.
    --m_db.m_savepoints;
}

// Inside another transaction this only hands the changes to the outer one, which can still undo
// them; the outermost release writes them for good. A second call returns false.
bool ServiceDatabase::Transaction::commit()
{
    if (!m_open)
        return false;
    // Cleared first so that the destructor does not roll back a savepoint that is already dealt
    // with here.
    m_open = false;
    if (m_db.exec(QStringLiteral("RELEASE ") + m_name))
        return true;
    // A failed release, for instance when the file is locked, leaves the savepoint open, so its
    // changes are undone and it is closed before reporting failure.
    m_db.exec(QStringLiteral("ROLLBACK TO ") + m_name);
    m_db.exec(QStringLiteral("RELEASE ") + m_name);
    return false;
}
