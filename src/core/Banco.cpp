#include "Banco.h"

#include <atomic>

#include "Erros.h"

#include <QSqlError>
#include <QSqlQueryModel>

namespace tavro {

namespace {
std::atomic<quint64> g_execucoes{0};
}

bool conexaoPerdida(const QSqlError& e)
{
    const QString codigo = e.nativeErrorCode();
    if (codigo.startsWith(QLatin1String("08")) || codigo == QLatin1String("57P01") ||
        codigo == QLatin1String("57P02") || codigo == QLatin1String("57P03"))
        return true;
    const QString t = (e.databaseText() + QLatin1Char(' ') + e.driverText()).toLower();
    for (const char* m :
         {"server closed the connection", "no connection to the server", "terminating connection",
          "connection to server was lost", "could not send data to server", "could not receive data from server"})
        if (t.contains(QLatin1String(m)))
            return true;
    return false;
}

namespace {
// A statement that failed because the server went away closes its connection, so the
// next use of the module's connection opens a new session instead of failing forever.
[[noreturn]] void falhou(const QSqlDatabase& db, const QSqlError& e, const QString& sql)
{
    if (conexaoPerdida(e))
        QSqlDatabase(db).close();
    throw ErroBanco(e, sql);
}
} // namespace

void executa(QSqlQuery& q, const QVariantMap& binds)
{
    ++g_execucoes;
    for (auto it = binds.cbegin(); it != binds.cend(); ++it)
        q.bindValue(QLatin1Char(':') + it.key(), it.value());
    if (!q.exec())
        throw ErroBanco(q.lastError(), q.lastQuery());
}

QSqlQuery executa(const QSqlDatabase& db, const QString& sql, const QVariantMap& binds)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!db.isOpen())
        throw ErroBanco(QSqlError(QStringLiteral("Sem conexão com o banco de dados."), {}, QSqlError::ConnectionError),
                        sql);
    if (binds.isEmpty()) {
        // No parameters: sent as it stands (utility statements such as SET cannot be prepared).
        ++g_execucoes;
        if (!q.exec(sql))
            falhou(db, q.lastError(), sql);
        return q;
    }
    if (!q.prepare(sql))
        falhou(db, q.lastError(), sql);
    try {
        executa(q, binds);
    } catch (const ErroBanco& e) {
        falhou(db, e.erroSql(), sql);
    }
    return q;
}

QVariant primeiroValor(const QSqlDatabase& db, const QString& sql, const QVariantMap& binds)
{
    QSqlQuery q = executa(db, sql, binds);
    if (!q.next())
        return {};
    return q.value(0);
}

void abrirModelo(QSqlQueryModel* modelo, const QSqlDatabase& db, const QString& sql, const QVariantMap& binds)
{
    modelo->clear();
    QSqlQuery q(db); // models need a scrollable result
    const bool ok = binds.isEmpty() ? q.exec(sql) : q.prepare(sql) && (executa(q, binds), true);
    if (!ok)
        throw ErroBanco(q.lastError(), sql);
    modelo->setQuery(std::move(q));
    if (modelo->lastError().isValid())
        throw ErroBanco(modelo->lastError(), sql);
}

quint64 Consulta::execucoes()
{
    return g_execucoes;
}

QSqlQuery& Consulta::abrir(const QSqlDatabase& db, const QVariantMap& binds)
{
    if (!db.isOpen())
        throw ErroBanco(QSqlError(QStringLiteral("Sem conexão com o banco de dados."), {}, QSqlError::ConnectionError),
                        m_sql);
    for (int vez = 0;; ++vez) {
        if (!m_q || m_driver != static_cast<const void*>(db.driver())) {
            m_q = std::make_unique<QSqlQuery>(db);
            m_q->setForwardOnly(true);
            if (!m_q->prepare(m_sql)) {
                const QSqlError e = m_q->lastError();
                m_q.reset();
                falhou(db, e, m_sql);
            }
            m_driver = db.driver();
        }
        m_q->finish();
        try {
            executa(*m_q, binds);
            return *m_q;
        } catch (const ErroBanco& e) {
            // Prepared in a session that has since been replaced (the connection was lost
            // and opened again): prepared anew in this one, once.
            if (vez == 0 && e.codigo() == QLatin1String("26000")) {
                m_q.reset();
                continue;
            }
            // A statement that failed stays prepared: freeing it now would send one more
            // command into a transaction the failure aborted, before its rollback.
            if (conexaoPerdida(e.erroSql()))
                m_q.reset();
            falhou(db, e.erroSql(), m_sql);
        }
    }
}

QSqlQuery& ConsultasPreparadas::abrir(const QString& sql, const QVariantMap& binds)
{
    auto& c = m_consultas[sql];
    if (!c)
        c = std::make_unique<Consulta>(sql);
    return c->abrir(m_db, binds);
}

QString identificador(const QString& nome)
{
    QString n = nome;
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

} // namespace tavro
