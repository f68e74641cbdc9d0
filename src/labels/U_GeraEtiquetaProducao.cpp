#include "U_GeraEtiquetaProducao.h"

#include "Banco.h"

namespace tavro::etiqueta {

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

QString Literal(const QString& texto)
{
    QString t = texto;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QString MontarColunaLayout(const CampoLayout& c, const QString& coluna, TipoColuna tipoColuna, bool* unicode)
{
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
    const QString alias =
        QStringLiteral("X") + r + (c.tipo == QLatin1String("U") ? QStringLiteral("UNICODE") : QString());
    const QString col = identificador(coluna);
    const QString f = Literal(c.formato);
    const QString nls = QStringLiteral("'NLS_NUMERIC_CHARACTERS='',.'''");
    QString e;
    switch (tipoColuna) {
    case TipoColuna::Numero: {
        const QString tc = QStringLiteral("TO_CHAR(%1, %2, %3)").arg(col, f, nls);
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

} // namespace tavro::etiqueta
