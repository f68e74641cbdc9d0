#pragma once
// Workstation device settings (scales, barcode readers, pH meter, classification
// device, printer ports) and the routines that open, close, probe and detect the
// serial ports and network connections. No windows here: failures come back as a
// result with the operator's warning text, which the calling form shows.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

class DivisorPacotes;
class QSerialPort;
class QTcpSocket;
class QIODevice;

enum class TParidadePeriferico { ppNenhum, ppPar, ppImpar, ppMarca, ppEspaco };
enum class TControleFluxo { cfNenhum, cfHardware, cfSoftware };

TParidadePeriferico ParidadeDeTexto(const QString& texto);
TControleFluxo ControleFluxoDeTexto(const QString& texto);

struct TParametrizacaoPeriferico {
    bool Parametrizado = false;
    bool ArmazenaBuffer = false;
    QString Balanca;
    QString TipoRotinaBalanca;
    QString PortaComunicacao;
    int TempoEspera = 0;
    QString CaracterEstab;
    QString CaracterOsc;
    QString MascaraStringPeso;
    int UtilizaEstabilizacaoBalanca = 1;
    int UtilizaEstabilizacaoBalancao = 1;
    int TamanhoBuffer = 0;
    int TamanhoString = 0;
    int NumeroDecimais = 0;
    int CaracterInicio = 0;
    int CaracterFim = 0;
    int PosicoesInicioPeso = 0;
    int PosicoesInicioEstab = 0;
    int QuantidadeVerificacaoPeso = 0;
    double VariacaoVerificacaoPeso = 0;
    int BitsSegundos = 0;
    int BitsDados = 0;
    double BitsParada = 0;
    TParidadePeriferico Paridade = TParidadePeriferico::ppNenhum;
    TControleFluxo ControleFluxo = TControleFluxo::cfNenhum;
    int IntervaloPeso = 0;
    QString PortaComunicacaoLeitor;
    QString TipoLeitor;
    // "S": the station reads labels through a serial reader, anything else types them.
    bool leitorSerial() const { return TipoLeitor == QLatin1String("S"); }
    QString StringInicioLeitor, StringFimLeitor;
    int BitsSegundosLeitor = 0, BitsDadosLeitor = 0;
    double BitsParadaLeitor = 0;
    TParidadePeriferico ParidadeLeitor = TParidadePeriferico::ppNenhum;
    TControleFluxo ControleFluxoLeitor = TControleFluxo::cfNenhum;
    int EnviarFeedBackLeitorSerial = 0;
    int FormaEnvioPeso = 0;
    int PosicaoInicioIndicadorPesagem = 0;
    int TamanhoIndicadorPesagem = 0;
    int AtivaLeitor2 = 0;
    QString PortaComunicacaoLeitor2, TipoLeitor2, StringInicioLeitor2, StringFimLeitor2;
    int BitsSegundosLeitor2 = 0, BitsDadosLeitor2 = 0;
    double BitsParadaLeitor2 = 0;
    TParidadePeriferico ParidadeLeitor2 = TParidadePeriferico::ppNenhum;
    TControleFluxo ControleFluxoLeitor2 = TControleFluxo::cfNenhum;
    int EnviarFeedBackLeitorSerial2 = 0;
    QString PortaComunicacaoLeitorPH, TipoLeitorPH;
    int BitsSegundosLeitorPH = 0, BitsDadosLeitorPH = 0;
    double BitsParadaLeitorPH = 0;
    TParidadePeriferico ParidadeLeitorPH = TParidadePeriferico::ppNenhum;
    TControleFluxo ControleFluxoLeitorPH = TControleFluxo::cfNenhum;
    int TerminalPossuiLeitorPH = 0;
    QString StringInicioLeitorPH, StringFimLeitorPH;
    int TamanhoMedicaoPH = 0, PosicaoInicioMedicaoPH = 0, NumeroDecimaisMedicaoPH = 0;
    bool UsaSpoolImpressaoEtiqueta = false;
    int TerminalSemPortaSerial = 0;
    int utilizaRFID = 0;
    bool EquipClasConfirmacaoAuto = false;
    QString EquipClasCarcIniStr, EquipClasCarcFimStr;
    QString EquipClasPortaComunicacao;
    int EquipClasBitsSegundos = 0, EquipClasBitsDados = 0;
    double EquipClasBitsParada = 0;
    TParidadePeriferico EquipClasParidade = TParidadePeriferico::ppNenhum;
    TControleFluxo EquipClasControleFluxo = TControleFluxo::cfNenhum;
    qint16 PosicaoInicialToucinho = 0, TamanhoToucinho = 0;
    qint16 PosicaoInicialLombo = 0, TamanhoLombo = 0;
    qint16 PosicaoCarneMagra = 0, TamanhoCarneMagra = 0;
    qint16 ComandoLeituraPrix = 0;
    qint16 protocoloBalancaPrix = 0;
    qint16 trocarProdBalancaZerada = 0;
    qint16 protocoloCapturaPeso = 0;
    QString portaImpressora1, portaImpressora2;
    QString balancaComunicacao;
    QString balancaIP;
    qint16 balancaIpPorta = 0;
    qint16 terminalDIF = 0;
    qint16 detectar_porta_serial = 0;
    QVariant id_parametro_balanca_item = 0;
    QVariant id_parametro_balanca = 0;
    QStringList portasOutrasBalancas; // serial ports of the workstation's other scale rows
};

// Loads the settings of a workstation (scale item 0 = the default scale).
TParametrizacaoPeriferico CarregaParametrosPeriferico(int empresa, const QString& estacao, int itemBalanca = 0);

// The module's local folder (temporary folder + "VELMORA/"), created when missing;
// ends with a slash.
QString PastaLocalModulo();
QString SomenteDigitos(const QString& texto);
QString SubstituiCaractere(const QString& texto, QChar antigo, QChar novo);

// The device file of a port name: a path as it stands; "COMn" through the setting
// serial/COMn, else /dev/ttySn-1.
QString DispositivoDaPorta(const QString& porta);

// The port exists and no other program holds it.
bool PortaSerialDisponivel(const QString& porta);

// Result of the opening routines: ok, or the warning for the operator.
struct ResultadoDispositivo {
    bool ok = false;
    QString aviso;
    explicit operator bool() const { return ok; }
};
inline const QString TituloAdvertencia = QStringLiteral(".:: Advertência ::.");

// Serial settings from the record's scale fields or its reader fields.
struct ConfiguracaoSerial {
    QString porta;
    int velocidade = 0; // 0 = keep
    int bitsDados = 0;  // 0 = keep
    double bitsParada = 1;
    TParidadePeriferico paridade = TParidadePeriferico::ppNenhum;
    TControleFluxo fluxo = TControleFluxo::cfNenhum;
    bool fluxoDefinido = true;
};
// Applies settings to a port; speeds outside `aceitas` keep the port's own.
void AplicaConfiguracao(QSerialPort* porta, const ConfiguracaoSerial& c, const QList<int>& aceitas);

ResultadoDispositivo ConfiguraPortaBalanca(QIODevice* dispositivo, const TParametrizacaoPeriferico& p);
// Opens a serial barcode reader; with the station's settings, `pacotes` (when given)
// takes the reader's start and stop texts (CR LF when the stop text is empty).
ResultadoDispositivo ConfiguraLeitorSerial(QSerialPort* porta, const TParametrizacaoPeriferico& p,
                                           DivisorPacotes* pacotes = nullptr);
// Closes a device; an open serial port first remembers its settings (its own section).
void FechaDispositivo(QIODevice* dispositivo);
// Every serial device remembers its settings in its own section of the INI file: the
// port's object name ("ComPort" for a port without one), so that closing one device
// never changes the port another device opens.
QString SecaoConfiguracaoPorta(const QSerialPort* porta);
void GravaConfiguracaoPorta(QSerialPort* porta, const QString& pasta, const QString& arquivo);
// Loads PORT.INI settings of the port's own section into it (port name included).
void CarregaConfiguracaoPorta(QSerialPort* porta, const QString& pasta, const QString& arquivo);
ResultadoDispositivo VerificaConexaoBalanca(QTcpSocket* cliente);
QString LePortaSerial(QSerialPort* porta, const QString& nome);
// Finds the port on which the scale answers (stores it for the scale row).
ResultadoDispositivo DetectaPortaBalanca(TParametrizacaoPeriferico& p, QSerialPort* porta,
                                         const QStringList& candidatas = {});
