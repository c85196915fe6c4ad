#pragma once
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

// The service's state in one SQLite file ("service.sqlite" in its data folder)
// through Qt SQL. A connection belongs to the thread that opened it: the
// service opens it on its own thread, where the servers call its handlers.
// Every statement is prepared with bound values.
class ServiceDatabase {
public:
    ServiceDatabase() = default;
    ~ServiceDatabase();
    ServiceDatabase(const ServiceDatabase &) = delete;
    ServiceDatabase &operator=(const ServiceDatabase &) = delete;

    // Opens (creating when new) the database in `folder` and its tables. False,
    // with the reason in `error`, when it cannot.
    bool open(const QString &folder, QString *error);
    bool isOpen() const { return m_db.isOpen(); }

    // Runs one statement; false on an error (logged). `changed` gets the rows it changed.
    bool exec(const QString &sql, const QVariantList &values = {}, int *changed = nullptr);
    // Every row of a query, each as its columns in order.
    QList<QVariantList> rows(const QString &sql, const QVariantList &values = {});
    // The first column of the first row; `fallback` when there is none.
    QVariant value(const QString &sql, const QVariantList &values = {}, const QVariant &fallback = {});

    // All or nothing: rolled back unless committed. Nests (savepoints).
    class Transaction {
    public:
        explicit Transaction(ServiceDatabase &db);
        ~Transaction();
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;
        bool commit();

    private:
        ServiceDatabase &m_db;
        QString m_name;
        bool m_open = false;
    };

private:
    QSqlDatabase m_db;
    QString m_connection;
    int m_savepoints = 0;
};
