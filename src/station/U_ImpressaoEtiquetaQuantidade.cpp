#include "U_ImpressaoEtiquetaQuantidade.h"

#include "Banco.h"
#include "Erros.h"
#include "NumEdit.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_GeraEtiquetaTesteira.h"
#include "U_ImpressaoEtiquetas.h"
#include "U_MensagemPadrao.h"

#include <QAction>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

QPointer<TF_ImpressaoEtiquetaQuantidade> F_ImpressaoEtiquetaQuantidade;

namespace {

const QString SqlParametros =
    QStringLiteral("SELECT /* 6447 */ P.QUANTIDADE_MAX_ETIQ_MULTIPLA FROM TAVRO_PCP.PARAMETROS P"
                   " WHERE P.CODIGO_EMPRESA = :CODIGO_EMPRESA");

} // namespace

TF_ImpressaoEtiquetaQuantidade::TF_ImpressaoEtiquetaQuantidade(TF_ImpressaoEtiquetas* estacao)
    : TFilter5(estacao), m_estacao(estacao)
{
    setObjectName(QStringLiteral("F_ImpressaoEtiquetaQuantidade"));
    setWindowTitle(QStringLiteral("Informe a Quantidade de Etiquetas....."));
    // Minimise and maximise only: the run is left through "&Sair".
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint);
    SpeedButton2()->setText(QStringLiteral("&Imprimir"));
    B_Sair = AdicionaBotao(QStringLiteral("B_Sair"), QStringLiteral("&Sair"), QStringLiteral("Sair do programa"));

    auto* layout = new QVBoxLayout(Conteudo());
    Gauge1 = new QProgressBar(Conteudo());
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setRange(0, 1);
    Gauge1->setValue(0);
    layout->addWidget(Gauge1);
    auto* campos = new QGridLayout;
    auto* rotulo = new QLabel(QStringLiteral("Quantidade"), Conteudo());
    rotulo->setObjectName(QStringLiteral("Label1"));
    campos->addWidget(rotulo, 0, 0);
    nedQtdEtq = new TNumEdit(Conteudo());
    nedQtdEtq->setObjectName(QStringLiteral("nedQtdEtq"));
    nedQtdEtq->setDecimals(0);
    // At most 9999 labels a run: a code read into the field by mistake is never taken
    // for millions of boxes.
    nedQtdEtq->setMaxLength(4);
    QFont grande = nedQtdEtq->font();
    grande.setPointSize(16);
    grande.setBold(true);
    nedQtdEtq->setFont(grande);
    rotulo->setBuddy(nedQtdEtq);
    campos->addWidget(nedQtdEtq, 0, 1);
    layout->addLayout(campos);
    Label2 = new QLabel(Conteudo());
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setFont(grande);
    layout->addWidget(Label2);
    BarEtiquetas = new QStatusBar(this);
    BarEtiquetas->setObjectName(QStringLiteral("BarEtiquetas"));
    BarEtiquetas->setSizeGripEnabled(false);
    static_cast<QVBoxLayout*>(this->layout())->addWidget(BarEtiquetas);
    resize(420, 200);

    // The hidden menu: Enter prints, Esc cancels.
    Ok1 = new QAction(QStringLiteral("Imprimir"), this);
    Ok1->setObjectName(QStringLiteral("Ok1"));
    Ok1->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    Cancela1 = new QAction(QStringLiteral("Cancela"), this);
    Cancela1->setObjectName(QStringLiteral("Cancela1"));
    Cancela1->setShortcut(QKeySequence(Qt::Key_Escape));
    for (QAction* a : {Ok1, Cancela1})
        a->setShortcutContext(Qt::WindowShortcut);
    addActions({Ok1, Cancela1});
    connect(Ok1, &QAction::triggered, this, [this] { tavro::guarda([this] { SpeedButton2Click(); }); });
    connect(Cancela1, &QAction::triggered, this, [this] { tavro::guarda([this] { SpeedButton1Click(); }); });
    connect(B_Sair, &QToolButton::clicked, this, [this] { tavro::guarda([this] { B_SairClick(); }); });
    RegistraSaida(nedQtdEtq, [this] { nedQtdEtqExit(); });
}

QString TF_ImpressaoEtiquetaQuantidade::MensagemMaximo(int maximo)
{
    return QStringLiteral("A quantidade máxima de etiquetas múltiplas não pode exceder o valor de ") +
           QString::number(maximo) + QStringLiteral("!\rEste parâmetro está definido na guia Etiquetas.");
}

void TF_ImpressaoEtiquetaQuantidade::AbreParametros()
{
    const QVariant empresa = m_estacao->Contexto().codigo_empresa;
    m_maximo =
        tavro::primeiroValor(tavro::Data_Base(), SqlParametros, {{QStringLiteral("CODIGO_EMPRESA"), empresa.toInt()}})
            .toInt();
}

void TF_ImpressaoEtiquetaQuantidade::showEvent(QShowEvent* e)
{
    TFilter5::showEvent(e);
    // Restored from minimised during a run: the run's state stays as it is.
    if (e->spontaneous())
        return;
    Gauge1->setRange(0, 1);
    Gauge1->setValue(0);
    // A new weighing: what the last one's runs said is gone.
    Label2->clear();
    BarEtiquetas->clearMessage();
    B_Sair->setEnabled(true);
    SpeedButton1()->setEnabled(false);
    m_estacao->multiplas_etiquetas = true;
    tavro::guarda([this] {
        AbreParametros();
        if (m_maximo != 0)
            nedQtdEtq->setValue(m_maximo);
    });
    nedQtdEtq->setFocus();
    nedQtdEtq->selectAll();
}

void TF_ImpressaoEtiquetaQuantidade::nedQtdEtqExit()
{
    if (m_maximo != 0 && nedQtdEtq->Value() > m_maximo) {
        ExibeMensagemPadrao(MensagemMaximo(m_maximo), 15, true);
        nedQtdEtq->setFocus();
        nedQtdEtq->selectAll();
        throw tavro::Abort{};
    }
}

void TF_ImpressaoEtiquetaQuantidade::SpeedButton2Click()
{
    // Closing: the run is being awaited, no other starts.
    if (m_aguardando)
        return;
    nedQtdEtqExit();
    const TGeraEtiquetaTesteira* anterior = m_estacao->v_gera_etiqueta;
    if (anterior && !anterior->processoTerminado()) {
        ExibeMensagemPadrao(MensagemEmAndamento, 25, true);
        return;
    }
    if (nedQtdEtq->Value() <= 0) {
        ExibeMensagemPadrao(MensagemInformeQuantidade, 25, true);
        return;
    }
    Label2->setText(TextoProcessando);
    qtde_etiquetas = int(nedQtdEtq->Value());
    B_Sair->setEnabled(true);
    SpeedButton1()->setEnabled(true);
    // The run of this weighing (none when the station could not start one); the
    // reference to the ended run goes first, so that an ended run is never taken for it.
    m_estacao->v_gera_etiqueta = nullptr;
    m_estacao->ImprimeEtiqueta(qtde_etiquetas, QString(), false);
    m_emissao = m_estacao->v_gera_etiqueta;
}

void TF_ImpressaoEtiquetaQuantidade::SpeedButton1Click()
{
    B_Sair->setEnabled(true);
    SpeedButton1()->setEnabled(false);
    // Only the run started here is stopped (a label of an earlier weighing still printing
    // is not this dialog's to cancel); it stops before its next label.
    if (m_emissao && !m_emissao->processoTerminado()) {
        m_emissao->requestInterruption();
        Label2->setText(TextoCancelado);
    }
}

void TF_ImpressaoEtiquetaQuantidade::B_SairClick()
{
    reject();
}

void TF_ImpressaoEtiquetaQuantidade::AguardaEmissao()
{
    const QPointer<TGeraEtiquetaTesteira> run = m_emissao;
    if (!run)
        return;
    // The run may be waiting for a step of this thread (a message, its gauge): the wait
    // serves events until the run says it has ended.
    QEventLoop espera;
    connect(run, &TGeraEtiquetaTesteira::terminou, &espera, &QEventLoop::quit);
    connect(run, &QObject::destroyed, &espera, &QEventLoop::quit);
    run->requestInterruption();
    if (run && !run->processoTerminado())
        espera.exec();
}

void TF_ImpressaoEtiquetaQuantidade::done(int r)
{
    // Closing again while the run is awaited does nothing more.
    if (m_aguardando)
        return;
    if (m_emissao && !m_emissao->processoTerminado()) {
        m_aguardando = true;
        AguardaEmissao();
        m_aguardando = false;
    }
    m_emissao = nullptr;
    m_estacao->v_gera_etiqueta = nullptr;
    m_estacao->multiplas_etiquetas = false;
    TFilter5::done(r);
}
