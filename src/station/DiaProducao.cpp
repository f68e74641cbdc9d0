/*
 * Reads the configured start of the day as a time and uses it to decide which date production at a
 * given moment belongs to.
 */
#include "DiaProducao.h"

#include <QRegularExpression>

namespace tavro::estacao {

std::optional<QTime> LeHoraDoDia(const QString& texto)
{
    static const QRegularExpression formato(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    const QRegularExpressionMatch m = formato.match(texto.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const int h = m.captured(1).toInt();
    const int min = m.captured(2).toInt();
    const int s = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    // The pattern checks only the digits; QTime rejects values out of range, so "24:00" matches
    // but gives nothing.
    const QTime t(h, min, s);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

QDate DiaProducao(const QDateTime& agora, const QString& horaInicioDia)
{
    const QDate hoje = agora.date();
    const std::optional<QTime> inicio = LeHoraDoDia(horaInicioDia);
    if (!inicio)
        return hoje;
    const QTime t = agora.time();
    // Seconds are dropped from the clock but not from the start. With a start of "06:00", 05:59:59
    // becomes 05:59 and gives yesterday, while 06:00:00 gives today.
    const QTime minuto(t.hour(), t.minute());
    return minuto < *inicio ? hoje.addDays(-1) : hoje;
}

QDate DiaProducaoCaixa(const QDate& diaProducao, const QDate& dataOrdem, bool carcaca)
{
    return !carcaca && dataOrdem.isValid() ? dataOrdem : diaProducao;
}

} // namespace tavro::estacao
