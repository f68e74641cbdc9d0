/*
 * Shows what a scale sends, piece by piece, next to the frame and weight read from it, and lets
 * the reading parameters be tried before they are saved. Each piece received is kept raw in
 * m_recebidos and fed to m_teste, a reader of this window apart from the device. testar() replays
 * the kept pieces with the values on the screen, and gravar() writes those values to the database
 * and only then gives them to the device. The device is either handed in by the caller or created
 * and switched on here.
 */
#include "U_MonitorBalanca.h"

#include "Banco.h"
#include "Erros.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_Rotinas.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace tavro::balanca;

// Makes every byte readable: 0x02 becomes <STX>, 0x7F <DEL> and 0xB0 <B0>, while printable ASCII
// stays as it is.
QString TextoVisivel(QByteArrayView dados)
{
    // Indexed by the character code, so the order is fixed; the test for u < 32 keeps the index
    // inside the table.
    static const char* const nomes[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
                                          "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                          "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    QString t;
    for (const char c : dados) {
        // A plain char may be signed: 0xB0 would be negative, pass the test for less than 32 and
        // index before the table.
        const auto u = static_cast<unsigned char>(c);
        if (u < 32)
            t += QLatin1Char('<') + QLatin1String(nomes[u]) + QLatin1Char('>');
        else if (u == 127)
            t += QStringLiteral("<DEL>");
        else if (u > 127)
            t += QStringLiteral("<%1>").arg(u, 2, 16, QLatin1Char('0')).toUpper();
        else
            t += QLatin1Char(c);
    }
    return t;
}

namespace {
// Colunas is the number of columns, used to size the table; a new column goes before it.
enum Coluna { ColHora, ColRecebido, ColQuadro, ColPeso, ColEstavel, ColMotivo, Colunas };

// The spin box clamps what it is given: with a maximum of 99, a stored 120 shows as 99 and is then
// tested and saved as 99.
QSpinBox* numero(const QString& nome, int maximo)
{
    auto* s = new QSpinBox;
    s->setObjectName(nome);
    s->setRange(0, maximo);
    return s;
}

QLineEdit* caractere(const QString& nome)
{
    auto* e = new QLineEdit;
    e->setObjectName(nome);
    e->setMaxLength(1);
    return e;
}
} // namespace

// Without a device the window makes its own. The fields and m_teste are filled before any signal
// is connected, because the first piece received already goes through m_teste.
TF_MonitorBalanca::TF_MonitorBalanca(const TParametrizacaoPeriferico& parametros, DispositivoBalanca* dispositivo,
                                     QWidget* parent)
    : TF_Single_Form5(parent), m_parametros(parametros), m_dispositivo(dispositivo)
{
    setObjectName(QStringLiteral("F_MonitorBalanca"));
    setWindowTitle(QStringLiteral("Monitor da balança"));
    resize(900, 560);
    auto* bTestar = AdicionaBotao(QStringLiteral("B_Testar"), QStringLiteral("&Testar"),
                                  QStringLiteral("Lê outra vez o texto recebido com os parâmetros da tela"));
    auto* bGravar = AdicionaBotao(QStringLiteral("B_Gravar"), QStringLiteral("&Gravar"),
                                  QStringLiteral("Grava os parâmetros da tela para a balança desta estação"));
    auto* bLimpar = AdicionaBotao(QStringLiteral("B_Limpar"), QStringLiteral("&Limpar"),
                                  QStringLiteral("Esquece o texto recebido até agora"));

    auto* layout = new QVBoxLayout(Conteudo());
    m_estado = new QLabel;
    m_estado->setObjectName(QStringLiteral("LblEstado"));
    layout->addWidget(m_estado);

    auto* campos = new QGridLayout;
    m_inicio = numero(QStringLiteral("EdtInicio"), 255);
    m_fim = numero(QStringLiteral("EdtFim"), 255);
    m_posPeso = numero(QStringLiteral("EdtPosicaoPeso"), 999);
    m_tamPeso = numero(QStringLiteral("EdtTamanhoPeso"), 99);
    m_decimais = numero(QStringLiteral("EdtDecimais"), 9);
    m_posEstab = numero(QStringLiteral("EdtPosicaoEstab"), 999);
    m_carEstab = caractere(QStringLiteral("EdtCaracterEstab"));
    m_carOsc = caractere(QStringLiteral("EdtCaracterOsc"));
    m_estabBalanca = new QCheckBox(QStringLiteral("Estabilidade pela balança"));
    m_estabBalanca->setObjectName(QStringLiteral("ChkEstabilidadeBalanca"));
    m_iguais = numero(QStringLiteral("EdtLeiturasIguais"), 99);
    m_tamQuadro = numero(QStringLiteral("EdtTamanhoQuadro"), 999);
    const QList<QPair<QString, QWidget*>> rotulos{
        {QStringLiteral("Caractere inicial (código)"), m_inicio},
        {QStringLiteral("Caractere final (código)"), m_fim},
        {QStringLiteral("Posição do peso"), m_posPeso},
        {QStringLiteral("Tamanho do peso"), m_tamPeso},
        {QStringLiteral("Casas decimais"), m_decimais},
        {QStringLiteral("Posição da estabilidade"), m_posEstab},
        {QStringLiteral("Caractere estável"), m_carEstab},
        {QStringLiteral("Caractere oscilando"), m_carOsc},
        {QStringLiteral("Leituras iguais"), m_iguais},
        {QStringLiteral("Tamanho do quadro"), m_tamQuadro},
    };
    // Four label and field pairs to a row, each taking two grid columns: i = 5 goes to row 1,
    // columns 2 and 3.
    for (int i = 0; i < rotulos.size(); ++i) {
        campos->addWidget(new QLabel(rotulos[i].first), i / 4, (i % 4) * 2);
        campos->addWidget(rotulos[i].second, i / 4, (i % 4) * 2 + 1);
    }
    // Takes the place after the last pair: with 10 pairs, row 2 and columns 4 and 5. It moves
    // along when the list above grows.
    campos->addWidget(m_estabBalanca, int(rotulos.size()) / 4, (int(rotulos.size()) % 4) * 2, 1, 2);
    layout->addLayout(campos);

    m_grade = new QTableWidget(0, Colunas);
    m_grade->setObjectName(QStringLiteral("GradeQuadros"));
    m_grade->setHorizontalHeaderLabels({QStringLiteral("Hora"), QStringLiteral("Recebido"), QStringLiteral("Quadro"),
                                        QStringLiteral("Peso"), QStringLiteral("Estável"), QStringLiteral("Motivo")});
    m_grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grade->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grade->verticalHeader()->hide();
    m_grade->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_grade, 1);
    m_resultado = new QLabel;
    m_resultado->setObjectName(QStringLiteral("LblResultado"));
    layout->addWidget(m_resultado);

    mostraParametros(m_parametros);
    m_teste.configurar(ConfiguracaoBalanca::de(m_parametros));

    // The window is the parent of its own device, which is therefore destroyed with it. If the
    // configuration is refused, the reason is shown and the device is not switched on.
    if (!m_dispositivo) {
        m_proprio = true;
        m_dispositivo = new DispositivoBalanca(this);
        const ResultadoDispositivo r = m_dispositivo->configurar(m_parametros);
        if (!r.ok)
            m_resultado->setText(r.aviso);
        else
            m_dispositivo->ligar();
    }
    // `this` is the receiver, so Qt drops these connections with the window and a device that
    // belongs to the caller can outlive it.
    connect(m_dispositivo, &DispositivoBalanca::recebido, this, &TF_MonitorBalanca::recebido);
    connect(m_dispositivo, &DispositivoBalanca::ligacao, this, &TF_MonitorBalanca::mostraEstado);
    connect(m_dispositivo, &DispositivoBalanca::leitura, this, &TF_MonitorBalanca::mostraEstado);
    // The connections come after ligar(), so a change of state signalled during that call was not
    // heard; the current state is read here.
    mostraEstado();

    connect(bTestar, &QToolButton::clicked, this, [this] { tavro::guarda([this] { testar(); }); });
    connect(bGravar, &QToolButton::clicked, this, [this] { tavro::guarda([this] { gravar(); }); });
    connect(bLimpar, &QToolButton::clicked, this, [this] {
        // The three go together: the kept pieces, the rows made from them and the reader that was
        // fed with them.
        m_recebidos.clear();
        m_grade->setRowCount(0);
        m_teste.limpar();
    });
}

TF_MonitorBalanca::~TF_MonitorBalanca() = default;

// The counterpart of parametrosEmTeste: a new field needs a line in both, and in gravar() to be
// saved.
void TF_MonitorBalanca::mostraParametros(const TParametrizacaoPeriferico& p)
{
    m_inicio->setValue(p.CaracterInicio);
    m_fim->setValue(p.CaracterFim);
    m_posPeso->setValue(p.PosicoesInicioPeso);
    m_tamPeso->setValue(p.TamanhoString);
    m_decimais->setValue(p.NumeroDecimais);
    m_posEstab->setValue(p.PosicoesInicioEstab);
    m_carEstab->setText(p.CaracterEstab.left(1));
    m_carOsc->setText(p.CaracterOsc.left(1));
    m_estabBalanca->setChecked(p.UtilizaEstabilizacaoBalanca == 1);
    m_iguais->setValue(p.QuantidadeVerificacaoPeso);
    m_tamQuadro->setValue(p.TamanhoBuffer);
}

TParametrizacaoPeriferico TF_MonitorBalanca::parametrosEmTeste() const
{
    // Starts from the loaded parameters so that what has no field on the screen, such as the row
    // ids gravar() needs, is kept.
    TParametrizacaoPeriferico p = m_parametros;
    p.CaracterInicio = m_inicio->value();
    p.CaracterFim = m_fim->value();
    p.PosicoesInicioPeso = m_posPeso->value();
    p.TamanhoString = m_tamPeso->value();
    p.NumeroDecimais = m_decimais->value();
    p.PosicoesInicioEstab = m_posEstab->value();
    p.CaracterEstab = m_carEstab->text();
    p.CaracterOsc = m_carOsc->text();
    p.UtilizaEstabilizacaoBalanca = m_estabBalanca->isChecked() ? 1 : 0;
    p.QuantidadeVerificacaoPeso = m_iguais->value();
    p.TamanhoBuffer = m_tamQuadro->value();
    return p;
}

// Also called at each reading, so the line is always rebuilt whole from the device's present state
// and last reading.
void TF_MonitorBalanca::mostraEstado()
{
    QString t;
    switch (m_dispositivo->estado()) {
    case EstadoLigacao::Desligada:
        t = QStringLiteral("Desligada");
        break;
    case EstadoLigacao::Conectando:
        t = QStringLiteral("Conectando");
        break;
    case EstadoLigacao::Conectada:
        t = QStringLiteral("Conectada");
        break;
    case EstadoLigacao::Falha:
        t = QStringLiteral("Falha");
        break;
    }
    // All three texts go into one arg() call, so a % inside one of them is not taken for a
    // placeholder.
    t = QStringLiteral("Balança %1 (%2): %3").arg(m_parametros.Balanca, m_dispositivo->descricaoPorta(), t);
    // The state text may have several lines; its carriage returns become blanks to suit this
    // single line.
    if (!m_dispositivo->textoEstado().isEmpty())
        t += QStringLiteral(" - ") + QString(m_dispositivo->textoEstado()).replace(QLatin1Char('\r'), QLatin1Char(' '));
    const LeituraBalanca& l = m_dispositivo->ultimaLeitura();
    t += l.temPeso ? QStringLiteral(" | Peso %1 kg%2")
                         .arg(FormataPeso(l.gramas), l.estavel ? QStringLiteral(" estável") : QString())
                   : QStringLiteral(" | Sem peso");
    m_estado->setText(t);
}

// The raw bytes are kept with their time because testar() needs both to build the same rows again.
// Beyond LimiteLinhas the oldest piece is dropped, the same limit the grid has, so both hold the
// same pieces.
void TF_MonitorBalanca::recebido(const QByteArray& dados, const QDateTime& quando)
{
    m_recebidos.append({quando, dados});
    if (m_recebidos.size() > LimiteLinhas)
        m_recebidos.removeFirst();
    acrescentaLinha(dados, quando);
    m_grade->scrollToBottom();
}

// Adds one row per piece received, not per frame. Pieces must come in the order of arrival, since
// a frame may be spread over several of them; one that completes no frame gets only its time, its
// text and the reason.
void TF_MonitorBalanca::acrescentaLinha(const QByteArray& dados, const QDateTime& quando)
{
    const bool leu = m_teste.recebe(dados);
    // Makes room before inserting, so the grid never passes the limit; the new row's number is
    // taken after the removal.
    if (m_grade->rowCount() >= LimiteLinhas)
        m_grade->removeRow(0);
    const int linha = m_grade->rowCount();
    m_grade->insertRow(linha);
    const auto celula = [&](int coluna, const QString& texto) {
        m_grade->setItem(linha, coluna, new QTableWidgetItem(texto));
    };
    celula(ColHora, quando.toString(QStringLiteral("HH:mm:ss.zzz")));
    celula(ColRecebido, TextoVisivel(dados));
    if (!leu) {
        celula(ColMotivo, QStringLiteral("Quadro incompleto"));
        return;
    }
    const Leitura& l = m_teste.UltimaLeitura();
    celula(ColQuadro, TextoVisivel(l.quadro));
    // A completed frame shows either weight and stability or the reason why it gave no weight.
    if (m_teste.TemPeso()) {
        celula(ColPeso, FormataPeso(m_teste.PesoGramas()));
        celula(ColEstavel, m_teste.PesoEstavel() ? QStringLiteral("Sim") : QStringLiteral("Não"));
    } else {
        celula(ColMotivo, l.motivo());
    }
}

// Neither saves anything nor touches the device. The kept pieces are only read, so the test can be
// repeated with other values, and pieces that arrive later are read with the values of the last
// test.
void TF_MonitorBalanca::testar()
{
    m_teste.configurar(ConfiguracaoBalanca::de(parametrosEmTeste()));
    m_grade->setRowCount(0);
    for (const auto& [quando, dados] : std::as_const(m_recebidos))
        acrescentaLinha(dados, quando);
    m_grade->scrollToBottom();
    m_resultado->setText(QStringLiteral("Texto recebido lido com os parâmetros da tela."));
}

void TF_MonitorBalanca::gravar()
{
    const TParametrizacaoPeriferico p = parametrosEmTeste();
    // A null or zero id means there is no such row. With item id 0 and workstation id 12 the
    // update goes to parametro_balanca, row 12; with both at zero nothing is written.
    const bool item = !p.id_parametro_balanca_item.isNull() && p.id_parametro_balanca_item.toLongLong() != 0;
    if (!item && (p.id_parametro_balanca.isNull() || p.id_parametro_balanca.toLongLong() == 0)) {
        m_resultado->setText(QStringLiteral("Estação sem parâmetros de balança: nada foi gravado."));
        return;
    }
    // The names must match the placeholders in the SQL below. An empty character is saved as a
    // null of text type, and CaracterOsc goes to the column caracter_zerada.
    QVariantMap binds{
        {QStringLiteral("inicio_string"), p.CaracterInicio},
        {QStringLiteral("fim_string"), p.CaracterFim},
        {QStringLiteral("posicoes_peso"), p.PosicoesInicioPeso},
        {QStringLiteral("tamanho_string"), p.TamanhoString},
        {QStringLiteral("numero_decimais"), p.NumeroDecimais},
        {QStringLiteral("posicoes_estab"), p.PosicoesInicioEstab},
        {QStringLiteral("caracter_estab"),
         p.CaracterEstab.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : p.CaracterEstab},
        {QStringLiteral("caracter_zerada"),
         p.CaracterOsc.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : p.CaracterOsc},
        {QStringLiteral("utiliza_estabilizacao_balanca"), p.UtilizaEstabilizacaoBalanca},
        {QStringLiteral("quantidade_verificacao_peso"), p.QuantidadeVerificacaoPeso},
    };
    // The scale row holds the values that win over the workstation's; a workstation
    // without scale rows keeps them in its own row (which has no frame length).
    const QString comuns = QStringLiteral(
        "inicio_string = :inicio_string, fim_string = :fim_string, posicoes_peso = :posicoes_peso, "
        "tamanho_string = :tamanho_string, numero_decimais = :numero_decimais, posicoes_estab = :posicoes_estab, "
        "caracter_estab = :caracter_estab, caracter_zerada = :caracter_zerada, "
        "utiliza_estabilizacao_balanca = :utiliza_estabilizacao_balanca, "
        "quantidade_verificacao_peso = :quantidade_verificacao_peso");
    QString sql;
    if (item) {
        sql = QStringLiteral("/*MONITORBALANCA*/ UPDATE tavro_pcp.parametro_balanca_item SET ") + comuns +
              QStringLiteral(", tamanho_buffer = :tamanho_buffer WHERE id_parametro_balanca_item = :id");
        // Bound only in this branch, because the other statement has no such placeholder.
        binds.insert(QStringLiteral("tamanho_buffer"), p.TamanhoBuffer);
        binds.insert(QStringLiteral("id"), p.id_parametro_balanca_item.toLongLong());
    } else {
        sql = QStringLiteral("/*MONITORBALANCA*/ UPDATE tavro_pcp.parametro_balanca SET ") + comuns +
              QStringLiteral(" WHERE id_parametro_balanca = :id");
        binds.insert(QStringLiteral("id"), p.id_parametro_balanca.toLongLong());
    }
    // Runs before the two assignments below: if it throws, the window and the device keep the
    // former parameters and no success is shown.
    tavro::executa(tavro::Data_Base(), sql, binds);
    m_parametros = p;
    // From here on the live device reads with the saved values too.
    m_dispositivo->configurarLeitura(ConfiguracaoBalanca::de(p));
    m_resultado->setText(QStringLiteral("Parâmetros da balança gravados."));
}

// Passes no device, so the window opens its own connection with the parameters stored for this
// company and workstation.
void AbrirMonitorBalanca(QWidget* dono)
{
    const TParametrizacaoPeriferico p = CarregaParametrosPeriferico(EmpresaAtual().toInt(), NomeEstacao());
    auto* f = new TF_MonitorBalanca(p, nullptr, dono);
    // show() returns at once and nobody keeps the pointer, so the window deletes itself when
    // closed.
    f->setAttribute(Qt::WA_DeleteOnClose);
    // Makes it a window of its own although it has an owner; changing the flag hides a widget, so
    // it comes before show().
    f->setWindowFlag(Qt::Window);
    f->show();
}
