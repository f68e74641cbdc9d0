// The product codes the weighing station reads: GTIN-13, internal labels, the keys of a
// QR reading, portioned-product labels. The whole input is the reading (UTF-8; also
// taken byte for byte as Latin-1).
#include "CodigoProduto.h"
#include "Entrada.h"

using namespace tavro::codbar;

namespace {

bool soDigitos(const QString& t)
{
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

void confere(const QString& leitura)
{
    if (GTIN13Valido(leitura))
        EXIGE(leitura.size() == 13 && soDigitos(leitura));
    if (const auto p = ProdutoEtiquetaInterna(leitura)) {
        EXIGE(leitura.size() == 22);
        EXIGE(!p->isEmpty() && p->size() <= 8 && soDigitos(*p));
    }
    const QString coletado = ColetaEtiquetaInterna(leitura);
    EXIGE(coletado.size() <= leitura.size() && soDigitos(coletado));
    ColetorEtiquetaInterna tecla;
    for (QChar c : leitura)
        tecla.tecla(c);
    EXIGE(tecla.digitos == coletado);
    if (const auto e = DecodificaPorcionado(leitura)) {
        EXIGE(leitura.size() >= 32 && leitura.front() == u'F');
        EXIGE(e->codigoProduto > 0 && e->codigoProduto <= 99'999'999);
        EXIGE(e->pesoBruto >= 0 && e->pesoBruto < 1000 && e->pesoLiquido >= 0 && e->pesoLiquido < 1000);
        EXIGE(e->quantidadePeca >= 0 && e->quantidadePeca <= 999);
        EXIGE(e->dataProducao.isValid());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(dados), qsizetype(tamanho));
    confere(QString::fromUtf8(bytes));
    confere(QString::fromLatin1(bytes));
    return 0;
}
