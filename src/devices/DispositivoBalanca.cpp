/*
 * Keeps the link to a scale over a serial port or a TCP socket and turns the bytes that arrive
 * into readings, reported with the link's state through signals. Settings are accepted first, then
 * the link is switched on; each opening feeds one shared frame reader, which is cleared whenever
 * the link closes. A failure closes the link, withdraws the weight and leaves a timer to open it
 * again, while a watchdog does much the same for a link that goes silent. When the configured
 * serial port does not open or says nothing, other ports can be probed one at a time until a frame
 * reads as a weight.
 */
#include "DispositivoBalanca.h"

#include "Banco.h"
#include "Erros.h"
#include "Registro.h"
#include "U_Datamodule_Library.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QSignalBlocker>
#include <QTcpSocket>

namespace tavro::balanca {

namespace {

// A port's device, resolved through links, so two names of one device compare equal.
QString dispositivoReal(const QString& porta)
{
    const QString d = DispositivoDaPorta(porta);
    // canonicalFilePath gives an empty text when the path does not exist; the unresolved name then
    // stands in for it, so an absent port can still be compared.
    const QString real = QFileInfo(d).canonicalFilePath();
    return real.isEmpty() ? d : real;
}

bool mesmaPorta(const QString& a, const QString& b)
{
    // Two blank settings are not the same port: a device without a configured port must not rule
    // out anything.
    if (a.trimmed().isEmpty() || b.trimmed().isEmpty())
        return false;
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0 || dispositivoReal(a) == dispositivoReal(b);
}

QString textoIndisponivel(const QString& porta)
{
    return QStringLiteral("Porta de Comunicação parametrizada \"") + porta +
           QStringLiteral("\" não existe ou está indisponível.");
}

} // namespace

DispositivoBalanca::DispositivoBalanca(QObject* parent) : QObject(parent)
{
    // Needed for a reading to travel through a queued signal, as between threads.
    qRegisterMetaType<LeituraBalanca>();
    m_vigia.setSingleShot(true);
    m_vigia.setInterval(2000);
    m_reconexao.setSingleShot(true);
    m_reconexao.setInterval(1000);
    m_prazoConexao.setSingleShot(true);
    m_prazoConexao.setInterval(3000);
    // A retry already due may fire after the link was switched off, so the flag is checked again
    // here.
    connect(&m_reconexao, &QTimer::timeout, this, [this] {
        if (m_ligado)
            abrir();
    });
    connect(&m_prazoConexao, &QTimer::timeout, this, [this] {
        falhou(QStringLiteral("Não foi possível abrir a porta de comunicação \"%1\"\r%2")
                   .arg(descricaoPorta(), QStringLiteral("Tempo de conexão esgotado.")));
    });
    m_prazoSonda.setSingleShot(true);
    // Long enough for two frames of a scale that sends a few a second (the first may
    // arrive cut).
    m_prazoSonda.setInterval(1200);
    connect(&m_prazoSonda, &QTimer::timeout, this, [this] { sondaProxima(); });
    // Runs when 2 seconds pass without a complete frame: opening the link and each complete frame
    // start the count again, loose bytes do not.
    connect(&m_vigia, &QTimer::timeout, this, [this] {
        // A scale on the print protocol sends only when its print key is pressed: its
        // silence is no fault, and closing the port would lose the next weight.
        if (m_parametros.protocoloBalancaPrix == 1)
            return;
        // Its port says nothing at all since it opened: the scale may be on another one.
        if (m_detectar && !m_ultimoByte.isValid()) {
            iniciaDeteccao();
            return;
        }
        // The weight is withdrawn before deciding about the link, so an old weight does not stay
        // on show while unreadable bytes keep coming. This also drops the unfinished frame.
        semPeso(semLeitura());
        // Bytes still arrive (frames the settings cannot cut): the link lives on.
        if (m_ultimoByte.isValid() && !m_ultimoByte.hasExpired(m_vigia.interval())) {
            m_vigia.start();
            return;
        }
        // A silent link is closed and opened anew one second later; fechar() reports nothing, so
        // the state is announced here.
        fechar();
        mudaEstado(EstadoLigacao::Conectando, semLeitura());
        if (m_ligado)
            m_reconexao.start();
    });
}

DispositivoBalanca::~DispositivoBalanca()
{
    // Cleared first so that anything arriving during the teardown finds the link switched off and
    // starts no retry.
    m_ligado = false;
    paraSonda();
    fechar();
}

QString DispositivoBalanca::textoNaoLocalizada()
{
    return QStringLiteral("Atenção! Balança não localizada! Verifique se a Balança está ligada e conectada na Estação "
                          "de Trabalho!!");
}

QString DispositivoBalanca::textoProcurando()
{
    return QStringLiteral("Procurando a balança nas portas seriais...");
}

void DispositivoBalanca::iniciaDeteccao()
{
    // Cleared before anything else: when the search fails, the retry goes through abrir() again,
    // which would otherwise start another search each time. Only ligar() sets it again.
    m_detectar = false; // once per connection
    fechar();
    QStringList portas = m_portasDeteccao;
    if (portas.isEmpty())
        for (int i = 1; i <= 20; ++i)
            portas << QStringLiteral("COM%1").arg(i);
    // Never the port of another device of the workstation: its serial barcode readers,
    // its pH meter, its classification device, its label printers, its other scales.
    const TParametrizacaoPeriferico& p = m_parametros;
    m_candidatas.clear();
    for (const QString& c : std::as_const(portas)) {
        // A reader's port counts only when its type is "S", and the second reader's only when that
        // reader is active; otherwise a leftover port name would hide a port that may hold the
        // scale.
        bool outro =
            (p.TipoLeitor.trimmed().toUpper() == QLatin1String("S") && mesmaPorta(c, p.PortaComunicacaoLeitor)) ||
            (p.AtivaLeitor2 == 1 && p.TipoLeitor2.trimmed().toUpper() == QLatin1String("S") &&
             mesmaPorta(c, p.PortaComunicacaoLeitor2)) ||
            (p.TerminalPossuiLeitorPH == 1 && mesmaPorta(c, p.PortaComunicacaoLeitorPH)) ||
            mesmaPorta(c, p.EquipClasPortaComunicacao) || mesmaPorta(c, p.portaImpressora1) ||
            mesmaPorta(c, p.portaImpressora2);
        for (const QString& b : p.portasOutrasBalancas)
            outro = outro || mesmaPorta(c, b);
        for (const QString& o : std::as_const(m_portasOcupadas))
            outro = outro || mesmaPorta(c, o);
        if (!outro)
            m_candidatas << c;
    }
    mudaEstado(EstadoLigacao::Conectando, textoProcurando());
    semPeso(textoProcurando());
    sondaProxima();
}

// Takes one step of the search: judges the port being probed, then opens the next candidate that
// can be opened and returns to the event loop. A weight or the 1.2 second deadline brings control
// back. Twenty ports that all open and stay silent take about 24 seconds.
void DispositivoBalanca::sondaProxima()
{
    // The port tried before answered with a frame of this scale?
    if (m_sonda && m_sonda->isOpen() && sondaLeuQuadro()) {
        fimDeteccao(m_sondada);
        return;
    }
    paraSonda();
    if (!m_ligado)
        return;
    while (!m_candidatas.isEmpty()) {
        m_sondada = m_candidatas.takeFirst();
        m_sonda = new QSerialPort(this);
        const TParametrizacaoPeriferico& p = m_parametros;
        AplicaConfiguracao(
            m_sonda, {m_sondada, p.BitsSegundos, p.BitsDados, p.BitsParada, p.Paridade, p.ControleFluxo, true},
            {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000});
        bool aberta = false;
        {
            const QSignalBlocker bloqueio(m_sonda);
            // Read only: a probed port may belong to some unrelated device, and nothing must be
            // written to it.
            aberta = m_sonda->open(QIODevice::ReadOnly);
        }
        if (!aberta) {
            paraSonda();
            continue;
        }
        m_sonda->clear();
        // A new accumulator for each port, so that a frame cut on one is not completed with bytes
        // from the next.
        m_acumuladorSonda = std::make_unique<Acumulador>(m_balanca.configuracao());
        connect(m_sonda, &QSerialPort::readyRead, this, [this] {
            if (m_sonda && sondaLeuQuadro())
                fimDeteccao(m_sondada);
        });
        m_prazoSonda.start();
        return;
    }
    // An empty name means that the candidates ran out without an answer.
    fimDeteccao({});
}

bool DispositivoBalanca::sondaLeuQuadro()
{
    // Any device may send bytes: only a frame that reads as a weight under this scale's
    // settings says the scale is there.
    if (!m_sonda || !m_acumuladorSonda)
        return false;
    const QByteArray dados = m_sonda->readAll();
    return !dados.isEmpty() && m_acumuladorSonda->alimentar(dados).temPeso;
}

void DispositivoBalanca::paraSonda()
{
    m_prazoSonda.stop();
    if (!m_sonda)
        return;
    QSerialPort* s = m_sonda;
    // The member is emptied before closing, so a handler that still runs finds no probe.
    m_sonda = nullptr;
    {
        const QSignalBlocker bloqueio(s);
        s->close();
    }
    // Deletion waits for the event loop because this can run inside the probe's own readyRead
    // signal, where deleting the sender at once would crash.
    s->deleteLater();
}

void DispositivoBalanca::fimDeteccao(const QString& achada)
{
    // The probe must release the port before abrir() opens the same one below, as a serial port is
    // held by one opener at a time.
    paraSonda();
    m_candidatas.clear();
    if (!m_ligado)
        return;
    if (achada.isEmpty()) {
        emit portaDetectada({}, textoNaoLocalizada());
        falhou(textoNaoLocalizada()); // the configured port is tried again on the timer
        return;
    }
    QString aviso;
    if (achada.compare(m_parametros.PortaComunicacao.trimmed(), Qt::CaseInsensitive) != 0) {
        try {
            tavro::executa(tavro::Data_Base(),
                           QStringLiteral("SELECT tavro_pcp.pkg_parametro_balanca_item__setar_porta_serial_balanca("
                                          ":p_id_parametro_balanca_item, :p_porta)"),
                           {{QStringLiteral("p_id_parametro_balanca_item"), m_parametros.id_parametro_balanca_item},
                            {QStringLiteral("p_porta"), achada}});
        } catch (const tavro::Erro& e) {
            // A failure to save does not stop the scale: the port found is used in memory all the
            // same, and the notice goes out with the signal.
            aviso = QStringLiteral("A porta da balança (") + achada +
                    QStringLiteral(") não foi gravada na parametrização: ") + e.mensagem();
        }
        m_parametros.PortaComunicacao = achada;
    }
    emit portaDetectada(achada, aviso);
    abrir();
}

QString DispositivoBalanca::semLeitura()
{
    return QStringLiteral("Balança sem leitura.");
}

bool DispositivoBalanca::rede() const
{
    // Only "I" selects the socket, whatever its case or surrounding blanks (" i " counts); any
    // other value means the serial port.
    return m_parametros.balancaComunicacao.trimmed().toUpper() == QLatin1String("I");
}

QString DispositivoBalanca::descricaoPorta() const
{
    if (rede())
        return QStringLiteral("%1:%2").arg(m_parametros.balancaIP).arg(quint16(m_parametros.balancaIpPorta));
    return DispositivoDaPorta(m_parametros.PortaComunicacao);
}

// Takes everything down before replacing the settings, then restores the link if it was on. A
// refusal returns with m_configurado still false, so ligar() does nothing until valid settings
// arrive.
ResultadoDispositivo DispositivoBalanca::configurar(const TParametrizacaoPeriferico& p)
{
    const bool estavaLigado = m_ligado;
    m_ligado = false;
    fechar();
    m_reconexao.stop();
    paraSonda();
    m_configurado = false;
    m_parametros = p;
    m_balanca.configurar(ConfiguracaoBalanca::de(p));
    if (rede()) {
        if (p.balancaIP.trimmed().isEmpty() || p.balancaIpPorta == 0)
            return {false, QStringLiteral("Balança de rede sem endereço parametrizado.")};
    } else {
        const QString porta = p.PortaComunicacao.trimmed();
        if (porta.isEmpty())
            return {false, QStringLiteral("Balança sem porta de comunicação parametrizada.")};
        const auto doLeitor = [&](const QString& tipo, const QString& portaLeitor) {
            return tipo.trimmed().toUpper() == QLatin1String("S") && mesmaPorta(porta, portaLeitor);
        };
        if (doLeitor(p.TipoLeitor, p.PortaComunicacaoLeitor) ||
            (p.AtivaLeitor2 == 1 && doLeitor(p.TipoLeitor2, p.PortaComunicacaoLeitor2)))
            return {false, QStringLiteral("A porta \"%1\" é do leitor de código de barras desta estação: a balança "
                                          "não pode usá-la.")
                               .arg(porta)};
    }
    m_configurado = true;
    if (estavaLigado)
        ligar();
    return {true, {}};
}

// Changes how frames are cut and read without touching the port or the timers. Later probes use
// these settings too, and the next configurar() replaces them.
void DispositivoBalanca::configurarLeitura(const ConfiguracaoBalanca& c)
{
    m_balanca.configurar(c);
}

void DispositivoBalanca::ligar()
{
    if (!m_configurado)
        return;
    m_ligado = true;
    // Each switching on allows one new search, on serial links whose settings ask for it.
    m_detectar = !rede() && m_parametros.detectar_porta_serial == 1;
    abrir();
}

void DispositivoBalanca::desligar()
{
    // Comes first so that a late error or deadline cannot report a failure or schedule a retry.
    m_ligado = false;
    m_detectar = false;
    paraSonda();
    m_reconexao.stop();
    fechar();
    semPeso(QStringLiteral("Balança desligada."));
    mudaEstado(EstadoLigacao::Desligada, {});
}

bool DispositivoBalanca::enviar(const QByteArray& dados)
{
    if (m_estado != EstadoLigacao::Conectada)
        return false;
    // True means that Qt accepted all the bytes for sending, not that the scale has received them.
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
        return m_socket->write(dados) == dados.size();
    if (m_serial && m_serial->isOpen())
        return m_serial->write(dados) == dados.size();
    return false;
}

void DispositivoBalanca::abrir()
{
    m_reconexao.stop();
    fechar();
    // An invalid timer tells the watchdog that no byte has arrived since this opening.
    m_ultimoByte.invalidate();
    if (rede()) {
        // The socket is created once and reused, as is the serial port; connecting its signals at
        // each opening would run every handler several times.
        if (!m_socket) {
            m_socket = new QTcpSocket(this);
            connect(m_socket, &QTcpSocket::readyRead, this, &DispositivoBalanca::chegou);
            connect(m_socket, &QTcpSocket::connected, this, [this] {
                m_prazoConexao.stop();
                mudaEstado(EstadoLigacao::Conectada, {});
                m_vigia.start();
            });
            connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
                falhou(QStringLiteral("Não foi possível abrir a porta de comunicação \"%1\"\r%2")
                           .arg(descricaoPorta(), m_socket->errorString()));
            });
        }
        mudaEstado(EstadoLigacao::Conectando, {});
        m_prazoConexao.start();
        m_socket->connectToHost(m_parametros.balancaIP, quint16(m_parametros.balancaIpPorta));
        return;
    }
    if (!m_serial) {
        m_serial = new QSerialPort(this);
        connect(m_serial, &QSerialPort::readyRead, this, &DispositivoBalanca::chegou);
        connect(m_serial, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
            // Other error codes do not bring the link down; a failed open is handled below from
            // its return value.
            if (e == QSerialPort::ResourceError || e == QSerialPort::ReadError)
                falhou(textoIndisponivel(m_parametros.PortaComunicacao));
        });
    }
    const TParametrizacaoPeriferico& p = m_parametros;
    AplicaConfiguracao(
        m_serial, {p.PortaComunicacao, p.BitsSegundos, p.BitsDados, p.BitsParada, p.Paridade, p.ControleFluxo, true},
        {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000});
    bool aberta = false;
    {
        const QSignalBlocker bloqueio(m_serial); // an open that fails is reported below
        aberta = m_serial->open(QIODevice::ReadWrite);
    }
    if (!aberta) {
        // Detection gets the first chance; having used it up, later failures to open take the
        // ordinary path of report and retry.
        if (m_detectar) {
            iniciaDeteccao();
            return;
        }
        falhou(textoIndisponivel(p.PortaComunicacao));
        return;
    }
    m_serial->clear();
    mudaEstado(EstadoLigacao::Conectada, {});
    m_vigia.start();
}

// Closes whatever is open but keeps the objects for reuse. It announces no state and leaves the
// retry timer alone: both are up to the caller.
void DispositivoBalanca::fechar()
{
    m_vigia.stop();
    m_prazoConexao.stop();
    if (m_serial && m_serial->isOpen()) {
        const QSignalBlocker bloqueio(m_serial);
        m_serial->clear();
        m_serial->close();
    }
    if (m_socket && m_socket->state() != QAbstractSocket::UnconnectedState) {
        // Without this, aborting could signal back into the handlers while falhou() is still
        // closing the link.
        const QSignalBlocker bloqueio(m_socket);
        m_socket->abort();
    }
    // Neither an unfinished frame nor a run of equal readings may carry over into the next
    // connection.
    m_balanca.limpar();
}

void DispositivoBalanca::chegou()
{
    QIODevice* d = rede() ? static_cast<QIODevice*>(m_socket) : static_cast<QIODevice*>(m_serial);
    if (!d)
        return;
    // Everything waiting at once: of several frames only the newest is read.
    const QByteArray dados = d->readAll();
    if (dados.isEmpty())
        return;
    const QDateTime agora = QDateTime::currentDateTime();
    // Restarted by any bytes, unlike the watchdog below, which needs a whole frame. The difference
    // tells a dead link from one whose frames cannot be cut.
    m_ultimoByte.start();
    m_detectar = false; // the scale answers on its port
    emit recebido(dados, agora);
    if (!m_balanca.recebe(dados))
        return;
    // A complete frame without a readable weight also counts as life; the reading then goes out
    // with its reason.
    m_vigia.start();
    const Leitura& l = m_balanca.UltimaLeitura();
    LeituraBalanca r;
    r.quando = agora;
    r.quadro = l.quadro;
    r.temPeso = m_balanca.TemPeso();
    // Without a weight the grams are zero and stability is false, so no earlier value can leak
    // into the reading.
    r.gramas = r.temPeso ? m_balanca.PesoGramas() : 0;
    r.estavel = r.temPeso && m_balanca.PesoEstavel();
    r.iguais = m_balanca.LeiturasIguais();
    r.porMarca = m_balanca.Estabilidade().exigeMarca();
    r.iguaisNecessarias = m_balanca.Estabilidade().necessarias();
    if (!r.temPeso)
        r.motivo = l.motivo();
    m_ultima = r;
    emit leitura(m_ultima);
}

// Common end of every failure while switched on: close, report the state, withdraw the weight, and
// retry in one second.
void DispositivoBalanca::falhou(const QString& texto)
{
    if (!m_ligado)
        return;
    fechar();
    mudaEstado(EstadoLigacao::Falha, texto);
    semPeso(texto);
    m_reconexao.start();
}

void DispositivoBalanca::semPeso(const QString& motivo)
{
    m_balanca.limpar();
    // The same reason twice in a row is not sent again, so a port that keeps failing each second
    // gives one reading, not a stream of them.
    if (!m_ultima.temPeso && m_ultima.motivo == motivo)
        return;
    LeituraBalanca r;
    r.quando = QDateTime::currentDateTime();
    r.motivo = motivo;
    m_ultima = r;
    emit leitura(m_ultima);
}

void DispositivoBalanca::mudaEstado(EstadoLigacao e, const QString& texto)
{
    if (e == m_estado && texto == m_textoEstado)
        return;
    if (e == EstadoLigacao::Conectada) {
        registro::registrar(registro::Tipo::Dispositivo, QStringLiteral("balança ligada: ") + descricaoPorta());
        // Forgetting the logged failure lets the same text be logged again if it returns after a
        // good connection. Until then it is logged once, even when a network scale alternates
        // between connecting and failing.
        m_falhaRegistrada.clear();
    } else if (e == EstadoLigacao::Falha && texto != m_falhaRegistrada) {
        registro::registrar(registro::Tipo::Dispositivo,
                            QStringLiteral("balança sem ligação: %1: %2").arg(descricaoPorta(), texto));
        m_falhaRegistrada = texto;
    } else if (e == EstadoLigacao::Desligada) {
        // fechar() does not touch m_estado, so it still tells here whether the link was up before
        // being switched off.
        if (m_estado == EstadoLigacao::Conectada)
            registro::registrar(registro::Tipo::Dispositivo, QStringLiteral("balança desligada: ") + descricaoPorta());
        m_falhaRegistrada.clear();
    }
    // Stored before the signal, so a slot that calls enviar() at once already finds the new state.
    m_estado = e;
    m_textoEstado = texto;
    emit ligacao(e, texto);
}

} // namespace tavro::balanca
