#pragma once
// The label thread: issues one run of labels (box labels, pallet labels, relabels,
// second copies) from a label record, off the main thread. Per label it draws the box
// number, records the box, links slaughter lots, fills a shelf slot, prints through
// the label's layout and refreshes the caller's screen; a label that does not print
// has its database work undone. Runs that print to ports never interleave.
#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QPointer>
#include <QSqlDatabase>
#include <QString>
#include <QThread>
#include <QVariant>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QProgressBar;
class QStatusBar;
class QWidget;
class TParametrosEtiquetaList;
namespace tavro {
class ConsultasPreparadas;
}

// Pieces of a slaughter lot that went into the box.
struct TLoteAbateEtiqueta {
    double idLoteAbate = 0;
    double quantidadePeca = 0;
};

// One additional layout parameter (name, value as text).
struct TParametroAdicional {
    QString parametro;
    QString valor;
};

// What produced a box's weight, kept with the box for audits: the source of the weight,
// the scale and the frame it sent, the weights as parsed, and how stability was
// reached. Empty (`origem` empty) for boxes that were not weighed at a station.
struct TEvidenciaPesagem {
    // "BALANCA" (serial or network scale), "ARQUIVO" (scale file), "PESO_PADRAO",
    // "PESO_PADRAO_VARIAVEL" (weighed, the nominal weight recorded), "DIGITADO".
    QString origem;
    QByteArray quadro;                               // the scale's frame as received (raw bytes)
    QString marca;                                   // the scale's make, as configured
    QString porta;                                   // device path or "ip:port"
    double pesoBruto = 0, tara = 0, pesoLiquido = 0; // kg, as parsed and computed
    // "CARACTERE" (the scale's stability mark), "LEITURAS_IGUAIS" (equal readings,
    // `leiturasIguais` of them), "" for a weight that was not read from a scale.
    QString estabilidade;
    int leiturasIguais = 0;
    QDateTime quando; // when the accepted reading arrived
};

// Everything a label run needs. Screen parts are guarded pointers and refresh steps
// of the caller; they are used on the main thread only.
struct TEtiqueta {
    QPointer<QProgressBar> BarraProgressao;
    QPointer<QStatusBar> BarraStatus;
    // Refreshes of the caller's queries after every label (absent = skipped). A
    // failing Q_BuscaPallet shows the pallet-label problem message.
    std::function<void()> Q_Rastreabilidade, Q_Resumo, Q_BuscaPallet, Q_SaldoProducao;

    int iteracaoEtiquetas = 0;
    bool geraLoteEntrada = false;
    bool geraProducaoAutomatica = false;
    bool validaTesteira = false;
    bool seta2ViaImpressa = false;
    QVariant idMotivoSegundaVia;
    // The copies a box may have (its first copy always prints): checked again once the
    // box is locked for the mark, so two workstations copying it at once cannot both pass
    // the limit. -1: no limit (a reprint).
    int limiteSegundaVia = -1;
    bool validaPcPrdRastreabilidade = false;
    bool atualizaPrateleira = false;
    bool usaSpoolImpressora = false;
    bool imprimeTesteira = false;
    bool utilizaRendimento = false;
    bool OrdemProducaoGenerica = false;
    bool retornoValidacaoTesteira = false;
    int qtdEtiquetas = 0;
    bool validaQtdMinima = false;
    int qtdPcMinima = 0;
    bool validaQtdMaxima = false;
    int qtdPcMaxima = 0;
    bool validaPesoMinimoMaximo = false;
    double pesoMinimo = 0, pesoMaximo = 0;
    bool ImprimePallet = false;
    double PreEtiquetaID = 0, PreEtiquetaQtdePecas = 0;
    QString PreEtiquetasLeitura;
    QVariant idLoteEntradaGerado;
    QString origemProcessoLinha, operacaoProcessoTela;
    double sequencialProduto = 0;
    QString codigoProduto;
    QString unidadeMedidaProduto;
    QString tipoPrateleira;
    QString portaImpressora;
    int qtdPC = 0;
    bool validaTara = false;
    double tara = 0, taraEmbalagem = 0, taraCaixa = 0;
    bool validaPeso = false;
    double pesoLiquido = 0, pesoBruto = 0;
    QDateTime dataProducao, dataImpressa;
    bool validarDataValidade = false;
    QDateTime dataValidade;
    QVariant dataAbate, dataCongelamento, sexo;
    int producao = 0, reimpressao = 0, reprocessamento = 0;
    int reclassificacao = 0;
    double tipoMovimento = 0;
    QString especieMovimento;
    QString numeroCaixa;        // "ISENTO" = a label without box number
    QString mascaraNumeroCaixa; // format of a new number when the company sets none ("" = eight digits)
    QString codigoSif;
    double numeroLote = 0, idParametroLote = 0;
    QVariant idLocalProducao, tipoEmbalagem, idOrdemVenda, sequencialPedido;
    QVariant idTabelaPcp, idItemTabelaPcp;
    QVariant idLoteAnteriorRep;
    QString cracha;
    QVariant idCarcacaPesagem;
    QVariant idLoteEntrada;
    int banda = 0;
    double idLinhaProducao = 0;
    QVariant codigoEmpresa;
    bool validaIdiomaProduto = false;
    QVariant idIdioma;
    double idLayoutImpressao = 0, idLayoutImpressaoSecundaria = 0;
    bool imprimeCodigoFabricaCodBar = false;
    QString codigoFabricaCodBar;
    QString sqlFixaImpressao;
    QVariant codigoCliente, codigoProdutoSimilar, sequencialProdutoSimilar, idPallet, idGancheira;
    int atualizaLoteAbate = 0;
    QString nomeTerminal;
    std::vector<TLoteAbateEtiqueta> listaLoteAbate;
    double pesoPadraoReal = 0;
    bool utilizaProcessoProducao = false;
    double idProcesso = 0;
    QString agruparProcesso;
    QPointer<QWidget> pnlConfirmaPesagem; // shown for 800 ms after a printed label
    double qtdeVara = 0, idRecipienteIndustrial = 0, taraTotalVara = 0, pesoRecipiente = 0;
    // Internal labels consumed by the box (their ids), and the refresh of the caller's list.
    std::vector<qlonglong> Q_EtiquetaInterna;
    std::function<void()> Q_EtiquetaInternaReabrir;
    // A station's palletised order item: each box goes on the item's open pallet (the
    // one in idPallet while it is open, else the one open now, else a new one), chosen in
    // the box's transaction; the box that fills it concludes it there, and this runs on
    // the main thread with that pallet (only the terminal that concluded it is told).
    bool palletEstacao = false;
    std::function<void(qint64)> PalletConcluido;
    QString rastreabilidade;
    std::vector<TParametroAdicional> Q_ParametrosAdicionais;
    bool etiquetaInterna = false;
    bool atualizarQuantidadeEtiquetasInternasImpressas = false;
    QString dataBaseName; // connection to copy for the run ("" = the module's Data_Base)
    bool setaImpressaoClassificacaoFinalRastreabilidade = false;
    QString codigoBarrasEtiquetaInterna;
    QVariant idRecepcaoOrigem, idRastreioOrigem;
    bool etiquetaRetornoMateriaPrima = false;
    double pesoRetornoMateriaPrima = 0, qtdeEtiquetaRetorno = 0;
    // The weighing behind the box (recorded with each box of the run).
    TEvidenciaPesagem evidenciaPesagem;
    // Per-piece return labels: the weighed totals, shared out over the run's labels
    // (each label's weights are its share; the last takes the rounding remainder).
    struct {
        double pesoLiquido = 0, pesoBruto = 0, tara = 0, taraEmbalagem = 0, taraCaixa = 0;
    } totalRetorno;
};

// Balance of a traced reception item: what was received and what production already
// made from it (kilograms, or the received product's unit).
struct TRastreioOrigem {
    double idOrdemRecebimento = 0; // the reception
    QDateTime dataRecebimento;
    double idRastreioOrigem = 0;
    double pesoRecepcionado = 0;
    double pesoProduzido = 0;
    double saldoProduzir = 0; // received - produced
    QString unidadeMedida;
};

// The balance of the traced reception item `id_recepcao_item_rastreado`, read on the
// given connection's statements (a label run passes its own). An unknown or ignored
// item gives zeros and an empty unit.
TRastreioOrigem BuscarRastreioOrigem(tavro::ConsultasPreparadas& consultas, const QVariant& id_recepcao_item_rastreado);

class TGeraEtiquetaTesteira : public QThread {
    Q_OBJECT
public:
    // Starts a run on a copy of `etq`; the object deletes itself when the run ends.
    // Keep a QPointer to ask it to stop (before its next label) or to read
    // processoTerminado().
    static TGeraEtiquetaTesteira* CriarEtq(const TEtiqueta& etq, bool etqInterna);

    bool processoTerminado() const { return FprocessoTerminado; }
    const TEtiqueta& Etiqueta() const { return etiqueta; }

    // Runs not yet ended, and a stop-and-wait for all of them (module unload).
    static int RunsEmAndamento();
    static void EncerrarTodas();
    // Asks every run to stop before its next label, without waiting for them.
    static void PedirFimTodas();

    // Operations of a run, on the run's own connection (public for the layout engine's tests).
    // CancelarEtiqueta undoes what the current label recorded, once: a later failure of
    // the same label finds it undone. GerarNumeroCaixa gives "" when no number could be
    // drawn; a number that could not be read back (a factory code that is not 0..999, a
    // sequence value wider than the mask's digits) is refused, the factory code before a
    // value is drawn, and the reason is kept for the operator (the run ends without a box).
    bool ImprimirLayout(bool secundario);
    void CancelarEtiqueta(const QString& motivo);
    QString GerarNumeroCaixa();

    // The run's labels, with parameters filled from the label record: every name the
    // statement declares (field layouts) or the template vocabulary (template layouts).
    void PreencheParametros(TParametrosEtiquetaList& lista, const QString& sql, bool modelo);

signals:
    // Emitted on the main thread when the run has ended.
    void terminou(bool impressa);

protected:
    void run() override;

private:
    TGeraEtiquetaTesteira(const TEtiqueta& etq, bool etqInterna);
    ~TGeraEtiquetaTesteira() override;

    void Rodar();
    bool AbrirConexao();
    void GerarLoteEntrada();
    void AtualizarLoteAbate();
    void AtualizarPrateleira();
    void MarcarSegundaVia(bool marcada);
    void AtualizarRegistroAbate(const TEtiqueta& etq);
    bool ValidarEtiqueta();
    bool UltrapassaItem();
    QString RecusaSaldoPecas(int quantidade);
    QString RecusaSaldoRastreio(double peso);
    QString RecusaSaldoPecasDaEtiqueta();
    QString RecusaSaldoRastreioDaEtiqueta();
    bool ImprimirLayoutCampos(double layout, const QString& descricao, const QString& sqlLayout, bool ativo);
    bool ImprimirLayoutModelo(double layout, const QString& sqlLayout);
    QString MensagemSemLinha(const QString& numeroLayout, const QStringList& parametros,
                             const std::function<QString(const QString&)>& valor) const;

    // Statements of the run, prepared once on its own connection.
    // A statement that fails inside the run's transaction rolls it back at once: the
    // connection never sends another command into an aborted transaction.
    QSqlQuery& Sql(const QString& sql, const QVariantMap& binds = {});
    QVariant Valor(const QString& sql, const QVariantMap& binds = {});
    bool Iniciar();   // BEGIN
    bool Confirmar(); // COMMIT
    void Desfazer();  // ROLLBACK, when a transaction is open

    // Main-thread steps: the thread waits until each has run.
    void NaTelaPrincipal(const std::function<void()>& passo);
    void MostrarMensagem(const QString& texto, int tamanhoFonte, bool somErro);
    void IniciarProgresso();
    void AvancarProgresso();
    void AtualizarTelaEstacao();

public:
    bool validouEtq = false;
    bool etiquetaImpressa = false;
    bool Impressaodll = false;
    QString mensagemSincronizada;
    int tamanhoFonteMsg = 0;
    bool disparaSomErro = false;
    int quantidadeEtiquetasInternas = 0;
    TEtiqueta etiqueta;
    QString dataBaseNameThread;

private:
    std::atomic<bool> FprocessoTerminado{false};
    QString m_origem;         // connection name copied for the run
    QStringList m_parametros; // session preparation of the copy
    QVariant m_empresa;       // the session's company when the run was created
    QString m_estacao;
    QString m_conexao;               // the run's own connection
    quint64 m_senhaPorta = 0;        // turn in the port section
    bool m_desfeita = false;         // the current label's work was undone
    QVariant m_contaReprocessamento; // ledger row the current label's reprocessing wrote
    // The second copy written by this label (undone when it does not print).
    QVariant m_idSegundaVia, m_idLoteSegundaVia;
    int m_segundaViaAnterior = 0;
    bool m_itemFechado = false;     // the current label's box closed its order item
    bool m_ordemFechada = false;    // ... and the item's order
    qint64 m_palletConcluido = 0;   // ... and the station pallet it filled
    qint64 m_palletCheio = 0;       // a full station pallet concluded before the box took the next one
    int m_indiceEtiqueta = 0;       // the current label of the run (0-based)
    bool m_repartirRetorno = false; // per-piece return run: each label's weights are its share
    QString m_numeroRecusado;       // why the last box number could not be drawn
    QSqlDatabase m_db;
    bool m_emTransacao = false;
    std::unique_ptr<tavro::ConsultasPreparadas> m_sql;
};

namespace tavro::etiqueta {
// The print folder of label files, the user's own (<temp>/TAVRO-<user id>), and a box
// number made safe as a file-name part (anything but letters, digits, '-' and '_'
// becomes '_'). CriarPastaArquivosEtiqueta makes the folder for this user only (mode
// 0700) and throws tavro::Erro when a folder of that name belongs to someone else.
QString PastaArquivosEtiqueta();
void CriarPastaArquivosEtiqueta();
QString ParteNomeArquivo(const QString& numeroCaixa);
// The pallet label of a weighing station's pallet, to the station's port: the order
// item's own pallet layout, or (null) the homogeneous-pallet layout of the production
// line's company. An inactive layout shows the error dialog and starts nothing (null).
TGeraEtiquetaTesteira* ImprimeEtiquetaPallet(const QVariant& id_pallet, const QVariant& layoutItem,
                                             const QString& porta, double idLinhaProducao);
// Share `indice` (0-based) of `partes` equal shares of a weight in kg, to the gram: every
// share but the last is the total divided and rounded down to the gram, the last takes
// what remains, so the shares add up to the total exactly.
inline double ParteDoPeso(double totalKg, int partes, int indice)
{
    if (partes <= 1)
        return totalKg;
    const qint64 total = qRound64(totalKg * 1000.0);
    const qint64 parte = total / partes; // truncates toward zero, as the total is positive
    return double(indice == partes - 1 ? total - parte * (partes - 1) : parte) / 1000.0;
}
// Formats a sequence value with a number mask of '0' and '#' digits (other characters
// are kept as they stand), as box-number masks are written.
QString FormataNumero(double valor, const QString& mascara);
} // namespace tavro::etiqueta
