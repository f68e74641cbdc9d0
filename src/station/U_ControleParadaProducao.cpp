#include "U_ControleParadaProducao.h"

#include "Banco.h"
#include "DiaProducao.h"
#include "Erros.h"
#include "Modal.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_GeraEtiquetaTesteira.h"
#include "U_Rotinas.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QShowEvent>
#include <QSqlQuery>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using tavro::Data_Base;
using tavro::executa;

namespace tavro::parada {

int IntervaloOcioso(const QVariant& minutos)
{
    bool ok = false;
    const double m = minutos.isNull() ? 0 : minutos.toString().trimmed().toDouble(&ok);
    if (!ok || m <= 0)
        return 30000;
    // A day at most: a timer's interval is an int of milliseconds.
    return int(qMin(m, 1440.0) * 60000.0);
}

QString FormataCronometro(qint64 segundos)
{
    if (segundos < 0)
        segundos = 0;
    return QStringLiteral("%1:%2:%3")
        .arg(segundos / 3600, 2, 10, QLatin1Char('0'))
        .arg((segundos / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(segundos % 60, 2, 10, QLatin1Char('0'));
}

} // namespace tavro::parada

namespace {

// Colours of the form: dark-red panels, entries on the base colour, the chosen entry
// yellow, the click effect in the workspace colour.
const QString CorBase = QStringLiteral("#ffcece");
const QString CorEfeito = QStringLiteral("#ababab");
const QString CorEscolha = QStringLiteral("#ffff00");
const QString CorPainel = QStringLiteral("#800000");

std::function<void(int)>& encerramento()
{
    static std::function<void(int)> f = [](int codigo) { QCoreApplication::exit(codigo); };
    return f;
}

// Q_Parametros.
const QString SqlParametros =
    QStringLiteral("/*PRG# 4905*/ SELECT p.tempo_ocioso_ctrl_paradas FROM tavro_pcp.parametros p"
                   " WHERE p.codigo_empresa = :codigo_empresa");

// Q_ControleParadaProducao: the open stoppage of the workstation.
const QString SqlParadaAberta = QStringLiteral(
    "/*PRG# 4905*/ SELECT c.id_controle_parada_producao, c.id_linha_producao, c.id_tabela_pcp, c.estacao_trabalho,"
    " c.data_hora_inicio, c.operador, c.origem_parada, c.data_hora_final, c.id_categoria_parada_motivo,"
    " l.descricao AS descricao_linha_producao,"
    " (SELECT max(pb.nome_alias) FROM tavro_pcp.parametro_balanca pb"
    "   WHERE pb.estacao = c.estacao_trabalho AND pb.codigo_empresa = l.codigo_empresa) AS descricao_estacao_trabalho"
    "  FROM tavro_pcp.controle_parada_producao c"
    "  LEFT JOIN tavro_pcp.linha_producao l ON l.id_linha_producao = c.id_linha_producao"
    " WHERE c.estacao_trabalho = :estacao_trabalho AND c.data_hora_final IS NULL");

// The open stoppage taken up by the operator of this start (only while it is open).
const QString SqlAssumeParada =
    QStringLiteral("/*PRG# 4905*/ UPDATE tavro_pcp.controle_parada_producao SET operador = :operador"
                   " WHERE id_controle_parada_producao = :id AND data_hora_final IS NULL");

// A new stoppage; one open per workstation: an insert that meets the open one of the
// workstation (another instance of the station got there first) takes that one up.
const QString SqlAbreParada = QStringLiteral(
    "/*PRG# 4905*/ INSERT INTO tavro_pcp.controle_parada_producao (id_controle_parada_producao, id_linha_producao,"
    " id_tabela_pcp, estacao_trabalho, data_hora_inicio, operador, origem_parada)"
    " VALUES (nextval('tavro_pcp.sq_controle_parada_producao'), :id_linha_producao, :id_tabela_pcp,"
    " :estacao_trabalho, :data_hora_inicio, :operador, :origem_parada)"
    " ON CONFLICT (estacao_trabalho) WHERE data_hora_final IS NULL"
    " DO UPDATE SET operador = EXCLUDED.operador"
    " RETURNING id_controle_parada_producao");

// The reason of an open stoppage and its end.
const QString SqlFechaParada = QStringLiteral(
    "/*PRG# 4905*/ UPDATE tavro_pcp.controle_parada_producao SET operador = :operador,"
    " data_hora_final = date_trunc('second', clock_timestamp())::timestamp, id_categoria_parada_motivo = :motivo"
    " WHERE id_controle_parada_producao = :id AND data_hora_final IS NULL");

const QString SqlCategorias =
    QStringLiteral("/*PRG# 4905*/ SELECT c.id_categoria_parada, c.descricao FROM tavro_pcp.categoria_parada c"
                   " ORDER BY c.descricao, c.id_categoria_parada");

const QString SqlMotivos = QStringLiteral(
    "/*PRG# 4905*/ SELECT m.id_categoria_parada_motivo, m.descricao FROM tavro_pcp.categoria_parada_motivo m"
    " WHERE m.id_categoria_parada = :id_categoria_parada ORDER BY m.descricao, m.id_categoria_parada_motivo");

// The server's clock and the time the plant's production day starts.
const QString SqlDiaProducao = QStringLiteral(
    "/*PRG# 4905*/ SELECT p.hora_inicio_dia, CAST(date_trunc('second', clock_timestamp()) AS timestamp) AS agora"
    "  FROM tavro_pcp.parametros p WHERE p.codigo_empresa = :codigo_empresa");

// Q_PesquisaOPAtivaSaidaProducao: the open order of the line with boxes of this terminal
// (of today's production with no order given; of the given order otherwise).
const QString SqlOrdemAtiva =
    QStringLiteral("/*PRG# 4905*/ SELECT t.codigo_empresa, t.id_linha_producao, t.id_tabela_pcp,"
                   " l.descricao AS descricao_linha_producao"
                   "  FROM tavro_pcp.tabela_pcp t"
                   "  JOIN tavro_pcp.linha_producao l ON l.id_linha_producao = t.id_linha_producao"
                   " WHERE t.id_linha_producao = :id_linha_producao AND t.data_encerramento IS NULL"
                   "   AND (:id_tabela_pcp <= 0 OR t.id_tabela_pcp = :id_tabela_pcp)"
                   "   AND EXISTS (SELECT 1 FROM tavro_pcp.lote_entrada le"
                   "                WHERE le.id_tabela_pcp = t.id_tabela_pcp AND le.nome_terminal = :nome_terminal"
                   "                  AND le.id_linha_producao = t.id_linha_producao"
                   "                  AND (:id_tabela_pcp > 0 OR le.data_producao = :dia_producao))"
                   " ORDER BY t.data_producao DESC NULLS LAST, t.id_tabela_pcp DESC LIMIT 1");

void pinta(QWidget* w, const QString& cor)
{
    w->setProperty("cor", cor);
    w->setStyleSheet(QStringLiteral("background-color: %1; color: black; padding: 6px;").arg(cor));
}

QLabel* titulo(const QString& texto, QWidget* pai, int pontos = 12)
{
    auto* l = new QLabel(texto, pai);
    QFont f = l->font();
    f.setPointSize(pontos);
    f.setBold(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: white;"));
    return l;
}

} // namespace

// Activity of the operator anywhere in the application (an application event filter).
class FiltroAtividade : public QObject {
public:
    FiltroAtividade(std::function<void()> atividade, QObject* pai) : QObject(pai), m_atividade(std::move(atividade)) {}
    bool eventFilter(QObject* alvo, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::Shortcut: // a key of the window (F1 to F12) never arrives as a key press
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            m_atividade();
            break;
        case QEvent::MouseButtonRelease:
            // A menu entry chosen with the mouse.
            if (qobject_cast<QMenu*>(alvo))
                m_atividade();
            break;
        default:
            break;
        }
        return false;
    }

private:
    std::function<void()> m_atividade;
};

void TF_ControleParadaProducao::DefineEncerramento(std::function<void(int)> encerra)
{
    encerramento() = encerra ? std::move(encerra) : [](int codigo) { QCoreApplication::exit(codigo); };
}

TF_ControleParadaProducao::TF_ControleParadaProducao(QWidget* parent) : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_ControleParadaProducao"));
    setWindowTitle(QStringLiteral("Controle Parada Produção"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    MontaTela();
    vIdTabelaPCP = 0;
}

TF_ControleParadaProducao::~TF_ControleParadaProducao()
{
    encerraControle();
}

void TF_ControleParadaProducao::MontaTela()
{
    resize(1024, 768);
    B_Sair()->setText(QStringLiteral("&Voltar"));
    B_Logoff =
        AdicionaBotao(QStringLiteral("B_Logoff"), QStringLiteral("&Logoff"), QStringLiteral("Logoff na aplicação"));
    SpeedButton1 =
        AdicionaBotao(QStringLiteral("SpeedButton1"), QStringLiteral("&Voltar"), QStringLiteral("Fechar a tela"));
    connect(B_Logoff, &QToolButton::clicked, this, [this] { tavro::guarda([this] { B_LogoffClick(); }); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { close(); });

    QWidget* c = Conteudo();
    c->setStyleSheet(QStringLiteral("QFrame#pnlTopo, QFrame#pnlCategorias, QFrame#pnlMotivos { background-color: %1; }")
                         .arg(CorPainel));
    auto* geral = new QVBoxLayout(c);
    auto* topo = new QFrame(c);
    topo->setObjectName(QStringLiteral("pnlTopo"));
    {
        auto* g = new QGridLayout(topo);
        g->addWidget(titulo(QStringLiteral("Estação de Trabalho Parada"), topo, 20), 0, 0, 1, 4);
        const struct {
            QLabel** alvo;
            const char* nome;
            const char* rotulo;
        } campos[] = {{&lblOperador, "lblOperador", "Operador"},
                      {&lblEstacaoTrabalho, "lblEstacaoTrabalho", "Estação de Trabalho"},
                      {&lblLinhaProducao, "lblLinhaProducao", "Linha de Produção"},
                      {&lblParadoDesde, "lblParadoDesde", "Parado desde"}};
        int linha = 1;
        for (const auto& campo : campos) {
            g->addWidget(titulo(QString::fromUtf8(campo.rotulo), topo), linha, 0);
            *campo.alvo = titulo(QString(), topo);
            (*campo.alvo)->setObjectName(QString::fromLatin1(campo.nome));
            g->addWidget(*campo.alvo, linha, 1);
            ++linha;
        }
        lblCronometro = titulo(QStringLiteral("00:00:00"), topo, 36);
        lblCronometro->setObjectName(QStringLiteral("lblCronometro"));
        g->addWidget(lblCronometro, 1, 3, 4, 1, Qt::AlignRight | Qt::AlignVCenter);
    }
    geral->addWidget(topo);
    auto* listas = new QHBoxLayout;
    geral->addLayout(listas, 1);
    const auto lista = [&](const QString& nomePainel, const QString& nomeGrade, const QString& rotulo) {
        auto* painel = new QFrame(c);
        painel->setObjectName(nomePainel);
        auto* l = new QVBoxLayout(painel);
        l->addWidget(titulo(rotulo, painel, 14));
        auto* grade = new QScrollArea(painel);
        grade->setObjectName(nomeGrade);
        grade->setWidgetResizable(true);
        grade->setWidget(new QWidget(grade));
        l->addWidget(grade, 1);
        return std::pair{painel, grade};
    };
    auto [pCategorias, gCategorias] =
        lista(QStringLiteral("pnlCategorias"), QStringLiteral("DBCtrlGrid1"), QStringLiteral("Categoria"));
    auto [pMotivos, gMotivos] =
        lista(QStringLiteral("pnlMotivos"), QStringLiteral("DBCtrlGrid2"), QStringLiteral("Motivo"));
    DBCtrlGrid1 = gCategorias;
    DBCtrlGrid2 = gMotivos;
    new QVBoxLayout(DBCtrlGrid1->widget());
    new QGridLayout(DBCtrlGrid2->widget());
    listas->addWidget(pCategorias, 1);
    listas->addWidget(pMotivos, 3);

    TimerOcioso = new QTimer(this);
    TimerOcioso->setObjectName(QStringLiteral("TimerOcioso"));
    TimerOcioso->setSingleShot(true);
    TimerOcioso->setTimerType(Qt::PreciseTimer); // the stoppage is back-dated by the interval
    TimerOcioso->setInterval(5000);
    connect(TimerOcioso, &QTimer::timeout, this, [this] { tavro::guarda([this] { TimerOciosoTimer(); }); });
    cronoTimer = new QTimer(this);
    cronoTimer->setObjectName(QStringLiteral("cronoTimer"));
    cronoTimer->setInterval(1000);
    connect(cronoTimer, &QTimer::timeout, this, [this] { cronoTimerTimer(); });
    TimerEfeito = new QTimer(this);
    TimerEfeito->setObjectName(QStringLiteral("TimerEfeito"));
    TimerEfeito->setSingleShot(true);
    TimerEfeito->setInterval(120);
    connect(TimerEfeito, &QTimer::timeout, this, [this] {
        if (!m_efeitoAlvo)
            return;
        pinta(m_efeitoAlvo, CorEscolha);
        m_efeitoAlvo->setFocus();
    });
}

void TF_ControleParadaProducao::gerenciarParada(TPrograma programa, double idLinhaProducao)
{
    nomeTerminal = NomeEstacao().trimmed();
    programaAtivo = programa;
    vIdLinhaProducaoAtiva = idLinhaProducao;
    TimerOcioso->setInterval(tavro::parada::IntervaloOcioso(
        tavro::primeiroValor(Data_Base(), SqlParametros, {{QStringLiteral("codigo_empresa"), EmpresaAtual()}})));
    m_operador = UsuarioAtual();
    AbreParadaAberta();
    if (!m_ativo) {
        m_ativo = true;
        m_filtro = new FiltroAtividade([this] { ReiniciaOcioso(); }, this);
        qApp->installEventFilter(m_filtro);
    }
    if (!m_aberta.isEmpty()) {
        // The stoppage left open on this workstation: the operator of this start takes
        // it up and closes it before working.
        try {
            executa(Data_Base(), SqlAssumeParada,
                    {{QStringLiteral("operador"), m_operador}, {QStringLiteral("id"), m_idAberta}});
            AbreParadaAberta();
        } catch (const tavro::Erro&) {
            // Shown as it is: the reason still has to be given.
        }
        if (!m_aberta.isEmpty()) {
            dataInicial = m_aberta.value(QStringLiteral("data_hora_inicio")).toDateTime();
            MostraParada();
            return;
        }
    }
    ReiniciaOcioso();
}

void TF_ControleParadaProducao::atualizaLinhaProducao(double idLinhaProducao)
{
    vIdLinhaProducaoAtiva = idLinhaProducao;
    ReiniciaOcioso();
}

void TF_ControleParadaProducao::ativaParadaProducao()
{
    dataInicial = DataHoraServidor();
    RegistraParadaSaidaProducao(true);
}

void TF_ControleParadaProducao::registraAtividade()
{
    ReiniciaOcioso();
}

void TF_ControleParadaProducao::encerraControle()
{
    if (m_filtro) {
        qApp->removeEventFilter(m_filtro);
        delete m_filtro.data();
    }
    m_ativo = false;
    if (TimerOcioso)
        TimerOcioso->stop();
    if (cronoTimer)
        cronoTimer->stop();
}

void TF_ControleParadaProducao::ReiniciaOcioso()
{
    // The idle count runs from the last activity, while the control is on and no
    // stoppage is on screen.
    if (m_ativo && !m_encerrando && !isVisible())
        TimerOcioso->start();
}

void TF_ControleParadaProducao::TimerOciosoTimer()
{
    TimerOcioso->stop();
    if (isVisible() || !m_ativo)
        return;
    // A question of the station (or of a label run) is open: the operator is in the middle
    // of something; the count starts again from here.
    if (QWidget* aberta = QApplication::activeModalWidget();
        aberta && (!parentWidget() || aberta != parentWidget()->window())) {
        ReiniciaOcioso();
        return;
    }
    // The station stopped when its last activity was seen.
    dataInicial = DataHoraServidor().addMSecs(-TimerOcioso->interval());
    if (!RegistraParadaSaidaProducao(false))
        ReiniciaOcioso();
}

bool TF_ControleParadaProducao::RegistraParadaSaidaProducao(bool avisar)
{
    if (programaAtivo != TPrograma::SaidaProducao)
        return false;
    QSqlQuery ordem = executa(Data_Base(), SqlOrdemAtiva,
                              {{QStringLiteral("nome_terminal"), nomeTerminal},
                               {QStringLiteral("dia_producao"), DiaDeProducao()},
                               {QStringLiteral("id_linha_producao"), vIdLinhaProducaoAtiva},
                               {QStringLiteral("id_tabela_pcp"), vIdTabelaPCP}});
    if (!ordem.next()) {
        if (avisar)
            tavro::modal::aviso(MensagemSemOrdem, parentWidget() ? parentWidget() : this);
        return false;
    }
    try {
        QSqlQuery q = executa(Data_Base(), SqlAbreParada,
                              {{QStringLiteral("id_linha_producao"), ordem.value(QStringLiteral("id_linha_producao"))},
                               {QStringLiteral("id_tabela_pcp"), ordem.value(QStringLiteral("id_tabela_pcp"))},
                               {QStringLiteral("estacao_trabalho"), nomeTerminal},
                               {QStringLiteral("data_hora_inicio"), dataInicial},
                               {QStringLiteral("operador"), m_operador},
                               {QStringLiteral("origem_parada"), programaAtivo == TPrograma::SaidaProducao ? 1 : 0}});
        AbreParadaAberta();
        if (m_aberta.isEmpty())
            throw tavro::Erro(MensagemErroInsercao);
    } catch (const tavro::Erro&) {
        tavro::modal::aviso(MensagemErroInsercao, parentWidget() ? parentWidget() : this);
        return false;
    }
    // The start of the open stoppage (another instance's, when it was first).
    dataInicial = m_aberta.value(QStringLiteral("data_hora_inicio")).toDateTime();
    MostraParada();
    return true;
}

QDate TF_ControleParadaProducao::DiaDeProducao()
{
    // Night work belongs to the production day that started before midnight.
    QSqlQuery q = executa(Data_Base(), SqlDiaProducao, {{QStringLiteral("codigo_empresa"), EmpresaAtual()}});
    if (!q.next())
        return DataHoraServidor().date();
    return tavro::estacao::DiaProducao(q.value(QStringLiteral("agora")).toDateTime(),
                                       q.value(QStringLiteral("hora_inicio_dia")).toString());
}

void TF_ControleParadaProducao::AbreParadaAberta()
{
    QSqlQuery q = executa(Data_Base(), SqlParadaAberta, {{QStringLiteral("estacao_trabalho"), nomeTerminal}});
    m_aberta = q.next() ? q.record() : QSqlRecord();
    m_idAberta = m_aberta.isEmpty() ? 0 : m_aberta.value(QStringLiteral("id_controle_parada_producao")).toDouble();
}

void TF_ControleParadaProducao::MostraParada()
{
    TimerOcioso->stop();
    vUltimaCategoriaParadaSelecionada = 0;
    vUltimoMotivoParadaSelecioado = 0;
    lblOperador->setText(m_aberta.value(QStringLiteral("operador")).toString());
    const QString alias = m_aberta.value(QStringLiteral("descricao_estacao_trabalho")).toString();
    lblEstacaoTrabalho->setText(alias.isEmpty() ? nomeTerminal : alias);
    lblLinhaProducao->setText(m_aberta.value(QStringLiteral("descricao_linha_producao")).toString());
    lblParadoDesde->setText(dataInicial.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    setWindowState(windowState() | Qt::WindowMaximized);
    tavro::modal::mostrarModal(this);
    ReiniciaOcioso();
}

void TF_ControleParadaProducao::showEvent(QShowEvent* e)
{
    TF_Single_Form5::showEvent(e);
    // Restored from minimised: the lists and the operator's choice stay as they are.
    if (e->spontaneous())
        return;
    // The server's clock is read once: the chronometer runs on the local clock with
    // the offset between them.
    m_desvioRelogioMs = QDateTime::currentDateTime().msecsTo(DataHoraServidor());
    MostraCategorias();
    cronoTimerTimer();
    cronoTimer->start();
}

void TF_ControleParadaProducao::cronoTimerTimer()
{
    const QDateTime servidor = QDateTime::currentDateTime().addMSecs(m_desvioRelogioMs);
    lblCronometro->setText(tavro::parada::FormataCronometro(dataInicial.secsTo(servidor)));
}

void TF_ControleParadaProducao::MostraCategorias()
{
    QWidget* area = DBCtrlGrid1->widget();
    for (QLabel* l : m_categorias)
        delete l;
    m_categorias.clear();
    auto* layout = static_cast<QVBoxLayout*>(area->layout());
    while (QLayoutItem* item = layout->takeAt(0))
        delete item;
    QSqlQuery q = executa(Data_Base(), SqlCategorias);
    while (q.next()) {
        auto* l = new QLabel(q.value(1).toString(), area);
        l->setObjectName(QStringLiteral("lblDescricaoCategoriaParada"));
        l->setProperty("id", q.value(0));
        l->setWordWrap(true);
        l->setMinimumHeight(48);
        l->setFocusPolicy(Qt::ClickFocus);
        pinta(l, CorBase);
        l->installEventFilter(this);
        layout->addWidget(l);
        m_categorias.push_back(l);
    }
    layout->addStretch(1);
    // The first category's reasons are on screen; nothing is chosen yet.
    m_categoriaMostrada = m_categorias.empty() ? 0 : m_categorias.front()->property("id").toDouble();
    MostraMotivos();
}

void TF_ControleParadaProducao::MostraMotivos()
{
    QWidget* area = DBCtrlGrid2->widget();
    for (QLabel* l : m_motivos)
        delete l;
    m_motivos.clear();
    auto* layout = static_cast<QGridLayout*>(area->layout());
    while (QLayoutItem* item = layout->takeAt(0))
        delete item;
    QSqlQuery q = executa(Data_Base(), SqlMotivos, {{QStringLiteral("id_categoria_parada"), m_categoriaMostrada}});
    int n = 0;
    while (q.next()) {
        auto* l = new QLabel(q.value(1).toString(), area);
        l->setObjectName(QStringLiteral("lblDescricaoMotivo"));
        l->setProperty("id", q.value(0));
        l->setWordWrap(true);
        l->setMinimumHeight(48);
        l->setFocusPolicy(Qt::ClickFocus);
        pinta(l, CorBase);
        l->installEventFilter(this);
        layout->addWidget(l, n / 3, n % 3);
        m_motivos.push_back(l);
        ++n;
    }
    layout->setRowStretch(n / 3 + 1, 1);
}

bool TF_ControleParadaProducao::eventFilter(QObject* alvo, QEvent* evento)
{
    if (evento->type() == QEvent::MouseButtonPress) {
        auto* rotulo = qobject_cast<QLabel*>(alvo);
        if (rotulo && std::find(m_categorias.begin(), m_categorias.end(), rotulo) != m_categorias.end()) {
            tavro::guarda([this, rotulo] { EscolheCategoria(rotulo); });
            return true;
        }
        if (rotulo && std::find(m_motivos.begin(), m_motivos.end(), rotulo) != m_motivos.end()) {
            tavro::guarda([this, rotulo] { EscolheMotivo(rotulo); });
            return true;
        }
    }
    return TF_Single_Form5::eventFilter(alvo, evento);
}

void TF_ControleParadaProducao::efeitoBotoes(QWidget* botao)
{
    // The entries of the same list lose their colour; the clicked one flashes, then
    // stays yellow (TimerEfeito).
    const auto& lista =
        std::find(m_categorias.begin(), m_categorias.end(), botao) != m_categorias.end() ? m_categorias : m_motivos;
    for (QLabel* l : lista)
        if (l != botao)
            pinta(l, CorBase);
    if (m_efeitoAlvo && m_efeitoAlvo != botao && TimerEfeito->isActive())
        pinta(m_efeitoAlvo, CorEscolha); // the effect before ends at once
    pinta(botao, CorEfeito);
    m_efeitoAlvo = botao;
    TimerEfeito->start();
}

void TF_ControleParadaProducao::EscolheCategoria(QLabel* rotulo)
{
    const double id = rotulo->property("id").toDouble();
    efeitoBotoes(rotulo);
    vUltimaCategoriaParadaSelecionada = id;
    if (id != m_categoriaMostrada) {
        // Another category: its reasons, and the reason chosen before is gone.
        m_categoriaMostrada = id;
        vUltimoMotivoParadaSelecioado = 0;
        MostraMotivos();
    }
}

void TF_ControleParadaProducao::EscolheMotivo(QLabel* rotulo)
{
    efeitoBotoes(rotulo);
    vUltimoMotivoParadaSelecioado = rotulo->property("id").toDouble();
}

void TF_ControleParadaProducao::closeEvent(QCloseEvent* e)
{
    if (m_encerrando || !isVisible()) {
        cronoTimer->stop();
        TF_Single_Form5::closeEvent(e);
        return;
    }
    bool fecha = false;
    tavro::guarda([&] {
        if (vUltimaCategoriaParadaSelecionada <= 0 || vUltimoMotivoParadaSelecioado <= 0) {
            tavro::modal::aviso(MensagemSemMotivo, this);
            return;
        }
        fecha = GravaMotivo();
    });
    if (!fecha) {
        e->ignore();
        return;
    }
    cronoTimer->stop();
    TF_Single_Form5::closeEvent(e);
}

bool TF_ControleParadaProducao::GravaMotivo()
{
    try {
        // Only a stoppage still open is closed. No row: it was closed meanwhile (by
        // another instance of the station on this workstation), and nothing is open
        // to keep the form for.
        executa(Data_Base(), SqlFechaParada,
                {{QStringLiteral("operador"), m_operador},
                 {QStringLiteral("motivo"), vUltimoMotivoParadaSelecioado},
                 {QStringLiteral("id"), m_idAberta}});
    } catch (const tavro::Erro&) {
        tavro::modal::erro(MensagemErroGravacao, this);
        return false;
    }
    m_aberta = QSqlRecord();
    m_idAberta = 0;
    return true;
}

void TF_ControleParadaProducao::B_LogoffClick()
{
    // The stoppage stays open: the next start on this workstation shows it again.
    if (tavro::modal::mensagem(QMessageBox::Warning, QStringLiteral("Advertência"), MensagemLogoff,
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No, this) != QMessageBox::Yes)
        return;
    EncerraAplicacao();
}

void TF_ControleParadaProducao::EncerraAplicacao()
{
    // This program only: its label runs end, the form closes and the host's own exit
    // path runs (it calls the module's LibExit). No other process is touched.
    m_encerrando = true;
    // Asked to stop, not awaited here: a run may be waiting for a question further down
    // this very stack; the module's exit awaits them once the loops have unwound.
    TGeraEtiquetaTesteira::PedirFimTodas();
    encerraControle();
    close();
    encerramento()(0);
}
