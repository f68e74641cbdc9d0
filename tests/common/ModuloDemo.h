#pragma once
// The module started on this test binary's database with the demo plant loaded.
#include "Modulo.h"
#include "TesteBanco.h"
#include "U_Pallet.h"

#include <QTest>
#include <memory>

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

// The pallet window, shown and active, as the module's F_Pallet (the sub-windows use it).
inline std::unique_ptr<TF_Pallet> janelaPallet()
{
    auto janela = std::make_unique<TF_Pallet>();
    F_Pallet = janela.get();
    janela->show();
    (void)QTest::qWaitForWindowActive(janela.get());
    return janela;
}

} // namespace tavro::teste
