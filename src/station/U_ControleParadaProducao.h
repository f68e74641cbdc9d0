#pragma once
// Stoppage control of a workstation ("Controle Parada Produção"): every interruption of
// the station's work (the operator's "<F12> Parar" or the station left idle for the
// company's idle time) is recorded as an open stoppage of the workstation, and the
// station cannot be used again until the stoppage is closed on this full-screen form
// with a category and a reason. A stoppage left open (a logoff) is taken up again by the
// next start of the station on the workstation, with the new operator.
//
// Activity is watched by an application event filter (key presses, mouse-button
// presses, menu selections, and each box the station issues), installed by
// gerenciarParada and removed by encerraControle or the form's destruction; the idle
// count is the single-shot timer TimerOcioso, restarted by each activity.
#include "C_Form5.h"

#include <QDateTime>
#include <QPointer>
#include <QSqlRecord>
#include <functional>
#include <vector>

class QLabel;
class QScrollArea;
class QTimer;
class QToolButton;

enum class TPrograma { EntradaProducao, SaidaProducao };

namespace tavro::parada {
// The idle interval (ms) for the parameter TEMPO_OCIOSO_CTRL_PARADAS (minutes): 0,
// negative or empty mean 30 seconds.
int IntervaloOcioso(const QVariant& minutos);
// A chronometer of total hours ("27:05:09"); negative spans show "00:00:00".
QString FormataCronometro(qint64 segundos);
} // namespace tavro::parada

class TF_ControleParadaProducao : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ControleParadaProducao(QWidget* parent = nullptr);
    ~TF_ControleParadaProducao() override;

    static inline const QString MensagemSemOrdem = QStringLiteral("ATENÇÃO! Não existe Ordem de Produção Ativa.");
    static inline const QString MensagemErroInsercao = QStringLiteral("Erro na inserção da Parada!");
    static inline const QString MensagemSemMotivo =
        QStringLiteral("ATENÇÃO! É obrigatório informar o motivo da parada!");
    static inline const QString MensagemErroGravacao = QStringLiteral("Erro ao gravar o motivo da parada!");
    static inline const QString MensagemLogoff = QStringLiteral("Confirma o Logoff da Aplicação?");

    // Public operations of the station.
    void gerenciarParada(TPrograma programa, double idLinhaProducao);
    void setIdTabelaPCP(double idTabelaPCP) { vIdTabelaPCP = idTabelaPCP; }
    void atualizaLinhaProducao(double idLinhaProducao);
    void ativaParadaProducao();
    // The click effect on a category or reason: a short highlight, then yellow.
    void efeitoBotoes(QWidget* botao);
    // A box issued by the station: activity (automatic lines get no keyboard input).
    void registraAtividade();
    // The station closes: the activity filter is removed and the timers stop.
    void encerraControle();

    // How the program ends on a logoff (default: the host's normal exit through the
    // application's event loops, so the module's LibExit runs). Tests replace it.
    static void DefineEncerramento(std::function<void(int)> encerra);

    // What the form holds (tests read it).
    bool ControleAtivo() const { return m_ativo; }
    double IdParadaAberta() const { return m_aberta.isEmpty() ? 0 : m_idAberta; }
    QDateTime DataInicial() const { return dataInicial; }
    double IdLinhaProducaoAtiva() const { return vIdLinhaProducaoAtiva; }
    double IdTabelaPCP() const { return vIdTabelaPCP; }
    double CategoriaEscolhida() const { return vUltimaCategoriaParadaSelecionada; }
    double MotivoEscolhido() const { return vUltimoMotivoParadaSelecioado; }
    // The category and reason entries on screen (in their lists' order).
    std::vector<QLabel*> Categorias() const { return m_categorias; }
    std::vector<QLabel*> Motivos() const { return m_motivos; }

    QTimer *TimerOcioso = nullptr, *cronoTimer = nullptr, *TimerEfeito = nullptr;
    QLabel *lblOperador = nullptr, *lblEstacaoTrabalho = nullptr, *lblLinhaProducao = nullptr,
           *lblParadoDesde = nullptr, *lblCronometro = nullptr;
    QScrollArea *DBCtrlGrid1 = nullptr, *DBCtrlGrid2 = nullptr;
    QToolButton *B_Logoff = nullptr, *SpeedButton1 = nullptr;

protected:
    bool eventFilter(QObject* alvo, QEvent* evento) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void MontaTela();
    bool RegistraParadaSaidaProducao(bool avisar);
    void TimerOciosoTimer();
    void cronoTimerTimer();
    void ReiniciaOcioso();
    void AbreParadaAberta();
    QDate DiaDeProducao();
    void MostraParada();
    void MostraCategorias();
    void MostraMotivos();
    void EscolheCategoria(QLabel* rotulo);
    void EscolheMotivo(QLabel* rotulo);
    bool GravaMotivo();
    void B_LogoffClick();
    void EncerraAplicacao();

    double vUltimaCategoriaParadaSelecionada = 0;
    double vUltimoMotivoParadaSelecioado = 0;
    TPrograma programaAtivo = TPrograma::SaidaProducao;
    QString nomeTerminal;
    double vIdLinhaProducaoAtiva = 0;
    double vIdTabelaPCP = 0;
    QDateTime dataInicial;

    bool m_ativo = false;      // gerenciarParada ran (the filter is installed)
    bool m_encerrando = false; // the program ends: the form closes without a reason
    QSqlRecord m_aberta;       // Q_ControleParadaProducao: the open stoppage (empty: none)
    double m_idAberta = 0;
    double m_categoriaMostrada = 0; // the category whose reasons are on screen
    QString m_operador;
    qint64 m_desvioRelogioMs = 0; // server clock minus local clock, taken when the form opens
    std::vector<QLabel*> m_categorias, m_motivos;
    QPointer<QWidget> m_efeitoAlvo;
    QPointer<QObject> m_filtro; // the application's activity filter while the control is on
};
