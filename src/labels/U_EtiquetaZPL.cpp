#include "U_EtiquetaZPL.h"

#include "Banco.h"
#include "Erros.h"
#include "U_PortaImpressao.h"
#include "U_Rotinas.h"

#include <QDateTime>
#include <QHash>
#include <functional>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

int TParametrosEtiquetaList::Add(const QString& nome, const QVariant& valor, QMetaType::Type tipoDados)
{
    m_itens.push_back(std::make_unique<TParametrosEtiqueta>(TParametrosEtiqueta{nome, valor, tipoDados}));
    return int(m_itens.size()) - 1;
}

TParametrosEtiqueta* TParametrosEtiquetaList::Get(int indice) const
{
    return indice >= 0 && indice < Count() ? m_itens[size_t(indice)].get() : nullptr;
}

TParametrosEtiqueta* TParametrosEtiquetaList::GetParam(const QString& nome) const
{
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
            i = fim < 0 ? n : fim + 1;
            continue;
        }
        if (c == u':' && i + 1 < n && (i == 0 || sql[i - 1] != u':') && (sql[i + 1].isLetterOrNumber() || sql[i + 1] == u'_')) {
            qsizetype f = i + 1;
            while (f < n && (sql[f].isLetterOrNumber() || sql[f] == u'_'))
                ++f;
            achou(i, f, sql.mid(i + 1, f - i - 1));
            i = f - 1;
        }
    }
}

QString tipoSql(QMetaType::Type t)
{
    switch (t) {
    case QMetaType::Int: return QStringLiteral("integer");
    case QMetaType::Double: return QStringLiteral("numeric");
    case QMetaType::QDateTime: return QStringLiteral("timestamp");
    default: return QStringLiteral("text");
    }
}
} // namespace

QStringList ParametrosDeclarados(const QString& sql)
{
    QStringList nomes;
    percorreParametros(sql, [&](qsizetype, qsizetype, const QString& nome) {
        if (!nomes.contains(nome, Qt::CaseInsensitive))
            nomes << nome;
    });
    return nomes;
}

QString TipaParametros(const QString& sql, const QHash<QString, QMetaType::Type>& tipos)
{
    QString r;
    qsizetype ultimo = 0;
    percorreParametros(sql, [&](qsizetype inicio, qsizetype fim, const QString& nome) {
        r += QStringView(sql).mid(ultimo, inicio - ultimo);
        const auto t = tipos.constFind(nome.toUpper());
        const QString parametro = QStringView(sql).mid(inicio, fim - inicio).toString();
        r += t == tipos.constEnd() ? parametro : QStringLiteral("CAST(%1 AS %2)").arg(parametro, tipoSql(*t));
        ultimo = fim;
    });
    r += QStringView(sql).mid(ultimo);
    return r;
}

QString PreencheModelo(const QString& modelo, const QSqlRecord& linha)
{
    QString texto = modelo;
    for (int c = 0; c < linha.count(); ++c) {
        const QString nome = linha.fieldName(c).toUpper();
        const QVariant v = linha.value(c);
        const QString marcador = QStringLiteral("<<") + nome + QStringLiteral(">>");
        if (texto.contains(marcador, Qt::CaseSensitive))
            texto.replace(marcador, v.isNull() ? QString() : v.toString(), Qt::CaseInsensitive);
        const QString unicode = QStringLiteral("<<UNICODE ") + nome + QStringLiteral(">>");
        if (texto.contains(unicode, Qt::CaseSensitive))
            texto.replace(unicode, HexParaTexto(v.toString()), Qt::CaseInsensitive);
    }
    return texto;
}

QString TextoNumero(double valor)
{
    return QString::number(valor, 'g', 15);
}

QString ResolucaoEstacao(ConsultasPreparadas& sql)
{
    QSqlQuery& q = sql.abrir(QStringLiteral("SELECT resolucao_impressora_zebra FROM tavro_pcp.parametro_balanca "
                                                    "WHERE codigo_empresa = tavro.pkg_tavro__get_empresa()::integer "
                                                    "AND estacao = :estacao"),
                             {{QStringLiteral("estacao"), NomeEstacao()}});
    const QVariant v = q.next() ? q.value(0) : QVariant();
    q.finish();
    return v.isNull() ? QStringLiteral("1") : v.toString();
}

} // namespace tavro::etiqueta

namespace {
QVariant tipado(const TParametrosEtiqueta& p)
{
    const QMetaType tipo(p.tipoDados);
    if (p.valor.isNull())
        return QVariant(tipo);
    QVariant v = p.valor;
    if (!v.convert(tipo))
        throw tavro::Erro(QStringLiteral("Atenção Problemas no parâmetro ") + p.nome + QStringLiteral(" com valor ")
                          + p.valor.toString() + QStringLiteral(" e tipo de dados ") + QString::number(int(p.tipoDados)));
    return v;
}
} // namespace

void TParametrosEtiquetaList::Vincular(const QString& sql, double layout, QVariantMap& binds,
                                       QHash<QString, QMetaType::Type>& tipos) const
{
    for (const QString& nome : tavro::etiqueta::ParametrosDeclarados(sql)) {
        const TParametrosEtiqueta* p = GetParam(nome);
        if (!p)
            throw tavro::Erro(QStringLiteral("Parâmetro (") + nome + QStringLiteral(") informado no SQL do Layout de Etiqueta (")
                              + tavro::etiqueta::TextoNumero(layout) + QStringLiteral(") não previsto na Rotina de Impressão"));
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

bool TParametrosEtiquetaList::ImprimirLayoutZPL(tavro::ConsultasPreparadas& consultas, const QString& porta,
                                                const QString& sqlFixa, const QString& resolucao, double layout) const
{
    using tavro::Erro;
    const QString n = tavro::etiqueta::TextoNumero(layout);
    const QString res = resolucao.trimmed().isEmpty() ? tavro::etiqueta::ResolucaoEstacao(consultas) : resolucao;
    QSqlQuery& l = consultas.abrir(QStringLiteral("SELECT sql, layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi "
                                                "FROM tavro_ven.layout_exp WHERE id_layout_exp = :id_layout_exp AND novo_layout = 1"),
                                 {{QStringLiteral("id_layout_exp"), layout}});
    if (!l.next())
        throw Erro(QStringLiteral("Layout Etiqueta (") + n + QStringLiteral(") não localizado. Por favor verifique."));
    const QString sqlLayout = l.value(0).toString();
    const QString modelos[] = {l.value(1).toString(), l.value(2).toString(), l.value(3).toString()};
    l.finish();
    if (sqlLayout.trimmed().isEmpty())
        throw Erro(QStringLiteral("O campo Comando SQL do Layout Etiqueta (") + n + QStringLiteral(") está vazio. Por favor verifique."));
    const char* const dpis[] = {"203 dpi", "300 dpi", "600 dpi"};
    for (int i = 0; i < 3; ++i)
        if (res == QString::number(i + 1) && modelos[i].trimmed().isEmpty())
            throw Erro(QStringLiteral("O campo Código ZPL ") + QLatin1String(dpis[i]) + QStringLiteral(" do Layout Etiqueta (") + n
                       + QStringLiteral(") está vazio. Por favor verifique."));
    const QString modelo = res == QLatin1String("1") ? modelos[0]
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
        QSqlQuery& q = consultas.abrir(tavro::etiqueta::TipaParametros(sql, tipos), binds);
        while (q.next())
            etiquetas << tavro::etiqueta::PreencheModelo(modelo, q.record());
        q.finish();
    }
    for (const QString& texto : std::as_const(etiquetas)) {
        tavro::impressao::EnviarTextoImpressora(texto, porta);
        RegistraUsoLayout(consultas, layout);
    }
    return true;
}
