// Weight files of file-based scales. Line 1: the make (1 Lider, 2 Toledo, 4 Digitron,
// others refused), carcass rail (0/1); then the file's contents.
#include "Balanca.h"
#include "Entrada.h"

using namespace tavro::balanca;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho)
{
    tavro::fuzz::Entrada e(dados, tamanho);
    const QList<int> v = e.inteiros(2);
    const Marca m = Marca(unsigned(v[0]) % 6);
    const bool carcaca = v[1] != 0;
    const QByteArrayView conteudo = e.resto();
    const Leitura l = LeArquivoPeso(m, conteudo, carcaca);
    EXIGE(l.temPeso == (l.falha == Falha::Nenhuma));
    EXIGE(l.consumido >= 0 && l.consumido <= conteudo.size());
    EXIGE(l.quadro.size() <= conteudo.size());
    if (!l.temPeso)
        return 0;
    EXIGE(qAbs(l.gramas) <= PesoMaximoGramas);
    // The file the simulator writes for that weight reads as the same weight, where its
    // field holds it (Toledo: six digits of hundredths, or tenths on carcass-rail lines;
    // the others: eight characters).
    const qint64 limite = m == Marca::Toledo ? (carcaca ? 99'999'900 : 9'999'990) : 99'999'999;
    const qint64 passo = m == Marca::Toledo ? (carcaca ? 100 : 10) : 1;
    if (l.gramas >= 0 && l.gramas <= limite && l.gramas % passo == 0 &&
        (m == Marca::Toledo || FormataPeso(l.gramas).size() <= 8)) {
        const Leitura outra = LeArquivoPeso(m, FormataArquivoPeso(m, l.gramas, carcaca), carcaca);
        EXIGE(outra.temPeso && outra.gramas == l.gramas);
    }
    return 0;
}
