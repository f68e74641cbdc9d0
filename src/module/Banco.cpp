/*
 * Runs SQL for the module and turns failures into ErroBanco exceptions that carry the driver's
 * error and the statement, so callers need not test return values. Statements with bindings are
 * prepared and passed to the overload that takes a query; the others go to the server as plain
 * text.
 */
#include "Banco.h"

#include "Erros.h"

#include <QSqlError>

namespace tavro {

void executa(QSqlQuery& q, const QVariantMap& binds)
{
    // Keys come without the colon: an entry "id_pallet" is bound to the placeholder ":id_pallet".
    for (auto it = binds.cbegin(); it != binds.cend(); ++it)
        q.bindValue(QLatin1Char(':') + it.key(), it.value());
    if (!q.exec())
        throw ErroBanco(q.lastError(), q.lastQuery());
}

QSqlQuery executa(const QSqlDatabase& db, const QString& sql, const QVariantMap& binds)
{
    QSqlQuery q(db);
    // Set before execution, as Qt requires; the rows can then only be walked forwards.
    q.setForwardOnly(true);
    if (!db.isOpen())
        throw ErroBanco(QSqlError(QStringLiteral("Sem conexão com o banco de dados."), {},
                                  QSqlError::ConnectionError),
                        sql);
    if (binds.isEmpty()) {
        // No parameters: sent as it stands (utility statements such as SET cannot be prepared).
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

QString identificador(const QString& nome)
{
    QString n = nome;
    // An inner quote is doubled so that it stays part of the name: a"b becomes "a""b".
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

} // namespace tavro
