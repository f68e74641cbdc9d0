#pragma once
// Scale text to weight, as pure steps over text: no port, no window, no database.
//
// A scale sends frames; the station accumulates what arrives and asks for the newest
// complete frame, parsed by the routine of the scale's make (or the generic routine
// driven by the workstation's settings). Weights are whole grams; text is read with
// the point as decimal separator whatever the process's locale says. A text that
// cannot be read yields no weight and says why: never the previous weight.
//
// The formatting functions write the same frames, for the scale simulator and tests.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

struct TParametrizacaoPeriferico;

namespace tavro::balanca {

// Weights beyond this (in grams, either sign) are not a weight.
inline constexpr qint64 PesoMaximoGramas = 1'000'000'000;
// No frame is longer than this: the positions and lengths of a workstation's settings
// are taken within it when they are read.
inline constexpr int TamanhoMaximoQuadro = 4096;

enum class Marca { Generica, Lider, Toledo, LibraTek, Digitron, Desconhecida };

// The settings the reading routines use, taken from the workstation's device record.
struct ConfiguracaoBalanca {
    Marca marca = Marca::Generica;
    bool parametrizado = false;
    // Network scale: the generic routine cuts the byte stream into a start character
    // and the `tamanhoQuadro` (25 when 0) characters after it.
    bool rede = false;
    char caracterInicio = 0; // 0: none
    char caracterFim = 0;    // 0: none
    char caracterEstab = 0;  // 0: none
    char caracterOsc = 0;    // 0: none
    int posicaoEstab = 0;    // positions count from 1
    int posicaoPeso = 0;
    int tamanhoPeso = 0;
    int casasDecimais = 0;
    bool estabilidadePelaBalanca = true; // the scale marks stable weights
    int leiturasIguais = 0;              // equal readings that make a weight stable otherwise
    bool todaLeituraEstavel = false;     // print protocol: every reading counts as stable
    bool colchetes = false;              // bracketed protocol ("[12.345]", "[U12.345]")
    int tamanhoQuadro = 0;               // fixed frame length (0: any)
    bool sequencia = false;              // frames carry a weighing sequence number
    int posicaoSequencia = 0;

    // Positions and lengths are bounded to what a frame can hold.
    static ConfiguracaoBalanca de(const TParametrizacaoPeriferico& p);
    // The make routine's start and end characters (STX and ETX unless configured).
    char inicioMarca() const;
    char fimMarca() const;
    // 10 to the configured decimals (100 when the workstation is not configured).
    int divisorMarca() const;
};

Marca MarcaDeNome(const QString& modelo, const QString& rotina);
QString NomeMarca(Marca m);

enum class Falha {
    Nenhuma,
    SemQuadro,        // no complete frame in the text
    Incompleto,       // the frame is shorter than the configuration needs
    Ilegivel,         // the weight field is not a number
    ForaDaFaixa,      // the weight is too large
    SemEstabilidade,  // the frame lacks the marks the make needs
    NaoParametrizada, // the make needs settings the workstation lacks
    MarcaDesconhecida,
};
QString TextoFalha(Falha f);

// One reading: the newest complete frame of a text and what it says.
struct Leitura {
    bool temPeso = false;
    qint64 gramas = 0;
    // The frame marks the weight as stable (always true where the scale does not
    // mark it: stability then comes from equal readings).
    bool marcaEstavel = false;
    bool temSequencia = false;
    qint64 sequencia = 0;
    Falha falha = Falha::SemQuadro;
    QByteArray quadro;       // the frame read (empty when none)
    qsizetype consumido = 0; // characters of the text the caller may drop
    QString motivo() const { return TextoFalha(falha); }
};

// The newest complete frame of `texto`. `inicioNaFronteira`: the text begins at a
// frame boundary (false at the start of a connection, where the first characters may
// be the tail of a frame: a frame without a start character is then not trusted).
struct Quadro {
    bool achou = false;
    QByteArray texto; // with its start and end characters, as a packet arrives
    qsizetype consumido = 0;
    bool descartouInicio = false; // a partial frame at the start was dropped
};
Quadro UltimoQuadro(const ConfiguracaoBalanca& c, QByteArrayView texto, bool inicioNaFronteira = true);

// Parses one frame (as `UltimoQuadro` returns it).
Leitura LeQuadro(const ConfiguracaoBalanca& c, QByteArrayView quadro);

// The reading routines by make, each over one packet with its start and end
// characters (showing, arming and confirming stay with the station).
Leitura LeituraGenerica(const ConfiguracaoBalanca& c, QByteArrayView pacote);
Leitura LeituraLider(const ConfiguracaoBalanca& c, QByteArrayView pacote);
Leitura LeituraToledo(const ConfiguracaoBalanca& c, QByteArrayView pacote);
Leitura LeituraLibraTek(const ConfiguracaoBalanca& c, QByteArrayView pacote);
Leitura LeituraDigitron(const ConfiguracaoBalanca& c, QByteArrayView pacote);
// The contents of the last complete packet that starts with `cIni` and ends with
// `cFim`, without those two characters; empty when there is none.
QByteArray RetornaValor(char cIni, char cFim, QByteArrayView sS);
// The newest complete frame of the text, parsed.
Leitura LeTexto(const ConfiguracaoBalanca& c, QByteArrayView texto, bool inicioNaFronteira = true);

// A number in grams: blanks around it, optional sign, digits, optional point;
// `decimaisImplicitos` further decimals implied. ok false when it is no such number.
struct Numero {
    bool ok = false;
    bool foraDaFaixa = false;
    qint64 gramas = 0;
};
Numero NumeroEmGramas(QByteArrayView texto, int decimaisImplicitos, bool aceitaSinal, bool aceitaPonto);
// "12.345" (three decimals, point, minus sign when negative).
QString FormataPeso(qint64 gramas);

// Accumulates what arrives from a port or socket and gives the newest complete
// frame's reading; keeps the unfinished tail and never grows past `limite`.
class Acumulador {
public:
    explicit Acumulador(const ConfiguracaoBalanca& c, qsizetype limite = TamanhoMaximoQuadro)
        : m_config(c), m_limite(limite)
    {
    }
    // No complete frame: a reading without weight and failure SemQuadro (nothing new
    // arrived whole: not an unreadable weight).
    Leitura alimentar(QByteArrayView dados);
    // The same, giving the frame without parsing it.
    Quadro proximoQuadro(QByteArrayView dados);
    void limpar();
    const QByteArray& pendente() const { return m_buffer; }

private:
    ConfiguracaoBalanca m_config;
    qsizetype m_limite;
    QByteArray m_buffer;
    bool m_fronteira = false;
};

// Stability over successive readings: a weight is stable after the configured number
// of equal readings (in grams) that the scale marks stable. A reading without weight
// breaks the run and is never stable. Also: the sequence form (a new sequence number
// begins a new weighing, shown as zero) and the bracketed protocol's confirmation
// (two equal readings in a row).
class Estabilizador {
public:
    explicit Estabilizador(const ConfiguracaoBalanca& c);
    // A run of `iguais` equal readings that the scale marks stable.
    Estabilizador(int iguais, bool exigeMarca);
    // Weight files: three equal readings.
    static Estabilizador paraArquivo() { return Estabilizador(3, false); }

    struct Estado {
        bool temPeso = false;
        qint64 gramas = 0;
        bool estavel = false;
        bool novaPesagem = false; // a new sequence number arrived
        int iguais = 0;           // equal readings in a row so far
    };
    Estado registrar(const Leitura& l);
    void reiniciar();
    int necessarias() const { return m_iguais; }
    // Stability needs the scale's own mark (else equal readings alone make it).
    bool exigeMarca() const { return m_exigeMarca; }

private:
    int m_iguais = 1;
    bool m_exigeMarca = true;
    bool m_nunca = false;
    bool m_sempre = false;
    bool m_sequencia = false;
    bool m_colchetes = false;
    bool m_temAnterior = false;
    qint64 m_anterior = 0;
    int m_contagem = 0;
    bool m_temSequencia = false;
    qint64 m_sequenciaAnterior = 0;
};

// The station's scale object: what arrives from the port or socket, framed and read
// into a weight, its stability and whether the text gave a reading at all. Unlike the
// scale objects of old it never repeats an earlier weight: a text that cannot be
// read leaves no weight (`TemPeso` false) and says why.
class TBalanca {
public:
    TBalanca() : TBalanca(ConfiguracaoBalanca()) {}
    explicit TBalanca(const ConfiguracaoBalanca& c);
    void configurar(const ConfiguracaoBalanca& c);
    const ConfiguracaoBalanca& configuracao() const { return m_config; }

    // Bytes from the port or the socket; true when a complete frame arrived (the
    // newest one is read and the state below changes), false when nothing changed.
    bool recebe(QByteArrayView dados);
    // The network stream's framing alone: the newest complete frame, or empty.
    QByteArray geraStringLeitura(QByteArrayView pedaco);
    // One frame or packet, start and end characters included.
    void processarString(QByteArrayView texto);
    // Buffers and the run of equal readings cleared (the port's buffers were cleared).
    void limpar();

    bool TemPeso() const { return m_estado.temPeso; }
    qint64 PesoGramas() const { return m_estado.gramas; }
    bool PesoEstavel() const { return m_estado.estavel; }
    // The last text gave a weight.
    bool StringProcessada() const { return m_estado.temPeso; }
    bool NovaPesagem() const { return m_estado.novaPesagem; }
    int LeiturasIguais() const { return m_estado.iguais; }
    const Estabilizador& Estabilidade() const { return m_estabilizador; }
    const Leitura& UltimaLeitura() const { return m_leitura; }

private:
    ConfiguracaoBalanca m_config;
    Acumulador m_acumulador;
    Estabilizador m_estabilizador;
    Leitura m_leitura;
    Estabilizador::Estado m_estado;
};

// Frames as each make sends them (start and end characters included), for the
// simulator: `estavel` false writes the oscillation form (or an unstable bracketed
// reading; a LibraTek text without its stable mark).
QByteArray FormataQuadro(const ConfiguracaoBalanca& c, qint64 gramas, bool estavel, qint64 sequencia = 1);

// Weight files of file-based scales: the first complete line (ending in a line feed).
// Toledo: characters 4 to 9 in hundredths of a kilogram (tenths on carcass-rail
// lines); Lider and Digitron: characters 1 to 8 as a number.
Leitura LeArquivoPeso(Marca m, QByteArrayView conteudo, bool linhaCarcaca = false);
QByteArray FormataArquivoPeso(Marca m, qint64 gramas, bool linhaCarcaca = false);

} // namespace tavro::balanca
