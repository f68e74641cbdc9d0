#include "Banco.h"

#include <atomic>

#include "Erros.h"

#include <QSqlError>
#include <QSqlQueryModel>

namespace tavro {

namespace {
std::atomic<quint64> g_execucoes{0};
}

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
            throw ErroBanco(q.lastError(), sql);
        return q;
    }
    if (!q.prepare(sql))
        throw ErroBanco(q.lastError(), sql);
    executa(q, binds);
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
    if (!m_q || m_driver != static_cast<const void*>(db.driver())) {
        m_q = std::make_unique<QSqlQuery>(db);
        m_q->setForwardOnly(true);
        if (!m_q->prepare(m_sql)) {
            const QSqlError e = m_q->lastError();
            m_q.reset();
            throw ErroBanco(e, m_sql);
        }
        m_driver = db.driver();
    }
    m_q->finish();
    executa(*m_q, binds);
    return *m_q;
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
