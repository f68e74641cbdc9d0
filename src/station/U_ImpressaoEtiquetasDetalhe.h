#pragma once
// "Informe o Número da Etiqueta....": asks for one existing box label, read by the
// barcode reader or typed (label number, pre-label id, or the newest box of a product),
// shows the box and, for a second copy or a reversal, asks the reason. The caller gives
// the line's context and reads the chosen box, the reasons and the box's language back
// after OK.
//
// Every way in (serial reading, typed label or pre-label, product) goes through one
// check; OK stays disabled after any refusal and repeats the check by the box shown,
// against the server's clock, before it closes.
#include "Banco.h"
#include "C_Filter5.h"
#include "NumeroCaixa.h"
#include "U_RotinaBalanca.h"

#include <QHash>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

class LeitorSerial;
class QCheckBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;
class QWidget;

// What the dialog needs to know of the station (or of the window that lends it).
struct ContextoEtiquetaDetalhe {
    QVariant empresaLinha;                               // company of the line (null: the session's company)
    bool utilizaPrePesagem = false;                      // the station weighs pre-labelled boxes
    bool esteiraAutomatizada = false;                    // the line uses the automated conveyor
    bool segundaVia = false;                             // the station is in second-copy mode
    bool estorno = false;                                // the station is in reversal mode
    int limiteTempoEstorno = 5;                          // seconds a last label may be reversed after its issue
    QString origemChamada = QStringLiteral("NORMAL");    // "NORMAL" second copy, "ESTORNO_PRODUCAO" reversal
    QString v_OrigemEstorno = QStringLiteral("ESTORNO"); // "ULTIMA_ETIQUETA": the time limit applies
};

class TF_ImpressaoEtiquetasDetalhe : public TFilter5 {
    Q_OBJECT
public:
    explicit TF_ImpressaoEtiquetasDetalhe(const ContextoEtiquetaDetalhe& contexto, QWidget* parent = nullptr);
    ~TF_ImpressaoEtiquetasDetalhe() override;

    static inline const QString MensagemInexistente =
        QStringLiteral("Número de Etiqueta inexistente ou já expedida!\rCaso a etiqueta for expedida, utilize a "
                       "reimpressão.");
    // A label read by the serial reader that no box has.
    static inline const QString MensagemInexistenteLeitura = QStringLiteral("Número de Etiqueta inexistente !");
    static inline const QString MensagemPreEtiquetaInexistente =
        QStringLiteral("Pré-etiqueta não possui produção relacionada.!");
    static inline const QString MensagemPreEtiquetaSemProducao =
        QStringLiteral("Pré-etiqueta não possui produção relacionada!");
    static inline const QString MensagemProdutoInvalido =
        QStringLiteral("Produto inválido ou com caixas já expedidas!\rCaso as caixas forem expedidas, utilize a "
                       "reimpressão.");
    static inline const QString MensagemCancelada = QStringLiteral("Etiqueta está Cancelada!");
    static inline const QString MensagemSemMotivoEstorno = QStringLiteral("É necessário informar o motivo do Estorno!");
    static inline const QString MensagemSemMotivo = QStringLiteral("É necessário informar o motivo!");
    static QString MensagemMotivoInexistente(const QString& motivo);
    static QString MensagemOrdemEncerrada(const QString& ordem);
    static QString MensagemLimiteTempo(int limite, const QString& dataEtiqueta);

    const ContextoEtiquetaDetalhe& Contexto() const { return m_contexto; }

    // After OK: the label chosen, its box, the reasons typed and the box's language.
    QString NumeroEtiqueta() const { return m_numeroEtiqueta; }
    QVariant IdLoteEntrada() const { return m_idLoteEntrada; }
    QVariant MotivoSegundaVia() const { return m_motivoSegundaVia; }
    QVariant MotivoEstorno() const { return m_motivoEstorno; }
    QVariant idioma_padrao() const { return m_idioma; }

    // The typed lookup of a label without showing the dialog (the reversal of the last
    // weighing): the checks of the lookup and of OK but the reason; true when the box
    // passed them (its number and id are then taken as after OK).
    bool AceitaEtiqueta(const QString& numero);

    // Handlers.
    void DataPacketLeitorPacket(const QString& Str);
    void Edit1Exit(bool forcar = false);
    void Edit2Exit();
    void MotivoExit(QLineEdit* campo);
    void PesquisaProduto();
    void PesquisaMotivo(QLineEdit* campo);
    void B_ConfigScannerClick();
    void SpeedButton2Click() override;
    void SpeedButton1Click() override;
    void reject() override;
    void done(int r) override;

    bool cancelou = false;
    QString DadosEntrada;
    TParametrizacaoPeriferico parametroPeriferico;

    // Controls (their object names are the component names).
    QRadioButton *AdrockRadioButton1, *AdrockRadioButton2;
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3;
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *edtMotivoEstorno;
    QToolButton *SpeedButton5, *SpeedButton6, *btnMotivoEstorno, *B_ConfigScanner;
    QLabel *Label1, *Label21, *lblMotivoEstorno, *ComLed3;
    QWidget *pnlPreEtiqueta, *pnlMotivoEstorno, *pnlMotivoSegundaVia;
    QGroupBox* grpDetalhes;
    LeitorSerial* ComPortLeitor;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* alvo, QEvent* e) override;

private:
    enum class Busca { Etiqueta, PreEtiqueta, Produto, Caixa };
    void FormShow();
    void ModoLeitor();
    void ModoManual();
    void MarcaCampo(QCheckBox* marcado);
    bool Manual() const;
    void LimpaDetalhes();
    void MostraDetalhes(const QSqlRecord& r);
    void AtualizaLed();
    QSqlRecord BuscaEtiqueta(Busca busca, const QString& chave);
    // The one check of a label, whatever brought it: looks the box up, refuses what may
    // not be chosen (with its message) and enables OK only for a box that passed.
    // `inexistente`: the text for a label no box has (empty: the typed lookup's).
    bool VerificaEtiqueta(Busca busca, const QString& chave, bool som = true, const QString& inexistente = {});
    void Recusa(const QString& texto);

    ContextoEtiquetaDetalhe m_contexto;
    tavro::codbar::DecodificadorNumeroCaixa m_decodificador;
    tavro::Consulta Q_Etiqueta, Q_PreEtiqueta, Q_EtiquetaCaixa, Q_Produto;
    QSqlRecord m_caixa; // the box shown, that passed the check (empty: none)
    QFormLayout* m_detalhes = nullptr;
    QHash<QString, QLabel*> m_valores;
    bool m_mostrado = false;
    bool m_marcando = false;
    QString m_numeroEtiqueta;
    QVariant m_idLoteEntrada, m_motivoSegundaVia, m_motivoEstorno, m_idioma;
};
