// Scale text of every make and of the generic routine, as it arrives: whole, in pieces
// through the accumulator and the station's scale object, and through each make's own
// routine. Line 1: the workstation's settings (ConfiguracaoFuzz.h); line 2: whether the
// text begins at a frame boundary, then the sizes of the pieces; then the text.
#include "ConfiguracaoFuzz.h"
#include "Entrada.h"

using namespace tavro::balanca;

namespace {

void confere(const ConfiguracaoBalanca& c, const Leitura& l, qsizetype tamanho)
{
    EXIGE(l.consumido >= 0 && l.consumido <= tamanho);
    EXIGE(l.temPeso == (l.falha == Falha::Nenhuma));
    if (!l.temPeso)
        return;
    EXIGE(qAbs(l.gramas) <= PesoMaximoGramas);
    // The frame read gives the same weight again.
    const Leitura outra = LeQuadro(c, l.quadro);
    EXIGE(outra.temPeso && outra.gramas == l.gramas);
}

void confereMarca(const Leitura& l)
{
    EXIGE(l.temPeso == (l.falha == Falha::Nenhuma));
    EXIGE(!l.temPeso || qAbs(l.gramas) <= PesoMaximoGramas);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho)
{
    tavro::fuzz::Entrada e(dados, tamanho);
    const ConfiguracaoBalanca c = tavro::fuzz::ConfiguracaoDe(e.inteiros());
    EXIGE(c.posicaoPeso <= TamanhoMaximoQuadro && c.tamanhoPeso <= TamanhoMaximoQuadro &&
          c.posicaoEstab <= TamanhoMaximoQuadro && c.tamanhoQuadro <= TamanhoMaximoQuadro &&
          c.posicaoSequencia <= TamanhoMaximoQuadro);
    QList<int> pedacos = e.inteiros(1);
    const bool fronteira = pedacos.takeFirst() != 0;
    const QByteArrayView texto = e.resto();

    const Quadro q = UltimoQuadro(c, texto, fronteira);
    EXIGE(q.consumido >= 0 && q.consumido <= texto.size());
    EXIGE(q.texto.size() <= texto.size());
    EXIGE(q.achou || q.texto.isEmpty());
    confere(c, LeTexto(c, texto, fronteira), texto.size());

    // In pieces: the accumulator's buffer never passes its limit.
    Acumulador pequeno(c, 64), normal(c);
    TBalanca balanca(c);
    Estabilizador estabilizador(c);
    for (const QByteArrayView p : tavro::fuzz::Pedacos(texto, pedacos)) {
        const Leitura l = pequeno.alimentar(p);
        EXIGE(pequeno.pendente().size() <= 64);
        confere(c, l, pequeno.pendente().size() + p.size() + 64);
        const Estabilizador::Estado s = estabilizador.registrar(l);
        EXIGE(!s.estavel || s.temPeso);
        confere(c, normal.alimentar(p), normal.pendente().size() + p.size() + TamanhoMaximoQuadro);
        EXIGE(normal.pendente().size() <= TamanhoMaximoQuadro);
        if (balanca.recebe(p) && balanca.TemPeso())
            EXIGE(qAbs(balanca.PesoGramas()) <= PesoMaximoGramas);
    }

    // Each make's routine over the whole text, whatever make the workstation has.
    confereMarca(LeituraGenerica(c, texto));
    confereMarca(LeituraLider(c, texto));
    confereMarca(LeituraToledo(c, texto));
    confereMarca(LeituraLibraTek(c, texto));
    confereMarca(LeituraDigitron(c, texto));
    EXIGE(RetornaValor(c.inicioMarca(), c.fimMarca(), texto).size() <= texto.size());
    return 0;
}
