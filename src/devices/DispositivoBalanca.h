#pragma once
// The station's scale as a device without windows: it owns its serial port or its
// network socket, feeds what arrives to `TBalanca` and signals each piece received
// (for the frame monitor), each reading and the state of the link.
//
// Everything runs on timers and port signals: no waits, no nested event loops. Only
// the newest complete frame of what arrived counts. When no frame arrives for a while
// (`tempoSemLeitura`, 2 s) or the link fails, a reading without weight says so and the
// device reconnects on a timer. It never opens the port of the workstation's serial
// barcode reader.
#include "Balanca.h"
#include "U_RotinaBalanca.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>

class QSerialPort;
class QTcpSocket;

namespace tavro::balanca {

// What the device tells about one moment of the scale.
struct LeituraBalanca {
    QDateTime quando;
    QByteArray quadro; // the frame read (empty when the reading comes from the link)
    bool temPeso = false;
    qint64 gramas = 0;
    bool estavel = false;
    int iguais = 0;
    // How stability is reached: the scale's mark is required, and the equal readings in
    // a row it takes (1: the mark alone).
    bool porMarca = false;
    int iguaisNecessarias = 0;
    QString motivo; // why there is no weight (empty with a weight)
};

enum class EstadoLigacao { Desligada, Conectando, Conectada, Falha };

class DispositivoBalanca : public QObject {
    Q_OBJECT
public:
    explicit DispositivoBalanca(QObject* parent = nullptr);
    ~DispositivoBalanca() override;

    // The settings of the chosen scale (serial "S" or network "I"). Refuses, with the
    // operator's text, a port that the workstation's barcode reader uses.
    ResultadoDispositivo configurar(const TParametrizacaoPeriferico& p);
    // Opens the port or starts connecting; failures are retried on a timer.
    void ligar();
    void desligar();
    // Sends bytes to the scale (a print-protocol scale's read command). False when the
    // link is not up or the bytes could not be queued.
    bool enviar(const QByteArray& dados);
    // Another way of reading the same link (the frame monitor tries settings).
    void configurarLeitura(const ConfiguracaoBalanca& c);

    const ConfiguracaoBalanca& configuracaoLeitura() const { return m_balanca.configuracao(); }
    const TParametrizacaoPeriferico& parametros() const { return m_parametros; }
    EstadoLigacao estado() const { return m_estado; }
    const QString& textoEstado() const { return m_textoEstado; }
    const LeituraBalanca& ultimaLeitura() const { return m_ultima; }
    bool temPeso() const { return m_ultima.temPeso; }
    bool pesoEstavel() const { return m_ultima.temPeso && m_ultima.estavel; }
    // The port's device path or "ip:port".
    QString descricaoPorta() const;

    // A serial scale whose row asks for it (`detectar_porta_serial` 1) that does not
    // answer on its port when it connects is searched for on COM1 ... COM20 (this list
    // when set), one port at a time on timers; the port that answers is stored for the
    // scale row and used from then on.
    void setPortasDeteccao(const QStringList& portas) { m_portasDeteccao = portas; }
    // Ports of other devices in use (the label printer's), never searched, beside those
    // of the settings (readers, pH meter, classification device, printers, other scales).
    void setPortasOcupadas(const QStringList& portas) { m_portasOcupadas = portas; }
    static QString textoNaoLocalizada();
    static QString textoProcurando();

    void setTempoSemLeitura(int ms) { m_vigia.setInterval(ms); }
    int tempoSemLeitura() const { return m_vigia.interval(); }
    void setIntervaloReconexao(int ms) { m_reconexao.setInterval(ms); }

    // The text of the reading that says the scale sent nothing.
    static QString semLeitura();

signals:
    // Each piece of bytes as it arrived from the port or socket.
    void recebido(const QByteArray& dados, const QDateTime& quando);
    // A complete frame was read, or the link lost the weight.
    void leitura(const tavro::balanca::LeituraBalanca& l);
    void ligacao(tavro::balanca::EstadoLigacao estado, const QString& texto);
    // The port search found the scale on `porta` (stored for the scale row), or did not
    // find it anywhere (`porta` empty, `aviso` for the operator).
    void portaDetectada(const QString& porta, const QString& aviso);

private:
    void abrir();
    void fechar();
    void chegou();
    void falhou(const QString& texto);
    void semPeso(const QString& motivo);
    void mudaEstado(EstadoLigacao e, const QString& texto);
    bool rede() const;
    void iniciaDeteccao();
    void sondaProxima();
    void fimDeteccao(const QString& achada);
    void paraSonda();
    bool sondaLeuQuadro();

    TParametrizacaoPeriferico m_parametros;
    bool m_configurado = false;
    bool m_ligado = false;
    TBalanca m_balanca;
    QSerialPort* m_serial = nullptr;
    QTcpSocket* m_socket = nullptr;
    QTimer m_vigia;     // no frame for this long: no weight
    QTimer m_reconexao; // the next attempt to open or connect
    QTimer m_prazoConexao;
    QElapsedTimer m_ultimoByte;
    bool m_detectar = false; // the search is still due for this connection
    QStringList m_portasDeteccao;
    QStringList m_portasOcupadas;
    QStringList m_candidatas; // ports still to try
    QString m_sondada;
    QSerialPort* m_sonda = nullptr;
    std::unique_ptr<Acumulador> m_acumuladorSonda; // frames of the port being tried
    QTimer m_prazoSonda;
    EstadoLigacao m_estado = EstadoLigacao::Desligada;
    QString m_textoEstado;
    QString m_falhaRegistrada; // the failure last logged: a retry failing alike is not logged again
    LeituraBalanca m_ultima;
};

} // namespace tavro::balanca

Q_DECLARE_METATYPE(tavro::balanca::LeituraBalanca)
