// The internal-label check ("Etiquetas Lidas") and the pre-label reading at the weighing
// station, worked as the plant does: the operator starts production with F1, types the
// product (or reads a label into the product field), reads the labels into the dialog
// while it is on screen in its own modal loop, and confirms boxes weighed on the scale
// simulator with F5. A second connection acts as another workstation.
#include "Banco.h"
#include "ImpressoraTeste.h"
#include "JanelasModais.h"
#include "LeitorSerial.h"
#include "NaEstacao.h"
#include "Pty.h"
#include "RespondedorMensagens.h"
#include "SimuladorBalanca.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetaConferencia.h"
#include "U_ImpressaoEtiquetas.h"
#include "U_LeituraPreEtiqueta.h"
#include "U_Rotinas.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSerialPort>
#include <QSettings>
#include <QSpinBox>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <memory>

using namespace tavro;

namespace {

const QString Senha = QStringLiteral("confere3");
constexpr int ItemInterna = 710103; // product 1004: demands internal labels
constexpr int ItemPre = 710104;     // product 1005: pre-weighing (pre-labels)

using Simulador = teste::SimuladorBalanca;
using Respondedor = teste::RespondedorMensagens;
using Janelas = teste::JanelasModais;
using teste::alvo;

// A label has 22 digits: ten for the order item, eight for the product and four for the number.
// Etiqueta(1) is 0000710103, 00001004 and 0001 in one string. The demo rows follow it with the key
// 830000 plus the number, so label 5 is row 830005.
QString Etiqueta(int n, int item = ItemInterna, int produto = 1004)
{
    return QStringLiteral("%1%2%3")
        .arg(item, 10, 10, QLatin1Char('0'))
        .arg(produto, 8, 10, QLatin1Char('0'))
        .arg(n, 4, 10, QLatin1Char('0'));
}

// Nine digits of product, ten of pre-label, three zeros and two of pieces, 24 in all: 830101 with
// 12 pieces gives 000001005, 0000830101, 000 and 12. The zeros are joined on outside the pattern,
// because a 0 right after %2 would be read as the marker %20.
QString PreEtiqueta(qlonglong id, int pecas = 12, int produto = 1005)
{
    return QStringLiteral("%1%2").arg(produto, 9, 10, QLatin1Char('0')).arg(id, 10, 10, QLatin1Char('0')) +
           QStringLiteral("000") + QStringLiteral("%1").arg(pecas, 2, 10, QLatin1Char('0'));
}

// The old text of a line edit is selected first, so the typing replaces it. Enter then hands the
// text to the field's own handler, which may open a dialog before this function returns.
void digita(QWidget* campo, const QString& texto)
{
    campo->setFocus();
    if (auto* e = qobject_cast<QLineEdit*>(campo))
        e->selectAll();
    QTest::keyClicks(campo, texto);
    QTest::keyClick(campo, Qt::Key_Return);
}

// The cast is not checked. It holds because the callers use it in handlers registered under the
// name of this dialog.
TF_ImpressaoEtiquetaConferencia* Conferencia(QWidget* w)
{
    return static_cast<TF_ImpressaoEtiquetaConferencia*>(w);
}

// Readings typed into the check dialog's field, each ending in Enter.
void le(QWidget* w, const QStringList& leituras)
{
    // Unlike digita it does not select what is in the field. Successive readings therefore rely on
    // the dialog clearing the field after each Enter, as it must for a real reader.
    auto* d = Conferencia(w);
    for (const QString& l : leituras) {
        d->edtCodBarManual->setFocus();
        QTest::keyClicks(d->edtCodBarManual, l);
        QTest::keyClick(d->edtCodBarManual, Qt::Key_Return);
    }
}

// The first column in the order shown, which is the order of reading. Each row must have an item
// in that column, since item() gives null for an empty cell.
QStringList Lista(const QStandardItemModel* m)
{
    QStringList l;
    for (int i = 0; i < m->rowCount(); ++i)
        l << m->item(i, 0)->text();
    return l;
}

} // namespace

class TstEstacaoConferencia : public QObject {
    Q_OBJECT
    QString m_operador;
    // Opened by estacaoDeTeste and kept for the whole run. It prepares data and reads results; the
    // tests about two workstations open a further connection to act as the other one.
    QSqlDatabase m_adm;
    // Renewed by init for each test, so labels printed in one do not count in the next. The one
    // from the previous test lives until it is replaced.
    std::unique_ptr<teste::ImpressoraTeste> m_impressora;
    std::unique_ptr<Simulador> m_balanca;

    // Without binds the text goes to teste::sql, and that way also carries several statements in
    // one string, as the extra order 7103 needs. With binds it must be a single command.
    void adm(const QString& comando, const QVariantMap& binds = {})
    {
        if (binds.isEmpty())
            teste::sql(m_adm, comando);
        else
            executa(m_adm, comando, binds);
    }
    QVariant valor(const QString& consulta, const QVariantMap& binds = {})
    {
        return primeiroValor(m_adm, consulta, binds);
    }
    // Counts the boxes of the item from any workstation, so those written as OUTRA are included.
    // The tests therefore compare differences and not totals.
    int caixas(int item)
    {
        return valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_item_tabela_pcp = :i"),
                     {{QStringLiteral("i"), item}})
            .toInt();
    }
    // The newest refusal. Rows with the same date are put in order by ctid, the physical position,
    // so the one written last normally comes out.
    QString ultimoMotivo()
    {
        return valor(QStringLiteral("SELECT motivo FROM tavro_pcp.lote_entrada_nao_impresso"
                                    " ORDER BY data DESC, ctid DESC LIMIT 1"))
            .toString();
    }
    // A box of another workstation (its number given), for the item.
    qlonglong caixaDeOutraEstacao(const QSqlDatabase& db, const QString& numero, int item, int sequencial)
    {
        // The connection is a parameter so that the box can belong to another session and its
        // transaction. The terminal name OUTRA is what the later queries use to tell it from a box
        // of this station. RETURNING gives the new number without a second query.
        return primeiroValor(
                   db,
                   QStringLiteral("INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa,"
                                  " sequencial_produto, peso, id_tabela_pcp, id_item_tabela_pcp, producao,"
                                  " nome_terminal) VALUES (nextval('tavro_pcp.sq_lote_entrada'), :n, :s,"
                                  " 7.5, 7101, :i, 1, 'OUTRA') RETURNING id_lote_entrada"),
                   {{QStringLiteral("n"), numero}, {QStringLiteral("s"), sequencial}, {QStringLiteral("i"), item}})
            .toLongLong();
    }
    // Automatic weighing is switched off, so boxes wait for F5. For product 1004 the label check
    // opens from the Enter typed here and runs its own modal loop, so its handler has to be
    // registered before this call or nobody would close the dialog.
    void produzindo(TF_ImpressaoEtiquetas& e, const QString& produto)
    {
        if (e.CheckBox2->isChecked())
            QTest::mouseClick(e.CheckBox2, Qt::LeftButton);
        QTest::keyClick(alvo(e), Qt::Key_F1);
        digita(e.Edit2, produto);
    }
    // After a modal dialog has closed, the focus may be nowhere or still in another window. The
    // station is then activated first, as the function keys would otherwise go astray.
    static void tecla(TF_ImpressaoEtiquetas& e, Qt::Key k)
    {
        if (!QApplication::focusWidget() || QApplication::focusWidget()->window() != &e) {
            e.activateWindow();
            (void)QTest::qWaitForWindowActive(&e);
        }
        QTest::keyClick(alvo(e), k);
    }
    // A box weighed and confirmed with F5; true once its run ended.
    bool emiteCaixa(TF_ImpressaoEtiquetas& e, int item, bool criada = true)
    {
        // Counted before the weighing starts, so the wait at the end can tell a new box from those
        // already there.
        const int antes = caixas(item);
        // The plate must be empty once between two boxes, as the station arms the next weighing on
        // that. The wait lets it notice before the load comes.
        m_balanca->comando("p 0.000");
        (void)QTest::qWaitFor([&] { return e.NovaPesagem(); }, 5000);
        m_balanca->comando("estabiliza 7.500 4");
        // The button becomes usable once the weight can be confirmed. If that does not happen in
        // five seconds, F5 would do nothing, so the caller gets false at once.
        if (!QTest::qWaitFor([&] { return e.BitBtn3->isEnabled(); }, 5000))
            return false;
        tecla(e, Qt::Key_F5);
        // With criada false only the end of the run is awaited, because the box is expected to be
        // undone and the count would never rise. Otherwise exactly one box more is required.
        return QTest::qWaitFor([&] { return e.EmissoesPendentes() == 0 && (!criada || caixas(item) == antes + 1); },
                               8000);
    }

private slots:
    void initTestCase()
    {
        // Opens m_adm, which the script and the scale model after it need.
        m_operador = teste::estacaoDeTeste(QStringLiteral("CONF"), Senha, m_adm);
        teste::aplicarArquivo(m_adm, QStringLiteral("db/demo/83_conferencia.sql"));
        teste::modeloBalancaGenerica(m_adm);
        DataModule_Library = new TDataModule_Library;
        F_Erro = new TF_Erro;
    }
    void cleanupTestCase()
    {
        delete F_Erro;
        delete DataModule_Library;
    }
    void init()
    {
        // The order matters: the printer must exist before its port can be entered, and the scale
        // simulator comes last, when the rows that refer to it are ready.
        m_impressora = std::make_unique<teste::ImpressoraTeste>();
        {
            // The inner block closes the settings, which writes the file before the station window
            // reads it.
            QSettings c(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat);
            c.setValue(QStringLiteral("printer/PRN"), m_impressora->porta());
        }
        adm(QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET porta_impressora_1 = 'PRN', tipo_leitor = 'T'"));
        // No WHERE: each order item and, below, each order is open again, whatever an earlier test
        // did to it.
        adm(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'A', quantidade_produzir = NULL"));
        adm(QStringLiteral("UPDATE tavro_pcp.tabela_pcp SET situacao = 'A', data_encerramento = NULL"));
        adm(QStringLiteral("UPDATE tavro_pcp.parametros SET utiliza_coleta_amostra_lote = 0"));
        // Two of the tests below switch one of these options on and do not switch it off again.
        // They rely on this reset, so an option set by a new test belongs in this list too.
        adm(QStringLiteral("UPDATE tavro_pcp.linha_producao SET utiliza_pre_etq_quantidade = 0,"
                           " pre_etiqueta_saida_producao = 0, pre_etiqueta_idalfanumerico = 0,"
                           " pre_etiqueta_id_tabela_pcp = 0, confirmar_pecas_secundaria = 0"));
        // Labels and pre-labels free again.
        adm(QStringLiteral("UPDATE tavro_pcp.etiqueta_interna SET id_lote_entrada = NULL"));
        // A row here is what marks a pre-label as used. Without the delete, a pre-label taken in
        // one test would be refused in the next.
        adm(QStringLiteral("DELETE FROM tavro_pcp.producao_automatica"));
        // A new simulator per test, so no command or weight is left over. Its start-up error is
        // checked before its port goes into the station's scale row, and the plate is set to zero.
        m_balanca = std::make_unique<Simulador>();
        QVERIFY2(m_balanca->erro.isEmpty(), qPrintable(m_balanca->erro));
        teste::balancaDaEstacao(m_adm, m_balanca->porta);
        m_balanca->comando("p 0.000");
    }
    void cleanup() { m_balanca.reset(); }

    // Each refusal of a reading, shown while the dialog is on screen; the list keeps
    // what was accepted before it.
    void recusas_data()
    {
        QTest::addColumn<QStringList>("leituras");
        QTest::addColumn<QString>("mensagem");
        // The number of labels that must remain in the list after the refusal, counting those
        // accepted before it.
        QTest::addColumn<int>("lidas");
        QTest::newRow("tamanho") << QStringList{QStringLiteral("12345")}
                                 << TF_ImpressaoEtiquetaConferencia::MensagemTamanho << 0;
        // The same label twice: the first one enters the list and stays, the second only brings
        // the message.
        QTest::newRow("já lida") << QStringList{Etiqueta(1), Etiqueta(1)}
                                 << TF_ImpressaoEtiquetaConferencia::MensagemJaLida << 1;
        // The label names the right order item but product 1005. The message shows the product
        // with its leading zeros, just as it stands in the eight digits of the label.
        QTest::newRow("outro produto") << QStringList{Etiqueta(1), Etiqueta(2, ItemInterna, 1005)}
                                       << TF_ImpressaoEtiquetaConferencia::MensagemOutroProduto(
                                              QStringLiteral("00001005"))
                                       << 1;
        // Item 710101 instead of 710103 in the first ten digits, with the product left as 1004, so
        // only the order differs.
        QTest::newRow("outra ordem") << QStringList{Etiqueta(2, 710101)}
                                     << TF_ImpressaoEtiquetaConferencia::MensagemOutraOrdem << 0;
        QTest::newRow("não encontrada") << QStringList{Etiqueta(9999)}
                                        << TF_ImpressaoEtiquetaConferencia::MensagemNaoEncontrada << 0;
        // This works because the test links row 830006, which is label 6, to a box of that number
        // before the window opens.
        QTest::newRow("já na caixa") << QStringList{Etiqueta(6)}
                                     << TF_ImpressaoEtiquetaConferencia::MensagemJaNaCaixa(QStringLiteral("CX830006"))
                                     << 0;
    }
    void recusas()
    {
        QFETCH(QStringList, leituras);
        QFETCH(QString, mensagem);
        QFETCH(int, lidas);
        // Made in each row of the table, though only the last one reads label 6. The other rows
        // thus run against the same data.
        const qlonglong caixa = caixaDeOutraEstacao(m_adm, QStringLiteral("CX830006"), ItemInterna, 104);
        adm(QStringLiteral("UPDATE tavro_pcp.etiqueta_interna SET id_lote_entrada = :c WHERE id_etiqueta_interna = "
                           "830006"),
            {{QStringLiteral("c"), caixa}});
        Respondedor r;
        Janelas j;
        QString contagem;
        int linhas = -1;
        // The handler runs while the dialog is open. The counter and the list are copied before
        // Esc, because afterwards the dialog may no longer exist.
        j.quando(QStringLiteral("F_ImpressaoEtiquetaConferencia"), [&](QWidget* w) {
            le(w, leituras);
            contagem = Conferencia(w)->lblLidas->text();
            linhas = Conferencia(w)->grdEtq->model()->rowCount();
            QTest::keyClick(w, Qt::Key_Escape);
        });
        teste::naEstacao(Senha, [&](TF_ImpressaoEtiquetas& e) {
            r.textos.clear();
            produzindo(e, QStringLiteral("1004"));
        });
        // Stands before the checks, since a failing one leaves the function and the box would stay
        // in the table.
        adm(QStringLiteral("DELETE FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = :c"),
            {{QStringLiteral("c"), caixa}});
        QVERIFY(j.feito());
        QCOMPARE(r.textos, QStringList{mensagem});
        QCOMPARE(linhas, lidas);
        // The counter has three digits, so one label read is shown as 001.
        QCOMPARE(contagem, QStringLiteral("%1").arg(lidas, 3, 10, QLatin1Char('0')));
    }

    // A label read in the product field names the product and opens the check with that
    // label already in the list.
    void etiquetaDoCampoProduto()
    {
        Respondedor r;
        Janelas j;
        QStringList lista;
        QString contagem;
        int pecas = -1;
        bool somenteLeitura = false;
        // No label is typed here. What the list holds when the dialog opens must have come from
        // the product field.
        j.quando(QStringLiteral("F_ImpressaoEtiquetaConferencia"), [&](QWidget* w) {
            lista = Lista(static_cast<QStandardItemModel*>(Conferencia(w)->grdEtq->model()));
            contagem = Conferencia(w)->lblLidas->text();
            QTest::keyClick(w, Qt::Key_F5);
        });
        teste::naEstacao(Senha, [&](TF_ImpressaoEtiquetas& e) {
            r.textos.clear();
            if (e.CheckBox2->isChecked())
                QTest::mouseClick(e.CheckBox2, Qt::LeftButton);
            QTest::keyClick(alvo(e), Qt::Key_F1);
            // The full 22 digits go into the product field. The station has to take the product
            // out of them and open the check with the label already in it; the dialog is closed
            // again before digita returns.
            digita(e.Edit2, Etiqueta(3));
            pecas = e.AdrockSpinEdit1->value();
            somenteLeitura = e.AdrockSpinEdit1->isReadOnly();
            // A failure here leaves only the lambda, but QTest has recorded it and the test counts
            // as failed.
            QCOMPARE(e.Edit2->text(), QStringLiteral("1004"));
        });
        QVERIFY(j.feito());
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QCOMPARE(lista, QStringList{Etiqueta(3)});
        QCOMPARE(contagem, QStringLiteral("001"));
        // One piece for the one label read, and read-only, because the number of pieces now
        // follows from the labels.
        QCOMPARE(pecas, 1);
        QVERIFY(somenteLeitura);
    }

    // OK: pieces = labels read, read-only, labels kept for the next check of the box.
    // Cancel then Yes: pieces 0, both lists empty. Esc: no question, pieces kept.
    void fechamento_data()
    {
        QTest::addColumn<QString>("modo");
        QTest::addColumn<int>("pecas");
        // How many labels the station still holds after the dialog has closed. OK keeps the three;
        // Cancel and Esc leave none, though they differ in the pieces.
        QTest::addColumn<int>("mantidas");
        QTest::newRow("OK") << QStringLiteral("ok") << 3 << 3;
        QTest::newRow("Cancela e Sim") << QStringLiteral("cancela") << 0 << 0;
        QTest::newRow("Esc") << QStringLiteral("esc") << 1 << 0;
    }
    void fechamento()
    {
        QFETCH(QString, modo);
        QFETCH(int, pecas);
        QFETCH(int, mantidas);
        Respondedor r;
        Janelas j;
        bool perguntou = false;
        QStringList segunda;
        // The click on Cancel is posted with a timer of zero, not made directly. It opens a
        // question with a modal loop of its own, and this handler must have returned before the
        // handler for that question can have its turn.
        j.quando(QStringLiteral("F_ImpressaoEtiquetaConferencia"), [&](QWidget* w) {
            le(w, {Etiqueta(1), Etiqueta(2), Etiqueta(3)});
            if (modo == QLatin1String("ok"))
                QTest::keyClick(w, Qt::Key_F5);
            else if (modo == QLatin1String("esc"))
                QTest::keyClick(w, Qt::Key_Escape);
            else
                QTimer::singleShot(0, w, [w] { QTest::mouseClick(Conferencia(w)->SpeedButton1(), Qt::LeftButton); });
        });
        // Registered by the text of the question and only in this row. In the others, feito()
        // would otherwise wait for a question that never comes.
        if (modo == QLatin1String("cancela"))
            j.quando(TF_ImpressaoEtiquetaConferencia::PerguntaCancela, [&](QWidget* w) {
                perguntou = true;
                QTest::mouseClick(static_cast<QMessageBox*>(w)->button(QMessageBox::Yes), Qt::LeftButton);
            });
        int valor = -1;
        bool somenteLeitura = false;
        // Start values that no row of the table expects, so a result that was never filled in
        // fails instead of passing by chance.
        std::size_t kept = 99;
        int linhas = -1;
        teste::naEstacao(Senha, [&](TF_ImpressaoEtiquetas& e) {
            r.textos.clear();
            produzindo(e, QStringLiteral("1004"));
            (void)QTest::qWaitFor([&] { return j.feito(); }, 3000);
            valor = e.AdrockSpinEdit1->value();
            somenteLeitura = e.AdrockSpinEdit1->isReadOnly();
            // The labels are kept twice in the station, as a list for the box and as rows for the
            // grid. Both are compared, so they cannot go apart unnoticed.
            kept = e.etiquetaInterna.size();
            linhas = e.qEtq->rowCount();
            if (modo == QLatin1String("ok")) {
                // F3 opens the check again with the labels of the box.
                j.quando(QStringLiteral("F_ImpressaoEtiquetaConferencia"), [&](QWidget* w) {
                    segunda = Lista(static_cast<QStandardItemModel*>(Conferencia(w)->grdEtq->model()));
                    QTest::keyClick(w, Qt::Key_F5);
                });
                // The second handler was registered after the first dialog had ended, so it
                // catches the one F3 opens. That list must show the three labels without a new
                // reading.
                tecla(e, Qt::Key_F3);
            }
        });
        QVERIFY(j.feito());
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        // Only Cancel may ask. For OK and Esc the flag must stay false.
        QCOMPARE(perguntou, modo == QLatin1String("cancela"));
        QCOMPARE(valor, pecas);
        QCOMPARE(int(kept), mantidas);
        QCOMPARE(linhas, mantidas);
        if (modo == QLatin1String("ok")) {
            QVERIFY(somenteLeitura);
            QCOMPARE(segunda, (QStringList{Etiqueta(1), Etiqueta(2), Etiqueta(3)}));
        }
    }

    // A keyboard reader: two readings 0.6 s apart, each typed over 0.4 s, are both taken
    // (the reader's second counts from each reading's first character); a QR payload
    // leaves its 22 digits.
    void leitorTeclado()
    {
        Respondedor r;
        Janelas j;
        QStringList lista;
        j.quando(QStringLiteral("F_ImpressaoEtiquetaConferencia"), [&](QWidget* w) {
            auto* d = Conferencia(w);
            d->edtCodBarManual->setFocus();
            QElapsedTimer t;
            t.start();
            // 22 characters at 18 ms each take about 0.4 s, like a slow keyboard reader. Counted
            // from the last character, the pause before the next label would be much shorter than
            // from the first.
            QTest::keyClicks(d->edtCodBarManual, Etiqueta(1), Qt::NoModifier, 18);
            QTest::keyClick(d->edtCodBarManual, Qt::Key_Return);
            // Waits for what is left of 0.6 s since the first reading began. On a slow machine the
            // typing may already have taken longer, and qMax keeps the wait from going negative.
            QTest::qWait(qMax<qint64>(0, 600 - t.elapsed()));
            QTest::keyClicks(d->edtCodBarManual, Etiqueta(2), Qt::NoModifier, 18);
            QTest::keyClick(d->edtCodBarManual, Qt::Key_Return);
            // Text before the equals sign and after the ampersand must fall away, so the list gets
            // label 4 alone. It follows with no pause and must still count as a reading of its
            // own.
            QTest::keyClicks(d->edtCodBarManual, QStringLiteral("ABC=") + Etiqueta(4) + QStringLiteral("&X"));
            QTest::keyClick(d->edtCodBarManual, Qt::Key_Return);
            lista = Lista(static_cast<QStandardItemModel*>(d->grdEtq->model()));
            QTest::keyClick(w, Qt::Key_F5);
        });
        teste::naEstacao(Senha, [&](TF_ImpressaoEtiquetas& e) {
            r.textos.clear();
            produzindo(e, QStringLiteral("1004"));
        });
        QVERIFY(j.feito());
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QCOMPARE(lista, (QStringList{Etiqueta(1), Etiqueta(2), Etiqueta(4)}));
    }

    // A serial reader: the station hands its port to the dialog, which reads the labels
    // (a plain one and one inside a QR payload) from it, and takes it back afterwards.
    void leitorSerial()
    {
        teste::ParPty pty;
        QVERIFY(pty.ok());
        // The station opens end a under the name COM9, and the test writes on end b as the reader
        // would.
        QSettings(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat)
            .setValue(QStringLiteral("serial/COM9"), pty.a());
        QFile::remove(QDir(PastaLocalModulo()).filePath(QStringLiteral("PORT.INI")));
        executa(m_adm,
                QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET tipo_leitor = 'S', porta_leitor = 'COM9'"
                               " WHERE estacao = :e"),
                {{QStringLiteral("e"), NomeEstacao()}});
        // Opened before the station starts, so the other end is there when the dialog begins to
        // listen.
        QSerialPort leitor(pty.b());
        QVERIFY(leitor.open(QIODevice::ReadWrite));
        Respondedor r;
        Janelas j;
        QStringList lista;
        bool dialogoAbriu = false, estacaoFechou = false, reaberta = false;
        j.quando(QStringLiteral("F_ImpressaoEtiquetaConferencia"), [&](QWidget* w) {
            auto* d = Conferencia(w);
            dialogoAbriu = QTest::qWaitFor([&] { return d->ComPortLeitor->aberto(); }, 2000);
            // Two owners of one port would each get part of the bytes, so the station's reader
            // must be closed while the dialog has its own open. The search stops at direct
            // children, to find the reader of the station and not one of the same name further
            // down.
            estacaoFechou = !F_ImpressaoEtiquetas
                                 ->findChild<LeitorSerial*>(QStringLiteral("ComPortLeitor"), Qt::FindDirectChildrenOnly)
                                 ->aberto();
            // A reader ends each label with CR LF. The next one is sent only after the first has
            // reached the list, so the two cannot run together.
            leitor.write((Etiqueta(1) + QStringLiteral("\r\n")).toLatin1());
            leitor.flush();
            (void)QTest::qWaitFor([&] { return d->grdEtq->model()->rowCount() == 1; }, 3000);
            // The same payload form as with the keyboard reader: only the 22 digits between the
            // equals sign and the ampersand may enter the list.
            leitor.write((QStringLiteral("QR=") + Etiqueta(2) + QStringLiteral("&X\r\n")).toLatin1());
            leitor.flush();
            (void)QTest::qWaitFor([&] { return d->grdEtq->model()->rowCount() == 2; }, 3000);
            lista = Lista(static_cast<QStandardItemModel*>(d->grdEtq->model()));
            QTest::keyClick(w, Qt::Key_F5);
        });
        teste::naEstacao(Senha, [&](TF_ImpressaoEtiquetas& e) {
            r.textos.clear();
            produzindo(e, QStringLiteral("1004"));
            // Checked with the dialog gone. A station that did not open its port again would be
            // deaf to the reader from here on.
            reaberta = QTest::qWaitFor(
                [&] {
                    return e.findChild<LeitorSerial*>(QStringLiteral("ComPortLeitor"), Qt::FindDirectChildrenOnly)
                        ->aberto();
                },
                2000);
        });
        // Done before the checks so that a failure cannot leave the station on COM9. init brings
        // back the keyboard reader, but not the empty port.
        executa(m_adm,
                QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET tipo_leitor = 'T', porta_leitor = NULL"
                               " WHERE estacao = :e"),
                {{QStringLiteral("e"), NomeEstacao()}});
        QVERIFY(j.feito());
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QVERIFY(dialogoAbriu);
        QVERIFY(estacaoFechou);
        QCOMPARE(lista, (QStringList{Etiqueta(1), Etiqueta(2)}));
        QVERIFY(reaberta);
    }

    // Two workstations, one internal label: the other one links it to its box between
    // this station's check and its box; this box is undone ("05-") and the label stays
    // with the other box. A free label goes with the box.
    void etiquetaEmDuasEstacoes()
    {
        Respondedor r;
        Janelas j;
        j.quando(QStringLiteral("F_ImpressaoEtiquetaConferencia"), [&](QWidget* w) {
            le(w, {Etiqueta(5)});
            QTest::keyClick(w, Qt::Key_F5);
        });
        // A connection with its own name is a session of its own, so its transaction is separate
        // from the one of m_adm.
        QSqlDatabase outra = teste::conectarAdmin(QStringLiteral("outra"));
        qlonglong delaCaixa = 0;
        bool desfeita = false, emitida = false;
        int depois = -1;
        teste::naEstacao(Senha, [&](TF_ImpressaoEtiquetas& e) {
            r.textos.clear();
            produzindo(e, QStringLiteral("1004"));
            // Taken after the label was checked and before the other workstation acts, so the
            // difference below covers both boxes.
            const int antes = caixas(ItemInterna);
            // The other workstation takes the label for its own box.
            outra.transaction();
            // Box and link are written in one transaction, as a real workstation would, and are
            // committed before F5. This station checked the label while it was free, so it can
            // find out only when its own box is made.
            delaCaixa = caixaDeOutraEstacao(outra, QStringLiteral("OUTRA830005"), ItemInterna, 104);
            executa(outra,
                    QStringLiteral("UPDATE tavro_pcp.etiqueta_interna SET id_lote_entrada = :c"
                                   " WHERE id_etiqueta_interna = 830005"),
                    {{QStringLiteral("c"), delaCaixa}});
            outra.commit();
            // False, because this box must not remain. The call waits only until its run has
            // ended.
            desfeita = emiteCaixa(e, ItemInterna, false);
            depois = caixas(ItemInterna) - antes;
            // A free label: the box is made with it.
            j.quando(QStringLiteral("F_ImpressaoEtiquetaConferencia"), [&](QWidget* w) {
                le(w, {Etiqueta(4)});
                QTest::keyClick(w, Qt::Key_F5);
            });
            // F3 opens the check again for the next box, this time with label 4, which nobody else
            // has taken.
            tecla(e, Qt::Key_F3);
            emitida = emiteCaixa(e, ItemInterna);
        });
        outra.close();
        QVERIFY(j.feito());
        QVERIFY(desfeita);
        // A box of this station that was not undone would make it 2.
        QCOMPARE(depois, 1); // only the other workstation's box
        // The box that followed was accepted, so the newest refusal is still that of the undone
        // one.
        QVERIFY2(ultimoMotivo().startsWith(QStringLiteral("05-")), qPrintable(ultimoMotivo()));
        // The undone box must not take the label with it: the link has to show the other box,
        // neither this station's nor nothing.
        QCOMPARE(valor(QStringLiteral("SELECT id_lote_entrada FROM tavro_pcp.etiqueta_interna"
                                      " WHERE id_etiqueta_interna = 830005"))
                     .toLongLong(),
                 delaCaixa);
        QVERIFY(emitida);
        // Label 4 must point to a box that exists, of the right item and not from the other
        // terminal. The join gives no row if any of that is missing.
        QCOMPARE(valor(QStringLiteral("SELECT l.id_item_tabela_pcp FROM tavro_pcp.etiqueta_interna e"
                                      " JOIN tavro_pcp.lote_entrada l ON l.id_lote_entrada = e.id_lote_entrada"
                                      " WHERE e.id_etiqueta_interna = 830004 AND l.nome_terminal <> 'OUTRA'"))
                     .toInt(),
                 ItemInterna);
    }

    // Two workstations, one pre-label: the other one makes its box from it after this
    // station read it; this box is undone ("05-"). A fresh pre-label makes the box.
    void preEtiquetaEmDuasEstacoes()
    {
        Respondedor r;
        Janelas j;
        // Prepares the answer to the next pre-label dialog only, so it is called before each F9.
        // The number is captured by value because the handler runs after this call has ended,
        // while the responder lives as long as the test.
        const auto lePre = [&](qlonglong id) {
            j.quando(QStringLiteral("F_LeituraPreEtiqueta"), [id, &r](QWidget* w) {
                auto* d = static_cast<TF_LeituraPreEtiqueta*>(w);
                digita(d->edtEtiqueta, PreEtiqueta(id));
                // Accepted, it closes by itself; a refusal leaves it open (cancelled here).
                if (!QTest::qWaitFor([d] { return !d->isVisible(); }, 3000)) {
                    // The added word turns a refused reading into a failure of the comparison of
                    // messages at the end, and Cancel keeps the modal loop from hanging.
                    r.textos << QStringLiteral("aberta");
                    QTest::mouseClick(d->btnCancelar, Qt::LeftButton);
                }
            });
        };
        QSqlDatabase outra = teste::conectarAdmin(QStringLiteral("outra2"));
        bool desfeita = false, emitida = false;
        int depois = -1, pecas = -1;
        double lido = -1;
        teste::naEstacao(Senha, [&](TF_ImpressaoEtiquetas& e) {
            r.textos.clear();
            produzindo(e, QStringLiteral("1005"));
            lePre(830101);
            tecla(e, Qt::Key_F9);
            // The station now holds the pre-label, but no box exists yet. The other workstation
            // uses this gap.
            lido = e.vPreEtiquetasID;
            pecas = e.AdrockSpinEdit1->value();
            const int antes = caixas(ItemPre);
            const qlonglong dela = caixaDeOutraEstacao(outra, QStringLiteral("OUTRA830101"), ItemPre, 105);
            // This row marks pre-label 830101 as used. There is no open transaction, so it is
            // visible at once when the station makes its box.
            executa(outra,
                    QStringLiteral("INSERT INTO tavro_pcp.producao_automatica (id_producao_automatica,"
                                   " id_pre_etiqueta, id_lote_entrada) VALUES"
                                   " (nextval('tavro_pcp.sq_producao_automatica'), 830101, :c)"),
                    {{QStringLiteral("c"), dela}});
            desfeita = emiteCaixa(e, ItemPre, false);
            depois = caixas(ItemPre) - antes;
            // The next box needs a pre-label of its own, here 830102, which is still free.
            lePre(830102);
            tecla(e, Qt::Key_F9);
            emitida = emiteCaixa(e, ItemPre);
        });
        outra.close();
        QVERIFY2(j.feito(), qPrintable(r.textos.join(QLatin1Char('|'))));
        // The undone box says why.
        QCOMPARE(r.textos, QStringList{TF_LeituraPreEtiqueta::MensagemJaUtilizada});
        // The station keeps the number in a double, which holds whole numbers of this size
        // exactly.
        QCOMPARE(lido, 830101.0);
        QCOMPARE(pecas, 12);
        QVERIFY(desfeita);
        QCOMPARE(depois, 1);
        QVERIFY2(ultimoMotivo().startsWith(QStringLiteral("05-")), qPrintable(ultimoMotivo()));
        QVERIFY(emitida);
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.producao_automatica a"
                                      " JOIN tavro_pcp.lote_entrada l ON l.id_lote_entrada = a.id_lote_entrada"
                                      " WHERE a.id_pre_etiqueta = 830102 AND l.nome_terminal <> 'OUTRA'"))
                     .toInt(),
                 1);
    }

    // A line that reads a pre-label per box asks for the next one after each box, until
    // the operator cancels a reading.
    void preEtiquetaAposCadaCaixa()
    {
        // Stays on after the test; the next init switches it off again.
        adm(QStringLiteral("UPDATE tavro_pcp.linha_producao SET pre_etiqueta_saida_producao = 1"));
        Respondedor r;
        Janelas j;
        // Two handlers for the same dialog are used up in the order registered. The first reads a
        // pre-label, upon which the dialog closes by itself; the second meets the dialog that
        // comes after the box and cancels it.
        j.quando(QStringLiteral("F_LeituraPreEtiqueta"),
                 [](QWidget* w) { digita(static_cast<TF_LeituraPreEtiqueta*>(w)->edtEtiqueta, PreEtiqueta(830102)); });
        // Starts as true so that only the value read from the station after the cancel can make
        // the last check pass.
        bool pediuProxima = false, automatica = true, emitida = false;
        j.quando(QStringLiteral("F_LeituraPreEtiqueta"), [&](QWidget* w) {
            pediuProxima = true;
            QTest::mouseClick(static_cast<TF_LeituraPreEtiqueta*>(w)->btnCancelar, Qt::LeftButton);
        });
        teste::naEstacao(Senha, [&](TF_ImpressaoEtiquetas& e) {
            r.textos.clear();
            produzindo(e, QStringLiteral("1005"));
            // F9 is pressed only once. The second dialog must come from the station itself when
            // the box is done.
            tecla(e, Qt::Key_F9);
            emitida = emiteCaixa(e, ItemPre);
            (void)QTest::qWaitFor([&] { return j.feito(); }, 3000);
            automatica = e.vAumomatizarLeituraPreEtiquetaSaidaProducao;
        });
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QVERIFY(emitida);
        QVERIFY(pediuProxima);
        QVERIFY(!automatica);
    }

    // On a line whose pre-labels name their order, the box goes to the pre-label's order,
    // not to the one the product's search found (another order of the day, first by
    // priority), and the selector shows it alone.
    void preEtiquetaComSuaOrdem()
    {
        adm(QStringLiteral("UPDATE tavro_pcp.linha_producao SET pre_etiqueta_id_tabela_pcp = 1"));
        // A second order of the day for the same product, with priority 0 so that the search puts
        // it first. It needs its order row, an open entry in the hours and an item, written in
        // that sequence.
        adm(QStringLiteral("INSERT INTO tavro_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, data_producao,"
                           " id_linha_producao, descricao, prioridade) VALUES (7103, 1, current_date, 1,"
                           " 'Fraldinha urgente', 0);"
                           " INSERT INTO tavro_pcp.historico_horas_tabela_pcp (id_historico_horas_tabela_pcp,"
                           " id_tabela_pcp, situacao) VALUES (7103, 7103, 'A');"
                           " INSERT INTO tavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp,"
                           " sequencial_produto, situacao, id_parametro_lote, prioridade_producao)"
                           " VALUES (710301, 7103, 105, 'A', 1501, 1)"));
        Respondedor r;
        Janelas j;
        j.quando(QStringLiteral("F_LeituraPreEtiqueta"),
                 [](QWidget* w) { digita(static_cast<TF_LeituraPreEtiqueta*>(w)->edtEtiqueta, PreEtiqueta(830102)); });
        double achada = 0, ordem = 0;
        bool emitida = false, travada = false;
        // Taken before the window opens. Only item 710104 is counted, so a box that went to the
        // wrong order would not raise it.
        const int antes = caixas(ItemPre);
        teste::naEstacao(Senha, [&](TF_ImpressaoEtiquetas& e) {
            r.textos.clear();
            produzindo(e, QStringLiteral("1005"));
            // Noted before F9: the search by product must have found 7103, or the change to the
            // order of the pre-label would prove nothing.
            achada = e.vIdTabelaPcP;
            tecla(e, Qt::Key_F9);
            ordem = e.OrdemAtual().value(QStringLiteral("id_tabela_pcp")).toDouble();
            // With the order fixed by the pre-label there is nothing left to choose, so the
            // selector holds a single entry and is disabled.
            travada = !e.cmbPrioridadeOP->isEnabled() && e.cmbPrioridadeOP->count() == 1;
            emitida = emiteCaixa(e, ItemPre);
        });
        // Counted before the clean-up, which deletes the boxes of order 7103 as well.
        const int naOutra = caixas(710301);
        // Dependent rows go first and the order last. It stands before the checks because an order
        // left here would come first in the search for product 1005 in the tests that follow.
        adm(QStringLiteral("DELETE FROM tavro_pcp.producao_automatica WHERE id_lote_entrada IN (SELECT id_lote_entrada"
                           " FROM tavro_pcp.lote_entrada WHERE id_tabela_pcp = 7103);"
                           " DELETE FROM tavro_pcp.lote_entrada WHERE id_tabela_pcp = 7103;"
                           " DELETE FROM tavro_pcp.item_tabela_pcp WHERE id_tabela_pcp = 7103;"
                           " DELETE FROM tavro_pcp.historico_horas_tabela_pcp WHERE id_tabela_pcp = 7103;"
                           " DELETE FROM tavro_pcp.tabela_pcp WHERE id_tabela_pcp = 7103"));
        QVERIFY2(j.feito(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QCOMPARE(achada, 7103.0);
        QCOMPARE(ordem, 7101.0);
        QVERIFY(travada);
        QVERIFY(emitida);
        QCOMPARE(caixas(ItemPre), antes + 1);
        QCOMPARE(naOutra, 0);
    }

    // Refused pre-labels leave the station's product as it was.
    void preEtiquetaRecusas_data()
    {
        // The text as a reader would type it, with the pieces in the last two digits. The station
        // must refuse it with the message beside it.
        QTest::addColumn<QString>("leitura");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("não existe") << PreEtiqueta(839999) << TF_LeituraPreEtiqueta::MensagemNaoExiste;
        QTest::newRow("amostra") << PreEtiqueta(830104, 8) << TF_LeituraPreEtiqueta::MensagemAmostra;
        // This pre-label belongs to order 7102, which the message has to name. The test adds it
        // itself.
        QTest::newRow("outra OP") << PreEtiqueta(830105)
                                  << TF_LeituraPreEtiqueta::MensagemOutraOrdem(QStringLiteral("7102"));
        QTest::newRow("já utilizada") << PreEtiqueta(830103, 10) << TF_LeituraPreEtiqueta::MensagemJaUtilizada;
    }
    void preEtiquetaRecusas()
    {
        QFETCH(QString, leitura);
        QFETCH(QString, mensagem);
        // On for each row of the table, though the sample row is the one it is for. init turns it
        // off before the next test.
        adm(QStringLiteral("UPDATE tavro_pcp.parametros SET utiliza_coleta_amostra_lote = 1"));
        // The row is never deleted and this code runs once per refusal, so from the second time on
        // the insert meets its own row and has to pass over it.
        adm(QStringLiteral("INSERT INTO tavro_pcp.pre_etiqueta (id_pre_etiqueta, sequencial_produto, pecas,"
                           " id_tabela_pcp) VALUES (830105, 105, 12, 7102) ON CONFLICT DO NOTHING"));
        // Pre-label 830103 is made a used one: a box of the other terminal and the row that links
        // the two.
        const qlonglong usada = caixaDeOutraEstacao(m_adm, QStringLiteral("OUTRA830103"), ItemPre, 105);
        adm(QStringLiteral("INSERT INTO tavro_pcp.producao_automatica (id_producao_automatica, id_pre_etiqueta,"
                           " id_lote_entrada) VALUES (nextval('tavro_pcp.sq_producao_automatica'), 830103, :c)"),
            {{QStringLiteral("c"), usada}});
        Respondedor r;
        Janelas j;
        QString texto;
        j.quando(QStringLiteral("F_LeituraPreEtiqueta"), [&](QWidget* w) {
            auto* d = static_cast<TF_LeituraPreEtiqueta*>(w);
            // The wait gives the refusal time to appear. The reading must still stand in the field
            // afterwards, so it is copied before Cancel closes the dialog.
            digita(d->edtEtiqueta, leitura);
            (void)QTest::qWaitFor([&] { return !r.textos.isEmpty(); }, 3000);
            texto = d->edtEtiqueta->text();
            QTest::mouseClick(d->btnCancelar, Qt::LeftButton);
        });
        QString produto;
        double pre = -1;
        teste::naEstacao(Senha, [&](TF_ImpressaoEtiquetas& e) {
            r.textos.clear();
            // Production runs on product 1001 while the pre-labels name 1005. If a refused reading
            // had been taken even in part, the product in the field would have changed.
            produzindo(e, QStringLiteral("1001"));
            tecla(e, Qt::Key_F9);
            produto = e.Edit2->text();
            pre = e.vPreEtiquetasID;
        });
        QVERIFY(j.feito());
        QCOMPARE(r.textos, QStringList{mensagem});
        QCOMPARE(texto, leitura);
        QCOMPARE(produto, QStringLiteral("1001"));
        // Zero means that no pre-label is held. The variable starts at -1, so it must really have
        // been read.
        QCOMPARE(pre, 0.0);
    }

    // A pre-label of another product while labels of this box are read: the operator keeps
    // the labels (No), so the station keeps its product and the pre-label is not taken.
    void preEtiquetaDeOutroProdutoMantemEtiquetas()
    {
        Respondedor r;
        // The responder answers questions with No here, which keeps the labels already read.
        r.pergunta = QMessageBox::No;
        Janelas j;
        j.quando(QStringLiteral("F_ImpressaoEtiquetaConferencia"), [&](QWidget* w) {
            le(w, {Etiqueta(1), Etiqueta(2)});
            QTest::keyClick(w, Qt::Key_F5);
        });
        bool aceita = true;
        QString produto;
        double pre = -1;
        std::size_t mantidas = 0;
        teste::naEstacao(Senha, [&](TF_ImpressaoEtiquetas& e) {
            r.textos.clear();
            produzindo(e, QStringLiteral("1004"));
            (void)QTest::qWaitFor([&] { return j.feito(); }, 3000);
            // Registered only after the label check has ended, so each dialog meets its own
            // handler.
            j.quando(QStringLiteral("F_LeituraPreEtiqueta"), [&](QWidget* w) {
                auto* d = static_cast<TF_LeituraPreEtiqueta*>(w);
                digita(d->edtEtiqueta, PreEtiqueta(830101));
                QTest::qWait(300);
                // Accepted would mean that the dialog closed by itself or that it holds a number.
                // The flag starts as true, so a dialog that never opened also fails the test.
                aceita = !d->isVisible() || d->vID_PreEtiqueta != 0;
                // If the station did accept the reading, the dialog is already gone and there is
                // no button to press.
                if (d->isVisible())
                    QTest::mouseClick(d->btnCancelar, Qt::LeftButton);
            });
            tecla(e, Qt::Key_F9);
            produto = e.Edit2->text();
            pre = e.vPreEtiquetasID;
            mantidas = e.etiquetaInterna.size();
        });
        QVERIFY(j.feito());
        // Only the presence of the question is required here. Without it the labels might have
        // been kept for some other reason than the operator's answer.
        QVERIFY2(r.textos.contains(QStringLiteral("Essa operação cancela todas as etiqueta lidas, deseja continuar?")),
                 qPrintable(r.textos.join(QLatin1Char('|'))));
        QVERIFY(!aceita);
        QCOMPARE(produto, QStringLiteral("1004"));
        QCOMPARE(pre, 0.0);
        // Both labels are still held, so No has cancelled nothing.
        QCOMPARE(int(mantidas), 2);
    }

    // F9 before production is started: weighing is not armed.
    void f9SemPesagem()
    {
        Respondedor r;
        teste::naEstacao(Senha, [&](TF_ImpressaoEtiquetas& e) {
            r.textos.clear();
            // Neither F1 nor a product came before, so no weighing is armed. The only reaction
            // allowed is the message, and no handler is registered because no dialog may open.
            tecla(e, Qt::Key_F9);
        });
        QCOMPARE(r.textos, QStringList{QStringLiteral("Atenção! Pesagem não esta ativa!")});
    }
};

// Supplies main with the application object the window needs. As the class is declared in this
// .cpp, its moc file is included at the end.
QTEST_MAIN(TstEstacaoConferencia)
#include "tst_estacao_conferencia.moc"
