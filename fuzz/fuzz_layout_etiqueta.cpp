// A label layout's data query and template: the parameters it declares, their binding
// from the printing routine's list and their casts; a row's values written into the
// template. Line 1: the layout's statement; line 2: the routine's parameters, separated
// by blanks, each NAME:type:value (type s text, i integer, d number, t date-time);
// line 3: the template; then the row's columns, one a line, NAME:type:value.
#include "Entrada.h"
#include "Erros.h"
#include "U_EtiquetaZPL.h"

#include <QDateTime>
#include <QSqlField>
#include <QSqlRecord>

namespace {

struct Campo {
    QString nome;
    QMetaType::Type tipo = QMetaType::QString;
    QVariant valor;
};

Campo campoDe(const QByteArray& texto)
{
    const QList<QByteArray> partes = texto.split(':');
    Campo c;
    c.nome = QString::fromUtf8(partes.value(0));
    const QByteArray tipo = partes.value(1);
    const QString valor = QString::fromUtf8(texto.mid(qMin(texto.size(), partes.value(0).size() + tipo.size() + 2)));
    c.tipo = tipo == "i"   ? QMetaType::Int
             : tipo == "d" ? QMetaType::Double
             : tipo == "t" ? QMetaType::QDateTime
                           : QMetaType::QString;
    if (valor != QLatin1String("null"))
        c.valor = valor;
    return c;
}

bool nomeValido(const QString& n)
{
    if (n.isEmpty())
        return false;
    for (QChar c : n)
        if (!c.isLetterOrNumber() && c != u'_')
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho)
{
    tavro::fuzz::Entrada e(dados, tamanho);
    const QString sql = QString::fromUtf8(e.linha());
    TParametrosEtiquetaList lista;
    for (const QByteArray& p : e.linha().split(' '))
        if (!p.isEmpty()) {
            const Campo c = campoDe(p);
            lista.Add(c.nome, c.valor, c.tipo);
        }
    const QString modelo = QString::fromUtf8(e.linha());

    const QStringList nomes = tavro::etiqueta::ParametrosDeclarados(sql);
    for (qsizetype i = 0; i < nomes.size(); ++i) {
        EXIGE(nomeValido(nomes[i]));
        for (qsizetype j = 0; j < i; ++j)
            EXIGE(nomes[i].compare(nomes[j], Qt::CaseInsensitive) != 0);
    }
    EXIGE(tavro::etiqueta::TipaParametros(sql, {}) == sql);

    QVariantMap binds;
    QHash<QString, QMetaType::Type> tipos;
    bool vinculou = true;
    try {
        lista.Vincular(sql, 12.5, binds, tipos);
    } catch (const tavro::Erro&) {
        vinculou = false; // a parameter the routine does not give, or a value of another type
    }
    if (vinculou) {
        EXIGE(binds.size() == nomes.size());
        for (const QString& n : nomes)
            EXIGE(binds.contains(n) && tipos.contains(n.toUpper()));
        // The casts change no parameter the statement declares.
        const QString tipado = tavro::etiqueta::TipaParametros(sql, tipos);
        EXIGE(tavro::etiqueta::ParametrosDeclarados(tipado) == nomes);
        QSet<QString> proprios;
        for (const QString& n : nomes)
            if (n.size() % 2 == 0)
                proprios.insert(n.toUpper());
        EXIGE(tavro::etiqueta::ParametrosDeclarados(tavro::etiqueta::TipaParametros(sql, tipos, proprios)) == nomes);
    }

    QSqlRecord linha;
    for (;;) {
        const QByteArray l = e.linha();
        if (l.isEmpty() && e.resto().isEmpty())
            break;
        const Campo c = campoDe(l);
        QSqlField f(c.nome, QMetaType(c.tipo));
        QVariant v = c.valor;
        if (v.isValid() && c.tipo != QMetaType::QString && !v.convert(QMetaType(c.tipo)))
            v = QVariant();
        f.setValue(v.isValid() ? v : QVariant(QMetaType(c.tipo)));
        linha.append(f);
        (void)tavro::etiqueta::TextoValor(f);
    }
    const QString texto = tavro::etiqueta::PreencheModelo(modelo, linha);
    if (!modelo.contains(QLatin1String("<<")))
        EXIGE(texto == modelo);
    return 0;
}
