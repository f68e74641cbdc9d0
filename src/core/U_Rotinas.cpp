/*
 * Asks the database for single facts (current company, server clock, one value by key, next
 * sequence number), fills the work table tavro.clausula_in and rewrites text. The database
 * functions take the connection from Data_Base() at the moment of the call, except
 * RegistraUsoLayout, which runs on the connection or prepared set it is given. Exceptions reach
 * the caller unless a function catches them here. Rows of clausula_in are grouped by a key:
 * LimpaClausulaIn empties a key, InsereClausulaIn adds values to it. The text helpers depend on
 * their arguments alone.
 */
#include "U_Rotinas.h"

#include "Banco.h"
#include "Erros.h"
#include "U_Datamodule_Library.h"

#include <QMetaType>
#include <QSysInfo>

using tavro::Data_Base;
using tavro::executa;
using tavro::primeiroValor;

QVariant EmpresaAtual()
{
    return primeiroValor(Data_Base(), QStringLiteral("SELECT tavro.pkg_tavro__get_empresa() AS empresa"));
}

QString UsuarioAtual()
{
    // The login user of the session, whatever role is enabled.
    return primeiroValor(Data_Base(), QStringLiteral("SELECT session_user AS \"USER\"")).toString();
}

QDateTime DataHoraServidor()
{
    // The server's clock now (not the start of the running transaction), as the
    // session's wall clock, to the second.
    return primeiroValor(Data_Base(),
                         QStringLiteral("SELECT date_trunc('second', clock_timestamp())::timestamp AS \"Data\""))
        .toDateTime();
}

QString NomeEmpresa(double codigo_empresa)
{
    // Zero or a negative code stands for all companies and is answered without a query.
    if (codigo_empresa <= 0)
        return QStringLiteral("<Todas>");
    return primeiroValor(Data_Base(),
                         QStringLiteral("SELECT razao_social AS nome FROM tavro_fis.empresa "
                                        "WHERE codigo_empresa = :empresa"),
                         {{QStringLiteral("empresa"), codigo_empresa}})
        .toString()
        .toUpper();
}

// A logo is optional to the caller: a null column, bytes that are no image and a failed query all
// end as a null QImage, so the caller tests isNull() and handles no exception.
QImage LogotipoEmpresa()
{
    try {
        const QVariant v =
            primeiroValor(Data_Base(), QStringLiteral("SELECT logotipo FROM tavro_fis.empresa "
                                                      "WHERE codigo_empresa = tavro.pkg_tavro__get_empresa()"));
        if (v.isNull())
            return {};
        return QImage::fromData(v.toByteArray());
    } catch (const std::exception&) {
        return {};
    }
}

// The column name becomes part of the statement text, since a name cannot be bound as a parameter;
// it must come from the program.
QVariant BuscaConfiguracao(const QString& coluna)
{
    return primeiroValor(Data_Base(),
                         QStringLiteral("SELECT ") + coluna + QStringLiteral(" FROM tavro.config_tavro LIMIT 1"));
}

QVariant BuscaValor(const QString& tabela, const QString& coluna, const QString& colunaChave, const QString& condicao,
                    const QVariant& chave)
{
    QString sql = QStringLiteral("SELECT ") + coluna + QStringLiteral(" FROM ") + tabela + QStringLiteral(" WHERE ") +
                  colunaChave + QStringLiteral(" = :chave");
    // The parentheses keep an OR inside the extra condition from widening the search: without them
    // "a = 1 OR b = 2" would also match rows with another key.
    if (!condicao.isEmpty())
        sql += QStringLiteral("\nAND (") + condicao + QLatin1Char(')');
    // The key travels as text whatever its type, so the number 15 is bound as "15". A null key
    // stays null, and "= NULL" matches no row in SQL.
    return primeiroValor(Data_Base(), sql,
                         {{QStringLiteral("chave"), chave.isNull() ? QVariant() : QVariant(chave.toString())}});
}

// Takes the next number with nextval, which is not undone by a rollback, so gaps in the numbering
// are normal. A name that is not a sequence yields no row and ends in the exception below.
double ProximoSequencial(const QString& sequence)
{
    const QString nome = sequence.trimmed();
    // Looked up first, so that a missing sequence does not abort the caller's transaction.
    QVariant v;
    try {
        v = primeiroValor(Data_Base(),
                          QStringLiteral("SELECT nextval(c.oid) AS sequencial FROM pg_catalog.pg_class c "
                                         "WHERE c.oid = pg_catalog.to_regclass(:nome) AND c.relkind = 'S'"),
                          {{QStringLiteral("nome"), nome}});
    } catch (const tavro::Erro&) {
        // An error of the statement is treated like a missing sequence, so the caller gets one
        // message for both cases.
        v = QVariant();
    }
    if (v.isNull())
        throw tavro::Erro(QStringLiteral("Sequence ") + nome + QStringLiteral(" não existe!"));
    return v.toDouble();
}

void LimpaClausulaIn(int chave)
{
    executa(Data_Base(), QStringLiteral("DELETE FROM tavro.clausula_in WHERE chave = :chave"),
            {{QStringLiteral("chave"), chave}});
}

// Stores one value in the column that fits its type: numbers in numero, dates in data, text in
// caracter. The type of the QVariant decides, not its content, so the text "12" goes to caracter.
void InsereClausulaIn(int chave, const QVariant& valor)
{
    QString coluna;
    // A null value is given the unknown type whatever type it carries, so it falls to the default
    // branch and is refused instead of stored as an empty row.
    switch (valor.isNull() ? QMetaType::UnknownType : valor.typeId()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::UChar:
        coluna = QStringLiteral("numero");
        break;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        coluna = QStringLiteral("data");
        break;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        coluna = QStringLiteral("caracter");
        break;
    default:
        throw tavro::Erro(QStringLiteral("Tipo de dado inválido!"));
    }
    // A byte is bound as an integer and a byte array as text decoded with the local 8-bit
    // encoding, so that each matches the column chosen above.
    QVariant dado = valor;
    if (valor.typeId() == QMetaType::UChar)
        dado = static_cast<int>(valor.value<uchar>());
    else if (valor.typeId() == QMetaType::QByteArray)
        dado = QString::fromLocal8Bit(valor.toByteArray());
    executa(Data_Base(),
            QStringLiteral("INSERT INTO tavro.clausula_in (chave, ") + coluna +
                QStringLiteral(") VALUES (:chave, :dados)"),
            {{QStringLiteral("chave"), chave}, {QStringLiteral("dados"), dado}});
}

void InsereClausulaIn(int chave, const QList<qint64>& numeros)
{
    // An empty list adds no row and must not reach the statement, whose list text would hold no
    // number.
    if (numeros.isEmpty())
        return;
    // The list 3, 7, 7 becomes "3,7,7" and is split again by the server into three rows; repeated
    // numbers are not merged here.
    QStringList lista;
    lista.reserve(numeros.size());
    for (const qint64 n : numeros)
        lista << QString::number(n);
    // The numbers travel as one text of digits and commas, made here from integers.
    executa(Data_Base(),
            QStringLiteral("INSERT INTO tavro.clausula_in (chave, numero) SELECT CAST(:chave AS integer),"
                           " CAST(x AS numeric) FROM unnest(string_to_array(CAST(:lista AS text), ',')) AS x"),
            {{QStringLiteral("chave"), chave}, {QStringLiteral("lista"), lista.join(QLatin1Char(','))}});
}

double LayoutAtivo(double id_layout_exp)
{
    const QVariant v = primeiroValor(
        Data_Base(), QStringLiteral("SELECT ativo FROM tavro_ven.layout_exp WHERE id_layout_exp = :id_layout_exp"),
        {{QStringLiteral("id_layout_exp"), id_layout_exp}});
    // A null result counts as 0, the same answer as a stored 0.
    return v.isNull() ? 0 : v.toDouble();
}

void RegistraUsoLayout(const QSqlDatabase& banco, double id_layout_exp)
{
    // The prepared set lives for this call only; a caller with many layouts can keep its own set
    // and use the other overload.
    tavro::ConsultasPreparadas consultas(banco);
    RegistraUsoLayout(consultas, id_layout_exp);
}

void RegistraUsoLayout(tavro::ConsultasPreparadas& consultas, double id_layout_exp)
{
    consultas
        .abrir(QStringLiteral("SELECT tavro_ven.pkg_layout_exp__setar_data_utilizacao(:id_layout_exp)"),
               {{QStringLiteral("id_layout_exp"), id_layout_exp}})
        .finish();
}

namespace tavro {
// Uses the client name unless it looks unusable: empty, one of two fixed texts, shorter than four
// characters, or holding '?' or character 0xFF. "PC1" has three characters, so the computer name
// replaces it. The fixed texts are compared before upper-casing, so "console" passes and becomes
// "CONSOLE".
QString nomeEstacao(const QString& clientName, const QString& nomeComputador)
{
    const QString c = clientName.trimmed();
    const bool usarComputador = c.isEmpty() || c == QLatin1String("Console") || c == QLatin1String("MS Sans Serif") ||
                                c.size() < 4 || c.contains(QLatin1Char('?')) || c.contains(QChar(0x00FF));
    return (usarComputador ? nomeComputador.trimmed() : c).toUpper();
}
} // namespace tavro

QString NomeEstacao()
{
    return tavro::nomeEstacao(qEnvironmentVariable("ClientName"), QSysInfo::machineHostName());
}

QString SubstituiTexto(const QString& texto, const QString& procurado, const QString& novo)
{
    // An empty search text would match at every position in QString::replace and scatter the new
    // text through the result.
    if (procurado.isEmpty())
        return texto;
    QString r = texto;
    return r.replace(procurado, novo, Qt::CaseSensitive);
}

// Replaces line by line, so a search text that itself contains a line break is never found.
void SubstituiTextoSQL(QString& sql, const QString& procurado, const QString& novo)
{
    QStringList linhas = sql.split(QLatin1Char('\n'));
    for (QString& l : linhas)
        l = SubstituiTexto(l, procurado, novo);
    sql = linhas.join(QLatin1Char('\n'));
}

void AlternaBlocosSQL(QString& sql, const QStringList& tags, bool ativar)
{
    QString texto = sql;
    for (const QString& tag : tags) {
        const QString inicioAtivo = QStringLiteral("/*") + tag + QStringLiteral("(I)*/");
        const QString fimAtivo = QStringLiteral("/*") + tag + QStringLiteral("(F)*/");
        const QString inicioInativo = QStringLiteral("/*") + tag + QStringLiteral("(R)");
        const QString fimInativo = tag + QStringLiteral("(R)*/");
        const QString& inicio = ativar ? inicioInativo : inicioAtivo;
        const QString& fim = ativar ? fimInativo : fimAtivo;
        const QString& novoInicio = ativar ? inicioAtivo : inicioInativo;
        const QString& novoFim = ativar ? fimAtivo : fimInativo;
        // Each pass rewrites both markers of the first block found, so the next search meets a
        // later block and the loop ends. A start marker without its end stops the tag and leaves
        // the rest as it is.
        for (;;) {
            const qsizetype a = texto.indexOf(inicio);
            if (a < 0)
                break;
            const qsizetype b = texto.indexOf(fim, a + inicio.size());
            if (b < 0)
                break;
            const qsizetype depois = b + fim.size();
            QString bloco = texto.mid(a, depois - a);
            bloco.replace(inicio, novoInicio);
            bloco.replace(fim, novoFim);
            // Colons are doubled while a block is off and halved when it comes back, so ":b"
            // returns as ":b" and a cast "::" returns through "::::". Switching must therefore go
            // through this function in both directions.
            if (ativar)
                bloco.replace(QStringLiteral("::"), QStringLiteral(":"));
            else
                bloco.replace(QStringLiteral(":"), QStringLiteral("::"));
            texto = texto.left(a) + bloco + texto.mid(depois);
        }
    }
    sql = texto;
}

// Returns at most 22 characters: those after the first '=', or the start of the text when it has
// no '='.
QString ValorAposIgual(const QString& texto)
{
    const qsizetype i = texto.indexOf(QLatin1Char('='));
    if (i < 0)
        return texto.left(22);
    return texto.mid(i + 1, 22);
}

static int digitoHex(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Reads hex pairs as bytes and byte pairs as UTF-16 units, low byte first: "41004200" gives the
// bytes 41 00 42 00 and the text "AB". A leftover digit or byte at the end is dropped.
QString HexParaTexto(const QString& hex)
{
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        const int alto = digitoHex(hex[i]);
        const int baixo = digitoHex(hex[i + 1]);
        if (alto < 0 || baixo < 0)
            break; // stops at the first pair that is not hexadecimal
        bytes.append(static_cast<char>(alto * 16 + baixo));
    }
    QString r;
    r.reserve(bytes.size() / 2);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        r.append(QChar(static_cast<char16_t>(static_cast<uchar>(bytes[i]) | (static_cast<uchar>(bytes[i + 1]) << 8))));
    return r;
}
