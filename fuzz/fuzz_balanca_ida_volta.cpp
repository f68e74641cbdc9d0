// What the frame writer writes, the reader reads back. Line 1: one of the workstation
// records the scale tests use (0 to 10), the weight, stable (0/1), the sequence
// number. Line 2: any workstation's settings (ConfiguracaoFuzz.h): its frame stays
// within the settings' bounds and reads back consistently when it reads at all.
#include "ConfiguracaoFuzz.h"
#include "Entrada.h"

using namespace tavro::balanca;

namespace {

// The workstation records of the scale tests.
TParametrizacaoPeriferico registro(int i)
{
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.TipoRotinaBalanca = QStringLiteral("M");
    switch (i) {
    case 0:
        p.Parametrizado = false;
        p.Balanca = QStringLiteral("LIDER");
        return p;
    case 1:
        p.Balanca = QStringLiteral("TOLEDO");
        p.CaracterEstab = QStringLiteral("E");
        p.CaracterOsc = QStringLiteral("O");
        p.NumeroDecimais = 3;
        return p;
    case 2:
        p.Balanca = QStringLiteral("LIBRATEK");
        p.CaracterEstab = QStringLiteral("S");
        return p;
    case 3:
        p.Balanca = QStringLiteral("DIGITRON");
        p.CaracterEstab = QStringLiteral("E");
        p.PosicoesInicioEstab = 2;
        p.PosicoesInicioPeso = 3;
        p.TamanhoString = 6;
        p.NumeroDecimais = 3;
        return p;
    default:
        break;
    }
    p.Balanca = QStringLiteral("QUALQUER");
    p.TipoRotinaBalanca = QStringLiteral("G");
    p.CaracterInicio = 2;
    p.CaracterFim = 13;
    p.PosicoesInicioPeso = 3;
    p.TamanhoString = 7;
    p.NumeroDecimais = 3;
    p.PosicoesInicioEstab = 10;
    p.CaracterEstab = QStringLiteral("S");
    p.CaracterOsc = QStringLiteral("M");
    switch (i) {
    case 5: // equal readings
        p.UtilizaEstabilizacaoBalanca = 0;
        p.QuantidadeVerificacaoPeso = 3;
        break;
    case 6: // fixed length
        p.TamanhoBuffer = 12;
        break;
    case 7: // lines
        p.CaracterInicio = 0;
        p.CaracterFim = 0;
        p.PosicoesInicioPeso = 2;
        p.PosicoesInicioEstab = 9;
        break;
    case 8: // brackets
        p.CaracterInicio = 0;
        p.CaracterFim = 10;
        p.protocoloCapturaPeso = 2;
        break;
    case 9: // sequence
        p.CaracterInicio = 0;
        p.FormaEnvioPeso = 1;
        p.PosicaoInicioIndicadorPesagem = 2;
        p.TamanhoString = 6;
        break;
    case 10: // network
        p.balancaComunicacao = QStringLiteral("I");
        p.PosicoesInicioPeso = 1;
        p.PosicoesInicioEstab = 8;
        break;
    default:
        break;
    }
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho)
{
    tavro::fuzz::Entrada e(dados, tamanho);
    const QList<int> v = e.inteiros(4);
    const ConfiguracaoBalanca c = ConfiguracaoBalanca::de(registro(int(unsigned(v[0]) % 11)));
    // Weights the records' fields hold: up to 99.999 kg.
    const qint64 gramas = qint64(unsigned(v[1]) % 100000);
    const bool estavel = v[2] != 0;
    const qint64 sequencia = qint64(unsigned(v[3]) % 1000000000);
    const QByteArray q = FormataQuadro(c, gramas, estavel, sequencia);
    const Leitura l = LeTexto(c, q);
    if (c.marca == Marca::LibraTek && !estavel) {
        EXIGE(l.falha == Falha::SemEstabilidade);
    } else {
        EXIGE(l.temPeso && l.gramas == gramas);
        EXIGE(l.consumido == q.size());
        if (c.estabilidadePelaBalanca && !c.sequencia)
            EXIGE(l.marcaEstavel == estavel);
        if (c.sequencia)
            EXIGE(l.temSequencia && l.sequencia == sequencia);
    }
    // Through the accumulator, byte by byte, the same weight (twice: a frame without a
    // start character is trusted from the first end character on).
    Acumulador a(c);
    Leitura ultima;
    for (char ch : q + q) {
        const Leitura p = a.alimentar(QByteArrayView(&ch, 1));
        if (p.temPeso)
            ultima = p;
    }
    EXIGE(ultima.temPeso == l.temPeso && (!l.temPeso || ultima.gramas == gramas));

    // Any settings: the frame stays within what the settings can ask for.
    const QList<int> w = e.inteiros();
    const ConfiguracaoBalanca qualquer = tavro::fuzz::ConfiguracaoDe(w);
    const qint64 peso = qBound(-PesoMaximoGramas, qint64(v[1]) * 1000 + v[2], PesoMaximoGramas);
    const QByteArray outro = FormataQuadro(qualquer, peso, estavel, sequencia);
    EXIGE(outro.size() <= 3 * TamanhoMaximoQuadro + 64);
    const Leitura lido = LeTexto(qualquer, outro);
    EXIGE(lido.temPeso == (lido.falha == Falha::Nenhuma));
    EXIGE(!lido.temPeso || qAbs(lido.gramas) <= PesoMaximoGramas);
    return 0;
}
