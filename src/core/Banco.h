#pragma once
// Small helpers around QSqlQuery: run a statement with named binds and turn a
// failure into tavro::ErroBanco. Every value from outside goes in as a bind.
#include <QSqlDatabase>
#include <QSqlQuery>

class QSqlError;
class QSqlQueryModel;
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <unordered_map>

namespace tavro {

// Prepares, binds (keys without the leading colon) and executes; throws ErroBanco.
// A failure of a statement on `db` whose connection was lost closes `db` (the module's
// connection then opens a new session on its next use).
QSqlQuery executa(const QSqlDatabase& db, const QString& sql, const QVariantMap& binds = {});
// The server went away (connection errors, the backend terminated).
bool conexaoPerdida(const QSqlError& e);

// First column of the first row, or a null QVariant when there is no row.
QVariant primeiroValor(const QSqlDatabase& db, const QString& sql, const QVariantMap& binds = {});

// Runs an already prepared query after binding; throws ErroBanco.
void executa(QSqlQuery& q, const QVariantMap& binds = {});

// Fills a grid's model with the rows of a statement; throws ErroBanco.
void abrirModelo(QSqlQueryModel* modelo, const QSqlDatabase& db, const QString& sql, const QVariantMap& binds = {});

// A statement kept prepared on its connection, like a query component of a form:
// prepared on first use (again when the connection changes), bound and run on each
// call. The rows stay readable in the returned query until the next call.
class Consulta {
public:
    explicit Consulta(QString sql) : m_sql(std::move(sql)) {}
    QSqlQuery& abrir(const QSqlDatabase& db, const QVariantMap& binds = {});
    const QString& sql() const { return m_sql; }
    // Statements run so far by all Consulta objects (for measurements).
    static quint64 execucoes();

private:
    QString m_sql;
    std::unique_ptr<QSqlQuery> m_q;
    const void* m_driver = nullptr;
};

// The statements of one connection, each prepared once (keyed by its text): for a
// worker that runs the same few statements many times on a connection of its own.
class ConsultasPreparadas {
public:
    explicit ConsultasPreparadas(QSqlDatabase db) : m_db(std::move(db)) {}
    QSqlQuery& abrir(const QString& sql, const QVariantMap& binds = {});
    const QSqlDatabase& banco() const { return m_db; }

private:
    QSqlDatabase m_db;
    std::unordered_map<QString, std::unique_ptr<Consulta>> m_consultas;
};

// A name taken from data, quoted as an SQL identifier (inner quotes doubled).
QString identificador(const QString& nome);

} // namespace tavro
