#pragma once
// The pallet maintenance window "Manutenção Pallet", hub of the module: the working
// list of pallets, the barcode reader (serial or keyboard), the reading pipeline that
// puts boxes on the pallet in assembly, assembly start and pallet closing.
#include "Banco.h"
#include "C_Form5.h"
#include "NumeroCaixa.h"
#include "U_RotinaBalanca.h"

#include <QPointer>
#include <QSqlRecord>
#include <QTimer>
#include <functional>

namespace Ui {
class TF_Pallet;
}
class LeitorSerial;
class QAbstractButton;
class QTableView;
class ModeloPallets;
class TF_ImpressaoEtiquetasMensagem;

// Layouts chosen at assembly start (module-wide, as other forms read them).
extern bool ImprimeLayoutCaixa;
extern int LayoutCaixa;
extern bool ImprimeLayoutPallet;
extern int LayoutPallet;

class TGeraEtiquetaTesteira;
class TF_Pallet : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_Pallet(QWidget* parent = nullptr);
    ~TF_Pallet() override;

    // Barcode layout lookup: fills Q_ParametoCodigoBarras (first row: posicao, qtd_digitos).
    void LocalizaParametros(double campo_chave, const QString& coluna_relacionada);
    const QSqlRecord& Q_ParametoCodigoBarras() const { return m_parametroCodigoBarras; }
    bool Q_ParametoCodigoBarrasVazio() const { return m_parametroCodigoBarras.isEmpty(); }

    // Clears the serial reader's buffers, so that readings made while a message
    // was up are dropped.
    virtual void ReiniciaLeituraPorta();
    void MontarPallet(double id_lote_entrada, double id_pallet, double sequencial_produto, double codigo_cliente,
                      double id_camara);

    // One reading (serial packet, keyboard reader, manual code, pallet search).
    void ComDataPacketLeitorPacket(const QString& Str);

    // Company parameters (Q_Parametros) and the message timer, used by other forms.
    const QSqlRecord& Q_Parametros() const { return m_parametros; }
    QTimer* Timer2() { return &m_timer2; }
    // The grid's current pallet row (empty record when none).
    QSqlRecord PalletAtual() const;

    QString DadosEntrada;
    QString numero_pallet;
    QString operacao;
    TParametrizacaoPeriferico parametroPeriferico;
    LeitorSerial* Leitor() const { return m_leitor; }

public slots:
    void B_LerClick();
    void B_MontarClick();
    void B_EncerrarClick();
    void B_CodBarManualClick();
    void B_ConfigurarClick();
    void B_EtiquetaClick();
    void B_DetalhesClick();
    void B_CaixasClick();
    void B_PesquisaPalletClick();
    void B_DesmontarClick();
    void B_RetirarClick();
    void B_AlocarClick();
    void B_EnderecarClick();
    void B_TransferirClick();
    void B_ConsultarClick();
    // The graphics packages that the layouts of the listed pallets and of their boxes need.
    void B_CarregarGRFClick();
    // Second copy of a box label (F8; U_PalletSegundaVia.cpp).
    void B_SegundaViaClick();

    // Menu entry "Saída da Produção": the weighing station's login, modally.
    void SaidaProducao1Click();
    void EdtCodBarExit();
    void Timer2Timer();

protected:
    void showEvent(QShowEvent* e) override;

public:
    enum class Msg { Curta, Longa, Pergunta, Leitor };
    // The banner convention of this window (also for the windows it opens); returns
    // true for Sim on questions.
    bool Mensagem(const QString& texto, Msg tipo);
    // A message in the banner's panel with the timer stopped (Sim/Não when `pergunta`).
    bool MensagemPainel(const QString& texto, bool pergunta, int tamanho);
    // The box number in a box-label reading for the session's company ("" when the
    // layout does not fit).
    QString DecodificaNumeroCaixa(const QString& s);
    // Opens Q_BuscaPallet for a pallet; its row (empty when none).
    bool BuscaPallet(const QVariant& id_pallet);
    const QSqlRecord& Q_BuscaPallet_() const { return m_buscaPallet; }
    bool PalletCheio() const;
    // No room for one more box on the pallet of Q_BuscaPallet: full, or past its count.
    bool PalletSemLugar() const;
    // Product rule of a reading: may a box of this product (sequencial, code) go on the pallet of Q_BuscaPallet?
    bool ProdutoAceito(const QVariant& sequencial_produto, const QString& codigo_produto);
    // Puts a box on the pallet of Q_BuscaPallet in a transaction (with `transferir`, off
    // the pallet it was read on first); the success sound once committed. False when the
    // pallet was found full under its lock (nothing written); a refusal of the routine is
    // shown and ends silently; any other failure throws with the operator's text.
    [[nodiscard]] bool InsereCaixa(const QSqlRecord& caixa, bool transferir = false);
    void TocaSomOK();
    void AtualizaPallets();
    QAbstractButton* BotaoEncerrar() const;

private:
    void FormShow();
    bool AbrePortaLeitor();
    // Starts the reader for a mode; false when the operator gives up on a reader that cannot start.
    bool IniciaLeitor();
    // Buttons and panels back to idle after an assembly is suspended or cancelled.
    void SaiDaMontagem();
    void FechaPortaLeitor();
    // Runs `janela` with the window's serial reader closed, and opens the reader again
    // afterwards if it was reading, however `janela` ends.
    void ComLeitorFechado(const std::function<void()>& janela);
    void AtualizaTotais(const QVariant& id_pallet);
    void IniciaMontagem();
    void AbrePalletLido();
    void ProcessaEtiquetaCaixa();
    void HabilitaEncerrar();
    void ModoBotoes(const QList<QAbstractButton*>& botoes, bool habilitar);
    void FuncaoIndisponivel(const QString& nome);
    bool PermiteSegundaVia(const QString& usuario);
    QPointer<TGeraEtiquetaTesteira> m_segundaVia;
    void FecharPallet(const QVariant& id_pallet);
    bool TemLeitorSerial() const;
    void PosicionaGrade(const QVariant& id_pallet);
    void AdicionaCaixa(const QSqlRecord& caixa);
    // Label runs started by this window (pallet label, pallet-layout and box-layout labels).
    void EmiteEtiquetaPallet(const QString& id_pallet);
    void EmiteEtiquetaLayoutPallet(const QString& id_pallet);
    void EmiteEtiquetaLayoutCaixa(const QString& numero_caixa);
    // Silent abort (after an error box) when the layout is inactive or missing.
    void ExigeLayoutAtivo(double id_layout);
    // Starts a label run of an active layout to the window's port (pallet or box).
    void ImprimeLayout(double id_layout, const QString& id_pallet, const QString& numero_caixa);
    TF_ImpressaoEtiquetasMensagem* Banner();

    Ui::TF_Pallet* ui;
    ModeloPallets* m_modelo;
    LeitorSerial* m_leitor;
    QTimer m_timer2;
    QSqlRecord m_parametros;
    QSqlRecord m_parametroLeitor;
    QSqlRecord m_parametroCodigoBarras;
    QSqlRecord m_buscaPallet;
    bool m_banner = false; // this window created the module-wide banner
    tavro::codbar::DecodificadorNumeroCaixa m_numeroCaixa;

    tavro::Consulta Q_Pallet, Q_BuscaPallet, Q_Totais, Q_ParametrosSql, Q_ParametroLeitor, Q_ParametoCodigoBarrasSql,
        Q_LoteEntrada, Q_ValidaOrigemLinha, Q_Similar, Q_PalletLido, Q_FecharPallet, Q_Layout, Q_Arquivos;
};

// The newest pallet window.
extern QPointer<TF_Pallet> F_Pallet;
