#pragma once
// The module started on this test binary's database with the demo plant loaded.
#include "Modulo.h"
#include "TesteBanco.h"

namespace tavro::teste {

// `adm` becomes the administrator's connection; false when the module did not start.
inline bool moduloComPlantaDemo(QSqlDatabase& adm, bool etiquetas = false)
{
    configurarModulo();
    if (!modulo::inicializar())
        return false;
    adm = conectarAdmin(QStringLiteral("adm"));
    plantaDemo(adm, etiquetas);
    return true;
}

} // namespace tavro::teste
