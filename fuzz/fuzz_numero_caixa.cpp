// The box number inside a box-label reading, from the layout's settings. Line 1: the
// NUMERO_CAIXA item's position and digits, the CODIGO_FABRICA item's digits, whether the
// company prints its plant code (0/1); then the reading.
#include "Entrada.h"
#include "NumeroCaixa.h"

using namespace tavro::codbar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho)
{
    tavro::fuzz::Entrada e(dados, tamanho);
    const QList<int> v = e.inteiros(4);
    const QString leitura = QString::fromUtf8(e.resto()).trimmed();
    const bool imprime = v[3] != 0;
    const QString numero = NumeroCaixaNaLeitura(leitura, v[0], v[1], v[2], imprime);
    if (numero.isEmpty())
        return 0;
    // The number is the part of the reading the settings describe, whole.
    const qint64 digitos = qint64(v[1]) + (imprime ? v[2] : 0);
    EXIGE(v[0] >= 1 && numero.size() == digitos);
    EXIGE(qint64(v[0]) - 1 + digitos <= leitura.size());
    EXIGE(QStringView(leitura).mid(v[0] - 1, numero.size()) == numero);
    return 0;
}
