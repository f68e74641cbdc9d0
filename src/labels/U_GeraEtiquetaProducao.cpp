/*
 * Builds the printer text for one box from a label layout, without sending it to a port. The box's
 * row supplies the values of the parameters the layout's data query declares; then either a
 * template is filled through TParametrosEtiquetaList, or the layout's fields become a SELECT list
 * wrapped around the data query. In the second way the column aliases carry the record number and
 * a UNICODE mark, and the functions that join the rows into text depend on those aliases. The
 * label text ends in CR LF in both ways.
 */
#include "U_GeraEtiquetaProducao.h"

#include "Banco.h"
#include "Erros.h"
#include "U_EtiquetaZPL.h"
#include "U_Rotinas.h"

#include <QSqlField>
#include <QSqlQuery>
#include <QStringEncoder>

namespace tavro::etiqueta {

// Sorts a result column by its Qt type into the kind that decides how MontarColunaLayout formats
// it and how tipoParametro binds it.
TipoColuna TipoDaColuna(QMetaType tipo)
{
    switch (tipo.id()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return TipoColuna::Numero;
    case QMetaType::QDateTime:
    case QMetaType::QDate: // a date column is printed with its mask like a date-time
        return TipoColuna::DataHora;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return TipoColuna::Texto;
    default:
        return TipoColuna::Outro; // a time of day, a truth value, among others: not formatted
    }
}

// Doubles each quote inside the text and wraps the whole in quotes, so D'OURO becomes 'D''OURO'
// and stays one SQL string.
QString Literal(const QString& texto)
{
    QString t = texto;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// Gives one item of the SELECT list, or an empty text for a column kind that is not formatted,
// which the caller leaves out. `unicode` is only ever set to true here, so the caller must start
// it as false.
QString MontarColunaLayout(const CampoLayout& c, const QString& coluna, TipoColuna tipoColuna, bool* unicode)
{
    // Eliminating blanks wins over the fixed width: constant AB in record 1 with size 5 gives
    // RPAD('AB', 5) AS X1 in a fixed layout, but TRIM('AB') AS X1 when blanks are eliminated.
    const bool pad = !c.eliminaEspacoVazio;
    const QString t = QString::number(c.tamanho);
    const QString r = QString::number(c.ordemRegistro);
    const bool variavel = c.tipo == QLatin1String("V") || c.tipo == QLatin1String("U");
    if (!variavel) {
        const QString q = Literal(c.conteudo);
        if (!pad)
            return QStringLiteral(" TRIM(%1) AS X%2").arg(q, r);
        return c.fixo ? QStringLiteral(" RPAD(%1, %2) AS X%3").arg(q, t, r) : QStringLiteral("%1 AS X%2").arg(q, r);
    }
    if (c.tipo == QLatin1String("U") && unicode)
        *unicode = true;
    // Fields of the same record share the alias, X1 for instance, which is how LinhasArquivoCampos
    // knows they belong on one line. The UNICODE suffix tells TextoDiretoCampos to decode the
    // value from hexadecimal.
    const QString alias =
        QStringLiteral("X") + r + (c.tipo == QLatin1String("U") ? QStringLiteral("UNICODE") : QString());
    const QString col = identificador(coluna);
    const QString f = Literal(c.formato);
    // The doubled quotes are one level of SQL quoting: the database receives
    // NLS_NUMERIC_CHARACTERS=',.', a decimal comma and a dot between groups.
    const QString nls = QStringLiteral("'NLS_NUMERIC_CHARACTERS='',.'''");
    QString e;
    switch (tipoColuna) {
    case TipoColuna::Numero: {
        // All values go in with a single arg call, so a %1 inside a mask is not taken for a
        // placeholder.
        const QString tc = QStringLiteral("TO_CHAR(%1, %2, %3)").arg(col, f, nls);
        // TO_CHAR leaves a leading blank for the sign, so the number is trimmed before it is
        // padded: 12,5 with size 8 becomes 12,5 and four blanks. RPAD also cuts a longer value
        // down to the size.
        e = c.fixo ? (pad ? QStringLiteral("RPAD(TRIM(%1), %2)").arg(tc, t) : QStringLiteral("TRIM(%1)").arg(tc))
                   : (pad ? tc : QStringLiteral("TRIM( %1)").arg(tc));
        break;
    }
    case TipoColuna::DataHora: {
        const QString tc = QStringLiteral("TO_CHAR(%1 , %2)").arg(col, f);
        e = c.fixo ? (pad ? QStringLiteral("RPAD(%1, %2)").arg(tc, t) : QStringLiteral("TRIM(%1)").arg(tc))
                   : (pad ? tc : QStringLiteral("TRIM( %1)").arg(tc));
        break;
    }
    case TipoColuna::Texto:
        e = pad ? (c.fixo ? QStringLiteral("RPAD(%1, %2)").arg(col, t) : col) : QStringLiteral("TRIM(%1)").arg(col);
        break;
    case TipoColuna::Outro:
        return {};
    }
    return QLatin1Char(' ') + e + QStringLiteral(" AS ") + alias;
}

// Wraps `origem` as a subquery and selects the layout's fields from it. The text of `origem` goes
// in unchanged, so its parameters still have to be typed and bound by the caller. With no usable
// field the statement returns a single null column for each data row.
QString SqlLayoutCampos(ConsultasPreparadas& consultas, double layout, const QSqlRecord& colunas, const QString& origem,
                        bool* unicode)
{
    QString sql;
    // The order by record and then by field matters: LinhasArquivoCampos starts a new line
    // whenever the record's alias changes, so a record's fields must stay together.
    QSqlQuery& campos = consultas.abrir(
        QStringLiteral(
            "SELECT /*PRG #8214*/ r.ordem AS ordem_registro, l.ID_LAYOUT_EXP_CAMPO, l.ID_LAYOUT_EXP_REGISTRO, "
            "l.ORDEM, l.TIPO, l.FORMATO, l.TAMANHO, l.CONTEUDO, l.NOME, l.ELIMINA_ESPACO_VAZIO, r.FIXO "
            "  FROM TAVRO_VEN.LAYOUT_EXP_CAMPO l "
            "  JOIN tavro_ven.layout_exp_registro r ON r.id_layout_exp_registro = l.id_layout_exp_registro "
            " WHERE r.id_layout_exp = :id_layout_exp "
            " ORDER BY r.ordem, l.ordem"),
        {{QStringLiteral("id_layout_exp"), layout}});
    while (campos.next()) {
        CampoLayout c;
        c.ordemRegistro = campos.value(0).toInt();
        c.tipo = campos.value(4).toString();
        c.formato = campos.value(5).toString();
        c.tamanho = campos.value(6).toInt();
        c.conteudo = campos.value(7).toString();
        c.eliminaEspacoVazio = campos.value(9).toInt() == 1;
        c.fixo = campos.value(10).toInt() == 1;
        QString coluna;
        auto tipo = TipoColuna::Outro;
        if (c.tipo == QLatin1String("V") || c.tipo == QLatin1String("U")) {
            int indice = -1;
            // The first column that matches without regard to case wins, and its name as the
            // database returned it goes into the SQL, not the layout's spelling.
            for (int i = 0; i < colunas.count() && indice < 0; ++i)
                if (colunas.fieldName(i).compare(c.conteudo, Qt::CaseInsensitive) == 0)
                    indice = i;
            if (indice < 0) {
                campos.finish();
                throw Erro(QStringLiteral("Campo (") + c.conteudo +
                           QStringLiteral(") não encontrado no SQL do Layout."));
            }
            coluna = colunas.fieldName(indice);
            tipo = TipoDaColuna(colunas.field(indice).metaType());
        }
        const QString expressao = MontarColunaLayout(c, coluna, tipo, unicode);
        if (expressao.isEmpty())
            continue;
        sql += sql.isEmpty() ? QStringLiteral("SELECT ") + expressao : QStringLiteral(", \r") + expressao;
    }
    campos.finish();
    // PostgreSQL asks for a name for the data query.
    return sql.isEmpty() ? QStringLiteral("SELECT NULL LINHA FROM (") + origem + QStringLiteral(") DADOS")
                         : sql + QStringLiteral("   FROM (") + origem + QStringLiteral(") DADOS");
}

// Joins every value of every row with nothing between them. The mark is looked for without regard
// to case because PostgreSQL folds an unquoted alias such as X1UNICODE to lower case.
QString TextoDiretoCampos(const QList<QSqlRecord>& linhas)
{
    QString texto;
    for (const QSqlRecord& r : linhas)
        for (int c = 0; c < r.count(); ++c)
            texto += r.fieldName(c).contains(QLatin1String("UNICODE"), Qt::CaseInsensitive)
                         ? HexParaTexto(r.value(c).toString())
                         : r.value(c).toString();
    return texto;
}

// Neighbouring columns whose names agree up to the first underscore form one line: x1, x1, x2
// holding A, B, C give the lines AB and C. Each row starts its own lines.
QStringList LinhasArquivoCampos(const QList<QSqlRecord>& linhas)
{
    QStringList r;
    for (const QSqlRecord& registro : linhas) {
        QString linha, nomeRegistro;
        for (int c = 0; c < registro.count(); ++c) {
            const QString nome = registro.fieldName(c).section(QLatin1Char('_'), 0, 0).toUpper();
            if (c > 0 && nome != nomeRegistro) {
                r << linha;
                linha.clear();
            }
            nomeRegistro = nome;
            linha += registro.value(c).toString();
        }
        // The last group has no following name change to close it, so it is added here.
        r << linha;
    }
    return r;
}

// Cuts characters with code 32 or lower from both ends, control characters included, and leaves
// inner ones alone; a text made only of them becomes empty. A no-break space (160) is kept.
QString aparaLinha(const QString& s)
{
    qsizetype i = 0, f = s.size();
    while (i < f && s[i].unicode() <= 32)
        ++i;
    while (f > i && s[f - 1].unicode() <= 32)
        --f;
    return s.mid(i, f - i);
}

namespace {

// Integers are bound as Double too, and kinds without a format of their own go as text.
QMetaType::Type tipoParametro(QMetaType tipo)
{
    switch (TipoDaColuna(tipo)) {
    case TipoColuna::Numero:
        return QMetaType::Double;
    case TipoColuna::DataHora:
        return QMetaType::QDateTime;
    default:
        return QMetaType::QString;
    }
}
} // namespace

// Joins the layout's graphic files in a fixed order, by package and then by file, each followed by
// CR LF; the result is empty when the layout has none.
QByteArray GraficosDoLayout(ConsultasPreparadas& consultas, double layout)
{
    QSqlQuery& q =
        consultas.abrir(QStringLiteral("SELECT /*PRG #8214*/ a.arquivo "
                                       "  FROM tavro_ven.layout_exp_grf g "
                                       "  JOIN tavro_pcp.arquivos_grf a ON a.id_pacote_grf = g.id_pacote_grf "
                                       " WHERE g.id_layout_exp = :id_layout_exp "
                                       " ORDER BY g.id_pacote_grf, a.id_arquivos_grf"),
                        {{QStringLiteral("id_layout_exp"), layout}});
    QByteArray r;
    while (q.next())
        r += q.value(0).toByteArray() + "\r\n";
    q.finish();
    return r;
}

// Throws tavro::Erro when the box or the layout is not found, when a parameter has no matching
// column, or when the layout yields no row. `codificacao` counts only for layouts that are neither
// templates nor hold a U field; the others go out in UTF-8.
QByteArray TextoLayoutCaixa(ConsultasPreparadas& consultas, double layout, const QString& numeroCaixa,
                            const QString& resolucao, const QByteArray& codificacao)
{
    const QString n = TextoNumero(layout);
    QSqlRecord caixa;
    {
        // A box number may have several rows, and the one with the highest id is used. The extra
        // aliases let a data query ask for names such as :PESO_LIQUIDO or :DATA.
        QSqlQuery& q = consultas.abrir(
            QStringLiteral("SELECT /*PRG #8214*/ l.*, p.codigo_produto, l.peso AS peso_liquido, "
                           "l.data_producao AS data, tavro.pkg_tavro__get_empresa()::integer AS empresa_conectada "
                           "  FROM tavro_pcp.lote_entrada l "
                           "  JOIN tavro_ven.produto p ON p.sequencial_produto = l.sequencial_produto "
                           " WHERE l.numero_caixa = :numero_caixa "
                           " ORDER BY l.id_lote_entrada DESC LIMIT 1"),
            {{QStringLiteral("numero_caixa"), numeroCaixa}});
        if (!q.next()) {
            q.finish();
            throw Erro(QStringLiteral("Caixa ") + numeroCaixa + QStringLiteral(" não localizada."));
        }
        // The record is a copy, so its values outlive the finish of the query.
        caixa = q.record();
        q.finish();
    }
    QSqlQuery& cab = consultas.abrir(QStringLiteral("SELECT /*PRG #8214*/ SQL, coalesce(NOVO_LAYOUT, 0) AS NOVO_LAYOUT "
                                                    "  FROM TAVRO_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = :ID_LAYOUT"),
                                     {{QStringLiteral("ID_LAYOUT"), layout}});
    if (!cab.next()) {
        cab.finish();
        throw Erro(QStringLiteral("Verifique a existência do Layout Informado(") + n + QStringLiteral(")!"));
    }
    const QString sqlLayout = cab.value(0).toString();
    const bool modelo = cab.value(1).toInt() == 1;
    cab.finish();
    // The box's values for the parameters the data query declares.
    TParametrosEtiquetaList lista;
    // Each parameter takes the value of the box column with its name. EMPRESA is the exception and
    // reads codigo_empresa, the company on the box's row, while the session's company is available
    // as EMPRESA_CONECTADA.
    for (const QString& p : ParametrosDeclarados(sqlLayout)) {
        QString coluna = p.toLower();
        if (coluna == QLatin1String("empresa"))
            coluna = QStringLiteral("codigo_empresa");
        const int i = caixa.indexOf(coluna);
        if (i < 0)
            throw Erro(QStringLiteral("Parâmetro (") + p + QStringLiteral(") do SQL do Layout de Etiqueta (") + n +
                       QStringLiteral(") sem valor na caixa ") + numeroCaixa + QStringLiteral("."));
        const QVariant v = caixa.value(i);
        const QMetaType::Type t = tipoParametro(caixa.field(i).metaType());
        // A plain date becomes that day at 00:00 to fit the declared type; a null keeps its own
        // variant.
        lista.Add(p, t == QMetaType::QDateTime && !v.isNull() ? QVariant(v.toDateTime()) : v, t);
    }
    QByteArray texto;
    if (modelo) {
        const QStringList etiquetas = lista.MontarLayoutZPL(consultas, QString(), resolucao, layout);
        if (etiquetas.isEmpty())
            throw Erro(QStringLiteral("O Layout (") + n + QStringLiteral(") não deu etiqueta para a caixa ") +
                       numeroCaixa + QStringLiteral("."));
        for (const QString& e : etiquetas)
            texto += e.toUtf8() + "\r\n";
        return texto;
    }
    QVariantMap binds;
    QHash<QString, QMetaType::Type> tipos;
    lista.Vincular(sqlLayout, layout, binds, tipos);
    // Worked out once on the bare data query and reused below, since both statements only wrap
    // that text and hold the same parameters.
    const QSet<QString> proprios = ParametrosComTipoProprio(consultas, sqlLayout, binds, tipos);
    QSqlRecord colunas;
    {
        // LIMIT 0 brings no rows but still describes the columns, whose names and types
        // SqlLayoutCampos needs to choose each field's format.
        QSqlQuery& q = consultas.abrir(
            TipaParametros(QStringLiteral("SELECT * FROM (") + sqlLayout + QStringLiteral(") DADOS LIMIT 0"), tipos,
                           proprios),
            binds);
        colunas = q.record();
        q.finish();
    }
    bool unicode = false;
    const QString sql = SqlLayoutCampos(consultas, layout, colunas, sqlLayout, &unicode);
    QList<QSqlRecord> linhas;
    {
        QSqlQuery& q = consultas.abrir(TipaParametros(sql, tipos, proprios), binds);
        while (q.next())
            linhas << q.record();
        q.finish();
    }
    if (linhas.isEmpty())
        throw Erro(QStringLiteral("O Layout (") + n + QStringLiteral(") não deu etiqueta para a caixa ") + numeroCaixa +
                   QStringLiteral("."));
    // A single U field switches the whole label to this path, where values are neither trimmed nor
    // split into lines.
    if (unicode)
        return TextoDiretoCampos(linhas).toUtf8() + "\r\n";
    // The print file's lines in its code page, read back and sent without line ends.
    QStringEncoder codificador(codificacao.constData());
    // An encoding name Qt does not know falls back to Latin-1.
    if (!codificador.isValid())
        codificador = QStringEncoder(QStringEncoder::Latin1);
    QString arquivo;
    // Trimming drops the padding at the ends of each line, so the lines "AB   " and "C" are sent
    // as ABC.
    for (const QString& l : LinhasArquivoCampos(linhas))
        arquivo += aparaLinha(l);
    return QByteArray(codificador(arquivo)) + "\r\n";
}

} // namespace tavro::etiqueta
