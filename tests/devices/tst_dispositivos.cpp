// Device settings, serial ports over pseudo-terminals, packet splitting.
#include "Banco.h"
#include "Configuracao.h"
#include "LeitorSerial.h"
#include "Pty.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_RotinaBalanca.h"

#include <QSerialPort>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace tavro;

// Checks the device layer in one process against a test database, pseudo-terminals, a local TCP
// server and plain byte arrays. The rows inserted once in initTestCase feed the parameter loading
// and the port detection, and the settings file maps COM names to device paths. Qt Test runs the
// slots in the order they are declared, and that order matters: deteccaoDaPorta writes a port into
// scale row 11, which carregaParametros expects to be still empty. The packet splitter is tested
// first on its own and then behind LeitorSerial, with a real stream of bytes.
class TstDispositivos : public QObject {
    Q_OBJECT
    QSqlDatabase adm;

private slots:
    void initTestCase()
    {
        teste::configurarModulo();
        DataModule_Library = new TDataModule_Library;
        adm = teste::conectarAdmin(QStringLiteral("adm"));
        // Station BALANCA-1 has two scale rows: 11 is the default one and leaves its port NULL, 12
        // has a port but no speed, so each shows a different fallback to the station. SO-ESTACAO
        // has no scale row at all. Odd texts such as 'ímpar', 'ODD' and 'x' are there for the
        // parity and flow control conversions.
        teste::sql(
            adm, QStringLiteral(
                     "INSERT INTO tavro_pcp.balanca (id_balanca, nome_modelo_balanca, rotina, forma_envio_peso) VALUES "
                     "(1, 'toledo', NULL, 1);"
                     "INSERT INTO tavro_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, porta, "
                     "bits_segundos, "
                     "  bits_parada, paridade, controle_fluxo, porta_leitor, tipo_leitor, paridade_leitor, "
                     "utiliza_estabilizacao_balanca, "
                     "  caracter_estab, variacao_verificacao_peso) VALUES "
                     "  (1, 1, 'BALANCA-1', 'com3', 9600, 1.5, 'ímpar', 'HARDWARE', 'com4', 'S', 'ODD', 0, 'ST', 2.6),"
                     "  (2, 1, 'SO-ESTACAO', 'COM2', 4800, 0, 'Nenhum', 'x', NULL, 'T', NULL, NULL, NULL, NULL);"
                     "INSERT INTO tavro_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca, "
                     "id_balanca, padrao, "
                     "  porta, bits_segundos, tamanho_buffer, ip, ip_porta, detectar_porta_serial) VALUES "
                     "  (11, 1, 1, 1, NULL, 19200, 18, '127.0.0.1', 40000, 1),"
                     "  (12, 1, NULL, 0, 'COM9', NULL, NULL, NULL, NULL, 0);"));
    }
    void cleanupTestCase() { delete DataModule_Library; }

    void carregaParametros()
    {
        // Without an item id the row with padrao 1 is taken, here 11; passing 12 further down
        // picks the other row of the same station.
        const TParametrizacaoPeriferico p = CarregaParametrosPeriferico(1, QStringLiteral("BALANCA-1"));
        QVERIFY(p.Parametrizado);
        // The model is stored as 'toledo' and comes back in upper case.
        QCOMPARE(p.Balanca, QStringLiteral("TOLEDO"));
        // The scale's rotina is NULL, which yields "G".
        QCOMPARE(p.TipoRotinaBalanca, QStringLiteral("G"));
        QCOMPARE(p.PortaComunicacao, QStringLiteral("COM3")); // item empty: the station's, upper-cased
        QCOMPARE(p.BitsSegundos, 19200);                      // item over station
        QCOMPARE(p.BitsParada, 1.5);
        QCOMPARE(p.Paridade, TParidadePeriferico::ppImpar);        // "ímpar" in lower case
        QCOMPARE(p.ParidadeLeitor, TParidadePeriferico::ppEspaco); // "ODD" is not a known text
        QCOMPARE(p.ControleFluxo, TControleFluxo::cfHardware);
        // Just the first character of the stored 'ST' is kept.
        QCOMPARE(p.CaracterEstab, QStringLiteral("S"));
        // The stored 2.6 comes back as a whole number, 3.
        QCOMPARE(p.VariacaoVerificacaoPeso, 3.0);
        QCOMPARE(p.UtilizaEstabilizacaoBalanca, 0);
        QCOMPARE(p.TamanhoBuffer, 18);
        QCOMPARE(p.FormaEnvioPeso, 1);
        QCOMPARE(p.PortaComunicacaoLeitor, QStringLiteral("COM4"));
        QCOMPARE(p.id_parametro_balanca_item.toInt(), 11);
        QCOMPARE(p.balancaIpPorta, qint16(40000 - 65536)); // a 16-bit field

        const TParametrizacaoPeriferico item = CarregaParametrosPeriferico(1, QStringLiteral("BALANCA-1"), 12);
        QCOMPARE(item.PortaComunicacao, QStringLiteral("COM9"));
        // The ports a port search leaves alone: those of the workstation's other scales.
        QCOMPARE(p.portasOutrasBalancas, QStringList{QStringLiteral("COM9")});
        QVERIFY(item.portasOutrasBalancas.isEmpty()); // the other row has no port of its own
        // Row 12 has no speed of its own, so the station's 9600 applies, where row 11 put its
        // 19200 in front.
        QCOMPARE(item.BitsSegundos, 9600);

        // A station without scale rows: the station's values, item 0.
        const TParametrizacaoPeriferico so = CarregaParametrosPeriferico(1, QStringLiteral("SO-ESTACAO"));
        QVERIFY(so.Parametrizado);
        QCOMPARE(so.id_parametro_balanca_item.toInt(), 0);
        QCOMPARE(so.TamanhoBuffer, 0);
        QCOMPARE(so.UtilizaEstabilizacaoBalanca, 0);
        // The stored 'x' is no known flow control and ends up as none.
        QCOMPARE(so.ControleFluxo, TControleFluxo::cfNenhum);

        const TParametrizacaoPeriferico nada = CarregaParametrosPeriferico(1, QStringLiteral("NAO-EXISTE"));
        QVERIFY(!nada.Parametrizado);
        // An unknown station starts with stabilisation on (1), while a station that exists with
        // NULL in that column gives 0. Code that reads this field has to look at Parametrizado to
        // tell the two cases apart.
        QCOMPARE(nada.UtilizaEstabilizacaoBalanca, 1);
        QCOMPARE(nada.UtilizaEstabilizacaoBalancao, 1);
        QCOMPARE(nada.id_parametro_balanca_item.toInt(), 0);
    }

    void bitsDeParada_data()
    {
        QTest::addColumn<double>("bits");
        QTest::addColumn<int>("esperado");
        QTest::newRow("1") << 1.0 << int(QSerialPort::OneStop);
        QTest::newRow("1.5") << 1.5 << int(QSerialPort::OneAndHalfStop);
        // Zero stop bits, as stored for SO-ESTACAO, select two and not one.
        QTest::newRow("0 gives two") << 0.0 << int(QSerialPort::TwoStop);
    }
    void bitsDeParada()
    {
        QFETCH(double, bits);
        QFETCH(int, esperado);
        QSerialPort p;
        // A speed that differs from both the requested 56000 and the accepted 9600 shows that the
        // setting was left alone. The port is never opened, so QSerialPort merely stores the
        // values and no hardware is needed.
        p.setBaudRate(1200);
        AplicaConfiguracao(
            &p,
            {QStringLiteral("/dev/null"), 56000, 9, bits, TParidadePeriferico::ppPar, TControleFluxo::cfSoftware, true},
            {9600});
        QCOMPARE(int(p.stopBits()), esperado);
        QCOMPARE(p.baudRate(), 1200);   // not an accepted speed: unchanged
        QCOMPARE(int(p.dataBits()), 8); // 9 is not a data-bit count: unchanged
        QCOMPARE(p.parity(), QSerialPort::EvenParity);
    }

    void portaDaConfiguracao()
    {
        // The temporary QSettings is destroyed at the end of the statement, which writes the entry
        // to the file before the lookups below.
        QSettings(caminhoConfiguracao(), QSettings::IniFormat)
            .setValue(QStringLiteral("serial/COM7"), QStringLiteral("/dev/pts/77"));
        // The lookup ignores case: "com7" finds the entry saved as COM7.
        QCOMPARE(DispositivoDaPorta(QStringLiteral("com7")), QStringLiteral("/dev/pts/77"));
        // With no entry in the settings the name is converted by number, one lower on Linux: COM2
        // becomes ttyS1.
        QCOMPARE(DispositivoDaPorta(QStringLiteral("COM2")), QStringLiteral("/dev/ttyS1"));
        // A device path is passed through as it is.
        QCOMPARE(DispositivoDaPorta(QStringLiteral("/dev/ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(SomenteDigitos(QStringLiteral("a1-2.3x")), QStringLiteral("123"));
        QCOMPARE(SubstituiCaractere(QStringLiteral("1,5,6"), u',', u'.'), QStringLiteral("1.5.6"));
        QVERIFY(PastaLocalModulo().endsWith(QStringLiteral("/VELMORA/")));
    }

    void portaDisponivel()
    {
        teste::ParPty pty;
        QVERIFY(pty.ok());
        QVERIFY(PortaSerialDisponivel(pty.a()));
        QVERIFY(!PortaSerialDisponivel(QStringLiteral("/dev/nao-existe")));
        // QSerialPort opens a device with exclusive access, so while this object lives the same
        // path counts as unavailable, for the reader check further down as well.
        QSerialPort outro(pty.a());
        QVERIFY(outro.open(QIODevice::ReadWrite)); // another program holds it
        QVERIFY(!PortaSerialDisponivel(pty.a()));
        TParametrizacaoPeriferico p;
        p.Parametrizado = true;
        p.PortaComunicacaoLeitor = pty.a();
        QSerialPort leitor;
        const ResultadoDispositivo r = ConfiguraLeitorSerial(&leitor, p);
        QVERIFY(!r.ok);
        QCOMPARE(r.aviso,
                 QStringLiteral("Leitor Serial parametrizado \"%1\" não existe ou está indisponível.").arg(pty.a()));
    }

    void deteccaoDaPorta()
    {
        // The shell loop plays a scale that keeps sending a line with a weight, so whichever port
        // leads to this terminal answers without being asked.
        teste::ParPty balanca(QStringLiteral("while true; do echo 12.345 kg; sleep 0.02; done"));
        QVERIFY(balanca.ok());
        {
            // The inner block ends the life of the QSettings object, and with it writes the three
            // entries, before the detection looks them up.
            QSettings s(caminhoConfiguracao(), QSettings::IniFormat);
            // COM3 is the port that BALANCA-1 starts with. Sending it and COM5 to devices that
            // don't exist leaves COM7 as the sole port that can answer.
            s.setValue(QStringLiteral("serial/COM3"), QStringLiteral("/dev/nao-existe"));
            s.setValue(QStringLiteral("serial/COM5"), QStringLiteral("/dev/nao-existe-5"));
            s.setValue(QStringLiteral("serial/COM7"), balanca.a());
        }
        TParametrizacaoPeriferico p = CarregaParametrosPeriferico(1, QStringLiteral("BALANCA-1"));
        QSerialPort porta;
        QVERIFY(DetectaPortaBalanca(p, &porta, {QStringLiteral("COM5"), QStringLiteral("COM7")}).ok);
        QCOMPARE(p.PortaComunicacao, QStringLiteral("COM7"));
        // The port found is stored in the scale row too, not just in p, so the next load starts
        // from COM7.
        QCOMPARE(
            primeiroValor(
                adm, QStringLiteral(
                         "SELECT porta FROM tavro_pcp.parametro_balanca_item WHERE id_parametro_balanca_item = 11"))
                .toString(),
            QStringLiteral("COM7"));
        QVERIFY(porta.isOpen()); // stays open on the port that answered
        porta.close();
        // The first search left COM7 in p. Going back to COM3, with COM5 as the one candidate,
        // leaves no device that exists, and the search has to fail.
        p.PortaComunicacao = QStringLiteral("COM3");
        const ResultadoDispositivo nenhuma = DetectaPortaBalanca(p, &porta, {QStringLiteral("COM5")});
        QVERIFY(!nenhuma.ok);
        QVERIFY(nenhuma.aviso.startsWith(QStringLiteral("Atenção! Balança não localizada!")));
    }

    void balancaDeRede()
    {
        QTcpServer servidor;
        // No port is given, so the system picks a free one.
        QVERIFY(servidor.listen(QHostAddress::LocalHost));
        TParametrizacaoPeriferico p;
        p.balancaIP = QStringLiteral("127.0.0.1");
        p.balancaIpPorta = qint16(servidor.serverPort());
        QTcpSocket cliente;
        // The port field holds 16 signed bits, so numbers above 32767 don't fit. The system may
        // hand out such a port, and then just the failing connection below is tested.
        if (servidor.serverPort() <= 32767) {
            // The server never has to accept: the system completes the connection while it waits
            // in the listen queue, so this works without running the server's event loop.
            QVERIFY(ConfiguraPortaBalanca(&cliente, p).ok);
            QVERIFY(VerificaConexaoBalanca(&cliente).ok);
            FechaDispositivo(&cliente);
        }
        servidor.close();
        p.balancaIpPorta = 1; // nothing listens there
        const ResultadoDispositivo r = ConfiguraPortaBalanca(&cliente, p);
        QVERIFY(!r.ok);
        // Just the start of the message, up to the line break, is compared.
        QVERIFY(r.aviso.startsWith(QStringLiteral("Não foi possível abrir a porta de comunicação \"127.0.0.1:1\"\r")));
    }

    void divisorDePacotes_data()
    {
        QTest::addColumn<QString>("inicio");
        QTest::addColumn<QByteArrayList>("partes");
        QTest::addColumn<QStringList>("pacotes");
        QTest::addColumn<QString>("resto");
        QTest::newRow("two in one") << "" << QByteArrayList{"123\r\n456\r\n"} << QStringList{"123", "456"} << "";
        // The end mark CR LF itself is cut between two reads here, so it must be recognised across
        // calls; the "4" after it waits in the buffer.
        QTest::newRow("split across reads") << "" << QByteArrayList{"12", "3\r", "\n4"} << QStringList{"123"} << "4";
        QTest::newRow("empty packet") << "" << QByteArrayList{"\r\n"} << QStringList{""} << "";
        // Text before the start character is thrown away. The literal is in two pieces because A,
        // B and C are hex digits and would otherwise be read as part of the \x02 escape.
        QTest::newRow("start text") << "\x02"
                                    << QByteArrayList{"lixo\x02"
                                                      "ABC\r\n"}
                                    << QStringList{"ABC"} << "";
        // A terminated line without the start character gives no packet and doesn't stay in the
        // buffer either.
        QTest::newRow("no start yet") << "\x02" << QByteArrayList{"lixo\r\n"} << QStringList{} << "";
    }
    void divisorDePacotes()
    {
        QFETCH(QString, inicio);
        QFETCH(QByteArrayList, partes);
        QFETCH(QStringList, pacotes);
        QFETCH(QString, resto);
        DivisorPacotes d;
        d.inicio = inicio;
        QStringList saida;
        // Each call returns the packets completed by that part, so joining the results gives the
        // whole sequence, and what is left in the buffer at the end is the unfinished text.
        for (const QByteArray& p : partes)
            saida += d.alimentar(p);
        QCOMPARE(saida, pacotes);
        QCOMPARE(d.buffer(), resto);
    }

    void divisorNulosELimite()
    {
        DivisorPacotes d;
        d.descartarNulos = true;
        // The length 5 is passed because the data has a NUL in it, where a plain C string would
        // end. The literal is split so that \0 and 2 aren't read as one octal escape.
        QCOMPARE(d.alimentar(QByteArray("1\0"
                                        "2\r\n",
                                        5)),
                 QStringList{"12"});
        d.descartarNulos = false;
        // With nulls kept, the same five bytes give a packet of three characters with the NUL in
        // the middle.
        QCOMPARE(d.alimentar(QByteArray("1\0"
                                        "2\r\n",
                                        5)),
                 QStringList{QString::fromLatin1("1\0"
                                                 "2",
                                                 3)});
        d.limite = 10;
        // A hundred bytes without an end mark show that the buffer can't grow past the limit on a
        // line that sends noise.
        d.alimentar(QByteArray(100, 'x'));
        QCOMPARE(d.buffer().size(), 10);
    }

    void leitorSerial()
    {
        teste::ParPty pty;
        QVERIFY(pty.ok());
        LeitorSerial leitor;
        leitor.porta()->setPortName(pty.a());
        QVERIFY(leitor.abrir());
        QSerialPort outra(pty.b());
        QVERIFY(outra.open(QIODevice::ReadWrite));
        // The spy is connected before anything is written, so no packet can be missed.
        QSignalSpy lidos(&leitor, &LeitorSerial::pacote);
        // One complete packet and the first half of a second: the half must raise no signal.
        outra.write("0000100001\r\n00001");
        outra.flush();
        QTRY_COMPARE(lidos.size(), 1);
        QCOMPARE(lidos.at(0).at(0).toString(), QStringLiteral("0000100001"));
        // While suspended, what arrives is dropped; suspensions nest, and after the last
        // one is lifted readings come again.
        leitor.suspender();
        leitor.suspender();
        // Without the suspension "00002" would complete the half packet sent before, and
        // 0000100003 would follow as another one.
        outra.write("00002\r\n0000100003\r\n");
        outra.flush();
        // Runs the event loop so that the bytes reach the reader while it is still suspended;
        // otherwise they could be read after the last retomar and count as readings.
        QTest::qWait(200);
        leitor.retomar();
        QVERIFY(leitor.suspenso());
        leitor.reiniciar(); // only clears the buffers
        QVERIFY(leitor.suspenso());
        leitor.retomar();
        QVERIFY(!leitor.suspenso());
        outra.write("0000100004\r\n");
        outra.flush();
        // A count of two shows that nothing from the suspended time came through. The exact text
        // also shows that the old half "00001" is gone, as it would otherwise stand in front of
        // this packet.
        QTRY_COMPARE(lidos.size(), 2);
        QCOMPARE(lidos.at(1).at(0).toString(), QStringLiteral("0000100004"));
        leitor.fechar();
        QVERIFY(!leitor.aberto());
    }
};

QTEST_MAIN(TstDispositivos)
#include "tst_dispositivos.moc"
