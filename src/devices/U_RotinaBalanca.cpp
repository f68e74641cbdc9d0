/*
 * Loads the settings of a station's scale, readers and other devices from the database and uses
 * them to open, close, probe and search for serial ports and network sockets. One query fills a
 * settings record, which the configuring functions apply to a device after closing it. They answer
 * with a success flag and a text; false with an empty text is a failure with nothing to show the
 * operator. Closing an open serial port through `FechaDispositivo` saves its settings to PORT.INI,
 * the source used when the station has no row. Opening, connecting and searching block the calling
 * thread.
 */
#include "U_RotinaBalanca.h"

#include "Banco.h"
#include "Configuracao.h"
#include "LeitorSerial.h"
#include "U_Datamodule_Library.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QSettings>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpSocket>
#include <QThread>
#include <memory>

// Spaces and letter case do not matter. A text outside the four compared here, including the empty
// text of a null column, gives `ppEspaco`, so no parity has to be stored explicitly as NENHUM.
TParidadePeriferico ParidadeDeTexto(const QString& texto)
{
    const QString t = texto.trimmed().toUpper();
    if (t == QLatin1String("NENHUM"))
        return TParidadePeriferico::ppNenhum;
    if (t == QLatin1String("PAR"))
        return TParidadePeriferico::ppPar;
    // This literal has a letter outside ASCII, so it needs QStringLiteral: QLatin1String would
    // take each byte of the UTF-8 source as a character and never match.
    if (t == QStringLiteral("ÍMPAR"))
        return TParidadePeriferico::ppImpar;
    if (t == QLatin1String("MARCA"))
        return TParidadePeriferico::ppMarca;
    return TParidadePeriferico::ppEspaco;
}

// Here the fallback is no flow control: an empty, null or unlisted text gives `cfNenhum`.
TControleFluxo ControleFluxoDeTexto(const QString& texto)
{
    const QString t = texto.trimmed().toUpper();
    if (t == QLatin1String("HARDWARE"))
        return TControleFluxo::cfHardware;
    if (t == QLatin1String("SOFTWARE"))
        return TControleFluxo::cfSoftware;
    return TControleFluxo::cfNenhum;
}

namespace {
// Columns of the workstation row (P), the scale row (I) and the scale model (B);
// "IP" = the scale row's value, else the workstation's; "IB" = scale row, else model.
const char* const SqlPerifericos = R"(/*ROTINASBALANCA*/
SELECT p.id_parametro_balanca,
       pbi.id_parametro_balanca_item,
       coalesce(pbi.armazena_buffer, p.armazena_buffer) AS armazena_buffer,
       upper(coalesce(b.nome_modelo_balanca, p.balanca)) AS balanca,
       upper(coalesce(b.rotina, 'G')) AS rotina,
       upper(coalesce(pbi.porta, p.porta)) AS porta,
       coalesce(pbi.sleep, p.sleep) AS sleep,
       coalesce(pbi.caracter_estab, p.caracter_estab) AS caracter_estab,
       coalesce(pbi.caracter_zerada, p.caracter_zerada) AS caracter_zerada,
       coalesce(pbi.mascara_string_peso, p.mascara_string_peso) AS mascara_string_peso,
       coalesce(pbi.utiliza_estabilizacao_balanca, p.utiliza_estabilizacao_balanca) AS utiliza_estabilizacao_balanca,
       p.utiliza_estabilizacao_balancao,
       coalesce(pbi.tamanho_buffer, 0) AS tamanho_buffer,
       coalesce(pbi.tamanho_string, p.tamanho_string) AS tamanho_string,
       coalesce(pbi.numero_decimais, p.numero_decimais) AS numero_decimais,
       coalesce(pbi.inicio_string, p.inicio_string) AS inicio_string,
       coalesce(pbi.fim_string, p.fim_string) AS fim_string,
       coalesce(pbi.posicoes_peso, p.posicoes_peso) AS posicoes_peso,
       coalesce(pbi.posicoes_estab, p.posicoes_estab) AS posicoes_estab,
       coalesce(pbi.quantidade_verificacao_peso, p.quantidade_verificacao_peso) AS quantidade_verificacao_peso,
       coalesce(pbi.variacao_verificacao_peso, p.variacao_verificacao_peso) AS variacao_verificacao_peso,
       coalesce(pbi.bits_segundos, p.bits_segundos) AS bits_segundos,
       coalesce(pbi.bits_dados, p.bits_dados) AS bits_dados,
       coalesce(pbi.bits_parada, p.bits_parada) AS bits_parada,
       coalesce(pbi.paridade, p.paridade) AS paridade,
       coalesce(pbi.controle_fluxo, p.controle_fluxo) AS controle_fluxo,
       coalesce(pbi.intervalo_peso, p.intervalo_peso) AS intervalo_peso,
       upper(p.porta_leitor) AS porta_leitor, p.tipo_leitor, p.string_inicio_leitor, p.string_fim_leitor,
       p.bits_segundos_leitor, p.bits_dados_leitor, p.bits_parada_leitor, p.paridade_leitor, p.controle_fluxo_leitor,
       p.enviar_feedback_leitor_serial,
       coalesce(pbi.forma_envio_peso, b.forma_envio_peso) AS forma_envio_peso,
       coalesce(pbi.posicao_inicio_seq_pesagem, b.posicao_inicio_seq_pesagem) AS posicao_inicio_seq_pesagem,
       coalesce(pbi.tamanho_seq_pesagem, b.tamanho_seq_pesagem) AS tamanho_seq_pesagem,
       p.ativa_leitor_2, upper(p.porta_leitor_2) AS porta_leitor_2, p.tipo_leitor_2, p.string_inicio_leitor_2,
       p.string_fim_leitor_2, p.bits_segundos_leitor_2, p.bits_dados_leitor_2, p.bits_parada_leitor_2,
       p.paridade_leitor_2, p.controle_fluxo_leitor_2, p.env_feedback_leitor_serial_2,
       upper(p.porta_leitor_ph) AS porta_leitor_ph, p.tipo_leitor_ph, p.bits_segundos_leitor_ph, p.bits_dados_leitor_ph,
       p.bits_parada_leitor_ph, p.paridade_leitor_ph, p.controle_fluxo_leitor_ph, p.utiliza_leitor_ph,
       p.string_inicio_leitor_ph, p.string_fim_leitor_ph, p.tamanho_medicao_ph, p.posicao_inicio_medicao_ph,
       p.numero_decimais_medicao_ph, p.usa_spool_impressao_etiqueta, p.terminal_sem_porta_serial, p.utiliza_rfid,
       p.equip_clas_confirmacao_auto, p.equip_clas_carc_ini_str, p.equip_clas_carc_fim_str,
       upper(p.equip_clas_porta) AS equip_clas_porta, p.equip_clas_bits_segundos, p.equip_clas_bits_dados,
       p.equip_clas_bits_parada, p.equip_clas_paridade, p.equip_clas_controle_fluxo,
       p.equip_clas_inicio_toucinho, p.equip_clas_tamanho_toucinho, p.equip_clas_inicio_lombo,
       p.equip_clas_tamanho_lombo, p.equip_clas_inicio_pcm, p.equip_clas_tamanho_pcm,
       pbi.comando_leitura_balanca, pbi.protocolo_captura_peso, p.trocar_prod_balanca_zerada,
       p.porta_impressora_1, p.porta_impressora_2, pbi.comunicacao, pbi.ip, pbi.ip_porta, p.terminal_dif,
       pbi.detectar_porta_serial
  FROM tavro_pcp.parametro_balanca p
  LEFT JOIN tavro_pcp.parametro_balanca_item pbi ON pbi.id_parametro_balanca = p.id_parametro_balanca
  LEFT JOIN tavro_pcp.balanca b ON b.id_balanca = pbi.id_balanca
 WHERE p.estacao = :nome_estacao
   AND p.codigo_empresa = :codigo_empresa
   AND )";

QString primeiro(const QVariant& v)
{
    return v.toString().left(1);
}
// Limits the value before the cast, so a number too large for 16 bits stops at the edge instead of
// wrapping: 40000 becomes 32767. A null column gives 0.
qint16 curto(const QVariant& v)
{
    return static_cast<qint16>(qBound(-32768, v.toInt(), 32767));
}
} // namespace

// Reads one row that joins station, scale row and scale model, and copies it into the record.
// `Parametrizado` is set only when a row was found, and the configuring functions test it before
// they use the other fields. A second query collects the serial ports of the station's other
// scales.
TParametrizacaoPeriferico CarregaParametrosPeriferico(int empresa, const QString& estacao, int itemBalanca)
{
    TParametrizacaoPeriferico p;
    QString sql = QString::fromUtf8(SqlPerifericos);
    QVariantMap binds{{QStringLiteral("nome_estacao"), estacao}, {QStringLiteral("codigo_empresa"), empresa}};
    // Item 0 asks for the station's default scale. Either branch completes the WHERE clause, which
    // the constant leaves open after its last AND, so one of them must always add a condition.
    if (itemBalanca != 0) {
        sql += QStringLiteral("pbi.id_parametro_balanca_item = :item_balanca");
        binds.insert(QStringLiteral("item_balanca"), itemBalanca);
    } else {
        // The coalesce also keeps a station without any scale row: the left join then gives a null
        // `padrao`, which counts as 1, and the station's own columns supply the values.
        sql += QStringLiteral("coalesce(pbi.padrao, 1) = 1");
    }
    // Several rows may pass the default condition. Those with `padrao` set come before those where
    // it is null, then the lowest id wins, so the choice is the same on every load.
    sql += QStringLiteral("\n ORDER BY pbi.padrao DESC NULLS LAST, pbi.id_parametro_balanca_item LIMIT 1");
    QSqlQuery q = tavro::executa(tavro::Data_Base(), sql, binds);
    // An unknown station or item is not reported as an error here: the record goes back as
    // constructed, without the `Parametrizado` mark being set.
    if (!q.next())
        return p;
    const QSqlRecord r = q.record();
    // These readers take the column's name and turn null into 0, 0.0 or an empty text, so a null
    // column cannot be told from a stored zero in the fields they fill.
    const auto v = [&](const char* c) { return r.value(QLatin1String(c)); };
    const auto i = [&](const char* c) { return v(c).toInt(); };
    const auto d = [&](const char* c) { return v(c).toDouble(); };
    const auto s = [&](const char* c) { return v(c).toString(); };
    p.Parametrizado = true;
    p.ArmazenaBuffer = i("armazena_buffer") == 1;
    p.Balanca = s("balanca");
    p.TipoRotinaBalanca = s("rotina");
    p.PortaComunicacao = s("porta");
    p.TempoEspera = i("sleep");
    p.CaracterEstab = primeiro(v("caracter_estab"));
    p.CaracterOsc = primeiro(v("caracter_zerada"));
    p.MascaraStringPeso = s("mascara_string_peso");
    p.UtilizaEstabilizacaoBalanca = i("utiliza_estabilizacao_balanca");
    p.UtilizaEstabilizacaoBalancao = i("utiliza_estabilizacao_balancao");
    p.TamanhoBuffer = i("tamanho_buffer");
    p.TamanhoString = i("tamanho_string");
    p.NumeroDecimais = i("numero_decimais");
    p.CaracterInicio = i("inicio_string");
    p.CaracterFim = i("fim_string");
    p.PosicoesInicioPeso = i("posicoes_peso");
    p.PosicoesInicioEstab = i("posicoes_estab");
    p.QuantidadeVerificacaoPeso = i("quantidade_verificacao_peso");
    // The field is a double but holds whole numbers: 2.4 is stored as 2 and 2.5 as 3.
    p.VariacaoVerificacaoPeso = double(qRound64(d("variacao_verificacao_peso")));
    p.BitsSegundos = i("bits_segundos");
    p.BitsDados = i("bits_dados");
    // Kept as a double because one and a half stop bits is a valid setting, which
    // `AplicaConfiguracao` compares as 1.5.
    p.BitsParada = d("bits_parada");
    p.Paridade = ParidadeDeTexto(s("paridade"));
    p.ControleFluxo = ControleFluxoDeTexto(s("controle_fluxo"));
    p.IntervaloPeso = i("intervalo_peso");
    p.PortaComunicacaoLeitor = s("porta_leitor");
    p.TipoLeitor = s("tipo_leitor");
    p.StringInicioLeitor = s("string_inicio_leitor");
    p.StringFimLeitor = s("string_fim_leitor");
    p.BitsSegundosLeitor = i("bits_segundos_leitor");
    p.BitsDadosLeitor = i("bits_dados_leitor");
    p.BitsParadaLeitor = d("bits_parada_leitor");
    p.ParidadeLeitor = ParidadeDeTexto(s("paridade_leitor"));
    p.ControleFluxoLeitor = ControleFluxoDeTexto(s("controle_fluxo_leitor"));
    p.EnviarFeedBackLeitorSerial = i("enviar_feedback_leitor_serial");
    p.FormaEnvioPeso = i("forma_envio_peso");
    p.PosicaoInicioIndicadorPesagem = i("posicao_inicio_seq_pesagem");
    p.TamanhoIndicadorPesagem = i("tamanho_seq_pesagem");
    p.AtivaLeitor2 = i("ativa_leitor_2");
    p.PortaComunicacaoLeitor2 = s("porta_leitor_2");
    p.TipoLeitor2 = s("tipo_leitor_2");
    p.StringInicioLeitor2 = s("string_inicio_leitor_2");
    p.StringFimLeitor2 = s("string_fim_leitor_2");
    p.BitsSegundosLeitor2 = i("bits_segundos_leitor_2");
    p.BitsDadosLeitor2 = i("bits_dados_leitor_2");
    p.BitsParadaLeitor2 = d("bits_parada_leitor_2");
    p.ParidadeLeitor2 = ParidadeDeTexto(s("paridade_leitor_2"));
    p.ControleFluxoLeitor2 = ControleFluxoDeTexto(s("controle_fluxo_leitor_2"));
    p.EnviarFeedBackLeitorSerial2 = i("env_feedback_leitor_serial_2");
    p.PortaComunicacaoLeitorPH = s("porta_leitor_ph");
    p.TipoLeitorPH = s("tipo_leitor_ph");
    p.BitsSegundosLeitorPH = i("bits_segundos_leitor_ph");
    p.BitsDadosLeitorPH = i("bits_dados_leitor_ph");
    p.BitsParadaLeitorPH = d("bits_parada_leitor_ph");
    p.ParidadeLeitorPH = ParidadeDeTexto(s("paridade_leitor_ph"));
    p.ControleFluxoLeitorPH = ControleFluxoDeTexto(s("controle_fluxo_leitor_ph"));
    p.TerminalPossuiLeitorPH = i("utiliza_leitor_ph");
    p.StringInicioLeitorPH = s("string_inicio_leitor_ph");
    p.StringFimLeitorPH = s("string_fim_leitor_ph");
    p.TamanhoMedicaoPH = i("tamanho_medicao_ph");
    p.PosicaoInicioMedicaoPH = i("posicao_inicio_medicao_ph");
    p.NumeroDecimaisMedicaoPH = i("numero_decimais_medicao_ph");
    p.UsaSpoolImpressaoEtiqueta = i("usa_spool_impressao_etiqueta") == 1;
    p.TerminalSemPortaSerial = i("terminal_sem_porta_serial");
    p.utilizaRFID = i("utiliza_rfid");
    p.EquipClasConfirmacaoAuto = i("equip_clas_confirmacao_auto") == 1;
    p.EquipClasCarcIniStr = s("equip_clas_carc_ini_str");
    p.EquipClasCarcFimStr = s("equip_clas_carc_fim_str");
    p.EquipClasPortaComunicacao = s("equip_clas_porta");
    p.EquipClasBitsSegundos = i("equip_clas_bits_segundos");
    p.EquipClasBitsDados = i("equip_clas_bits_dados");
    // Unlike the stop bits of the scale and the readers, this value is rounded: 1.5 is stored as
    // 2.
    p.EquipClasBitsParada = double(qRound64(d("equip_clas_bits_parada")));
    p.EquipClasParidade = ParidadeDeTexto(s("equip_clas_paridade"));
    p.EquipClasControleFluxo = ControleFluxoDeTexto(s("equip_clas_controle_fluxo"));
    p.PosicaoInicialToucinho = curto(v("equip_clas_inicio_toucinho"));
    p.TamanhoToucinho = curto(v("equip_clas_tamanho_toucinho"));
    p.PosicaoInicialLombo = curto(v("equip_clas_inicio_lombo"));
    p.TamanhoLombo = curto(v("equip_clas_tamanho_lombo"));
    p.PosicaoCarneMagra = curto(v("equip_clas_inicio_pcm"));
    p.TamanhoCarneMagra = curto(v("equip_clas_tamanho_pcm"));
    p.ComandoLeituraPrix = curto(v("comando_leitura_balanca"));
    // The column `protocolo_captura_peso` also fills `protocoloCapturaPeso` below, so both fields
    // carry the same value after a load.
    p.protocoloBalancaPrix = curto(v("protocolo_captura_peso"));
    p.trocarProdBalancaZerada = curto(v("trocar_prod_balanca_zerada"));
    p.protocoloCapturaPeso = curto(v("protocolo_captura_peso"));
    p.portaImpressora1 = s("porta_impressora_1");
    p.portaImpressora2 = s("porta_impressora_2");
    p.balancaComunicacao = s("comunicacao");
    p.balancaIP = s("ip");
    // A 16-bit field: ports above 32767 do not fit (kept so, the stored data rely on it).
    p.balancaIpPorta = static_cast<qint16>(v("ip_porta").toInt());
    p.terminalDIF = curto(v("terminal_dif"));
    p.detectar_porta_serial = curto(v("detectar_porta_serial"));
    // A station without a scale row has a null id here. It becomes 0, the same number that asks
    // this function for the default scale.
    p.id_parametro_balanca_item =
        v("id_parametro_balanca_item").isNull() ? QVariant(0) : v("id_parametro_balanca_item");
    p.id_parametro_balanca = v("id_parametro_balanca");
    // Lists the ports of the station's other serial scales. IS DISTINCT FROM still gives true or
    // false when the chosen row's id is null, where a plain <> would give null and drop every row.
    // A scale with null `comunicacao` counts as serial; blank ports and network scales stay out.
    QSqlQuery outras =
        tavro::executa(tavro::Data_Base(),
                       QStringLiteral("/*ROTINASBALANCA*/ SELECT pbi.porta FROM tavro_pcp.parametro_balanca_item pbi"
                                      " WHERE pbi.id_parametro_balanca = :id_parametro_balanca"
                                      "   AND pbi.id_parametro_balanca_item IS DISTINCT FROM :id_parametro_balanca_item"
                                      "   AND nullif(trim(pbi.porta), '') IS NOT NULL"
                                      "   AND coalesce(upper(pbi.comunicacao), 'S') <> 'I'"),
                       {{QStringLiteral("id_parametro_balanca"), p.id_parametro_balanca},
                        {QStringLiteral("id_parametro_balanca_item"), v("id_parametro_balanca_item")}});
    while (outras.next())
        p.portasOutrasBalancas << outras.value(0).toString().trimmed();
    return p;
}

// The folder is created on each call if it is missing, and the path ends in a slash. It lies under
// the temporary directory, so what is kept there may vanish when the system clears that directory.
QString PastaLocalModulo()
{
    QString base = QDir::tempPath();
    if (base.isEmpty() || !QDir(base).exists())
        base = QStringLiteral("/tmp/TAVRO");
    const QString pasta = QDir(base).filePath(QStringLiteral("VELMORA")) + QLatin1Char('/');
    QDir().mkpath(pasta);
    return pasta;
}

// Only ASCII digits pass; signs and separators go too, so "12,50 kg" gives "1250" and the decimal
// places must be known from elsewhere.
QString SomenteDigitos(const QString& texto)
{
    QString r;
    for (const QChar c : texto)
        if (c >= u'0' && c <= u'9')
            r += c;
    return r;
}

QString SubstituiCaractere(const QString& texto, QChar antigo, QChar novo)
{
    QString r = texto;
    return r.replace(antigo, novo);
}

// Tries in order: a path starting with a slash is used as it is, then a mapping from the settings,
// then the COM rule, then a plain name under /dev. An empty name stays empty, which lets callers
// tell that no port is set.
QString DispositivoDaPorta(const QString& porta)
{
    const QString p = porta.trimmed();
    if (p.isEmpty() || p.startsWith(QLatin1Char('/')))
        return p;
    std::unique_ptr<QSettings> s(tavro::novaConfiguracao());
    // The key is upper-cased, so "com3" and "COM3" find the same entry. A mapping found here wins
    // over the numbering rule below.
    const QString mapeada = s->value(QStringLiteral("serial/") + p.toUpper()).toString();
    if (!mapeada.isEmpty())
        return mapeada;
    // COM numbers start at 1 and ttyS numbers at 0, so COM1 is /dev/ttyS0 and COM3 is /dev/ttyS2.
    // A name without a valid number, such as COM0, falls through to the last line and becomes
    // /dev/COM0.
    if (p.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) {
        bool ok = false;
        const int n = p.mid(3).toInt(&ok);
        if (ok && n >= 1)
            return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    }
    return QStringLiteral("/dev/") + p;
}

// Finds out by really opening the port and closing it again. QSerialPort opens with exclusive
// access, so a port that is already open elsewhere, even in this program, counts as unavailable.
// Callers therefore close their own port object before asking.
bool PortaSerialDisponivel(const QString& porta)
{
    if (porta.trimmed().isEmpty())
        return false;
    QSerialPort p;
    p.setPortName(DispositivoDaPorta(porta));
    if (!p.open(QIODevice::ReadWrite))
        return false;
    p.close();
    return true;
}

// Copies the settings to the port without opening it. An empty name, a speed outside `aceitas` or
// data bits outside 5 to 8 are skipped, so the port keeps what it had before for that setting.
void AplicaConfiguracao(QSerialPort* porta, const ConfiguracaoSerial& c, const QList<int>& aceitas)
{
    if (!c.porta.isEmpty())
        porta->setPortName(DispositivoDaPorta(c.porta));
    if (aceitas.contains(c.velocidade))
        porta->setBaudRate(c.velocidade);
    if (c.bitsDados >= 5 && c.bitsDados <= 8)
        porta->setDataBits(static_cast<QSerialPort::DataBits>(c.bitsDados));
    // Both numbers are exact in binary, so comparing doubles with == works. Whatever is neither 1
    // nor 1.5, including the 0 of a null column, selects two stop bits.
    porta->setStopBits(c.bitsParada == 1     ? QSerialPort::OneStop
                       : c.bitsParada == 1.5 ? QSerialPort::OneAndHalfStop
                                             : QSerialPort::TwoStop);
    switch (c.paridade) {
    case TParidadePeriferico::ppNenhum:
        porta->setParity(QSerialPort::NoParity);
        break;
    case TParidadePeriferico::ppPar:
        porta->setParity(QSerialPort::EvenParity);
        break;
    case TParidadePeriferico::ppImpar:
        porta->setParity(QSerialPort::OddParity);
        break;
    case TParidadePeriferico::ppMarca:
        porta->setParity(QSerialPort::MarkParity);
        break;
    case TParidadePeriferico::ppEspaco:
        porta->setParity(QSerialPort::SpaceParity);
        break;
    }
    // When the caller leaves flow control undefined, the port keeps its present mode instead of
    // being set to none.
    if (c.fluxoDefinido) {
        switch (c.fluxo) {
        case TControleFluxo::cfNenhum:
            porta->setFlowControl(QSerialPort::NoFlowControl);
            break;
        case TControleFluxo::cfHardware:
            porta->setFlowControl(QSerialPort::HardwareControl);
            break;
        case TControleFluxo::cfSoftware:
            porta->setFlowControl(QSerialPort::SoftwareControl);
            break;
        }
    }
}

static QString indisponivel(const QString& oque, const QString& porta)
{
    return oque + QStringLiteral(" \"") + porta + QStringLiteral("\" não existe ou está indisponível.");
}

static const QString DispositivoDesconhecido =
    QStringLiteral("Dispositivo desconhecido.\rEntre em contato com o suporte técnico!");

// Prepares a serial port or a socket, chosen by the object's real class and not by the settings,
// and leaves it open on success. Whatever the device was doing before is ended first, even if the
// new configuration then fails.
ResultadoDispositivo ConfiguraPortaBalanca(QIODevice* dispositivo, const TParametrizacaoPeriferico& p)
{
    FechaDispositivo(dispositivo);
    if (auto* serial = qobject_cast<QSerialPort*>(dispositivo)) {
        QString porta;
        if (p.Parametrizado) {
            porta = p.PortaComunicacao;
            AplicaConfiguracao(
                serial, {porta, p.BitsSegundos, p.BitsDados, p.BitsParada, p.Paridade, p.ControleFluxo, true},
                {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000});
        } else {
            CarregaConfiguracaoPorta(serial, {}, QStringLiteral("PORT.INI"));
        }
        // Also reached when the station has no settings: PORT.INI has then been applied to the
        // port object, but `porta` is still empty, so the call ends without opening it.
        if (porta.isEmpty())
            return {false, {}};
        // The test opens the same port through a second object, so it has to come after the close
        // at the top and before the open below. It separates a missing or busy port, which gets a
        // text for the operator, from a later failure to open.
        if (!PortaSerialDisponivel(porta))
            return {false, indisponivel(QStringLiteral("Porta de Comunicação parametrizada"), porta)};
        if (!serial->open(QIODevice::ReadWrite))
            return {false, {}};
        // Drops bytes already waiting in the buffers, so the first reading comes from what the
        // scale sends from now on.
        serial->clear();
        return {true, {}};
    }
    if (auto* tcp = qobject_cast<QTcpSocket*>(dispositivo)) {
        tcp->abort();
        // A fixed pause before connecting. With the wait below the calling thread can stand still
        // for about 3.25 s when the scale does not answer.
        QThread::msleep(250);
        // The settings hold the port as a signed 16-bit number. The cast to unsigned brings larger
        // ports back: 40000 is stored as -25536 and becomes 40000 again.
        const quint16 portaIp = static_cast<quint16>(p.balancaIpPorta);
        tcp->connectToHost(p.balancaIP, portaIp);
        if (!tcp->waitForConnected(3000))
            return {false, QStringLiteral("Não foi possível abrir a porta de comunicação \"%1:%2\"\r%3")
                               .arg(p.balancaIP)
                               .arg(p.balancaIpPorta)
                               .arg(tcp->errorString())};
        return {true, {}};
    }
    // A null device ends here too, since both casts give null for it.
    return {false, DispositivoDesconhecido};
}

// Prepares the barcode reader's port in the same order as the scale's: close, test, apply, open,
// clear. `pacotes` may be null when the caller does not split packets; otherwise the station's
// start and stop texts go into it.
ResultadoDispositivo ConfiguraLeitorSerial(QSerialPort* porta, const TParametrizacaoPeriferico& p,
                                           DivisorPacotes* pacotes)
{
    if (!porta)
        return {false, DispositivoDesconhecido};
    FechaDispositivo(porta);
    if (!p.Parametrizado)
        CarregaConfiguracaoPorta(porta, {}, QStringLiteral("PORT.INI"));
    // Without station settings the name remembered in PORT.INI is used, so the reader can still
    // open on the port it last had.
    const QString nome = p.Parametrizado ? p.PortaComunicacaoLeitor : porta->portName();
    if (!PortaSerialDisponivel(nome))
        return {false, indisponivel(QStringLiteral("Leitor Serial parametrizado"), nome)};
    // Applied only after the test has passed, so an unavailable port leaves the object's name and
    // speed as they were. The speeds accepted are fewer than for a scale.
    if (p.Parametrizado)
        AplicaConfiguracao(porta,
                           {nome, p.BitsSegundosLeitor, p.BitsDadosLeitor, p.BitsParadaLeitor, p.ParidadeLeitor,
                            p.ControleFluxoLeitor, true},
                           {2400, 4800, 9600, 14400, 19200, 38400});
    // Emptied along with the change of texts, because what is in the buffer was gathered under the
    // old ones and could be cut in the wrong place.
    if (p.Parametrizado && pacotes) {
        // The station's packet texts; a reader without a stop text ends its readings with CR LF.
        pacotes->inicio = p.StringInicioLeitor;
        pacotes->fim = p.StringFimLeitor.isEmpty() ? QStringLiteral("\r\n") : p.StringFimLeitor;
        pacotes->limpar();
    }
    if (!porta->open(QIODevice::ReadWrite))
        return {false, {}};
    porta->clear();
    return {true, {}};
}

// Each port keeps its settings in a section named after its object name, such as "Leitor" for the
// barcode reader. Ports without an object name share the section "ComPort", where the last one
// saved wins.
QString SecaoConfiguracaoPorta(const QSerialPort* porta)
{
    const QString nome = porta->objectName().trimmed();
    return nome.isEmpty() ? QStringLiteral("ComPort") : nome;
}

// Writes what `CarregaConfiguracaoPorta` reads back; keys and number forms must stay alike in
// both. A blank folder means the module's local folder.
void GravaConfiguracaoPorta(QSerialPort* porta, const QString& pasta, const QString& arquivo)
{
    const QString dir = pasta.trimmed().isEmpty() ? PastaLocalModulo() : pasta;
    QSettings s(QDir(dir).filePath(arquivo), QSettings::IniFormat);
    s.beginGroup(SecaoConfiguracaoPorta(porta));
    s.setValue(QStringLiteral("Port"), porta->portName());
    s.setValue(QStringLiteral("BaudRate"), porta->baudRate());
    s.setValue(QStringLiteral("DataBits"), int(porta->dataBits()));
    s.setValue(QStringLiteral("StopBits"), int(porta->stopBits()));
    s.setValue(QStringLiteral("Parity"), int(porta->parity()));
    s.setValue(QStringLiteral("FlowControl"), int(porta->flowControl()));
    s.endGroup();
}

void CarregaConfiguracaoPorta(QSerialPort* porta, const QString& pasta, const QString& arquivo)
{
    const QString dir = pasta.trimmed().isEmpty() ? PastaLocalModulo() : pasta;
    QSettings s(QDir(dir).filePath(arquivo), QSettings::IniFormat);
    s.beginGroup(SecaoConfiguracaoPorta(porta));
    // Without a stored name the port keeps its current one; the settings below fall back to 9600,
    // 8 data bits, one stop bit, no parity and no flow control. A missing file therefore gives
    // those defaults.
    if (s.contains(QStringLiteral("Port")))
        porta->setPortName(s.value(QStringLiteral("Port")).toString());
    porta->setBaudRate(s.value(QStringLiteral("BaudRate"), 9600).toInt());
    porta->setDataBits(static_cast<QSerialPort::DataBits>(s.value(QStringLiteral("DataBits"), 8).toInt()));
    // The stored number is the QSerialPort enum value and not a count of bits: one and a half stop
    // bits is 3.
    porta->setStopBits(static_cast<QSerialPort::StopBits>(s.value(QStringLiteral("StopBits"), 1).toInt()));
    porta->setParity(static_cast<QSerialPort::Parity>(s.value(QStringLiteral("Parity"), 0).toInt()));
    porta->setFlowControl(static_cast<QSerialPort::FlowControl>(s.value(QStringLiteral("FlowControl"), 0).toInt()));
    s.endGroup();
}

// May be called on a null or already closed device, where it does nothing. Only an open serial
// port is saved, and before it closes, so PORT.INI keeps the settings it last worked with.
void FechaDispositivo(QIODevice* dispositivo)
{
    if (auto* serial = qobject_cast<QSerialPort*>(dispositivo)) {
        if (serial->isOpen()) {
            GravaConfiguracaoPorta(serial, {}, QStringLiteral("PORT.INI"));
            serial->clear();
            serial->close();
        }
    } else if (auto* tcp = qobject_cast<QTcpSocket*>(dispositivo)) {
        // Abort drops unsent data and closes at once, without waiting for the other side as a
        // normal disconnect would.
        if (tcp->state() != QAbstractSocket::UnconnectedState)
            tcp->abort();
    }
}

// Gives a connection already started up to two rounds of 300 ms to complete; it does not start one
// itself. A connected socket skips the waiting.
ResultadoDispositivo VerificaConexaoBalanca(QTcpSocket* cliente)
{
    for (int i = 0; i < 2; ++i) {
        QElapsedTimer t;
        t.start();
        // The wait may return before its time is up, so the loop asks again with what is left of
        // the 300 ms.
        while (t.elapsed() < 300 && cliente->state() != QAbstractSocket::ConnectedState)
            cliente->waitForConnected(int(300 - t.elapsed()));
        // Runs pending events between the rounds, so slots of other objects may run before this
        // call returns and callers must allow for that.
        QCoreApplication::processEvents();
    }
    if (cliente->state() == QAbstractSocket::ConnectedState)
        return {true, {}};
    return {false, indisponivel(QStringLiteral("Porta de Comunicação parametrizada"),
                                QStringLiteral("%1:%2").arg(cliente->peerName()).arg(cliente->peerPort()))};
}

// Listens on the named port and returns the first bytes that arrive, up to 1024. Empty means that
// it could not be opened or that nothing came in about 120 ms (30 waits of 4 ms). Speed and parity
// are those already set on `porta`, and a port that opened stays open on return.
QString LePortaSerial(QSerialPort* porta, const QString& nome)
{
    // Closed directly and not through `FechaDispositivo`, so a port that is merely being tried
    // does not end up in PORT.INI.
    if (porta->isOpen())
        porta->close();
    porta->setPortName(DispositivoDaPorta(nome));
    if (!porta->open(QIODevice::ReadWrite))
        return {};
    QByteArray lido;
    for (int i = 0; i < 30 && lido.isEmpty(); ++i) {
        // The result is not needed: when nothing arrived, the read gives an empty array and the
        // loop goes on.
        porta->waitForReadyRead(4);
        lido = porta->read(1024);
    }
    return QString::fromLatin1(lido);
}

// Searches for the scale when its row asks for it and its own port is silent. On success `p` names
// the port that answered; when none does, `p` and the stored row stay unchanged. It uses the speed
// and parity already on `porta`, so these must be set before the call.
ResultadoDispositivo DetectaPortaBalanca(TParametrizacaoPeriferico& p, QSerialPort* porta,
                                         const QStringList& candidatas)
{
    if (p.detectar_porta_serial != 1)
        return {true, {}};
    if (!LePortaSerial(porta, p.PortaComunicacao).isEmpty())
        return {true, {}};
    QStringList portas = candidatas;
    // Without a list from the caller it tries COM1 to COM20. If all of them open but stay silent,
    // that takes about 2.4 s on top of the first try (20 times 120 ms).
    if (portas.isEmpty())
        for (int i = 1; i <= 20; ++i)
            portas << QStringLiteral("COM%1").arg(i);
    QString achada;
    // Any bytes count as an answer, whatever their content, and the first port that sends some
    // ends the search. The order of the list decides when several would answer.
    for (const QString& c : portas)
        if (!LePortaSerial(porta, c).isEmpty()) {
            achada = c;
            break;
        }
    if (achada.isEmpty())
        return {false, QStringLiteral("Atenção! Balança não localizada! Verifique se a Balança está ligada e conectada "
                                      "na Estação de Trabalho!!")};
    // The configured port may be in the list too and answer only on this second try; the database
    // is then left alone because nothing changed.
    if (achada != p.PortaComunicacao && !achada.trimmed().isEmpty()) {
        tavro::executa(tavro::Data_Base(),
                       QStringLiteral("SELECT tavro_pcp.pkg_parametro_balanca_item__setar_porta_serial_balanca("
                                      ":p_id_parametro_balanca_item, :p_porta)"),
                       {{QStringLiteral("p_id_parametro_balanca_item"), p.id_parametro_balanca_item},
                        {QStringLiteral("p_porta"), achada}});
        // Keeps the loaded record equal to the stored row, so a caller that configures the port
        // from `p` next opens the port just found.
        p.PortaComunicacao = achada;
    }
    return {true, {}};
}
