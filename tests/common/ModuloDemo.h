#pragma once
// The module started on this test binary's database with the demo plant loaded.
#include "Modulo.h"
#include "TesteBanco.h"
#include "U_Pallet.h"

#include <QTest>
#include <memory>

namespace tavro::teste {

// A demo box label: the box number, production date 14/12/2026 and 18.250 kg.
inline QString etiqueta(const QString& numero)
{
    return numero + QStringLiteral("261214018250");
}
// The number of box `n` of product group `grupo` (1: 0000100001...).
inline QString caixa(int grupo, int n)
{
    return QStringLiteral("%1").arg(grupo * 100000 + n, 10, 10, QLatin1Char('0'));
}
template <typename T> T* achar(QWidget* w, const char* nome)
{
    return w->findChild<T*>(QLatin1String(nome));
}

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
