#pragma once
// Exceptions of the module. Expected conditions that were already reported to the
// operator end a handler with Abort (nothing more is shown); everything else is an
// Erro and reaches the error dialog.
#include <QRegularExpression>
#include <QSqlError>
#include <QString>
#include <stdexcept>

namespace tavro {

// Silent abort: ends the running handler without a further message.
struct Abort : std::exception {
    const char* what() const noexcept override { return "Abort"; }
};

class Erro : public std::runtime_error {
public:
    explicit Erro(const QString& mensagem) : std::runtime_error(mensagem.toStdString()), m_mensagem(mensagem) {}
    const QString& mensagem() const noexcept { return m_mensagem; }

private:
    QString m_mensagem;
};

// A database error with the statement that raised it.
class ErroBanco : public Erro {
public:
    ErroBanco(const QSqlError& erro, const QString& sql) : Erro(textoDe(erro)), m_erro(erro), m_sql(sql) {}
    const QSqlError& erroSql() const noexcept { return m_erro; }
    const QString& sql() const noexcept { return m_sql; }
    // SQLSTATE of the failure, empty when the driver gave none.
    QString codigo() const { return m_erro.nativeErrorCode(); }
    // The text a routine raised for the operator, without the server's severity word and
    // the state code the driver appends.
    QString textoOperador() const
    {
        QString t = mensagem();
        t.remove(QRegularExpression(QStringLiteral("^\\s*(ERROR|ERRO|FATAL):\\s*")));
        t.remove(QRegularExpression(QStringLiteral("\\s*\\(") + codigo() + QStringLiteral("\\)\\s*$")));
        return t.trimmed();
    }

    // The server's primary message (its CONTEXT and DETAIL lines stay in erroSql()).
    static QString textoDe(const QSqlError& e)
    {
        QString t = e.databaseText().trimmed();
        if (t.isEmpty())
            t = e.driverText().trimmed();
        if (t.isEmpty())
            t = e.text().trimmed();
        const qsizetype quebra = t.indexOf(QLatin1Char('\n'));
        if (quebra > 0)
            t = t.left(quebra).trimmed();
        return t;
    }

private:
    QSqlError m_erro;
    QString m_sql;
};

} // namespace tavro
