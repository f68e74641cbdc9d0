#pragma once
// The production day of a plant whose day starts at a given time of day: before that
// time the day being produced is still the previous one. Times are read as times of
// day ("6:00" and "06:00" are the same time), never compared as texts.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <optional>

namespace tavro::estacao {

// A time of day written "H:MM", "HH:MM" or "HH:MM:SS" (blanks around it ignored);
// nothing for an empty or malformed text.
std::optional<QTime> LeHoraDoDia(const QString& texto);

// The production day at `agora` (the server's wall clock) for a day starting at
// `horaInicioDia`; without a valid start time the day is the calendar day. The start is
// compared to the minute, as the clock is read ("HH24:MI").
QDate DiaProducao(const QDateTime& agora, const QString& horaInicioDia);

// The production day a box carries: its order's production date on lines other than
// carcass rails when the order has one, else the plant's production day.
QDate DiaProducaoCaixa(const QDate& diaProducao, const QDate& dataOrdem, bool carcaca);

} // namespace tavro::estacao
