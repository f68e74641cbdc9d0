#pragma once
// The module pointed at one database of the benchmark cluster (bench/run.sh exports
// TAVRO_BENCH_HOST, TAVRO_BENCH_PORT_DB and the password), through a settings file of
// its own in `pasta`, and initialised. With `portaRelay` the module goes through the relay
// listening there on 127.0.0.1 (ContadorViagens) instead.
#include "Banco.h"
#include "Modulo.h"
#include "U_Rotinas.h"

#include <QSettings>
#include <QString>

inline void moduloNoBancoBench(const QString& banco, const QString& pasta, int portaRelay = 0)
{
    const QString ini = pasta + QStringLiteral("/tavro.ini");
    qputenv("TAVRO_CONFIG", ini.toUtf8());
    {
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("database/server"),
                   portaRelay ? QStringLiteral("127.0.0.1:%1/%2").arg(portaRelay).arg(banco)
                              : QStringLiteral("%1:%2/%3")
                                    .arg(qEnvironmentVariable("TAVRO_BENCH_HOST"),
                                         qEnvironmentVariable("TAVRO_BENCH_PORT_DB"), banco));
        s.setValue(QStringLiteral("database/user"), QStringLiteral("tavro_app"));
    }
    tavro::modulo::inicializar();
}

// This computer as a station of company 1 with a keyboard reader (row `id` of the station table).
inline void estacaoDeTeclado(const QSqlDatabase& db, int id)
{
    // The scales another benchmark gave this workstation go with its settings.
    tavro::executa(db,
                   QStringLiteral("DELETE FROM tavro_pcp.parametro_balanca_item WHERE id_parametro_balanca IN"
                                  " (SELECT id_parametro_balanca FROM tavro_pcp.parametro_balanca WHERE estacao = :e)"),
                   {{QStringLiteral("e"), NomeEstacao()}});
    tavro::executa(db, QStringLiteral("DELETE FROM tavro_pcp.parametro_balanca WHERE estacao = :e"),
                   {{QStringLiteral("e"), NomeEstacao()}});
    tavro::executa(
        db,
        QStringLiteral(
            "INSERT INTO tavro_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, tipo_leitor) "
            "VALUES (:id, 1, :e, 'T')"),
        {{QStringLiteral("id"), id}, {QStringLiteral("e"), NomeEstacao()}});
}
