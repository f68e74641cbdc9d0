// The entry points of libtavro_pallet.so: the host's three, and the weighing station's
// for a workstation dedicated to it. No exception leaves them: a failure
// is shown in the module's error dialog and the call returns.
#include "Modulo.h"
#include "U_Erro.h"

#include <QSqlDatabase>

#define TAVRO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Load-time initialisation, when the host already runs its QApplication;
// otherwise the first call of an export does it.
struct InicializacaoCarga {
    InicializacaoCarga() { tavro::modulo::inicializar(); }
} g_carga;
} // namespace

TAVRO_EXPORT void DBSync(void* /*unused*/, void* handle, void* /*unused*/)
{
    tavro::guarda([handle] { tavro::modulo::DBSync(static_cast<QSqlDatabase*>(handle)); });
}

TAVRO_EXPORT void Ex_F_Pallet(void* /*unused*/, unsigned char modal)
{
    tavro::guarda([modal] { tavro::modulo::Ex_F_Pallet(modal != 0); });
}

TAVRO_EXPORT void Ex_F_ImpressaoEtiquetas(void* /*unused*/)
{
    tavro::guarda([] { tavro::modulo::Ex_F_ImpressaoEtiquetas(); });
}

TAVRO_EXPORT void LibExit()
{
    tavro::guarda([] { tavro::modulo::LibExit(); });
}
