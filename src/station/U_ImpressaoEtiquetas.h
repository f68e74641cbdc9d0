#pragma once
// The weighing and labelling station "Saída da Produção" of a production line: the
// products still to produce, the entry area (line, process, order, scale, lot, product,
// pieces, print date, tares, weights) with its tool bar of actions, and the boxes
// labelled at this workstation.
//
// The station reads its working context (line, process, printer port, operator, rights)
// from its login for its whole life. Creating the window has no side effects: it reads
// the database and opens its scale and reader ports only when it is shown. Everything
// runs on the window's thread, on timers and port signals: no waits, no nested loops.
#include "C_Form5.h"
#include "ConfirmacaoPesagem.h"
#include "ContextoEstacao.h"
#include "DispositivoBalanca.h"
#include "U_GeraEtiquetaTesteira.h"
#include "U_ImpressaoEtiquetasDetalhe.h"
#include "U_RotinaBalanca.h"

#include <QColor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <deque>
#include <optional>
#include <vector>

class LeitorSerial;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QModelIndex;
class QPushButton;
class QSpinBox;
class QKeyEvent;
class QStandardItemModel;
class QTableView;
class QTimer;
class QToolButton;
class TF_ImpressaoEtiquetasLogin;
class TF_ImpressaoEtiquetaQuantidade;
class TF_ImpressaoEtiquetaSaldoProducao;
class TF_ControleParadaProducao;

namespace tavro::estacao {

// A portioned-product label as the product entry decodes it.
struct TEtiquetaPorcionado {
    int codigoProduto = 0;
    double pesoBruto = 0;
    double pesoLiquido = 0;
    int quantidadePeca = 0;
    QDateTime dataProducao;
};
// One internal label read for the box.
struct TEtiquetaInterna {
    double ID = 0;
    double CODIGO_PRODUTO = 0;
    QString CODIGO_BARRA;
};
// Sort order of the products grid.
enum class TOrdemProdutosProcesso { DESCRICAO, CODIGO_PRODUTO, MAIS_PRODUZIDO };

// What one scale reading means for the weighing: the weights shown and whether the box
// on the scale may be confirmed. Pure rules over the reading and the station's state.
struct EntradaPesagem {
    tavro::balanca::Marca marca = tavro::balanca::Marca::Generica;
    bool temPeso = false;
    qint64 gramas = 0;
    bool estavel = false;
    bool pesagemAtiva = false;     // production was started
    bool produtoInformado = false; // a product is on the entry (its description shown)
    bool detalhesProduto = false;  // the product's record is loaded
    qint64 limitePesoGramas = 0;   // the product's limit weight (0: none)
    bool validaPesoMinimoMaximo = false;
    qint64 taraGramas = 0;         // current tare
    qint64 taraAgregadaGramas = 0; // aggregated tare of plastic packaging
    bool embalagemPlastica = false;
    bool ligouAgora = false; // the switch was just turned on (Lider: heavy weights wait for an empty scale)
};
struct ResultadoPesagem {
    bool mostra = false; // the weights below are shown (false: the reading is ignored)
    qint64 brutoGramas = 0;
    qint64 liquidoGramas = 0;
    bool arma = false;   // the scale was emptied: the next box may be weighed
    bool aceita = false; // the box may be confirmed (needs an armed weighing)
    bool limpaLigou = false;
};
// `armado`: a new weighing was armed before this reading.
ResultadoPesagem AvaliaPesagem(const EntradaPesagem& e, bool armado);

// Line-type texts: the caption shown and the origin written on labels.
struct TipoLinha {
    QString descricao;
    QString origem;
};
TipoLinha DescricaoTipoLinha(const QString& tipoProcesso);

// Weight limits of a product (kg): its own limits, else 70 % and 170 % of its gross
// weight; on a carcass-rail line always 90 % and 190 %.
struct LimitesPeso {
    double minimo = 0;
    double maximo = 0;
};
LimitesPeso LimitesPesoProduto(bool linhaCarcaca, double pesoBruto, double limiteMinimo, double limiteMaximo);

} // namespace tavro::estacao

class TF_ImpressaoEtiquetas : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ImpressaoEtiquetas(TF_ImpressaoEtiquetasLogin* login, QWidget* parent = nullptr);
    ~TF_ImpressaoEtiquetas() override;

    static inline const QString MensagemSemEspecieProducao =
        QStringLiteral("É necessário configurar a especie de movimentação da produção nos Parâmetros de Produção!");
    static inline const QString MensagemSemBalanca =
        QStringLiteral("ATENÇÃO! Não existem balanças parametrizadas. Por favor verifique.");
    static inline const QString MensagemSemCodigoFabrica =
        QStringLiteral("É necessário preencher o Código de Fábrica no Cadastro de Linhas de Produção!");
    // The one-line answer of a function that a later version brings.
    static QString MensagemIndisponivel(const QString& funcao);

    // Published operations.
    void Habilita_Desabilita_Botoes(bool situacao);
    void ConfiguraPainelLoteAbate();
    bool DestinoExigeLoteAbate(const QVariant& id_ordem_venda);
    void PreparaLotesAbate(double id_tabela_pcp);
    void BuscaResumoProducao(const QString& NomeUser, double vIdOp);
    void atualizarGridProdutosProcessos(double idTabelaPcp, double idProcessoProducao, double filtraMinhaEstacao,
                                        const QString& vNomeTerminal, tavro::estacao::TOrdemProdutosProcesso ordenacao);
    void AbrePortaLeitor();
    void ConfiguraComboBalanca();

    // Events of the controls.
    void B_ProducaoClick();
    void DBLookupComboBox2CloseUp();
    void cmbProcessoDetalheCloseUp();
    void cmbBalancaClick();
    void Timer1Timer();
    void Liga();
    void Desliga();
    // "<F12> Parar": a stop of the workstation for the current order (stoppage control on).
    void b_pararClick();
    // The stoppage control of the workstation (created with the station, owned by it).
    TF_ControleParadaProducao* ControleParada() const { return m_controleParada; }

    // The weighing cycle: the confirmation of a weighed (or standard-weight) box and
    // the label it issues. `daBalanca`: called by the answer of a print-protocol scale.
    void BitBtn31Click(bool daBalanca = false);
    QString ImprimeEtiqueta(int qtdEtq, const QString& numeroCaixa, bool somenteImpressao);
    bool ImprimirEtiqueta(const QString& codigo_produto);
    double BuscaLayoutEtiqueta();
    double buscaLayoutImpressaoSecundario();
    void Atualiza_Tara();
    void AtualizaPesoPadrao();
    void ConfiguraPesoPadrao(bool daEntradaProduto);
    void ConfirmaPesagemLida();
    void VerificaPrateleira();
    void AtualizaControlesPrePesagem();
    // Internal labels of the box (the check dialog) and the pre-label of the box
    // (U_ImpressaoEtiquetasConferencia.cpp). True: the product demands internal labels.
    bool ConfereEtiquetasInternas();
    void ConfereNoDialogo(bool& confirmado);
    void btnLerPreEtiquetaClick();
    // The labels read for the box in preparation (CODBAR_ETIQUETA, ID, CODIGO_PRODUTO).
    QStandardItemModel* qEtq = nullptr;
    double vPreEtiquetasQtdePecas = 0;
    QString vPreEtiquetasEtiqueta;
    // The product entry step for the code in the product field (Edit2Exit).
    void EntraProduto();
    // The product and order-item record of the current entry (empty: none).
    const QSqlRecord& DetalhesProduto() const { return m_detalhes; }
    // The last label run started here (null once it ended).
    TGeraEtiquetaTesteira* UltimaEmissao() const { return v_gera_etiqueta; }
    // Label runs started here that have not ended.
    int EmissoesPendentes() const { return m_pendentes; }

    // What the station reads and shows (tests and the next steps of the station read it).
    const ContextoEstacao& Contexto() const;
    tavro::balanca::DispositivoBalanca* BalancaAtual() const { return objBalanca; }
    const std::vector<tavro::balanca::DispositivoBalanca*>& ListaDeBalanca() const { return FListaDeBalanca; }
    const QSqlRecord& Parametros() const { return m_parametros; }
    const TParametrizacaoPeriferico& ParametroPeriferico() const { return parametroPeriferico; }
    bool PesagemAtiva() const { return pesagemAtiva; }
    bool NovaPesagem() const { return Nova_Pesagem; }
    qint64 PesoGravarGramas() const { return m_pesoGravarGramas; }
    // The set-up of the shown window ran (to its end, or until a failure stopped it).
    bool SetupConcluido() const { return m_setupFeito; }
    bool SetupInterrompido() const { return m_setupInterrompido; }
    int TeclaPressionada() const { return teclaPressionada; }

    // State of the station (kept by name, as its later steps use it).
    QString Operacao;
    bool producao = false, segunda_via = false, reimpressao = false, reprocessa = false, reclassifica = false,
         ultima_etiqueta = false, Estorno = false;
    bool layout_padrao = true;
    bool AbortaProcesso = false;
    int replicar = 0;
    int contador_botao = 0;
    bool multiplas_etiquetas = false;
    QString Origem;
    double tipo_movimento = 0;
    QString v_especieMovimento, v_especieReprocessamento, v_especieReclassificacao;
    QString nomeTerminal;
    QString vEmpresaEtiqueta;
    double vIdTabelaPcP = 0;
    double generica = 1;
    QString codigo_produto_new, codigo_produto_old, id_item_tabela_pcp_new, id_item_tabela_pcp_old;
    QVariant utiliza_rendimento;
    bool v_permite_data_abate_impres_etq = false;
    bool DataProducaoDataAbate = false, utilizaControlePC = false, verifica_tara = false;
    double idioma = 0;
    double p_tara = 0, p_pesoCarretilha = 0, p_pesoGancheira = 0, taraAgregada = 0, vUtilizaEmbalagemPlastica = 0;
    bool ler_peso = false;
    bool validaPesoMinimoMaximo = false;
    QString numero_caixa;
    QString DadosEntrada;
    bool vUtilizaPrePesagem = false, leituraEtiquetaPorcionado = false,
         vAumomatizarLeituraPreEtiquetaSaidaProducao = false;
    int qtdePecaLoteOld = 0;
    QString codigoEAN13Lido, codigoEAN13LidoOld;
    double vPreEtiquetasID = 0;
    bool gerandoCaixaEmLoteEspecificadoPeloUsuario = false;
    tavro::estacao::TEtiquetaPorcionado etiquetaPorcionado;
    std::vector<tavro::estacao::TEtiquetaInterna> etiquetaInterna;
    int ligou = 0;
    int contador = 0;
    int habilita_botao = 0;
    bool Gravou = false;
    bool parametrizado = false;
    // The weighing cycle's working fields.
    double peso_minimo = 0, peso_maximo = 0, tara_embalagem = 0, peso_embalagem_externa = 0,
           peso_embalagem_agregado = 0, vTaraTotalRecipiente = 0, vTaraTotalVara = 0, vPesoPadraoReal = 0;
    int p_quantidade = 0;
    QDateTime p_data, data_producao;
    bool validou = false, controla_prateleira = false, vContinuar = false;
    QString tipo_prateleira;
    double idioma_padrao = 0, parametro_lote = 0, layout_impressao = 0;
    QString operacao_lote;
    QPointer<TGeraEtiquetaTesteira> v_gera_etiqueta;
    // The label-quantity dialog and the production-balance window (the station's own).
    TF_ImpressaoEtiquetaQuantidade* QuantidadeEtiquetas() const { return m_quantidade; }
    TF_ImpressaoEtiquetaSaldoProducao* SaldoProducao() const { return m_saldo; }

    // ---- Product entry: the product field, readers, pieces, print date, container ----
public:
    void Edit2Enter();
    void Edit2Change();
    // Keys of the product field; true when the key is consumed.
    bool Edit2KeyDown(QKeyEvent* k);
    bool Edit2KeyPress(QKeyEvent* k);
    void Edit2Exit();
    void SpeedButton1Click();
    void btnProdutoClick();
    void DataPacketLeitorPacket(const QString& pacote);
    void ProcessaLeituraLeitor();
    void SuspendeLeituraPorta();
    void LiberaLeituraPorta();
    void TimerLeitorUSBTimer();
    void LocalizaProdutoPorGTIN(const QString& codigo);
    bool IdentificaProdutoCodigoBarras() const;
    void AdrockSpinEdit1Enter();
    void AdrockSpinEdit1Change();
    void AdrockSpinEdit1Exit();
    void HabilitaDataImpressao();
    void AtualizaDataImpressao();
    void Checkbox_DataClick();
    void lblDataImpressaoClick();
    void lblFixarClick();
    void AdrockDateTimeEdit1Exit();
    void AdrockDateTimeEdit1PropertiesChange();
    void CheckBox1Click();
    void ConfiguraRecipienteIndustrial(const QString& codigo_produto);
    void SugereRecipienteIndustrial();
    // `atualizaTara` false: the caller updates the tare itself afterwards (the entry step).
    void CalculaTaraRecipiente(bool atualizaTara = true);
    void cmbRecipienteIndustrialCloseUp();
    void B_TaraClick();
    void AbreRastreabilidade(const QString& codigo_produto, double id_item_tabela_pcp);
    // The product entered is ready to weigh (its record loaded and its defaults set).
    bool ProdutoPronto() const { return m_produtoPronto; }
    // Why the weight on the scale would not be recorded by the confirm key (empty: it
    // would, or there is no steady weight on the scale).
    QString RecusaAtual() const { return m_recusa; }
    // Readings of the serial reader waiting for a question to be answered.
    int LeiturasPendentes() const { return int(m_leiturasLeitor.size()); }
    struct Rastreabilidade {
        double produzidas = 0, restante = 0, totais = 0, produzidasGrupo = 0;
    };
    const Rastreabilidade& RastreabilidadePecas() const { return m_rastreabilidade; }
    QString codigo_produto_new_pecas, codigo_produto_old_pecas, codigoProtudoEtiquetaInternaOLD;
    bool v_lerQRCODE = false, v_utilizaQRCODE = false;
    bool permite_alterar_data_impressa = false, vProdutoExigeLeituraEtiqueta = false;
    double vtaraVara = 0;
    QFrame* pnlRecipienteIndustrial = nullptr;
    QComboBox* cmbRecipienteIndustrial = nullptr;
    QSpinBox* edtVaras = nullptr;
    QLabel *lblTaraRecipiente = nullptr, *lblTaraVara = nullptr;
    QLabel *lblPcProduzidas = nullptr, *lblPcRestante = nullptr, *lblPcTotais = nullptr,
           *lblPcProduzidasGrupo = nullptr;

private:
    void MontaProduto();
    void LigaEventosProduto();
    void PoeProduto(const QString& texto);
    void ProcessaLeiturasPendentes();
    void LimpaCaptionsLote();
    void SemProduto();
    void RecusaProduto(const QString& texto, int tamanho);
    bool DefaultsDoProduto(bool porcionado);
    void DescricaoProduto(const QString& descricao);
    void LeRegrasDestino();
    void FechaEntradaProduto();
    std::deque<QString> m_leiturasLeitor;
    QTimer* m_esperaLeitor = nullptr;
    bool m_processandoLeitura = false;
    int m_entrandoProduto = 0;      // entry steps running
    int m_numeroEntradaProduto = 0; // entry steps started (an order search may start another)
    int m_produtoDoPrograma = 0;    // the station writes the product field
    bool m_produtoPronto = false;
    bool m_taraNegativa = false; // the product's tare came out negative: nothing is weighed
    QString m_recusa;            // why the last reading is not confirmed (empty: no weight read)
    bool m_pecasVerificadas = false;
    QString m_textoEntradaProduto;         // the field's text the last entry step took
    QString m_itemEntradaProduto;          // the order item of the last entry
    std::vector<QSqlRecord> m_recipientes; // Q_RecipienteIndustrial
    Rastreabilidade m_rastreabilidade;     // Q_Rastreabilidade
    // ---- end of product entry ----

    // ---- Lots: the production lot of the boxes and the slaughter lots of the next box ----
public:
    // The lot of the current order and operation (an operator's lot for the moment stays).
    void BuscaLote();
    // Loads the parameters of the lot number shown.
    void CarregaParametroLote();
    // Change of lot, or back to the automatic lot.
    void B_LoteClick();
    // After a product entry: the slaughter-lot panel, the order's slaughter lots, the lot.
    void LotesDoProduto();
    void SugereUltimoLoteInformado();
    void SomaPecasLotes();
    void b_confirmaLoteClick();
    // One slaughter-lot row: the number the operator types, its pieces and, once it was
    // found in the order's raw material, the slaughter lot.
    struct LinhaLoteAbate {
        QString sequencia;
        int quantidade_peca = 0;
        QVariant id_lote_abate;
        QString numero_lote;
    };
    const std::vector<LinhaLoteAbate>& LotesAbate() const { return m_lotesAbate; }
    // The slaughter lots were confirmed for the next box.
    bool LotesAbateConfirmados() const { return m_lotesAbateConfirmados; }
    bool LoteTemporario() const { return gerandoCaixaEmLoteEspecificadoPeloUsuario; }
    double valida_qtde_peca = 0, loteSobra = 0, id_lote_anterior = 0;
    QString sqlBuscaLote, sqlBuscaLoteOP;
    QLineEdit *dbeNumeroLote = nullptr, *dbeQuantidadePecas = nullptr;
    QStandardItemModel* Q_LoteAbate = nullptr; // what the grid shows of the rows

private:
    void MontaLotes();
    void LimpaLote();
    void AplicaParametroLote(const QSqlRecord& r);
    bool PodeAlterarLote(const QString& usuario);
    bool LiberaAlteracaoLote();
    // The lot chosen made the item's own, under the item's lock; false (nothing written)
    // when the item is no longer the open item of the open order the station shows.
    bool AlteraLoteDefinitivo();
    bool LotesAbateProntos() const;
    void PreencheLotesAbate(TEtiqueta& etq);
    void MostraLinhaLoteAbate();
    void MostraLotesAbate();
    bool PostaLinhaLoteAbate();
    void CancelaLinhaLoteAbate();
    void InsereLinhaLoteAbate();
    void ExcluiLinhaLoteAbate();
    void MoveLinhaLoteAbate(int delta);
    void ValidaLoteOP(LinhaLoteAbate& linha);
    void GroupBox3Enter();
    void TeclaF3LoteAbate();
    bool TeclaLoteAbate(QObject* campo, QKeyEvent* tecla);
    std::vector<LinhaLoteAbate> m_lotesAbate;
    int m_linhaLoteAbate = -1;        // current row; -1 with an empty list
    bool m_editandoLoteAbate = false; // the fields hold changes not posted to the row
    bool m_lotesAbateConfirmados = false;
    bool m_inserindoLoteAbate = false;       // the current row was added and never posted
    bool m_pesagemSuspensaLoteAbate = false; // weighing waits for the slaughter lots to be confirmed
    bool m_pesagemAntesLoteAbate = false;    // weighing as it was when the slaughter-lot box was entered
    bool m_mostrandoLinha = false;
    // ---- end of lots ----

public:
    // Production order of the product: the default order of the production day or the
    // line's priority list, the candidate list behind the order selector, the order
    // label, the products still to produce and this workstation's boxes of the order.
    void LocalizaOrdemProducao(const QString& codigo_produto);
    void LocalizaProximaOrdem();
    void cmbPrioridadeOPEnter();
    void cmbPrioridadeOPClick();
    void cmbPrioridadeOPCloseUp();
    void edtEtiquetaExit();
    void ctrlProdutosClick(const QModelIndex& indice);
    void B_SaldoProducaoClick();
    // The selector's current row: one order with its item for the product (empty: none).
    QSqlRecord OrdemAtual() const;
    // The chosen order may still take boxes (active, released by production control,
    // visible in the current shift): read again when a box is confirmed.
    bool OrdemAceitaCaixa() const;

    // Pallets of a palletised order item (the open one, the previous one).
    void MontaPainelPallet();
    void DecidePallet();
    void habilitarPallet(int ativa);
    double CriaPallet(const QString& codigoProduto, double almoxarifado, double idItem);
    // Refreshes the panel from the item's open pallet; a full one is concluded here.
    // True when it concluded a pallet (and prepared the next).
    bool AtualizaPainelPallet();
    bool ConcluirPallet(double idPallet, bool soCheio);
    void PalletConcluido(qint64 idPallet);
    void b_palletClick();
    void b_reabrirpalletClick();
    void AtualizaGRF();
    void btnCarregarGRFClick();
    double nId_Pallet = 0, nId_PalletAnterior = 0;
    QSqlRecord m_itemPallet; // the pallet columns of the current order item
    QLabel *lb_Pallet = nullptr, *lb_Programado = nullptr, *lb_UndProgramado = nullptr, *lb_Produzido = nullptr,
           *lb_UndProduzido = nullptr, *lb_Saldo = nullptr, *lb_UndSaldo = nullptr;
    std::vector<QSqlRecord> m_grf; // Q_GRF: the layouts of the current order's items
    // The order of the selector's row as it stands now (inactive: the entry is disabled;
    // the reprocess slaughter date follows its item). False when it is inactive.
    bool VerificaOrdemEscolhida(bool produtoMudou);
    QString id_tabela_pcp_new, id_tabela_pcp_old;
    bool data_etiqueta_informada_op = false;
    bool v_imprime_data_abate_reprocesso = false;
    QString codigoProtudoEtiquetaInterna;

private:
    void LigaEventosOrdem();
    bool ProximaOrdem();
    QDate DiaDeProducao();
    QDate DiaProducaoRegistro();
    void MensagemEstacao(const QString& texto, int tamanho);
    void SelecionaOrdem(int linha);
    bool m_buscaRecusou = false;    // the last order search disabled the entry (or ran it again)
    bool m_lendoEtiquetaOP = false; // an order label is being read
    int m_proximaOrdem = 0;         // next-order searches running (each may run the entry again)

    // ---- Reversal, reprint and second copy (U_ImpressaoEtiquetasEstorno.cpp) ----
public:
    void B_EstornoClick();
    void b_EstornaUltimaEtiquetaClick();
    void B_SegundaViaClick();
    void B_UltimaEtiquetaClick();
    // Back to production after a reversal or a copy: buttons, weighing, reader.
    void RetornaProducao();
    // The label looked up for a reversal or a copy (live or reversed box; empty: none).
    QSqlRecord BuscaCaixaEtiqueta(const QString& numero) const;
    // The newest box issued here for the current order (empty: none).
    QSqlRecord UltimaCaixaDaEstacao() const;
    // What the label-entry dialog needs of the station.
    ContextoEtiquetaDetalhe ContextoDetalhe(const QString& origemChamada) const;

private:
    // Weighing suspended while a reversal or copy asks its questions; the previous state.
    void SuspendePesagem();
    void RetomaPesagem();
    // The reversal core in one transaction; false (operator told, nothing written) when
    // the box was refused under its lock. `palletConfirmado`: the closed pallet the
    // operator agreed to reverse from (null: none was asked). Without `perguntaPallet`
    // no question was asked: the box leaves whatever pallet it is on under the lock, and
    // a closed one is then in m_palletFechadoEstorno.
    bool EstornaCaixa(const QSqlRecord& caixa, const QVariant& motivo, bool limpaProducaoAutomatica,
                      const QVariant& palletConfirmado, bool perguntaPallet = true);
    // After a reversal of `caixa`: the label of the pallet it changed, the pallet panel,
    // the summary, the products grid and the status line.
    void AposEstorno(const QSqlRecord& caixa, const QVariant& pallet);
    bool ConfirmaPalletFinalizado(QSqlQuery& q, QVariant& pallet);
    // True (the operator told, the status line set) while a label run of this station is
    // still going: the last box is not known until it ends.
    bool RecusaComEmissaoPendente(const QString& operacao, const QString& naoRealizada);
    // Second copy or reprint of a box label through the label thread.
    bool ReimprimeCaixa(const QSqlRecord& caixa, const QVariant& motivoSegundaVia);
    void MensagemRecusa(const QString& texto, const QColor& cor = QColor(Qt::red), int tamanho = 20);
    bool m_pesagemAntesOperacao = false;
    bool m_operacaoAberta = false;
    qint64 m_palletReaberto = 0;       // the station pallet the last reversal opened again (0: none)
    qint64 m_palletFechadoEstorno = 0; // the closed pallet the last reversal took a box from (0: none)
    // ---- end of reversal ----

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* alvo, QEvent* evento) override;

private:
    void MontaTela();
    void LigaEventos();
    void Tecla(int tecla, Qt::KeyboardModifiers mods);
    void FormShow();
    void LimpaEntrada();
    bool AbreParametros();
    void ConfiguraBalancas();
    void CriaListaBalancas();
    void LiberaListaBalancas();
    void ConectaBalanca();
    void LeituraBalanca(const tavro::balanca::LeituraBalanca& l);
    void AvaliaLeitura(const tavro::balanca::LeituraBalanca& l);
    // While a standard weight is ticked: the reading only arms the next weighing.
    void ArmaPelaLeitura(const tavro::balanca::LeituraBalanca& l);
    // F5 with the confirmation off: why it records nothing.
    void RecusaConfirmacao();
    tavro::estacao::EntradaPesagem EntradaDaLeitura(const tavro::balanca::LeituraBalanca& l) const;
    void MostraPesos(const QString& bruto, const QString& liquido, const QString& situacao);
    void Timer2Timer();
    void FechaMonitor();
    tavro::balanca::Marca MarcaAtual() const;
    void LigacaoBalanca(tavro::balanca::EstadoLigacao estado, const QString& texto);
    void MostraSemPeso(const QString& motivo);
    void ConfirmaDesligada();
    void ConfirmacaoForaDeDesossa();
    // What a change of line or process resets: automatic weighing by line type, the
    // entry, the balance button and the weighing.
    void ReiniciaEntrada();
    void EtiquetaOrdemEProdutos();
    void TiposDeLinha(bool embutidosF1);
    void BotoesEstornoPorDireito();
    void ConfiguraPesoPadraoUsuario();
    bool VerificaCodigoFabrica();
    void AbreOrdemProducao();
    void EsvaziaOrdens();
    void AutomaticaPorTipo();
    void PreencheLinhas();
    void PreencheProcessos();
    void MinhaEstacao();
    void Indisponivel(const QString& funcao);
    void AbreMonitorBalanca();
    bool QuestaoAberta() const;
    // The weighing cycle's steps.
    bool AbreDetalhesProduto();
    void Rearma();
    void EnviaComandoLeitura();
    void FimComandoLeitura();
    void AceitaPesagem(const tavro::balanca::LeituraBalanca& l, qint64 bruto, qint64 liquido, const QString& origem);
    void DescartaPesagem();
    TEvidenciaPesagem EvidenciaAtual() const;
    void PesoPadraoSaida();
    void CheckBox5Click();
    void FimEmissao(const QString& numeroCaixa, bool impressa);
    // Several labels of the weighing confirmed, through the label-quantity dialog.
    void EmiteMultiplas();
    QSqlRecord ParametroLote() const;
    bool LoteRetornoPorPeca() const;
    // Whether the confirm key would record a box of this weighing, and why not.
    tavro::estacao::DecisaoConfirmacao DecisaoConfirmacaoAtual(bool estavel, bool caixaNova,
                                                               qint64 liquidoGramas) const;
    void MensagemPadrao(const QString& texto, int tamanho);

    TF_ImpressaoEtiquetasLogin* m_login;
    TF_ImpressaoEtiquetaQuantidade* m_quantidade = nullptr;
    TF_ImpressaoEtiquetaSaldoProducao* m_saldo = nullptr;
    TF_ControleParadaProducao* m_controleParada = nullptr;
    QSqlRecord m_parametros;
    QSqlRecord m_parametroNumeroEtiqueta;
    std::vector<QSqlRecord> m_balancas; // qryBalanca: the workstation's scales, the default first
    std::vector<QSqlRecord> m_ordens;   // Q_OrdemProducao
    std::vector<tavro::balanca::DispositivoBalanca*> FListaDeBalanca;
    tavro::balanca::DispositivoBalanca* objBalanca = nullptr;
    QVariant m_empresaBalancas; // company of the loaded scale list
    TParametrizacaoPeriferico parametroPeriferico;
    LeitorSerial* ComPortLeitor = nullptr;
    QString m_textoLinhaAnterior; // the line text remembered at the last line change
    bool pesagemAtiva = false;
    bool Nova_Pesagem = false;
    qint64 m_pesoGravarGramas = 0;
    bool m_setupInterrompido = false;
    bool m_setupFeito = false;
    bool m_confirmacaoPendente = false;
    QSqlRecord m_detalhes; // Q_DetalhesProduto
    // The weighing accepted last (valid until the next reading that does not accept).
    struct PesagemAceita {
        bool valida = false;
        tavro::balanca::LeituraBalanca leitura;
        qint64 brutoGramas = 0, liquidoGramas = 0, taraGramas = 0;
        QString origem;
    } m_aceita;
    bool m_confirmando = false;       // a confirmation is running (its questions may be open)
    bool m_comandoLeitura = false;    // a read command is waiting for the scale's answer
    QTimer* m_prazoLeitura = nullptr; // how long the answer may take
    QTimer* m_esperaRearme = nullptr; // a print-protocol scale is ready again after the label notice
    int m_pendentes = 0;
    tavro::balanca::Estabilizador m_estabilizadorArquivo = tavro::balanca::Estabilizador::paraArquivo();
    QElapsedTimer m_ultimoArquivoPeso; // since the weight file was last read (invalid: not since switched on)
    // The weight file's model: Toledo, Lider or Digitron; any other leaves the weight as it is.
    std::optional<tavro::balanca::Marca> MarcaDoArquivoPeso() const;
    // False when the file stays (a link, a device, a share that refuses).
    bool ApagaArquivoPeso() const;
    struct {
        bool valido = false; // the file read last was not removed: these tell it from a new one
        QDateTime modificado;
        qint64 tamanho = 0;
    } m_arquivoRestante;
    QPointer<QWidget> m_monitor;
    bool m_mostrado = false;
    int teclaPressionada = 0;

public:
    // Controls (their object names are the component names).
    QToolButton *B_SaldoProducao, *btnEtqPallet, *btnCarregarGRF, *btnLerPreEtiqueta, *btnMonitorBalanca;
    QFrame *pnlProdutosProcessos, *pnlProcesso, *pnlEtiqueta, *PnlPesos, *pnlEtiquetaExpedida, *pnlLoteAbate,
        *PnlResumo, *pnlResumoLote, *PnlPallet, *pnlParar, *pnlDataAbate;
    QComboBox *cmbItens, *cmbClassificar, *DBLookupComboBox2, *cmbProcessoDetalhe, *cmbPrioridadeOP, *cmbBalanca;
    QTableView *ctrlProdutos, *DBCtrlGrid1, *DBCtrlGrid2, *gridLoteAbate;
    QLabel *lblBalanca, *StatusBalanca, *lblSituacaoBalanca, *Label22, *Label16, *Label14, *Label15, *Label5;
    QLineEdit *edtEtiqueta, *Edit2, *ndtPesoPadrao;
    QGroupBox *gbRastreabilidadePc, *GroupBox2;
    QToolButton* SpeedButton1;
    QSpinBox* AdrockSpinEdit1;
    QDateEdit *AdrockDateTimeEdit1, *cxDataAbateRep;
    QCheckBox *Checkbox_Data, *cbDataFixa, *CheckBox5, *CheckBox2, *CheckBox1, *cbPesoPadraoVariavel;
    QLabel* lblUltimaEmissao; // how the last label run ended
    QLabel *lblDataImpressao, *lblFixar, *lblPesoBruto, *lblTara, *lblPesoLiq, *LedConfirma, *lblConfirmaPesagem;
    QPushButton *BitBtn3, *b_Liga, *b_confirmaLote, *b_pallet, *b_reabrirpallet;
    QPushButton *B_Producao, *btnProduto, *B_UltimaEtiqueta, *B_SegundaVia, *B_Estorno, *b_EstornaUltimaEtiqueta,
        *B_Tara, *B_Lote, *B_Reprocessamento, *b_parar;
    QTimer *Timer1, *Timer2, *TimerEtiquetaLida, *TimerLeitorUSB;
};

extern QPointer<TF_ImpressaoEtiquetas> F_ImpressaoEtiquetas;
