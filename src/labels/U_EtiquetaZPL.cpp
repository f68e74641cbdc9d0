/*
 * Turns a label layout kept in the database into printer text, one label per row of its query, and
 * sends the labels to a port. The caller fills the parameter list; ImprimirLayoutZPL() has
 * MontarLayoutZPL() load the query and templates, bind the declared parameters through Vincular(),
 * decide which of them need a cast, and fill the template from each row. Printing starts after the
 * last label has been built. The parameter types learned from the database are cached for the
 * whole process behind a mutex, while the parameter list has no lock of its own.
 */
#include "U_EtiquetaZPL.h"

#include "Banco.h"
#include "Erros.h"
#include "U_PortaImpressao.h"
#include "U_Rotinas.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <atomic>
#include <cmath>
#include <functional>

// Returns the index of the new entry. Entries are held by unique_ptr, so pointers obtained from
// Get() or GetParam() survive later additions. Names are not checked for duplicates.
int TParametrosEtiquetaList::Add(const QString& nome, const QVariant& valor, QMetaType::Type tipoDados)
{
    m_itens.push_back(std::make_unique<TParametrosEtiqueta>(TParametrosEtiqueta{nome, valor, tipoDados}));
    return int(m_itens.size()) - 1;
}

TParametrosEtiqueta* TParametrosEtiquetaList::Get(int indice) const
{
    // An index out of range gives null instead of failing.
    return indice >= 0 && indice < Count() ? m_itens[size_t(indice)].get() : nullptr;
}

TParametrosEtiqueta* TParametrosEtiquetaList::GetParam(const QString& nome) const
{
    // The search ignores case and stops at the first match, so of two entries with the same name
    // the earlier one counts.
    for (const auto& p : m_itens)
        if (p->nome.compare(nome, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

namespace tavro::etiqueta {

namespace {
// Walks a statement and calls `achou(inicio, fim, nome)` for every bind parameter
// outside quotes and comments.
void percorreParametros(const QString& sql, const std::function<void(qsizetype, qsizetype, const QString&)>& achou)
{
    QChar aspa;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        // Inside quotes just the same quote character ends the text. A doubled quote closes and
        // reopens it at once, so in 'a''b :X' the :X is still skipped.
        if (!aspa.isNull()) {
            if (c == aspa)
                aspa = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            aspa = c;
            continue;
        }
        if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') { // line comment
            while (i < n && sql[i] != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') { // block comment
            const qsizetype fim = sql.indexOf(QStringLiteral("*/"), i + 2);
            // Leaves i on the closing slash, which the loop's own increment then passes. An
            // unclosed comment runs to the end of the statement.
            i = fim < 0 ? n : fim + 1;
            continue;
        }
        // A colon preceded by another is the second half of a PostgreSQL cast: in ":ID::text" the
        // call is made for ID and not for text. A colon must also be followed by a letter, digit
        // or underscore.
        if (c == u':' && i + 1 < n && (i == 0 || sql[i - 1] != u':') &&
            (sql[i + 1].isLetterOrNumber() || sql[i + 1] == u'_')) {
            qsizetype f = i + 1;
            while (f < n && (sql[f].isLetterOrNumber() || sql[f] == u'_'))
                ++f;
            achou(i, f, sql.mid(i + 1, f - i - 1));
            // Steps back one because the loop increments i, so the character right after the name
            // is examined as well.
            i = f - 1;
        }
    }
}

QString tipoSql(QMetaType::Type t)
{
    // These names are placed inside CAST(... AS ...). Whatever has no case of its own is sent as
    // text.
    switch (t) {
    case QMetaType::Int:
        return QStringLiteral("integer");
    case QMetaType::Double:
        return QStringLiteral("numeric");
    case QMetaType::QDateTime:
        return QStringLiteral("timestamp");
    default:
        return QStringLiteral("text");
    }
}

// The operator next to a parameter: the run of operator characters before `inicio` or
// after `fim`, blanks skipped.
const QString CaracteresOperador = QStringLiteral("+-*/<>=~!@#%^&|`?:[.");
QString operadorAntes(const QString& sql, qsizetype inicio)
{
    // Gives the run of operator characters that touches the parameter: ">=" for "a >= :X", and an
    // empty string after a word or a parenthesis, as in "LIKE :X" or "(:X".
    qsizetype i = inicio;
    while (i > 0 && sql[i - 1].isSpace())
        --i;
    const qsizetype fim = i;
    while (i > 0 && CaracteresOperador.contains(sql[i - 1]))
        --i;
    return sql.mid(i, fim - i);
}
QString operadorDepois(const QString& sql, qsizetype fim)
{
    qsizetype i = fim;
    while (i < sql.size() && sql[i].isSpace())
        ++i;
    const qsizetype inicio = i;
    while (i < sql.size() && CaracteresOperador.contains(sql[i]))
        ++i;
    return sql.mid(inicio, i - inicio);
}
bool comparacao(const QString& op)
{
    // The whole run has to match, so "||" or "=-" is not taken for a comparison.
    static const QStringList ops{QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("!="), QStringLiteral("<"),
                                 QStringLiteral(">"), QStringLiteral("<="), QStringLiteral(">=")};
    return ops.contains(op);
}

// The types the database gives the parameters of a statement (upper-case name -> type
// name) when the `candidatos` stand uncast and the others carry their record's cast;
// asked once per statement text and set of casts; empty when it cannot tell.
QHash<QString, QString> tiposNoBanco(const QSqlDatabase& db, const QString& sql, const QSet<QString>& candidatos,
                                     const QHash<QString, QMetaType::Type>& tiposRegistro)
{
    static QMutex mutex;
    static QHash<QString, QHash<QString, QString>> cache;
    // The key holds the statement and the casts that will surround the non-candidates, because
    // those casts influence the types PostgreSQL infers for the rest.
    QString chave = sql;
    for (auto t = tiposRegistro.constBegin(); t != tiposRegistro.constEnd(); ++t)
        if (!candidatos.contains(t.key()))
            chave += QLatin1Char('\n') + t.key() + QLatin1Char(' ') + tipoSql(t.value());
    {
        // The lock covers just the lookup and, later, the insertion, not the database calls. Two
        // threads may therefore ask the same question at once; the later answer replaces the
        // earlier.
        QMutexLocker l(&mutex);
        const auto c = cache.constFind(chave);
        if (c != cache.constEnd())
            return *c;
    }
    // The statement with positional parameters, prepared under a name of its own.
    QStringList nomes;
    QString posicional;
    qsizetype ultimo = 0;
    percorreParametros(sql, [&](qsizetype inicio, qsizetype fim, const QString& nome) {
        // A repeated name reuses its number, whatever its case: "a = :X AND b < :x" becomes "a =
        // $1 AND b < $2" only if the names differ, and here gives $1 twice. The position in nomes
        // thus matches the parameter number.
        qsizetype n = 0;
        while (n < nomes.size() && nomes[n].compare(nome, Qt::CaseInsensitive) != 0)
            ++n;
        if (n == nomes.size())
            nomes << nome;
        posicional += QStringView(sql).mid(ultimo, inicio - ultimo);
        const QString p = QLatin1Char('$') + QString::number(n + 1);
        const auto t = tiposRegistro.constFind(nome.toUpper());
        posicional += candidatos.contains(nome.toUpper()) || t == tiposRegistro.constEnd()
                          ? p
                          : QStringLiteral("CAST(%1 AS %2)").arg(p, tipoSql(*t));
        ultimo = fim;
    });
    posicional += QStringView(sql).mid(ultimo);
    // Prepared names are unique within a session, so the process-wide counter keeps two inquiries
    // on one connection from colliding.
    static std::atomic<quint64> contador{0};
    const QString nomePreparado = QStringLiteral("tavro_tipos_%1").arg(++contador);
    QHash<QString, QString> tipos;
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("PREPARE ") + nomePreparado + QStringLiteral(" AS ") + posicional)) {
        QSqlQuery t(db);
        // PostgreSQL records the inferred types in pg_prepared_statements. Ordering by the
        // ordinality keeps row n aligned with parameter $n, which is what the loop over nomes
        // relies on.
        t.prepare(QStringLiteral("SELECT u.tipo::text FROM pg_prepared_statements s, "
                                 "unnest(s.parameter_types) WITH ORDINALITY AS u(tipo, n) "
                                 "WHERE s.name = :nome ORDER BY u.n"));
        t.bindValue(QStringLiteral(":nome"), nomePreparado);
        if (t.exec())
            for (qsizetype n = 0; t.next() && n < nomes.size(); ++n)
                tipos.insert(nomes[n].toUpper(), t.value(0).toString());
        t.finish();
        // The statement existed only to be described; without this it would stay in the session
        // until the connection closes.
        q.exec(QStringLiteral("DEALLOCATE ") + nomePreparado);
    }
    QMutexLocker l(&mutex);
    // An empty answer is stored too, so a statement that could not be prepared is not tried again.
    cache.insert(chave, tipos);
    return tipos;
}

// The bound value fits the type the database gave the parameter without loss.
bool valorCabe(const QVariant& v, QMetaType::Type tipoRegistro, const QString& tipoBanco)
{
    static const QStringList inteiros{QStringLiteral("smallint"), QStringLiteral("integer"), QStringLiteral("bigint")};
    const bool numero = tipoRegistro == QMetaType::Double || tipoRegistro == QMetaType::Int;
    if (numero && inteiros.contains(tipoBanco)) {
        if (v.isNull())
            return true;
        // An integer type accepts whole numbers within its limit: 12.0 fits integer, 12.5 does
        // not, and 40000 fits integer but not smallint. For bigint the bound is 2^53, up to which
        // a double represents every whole number exactly.
        const double d = v.toDouble();
        const double limite = tipoBanco == QLatin1String("smallint")  ? 32767.0
                              : tipoBanco == QLatin1String("integer") ? 2147483647.0
                                                                      : 9007199254740992.0;
        return std::isfinite(d) && std::trunc(d) == d && std::fabs(d) <= limite;
    }
    if (numero)
        return tipoBanco == QLatin1String("numeric") || tipoBanco == QLatin1String("double precision");
    if (tipoRegistro == QMetaType::QDateTime) {
        if (tipoBanco == QLatin1String("timestamp without time zone"))
            return true;
        // A date column would lose the time of day, so the value fits only at midnight.
        if (tipoBanco == QLatin1String("date"))
            return v.isNull() || v.toDateTime().time() == QTime(0, 0);
    }
    // Text parameters and types not handled above end here and therefore keep their cast, as does
    // a parameter whose type the database could not tell.
    return false;
}
} // namespace

QStringList ParametrosDeclarados(const QString& sql)
{
    QStringList nomes;
    // Keeps the order of first appearance and the spelling found there; later spellings that
    // differ in case are dropped.
    percorreParametros(sql, [&](qsizetype, qsizetype, const QString& nome) {
        if (!nomes.contains(nome, Qt::CaseInsensitive))
            nomes << nome;
    });
    return nomes;
}

// Copies the statement and wraps the parameters whose type is known, unless they are in proprios:
// ":ID" of type Double becomes "CAST(:ID AS numeric)". The names stay in the text, so the same
// binds apply to the result. The keys of tipos and proprios have to be upper case.
QString TipaParametros(const QString& sql, const QHash<QString, QMetaType::Type>& tipos, const QSet<QString>& proprios)
{
    QString r;
    qsizetype ultimo = 0;
    percorreParametros(sql, [&](qsizetype inicio, qsizetype fim, const QString& nome) {
        r += QStringView(sql).mid(ultimo, inicio - ultimo);
        const auto t = tipos.constFind(nome.toUpper());
        const QString parametro = QStringView(sql).mid(inicio, fim - inicio).toString();
        const bool proprio = proprios.contains(nome.toUpper());
        r +=
            t == tipos.constEnd() || proprio ? parametro : QStringLiteral("CAST(%1 AS %2)").arg(parametro, tipoSql(*t));
        ultimo = fim;
    });
    r += QStringView(sql).mid(ultimo);
    return r;
}

QSet<QString> ParametrosComTipoProprio(ConsultasPreparadas& consultas, const QString& sql, const QVariantMap& binds,
                                       const QHash<QString, QMetaType::Type>& tipos)
{
    // Names used anywhere but as one side of a comparison keep the cast.
    QSet<QString> candidatos, fora;
    percorreParametros(sql, [&](qsizetype inicio, qsizetype fim, const QString& nome) {
        const QString antes = operadorAntes(sql, inicio), depois = operadorDepois(sql, fim);
        // One side must be a comparison and the other free of operators. "id = :X" qualifies; "id
        // = :X + 1" and ":X BETWEEN 1 AND 2" do not.
        const bool lado = (comparacao(antes) && depois.isEmpty()) || (comparacao(depois) && antes.isEmpty());
        (lado ? candidatos : fora).insert(nome.toUpper());
    });
    // A name that qualifies in one place and not in another is left out, since the decision
    // applies to the name throughout the statement.
    candidatos.subtract(fora);
    if (candidatos.isEmpty())
        return {};
    // Comparing an integer column with a numeric parameter makes PostgreSQL convert the column,
    // which keeps a plain index on it from being used. Leaving the cast out lets the parameter
    // take the column's type.
    const QHash<QString, QString> doBanco = tiposNoBanco(consultas.banco(), sql, candidatos, tipos);
    QSet<QString> proprios;
    for (auto b = binds.constBegin(); b != binds.constEnd(); ++b) {
        const QString nome = b.key().toUpper();
        const auto t = tipos.constFind(nome);
        if (candidatos.contains(nome) && t != tipos.constEnd() && valorCabe(b.value(), *t, doBanco.value(nome)))
            proprios.insert(nome);
    }
    return proprios;
}

QString TextoValor(const QSqlField& campo)
{
    const QVariant v = campo.value();
    // A null prints as nothing, so its marker simply disappears from the label.
    if (v.isNull())
        return {};
    switch (campo.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        // A numeric read as text keeps its scale; a float is written as short as it reads.
        QString t = v.typeId() == QMetaType::QString
                        ? v.toString()
                        : QLocale::c().toString(v.toDouble(), 'f', QLocale::FloatingPointShortest);
        // Labels use a decimal comma: the text "12.50" becomes "12,50", while the double 12.5
        // becomes "12,5".
        t.replace(QLatin1Char('.'), QLatin1Char(','));
        return t;
    }
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime: {
        // A time of exactly midnight is taken as a pure date and left off.
        const QDateTime d = v.toDateTime();
        return d.toString(d.time() == QTime(0, 0) ? QStringLiteral("dd/MM/yyyy")
                                                  : QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    default:
        return v.toString();
    }
}

QString PreencheModelo(const QString& modelo, const QSqlRecord& linha)
{
    QString texto = modelo;
    for (int c = 0; c < linha.count(); ++c) {
        const QString nome = linha.fieldName(c).toUpper();
        const QVariant v = linha.value(c);
        const QString marcador = QStringLiteral("<<") + nome + QStringLiteral(">>");
        // The marker is looked for in upper case but replaced in any case, so a lower-case marker
        // is filled only if the template also holds the upper-case form of it.
        if (texto.contains(marcador, Qt::CaseSensitive))
            texto.replace(marcador, TextoValor(linha.field(c)), Qt::CaseInsensitive);
        // The UNICODE form of a marker takes the column's value as hexadecimal and prints the
        // decoded text.
        const QString unicode = QStringLiteral("<<UNICODE ") + nome + QStringLiteral(">>");
        if (texto.contains(unicode, Qt::CaseSensitive))
            texto.replace(unicode, HexParaTexto(v.toString()), Qt::CaseInsensitive);
    }
    return texto;
}

QString TextoNumero(double valor)
{
    // Up to 15 significant digits and no trailing zeros, so a layout number held as 12.0 reads
    // "12" in messages.
    return QString::number(valor, 'g', 15);
}

void RegistraUsoLayoutEtiqueta(ConsultasPreparadas& consultas, double layout)
{
    // One statement, its own transaction: the local setting reaches only its commit.
    consultas
        .abrir(QStringLiteral("SELECT tavro_ven.pkg_layout_exp__setar_data_utilizacao(:id_layout_exp) "
                              "FROM (SELECT set_config('synchronous_commit', 'off', true)) assincrono"),
               {{QStringLiteral("id_layout_exp"), layout}})
        .finish();
}

QString ResolucaoEstacao(ConsultasPreparadas& sql)
{
    QSqlQuery& q = sql.abrir(QStringLiteral("SELECT resolucao_impressora_zebra FROM tavro_pcp.parametro_balanca "
                                            "WHERE codigo_empresa = tavro.pkg_tavro__get_empresa()::integer "
                                            "AND estacao = :estacao"),
                             {{QStringLiteral("estacao"), NomeEstacao()}});
    // A missing row and a null column both lead to "1", the code of the 203 dpi template.
    const QVariant v = q.next() ? q.value(0) : QVariant();
    q.finish();
    return v.isNull() ? QStringLiteral("1") : v.toString();
}

} // namespace tavro::etiqueta

namespace {
QVariant tipado(const TParametrosEtiqueta& p)
{
    const QMetaType tipo(p.tipoDados);
    // A null keeps its declared type, so it is bound as a typed null.
    if (p.valor.isNull())
        return QVariant(tipo);
    QVariant v = p.valor;
    if (!v.convert(tipo))
        throw tavro::Erro(QStringLiteral("Atenção Problemas no parâmetro ") + p.nome + QStringLiteral(" com valor ") +
                          p.valor.toString() + QStringLiteral(" e tipo de dados ") + QString::number(int(p.tipoDados)));
    return v;
}
} // namespace

void TParametrosEtiquetaList::Vincular(const QString& sql, double layout, QVariantMap& binds,
                                       QHash<QString, QMetaType::Type>& tipos) const
{
    // Just the names the statement uses are bound; surplus entries of the list are ignored, while
    // a missing one stops the printing. The binds keep the spelling of the statement and the types
    // are stored under upper-case names, as the functions that look them up expect.
    for (const QString& nome : tavro::etiqueta::ParametrosDeclarados(sql)) {
        const TParametrosEtiqueta* p = GetParam(nome);
        if (!p)
            throw tavro::Erro(
                QStringLiteral("Parâmetro (") + nome + QStringLiteral(") informado no SQL do Layout de Etiqueta (") +
                tavro::etiqueta::TextoNumero(layout) + QStringLiteral(") não previsto na Rotina de Impressão"));
        binds.insert(nome, tipado(*p));
        tipos.insert(nome.toUpper(), p->tipoDados);
    }
}

bool TParametrosEtiquetaList::ImprimirLayoutZPL(const QSqlDatabase& db, const QString& porta, const QString& sqlFixa,
                                                const QString& resolucao, double layout) const
{
    tavro::ConsultasPreparadas consultas(db);
    return ImprimirLayoutZPL(consultas, porta, sqlFixa, resolucao, layout);
}

QStringList TParametrosEtiquetaList::MontarLayoutZPL(tavro::ConsultasPreparadas& consultas, const QString& sqlFixa,
                                                     const QString& resolucao, double layout) const
{
    using tavro::Erro;
    const QString n = tavro::etiqueta::TextoNumero(layout);
    // A blank resolution means that the station's own setting decides.
    const QString res = resolucao.trimmed().isEmpty() ? tavro::etiqueta::ResolucaoEstacao(consultas) : resolucao;
    QSqlQuery& l = consultas.abrir(
        QStringLiteral("SELECT sql, layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi "
                       "FROM tavro_ven.layout_exp WHERE id_layout_exp = :id_layout_exp AND novo_layout = 1"),
        {{QStringLiteral("id_layout_exp"), layout}});
    if (!l.next())
        throw Erro(QStringLiteral("Layout Etiqueta (") + n + QStringLiteral(") não localizado. Por favor verifique."));
    // The values are copied out before finish() releases the result they are read from.
    const QString sqlLayout = l.value(0).toString();
    const QString modelos[] = {l.value(1).toString(), l.value(2).toString(), l.value(3).toString()};
    l.finish();
    // The layout's own statement must be filled in even when sqlFixa is going to replace it.
    if (sqlLayout.trimmed().isEmpty())
        throw Erro(QStringLiteral("O campo Comando SQL do Layout Etiqueta (") + n +
                   QStringLiteral(") está vazio. Por favor verifique."));
    const char* const dpis[] = {"203 dpi", "300 dpi", "600 dpi"};
    // Just the template of the chosen resolution has to be present: with res "2" an empty 203 dpi
    // template does not matter.
    for (int i = 0; i < 3; ++i)
        if (res == QString::number(i + 1) && modelos[i].trimmed().isEmpty())
            throw Erro(QStringLiteral("O campo Código ZPL ") + QLatin1String(dpis[i]) +
                       QStringLiteral(" do Layout Etiqueta (") + n +
                       QStringLiteral(") está vazio. Por favor verifique."));
    const QString modelo = res == QLatin1String("1")   ? modelos[0]
                           : res == QLatin1String("2") ? modelos[1]
                           : res == QLatin1String("3") ? modelos[2]
                                                       : QString();
    const QString sql = sqlFixa.trimmed().isEmpty() ? sqlLayout : sqlFixa;
    QVariantMap binds;
    QHash<QString, QMetaType::Type> tipos;
    Vincular(sql, layout, binds, tipos);
    // Every row is read before the first label goes out: the usage stamp runs on the
    // same connection, which would end a result still being read.
    QStringList etiquetas;
    {
        // The decision needs the actual values as well as the statement, since a value such as
        // 12.5 must keep its cast where the column is an integer.
        const QSet<QString> proprios = tavro::etiqueta::ParametrosComTipoProprio(consultas, sql, binds, tipos);
        QSqlQuery& q = consultas.abrir(tavro::etiqueta::TipaParametros(sql, tipos, proprios), binds);
        while (q.next())
            etiquetas << tavro::etiqueta::PreencheModelo(modelo, q.record());
        q.finish();
    }
    return etiquetas;
}

bool TParametrosEtiquetaList::ImprimirLayoutZPL(tavro::ConsultasPreparadas& consultas, const QString& porta,
                                                const QString& sqlFixa, const QString& resolucao, double layout,
                                                TResultadoModelo* resultado) const
{
    using tavro::Erro;
    // Errors in the layout, its parameters or its query surface here, before anything has reached
    // the printer.
    const QStringList etiquetas = MontarLayoutZPL(consultas, sqlFixa, resolucao, layout);
    for (const QString& texto : std::as_const(etiquetas)) {
        try {
            tavro::impressao::EnviarTextoImpressora(texto, porta);
        } catch (const Erro&) {
            // Tells the caller that the port failed, as opposed to the database. The labels sent
            // before it remain counted in etiquetas: a failure on the third leaves 2.
            if (resultado)
                resultado->falhaNaPorta = true;
            throw;
        }
        // Counted before the usage stamp, so a label that went out is included even if the stamp
        // then fails.
        if (resultado)
            ++resultado->etiquetas;
        tavro::etiqueta::RegistraUsoLayoutEtiqueta(consultas, layout);
    }
    return true;
}
