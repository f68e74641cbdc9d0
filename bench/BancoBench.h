#pragma once
// The module pointed at one database of the benchmark cluster (bench/run.sh exports
// TAVRO_BENCH_HOST, TAVRO_BENCH_PORT_DB and the password), through a settings file of
// its own in `pasta`, and initialised.
#include "Modulo.h"

#include <QSettings>
#include <QString>

inline void moduloNoBancoBench(const QString& banco, const QString& pasta)
{
    const QString ini = pasta + QStringLiteral("/tavro.ini");
    qputenv("TAVRO_CONFIG", ini.toUtf8());
    {
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("database/server"), QStringLiteral("%1:%2/%3")
                                                          .arg(qEnvironmentVariable("TAVRO_BENCH_HOST"),
                                                               qEnvironmentVariable("TAVRO_BENCH_PORT_DB"), banco));
        s.setValue(QStringLiteral("database/user"), QStringLiteral("tavro_app"));
    }
    tavro::modulo::inicializar();
}
