// The checks of a box label in a label run, against the database: every check with its
// message and font size, shown in the standard message dialog in its own modal loop
// and closed there with its button; a label that fails records and prints nothing, a
// label that passes is recorded and printed.
#include "Banco.h"
#include "ImpressoraTeste.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_GeraEtiquetaTesteira.h"
#include "U_Rotinas.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

using namespace tavro;

namespace {

// "{hoje+N}" / "{hoje-N}": the server's date N days away, as the messages write it.
QString expandeDatas(QString texto, const QDate& hoje)
{
    // The sign is required by the pattern, so today itself has to be written {hoje+0}.
    static const QRegularExpression re(QStringLiteral("\\{hoje([+-]\\d+)\\}"));
    // Each replacement shifts the positions after it, so the text is matched again from its start.
    // The loop ends because a written date never matches the pattern. With 14/12/2026 as today,
    // {hoje+3} becomes 17/12/2026.
    for (auto m = re.match(texto); m.hasMatch(); m = re.match(texto))
        texto.replace(m.capturedStart(), m.capturedLength(),
                      hoje.addDays(m.captured(1).toInt()).toString(QStringLiteral("dd/MM/yyyy")));
    return texto;
}

// Changes of the label record, written "campo=valor;campo=valor" (a date as "+N" days
// from today, at midnight; "null" clears a nullable field).
void ajusta(TEtiqueta& e, const QString& ajustes, const QDate& hoje)
{
    // An empty string changes nothing, and "validaPeso=1;pesoLiquido=0" is two changes made from
    // left to right.
    for (const QString& par : ajustes.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString campo = par.section(QLatin1Char('='), 0, 0).trimmed();
        // Takes everything after the first equals sign, so a value may hold further ones:
        // "idIdioma=2 OR ID_IDIOMA = 1" reaches the record whole, as the language row needs.
        const QString v = par.section(QLatin1Char('='), 1);
        const bool b = v == QLatin1String("1");
        // Nullable fields receive the text itself and not a number, so a row can also pass on a
        // value such as 1e30 exactly as written.
        const QVariant nulo = v == QLatin1String("null") ? QVariant() : QVariant(v);
        // Worked out for every field but used only by the two dates. Text that is no number counts
        // as 0 days there, which is harmless for the other fields.
        const QDateTime dia = hoje.addDays(v.toInt()).startOfDay();
        // The names follow the members of TEtiqueta. One that matches no branch stops the program
        // at the end of the chain, so a misspelt row cannot pass by testing an unchanged label. A
        // new field needs its own branch here.
        if (campo == QLatin1String("validaPcPrdRastreabilidade"))
            e.validaPcPrdRastreabilidade = b;
        else if (campo == QLatin1String("etiquetaRetornoMateriaPrima"))
            e.etiquetaRetornoMateriaPrima = b;
        else if (campo == QLatin1String("pesoRetornoMateriaPrima"))
            e.pesoRetornoMateriaPrima = v.toDouble();
        else if (campo == QLatin1String("qtdEtiquetas"))
            e.qtdEtiquetas = v.toInt();
        else if (campo == QLatin1String("qtdPC"))
            e.qtdPC = v.toInt();
        else if (campo == QLatin1String("idItemTabelaPcp"))
            e.idItemTabelaPcp = nulo;
        else if (campo == QLatin1String("idTabelaPcp"))
            e.idTabelaPcp = nulo;
        else if (campo == QLatin1String("origemProcessoLinha"))
            e.origemProcessoLinha = v;
        else if (campo == QLatin1String("operacaoProcessoTela"))
            e.operacaoProcessoTela = v;
        else if (campo == QLatin1String("imprimeCodigoFabricaCodBar"))
            e.imprimeCodigoFabricaCodBar = b;
        else if (campo == QLatin1String("idLinhaProducao"))
            e.idLinhaProducao = v.toDouble();
        else if (campo == QLatin1String("numeroLote"))
            e.numeroLote = v.toDouble();
        else if (campo == QLatin1String("codigoProduto"))
            e.codigoProduto = v;
        else if (campo == QLatin1String("sequencialProduto"))
            e.sequencialProduto = v.toDouble();
        else if (campo == QLatin1String("validaTara"))
            e.validaTara = b;
        else if (campo == QLatin1String("tara"))
            e.tara = v.toDouble();
        else if (campo == QLatin1String("validaPeso"))
            e.validaPeso = b;
        else if (campo == QLatin1String("pesoLiquido"))
            e.pesoLiquido = v.toDouble();
        else if (campo == QLatin1String("validaQtdMinima"))
            e.validaQtdMinima = b;
        else if (campo == QLatin1String("qtdPcMinima"))
            e.qtdPcMinima = v.toInt();
        else if (campo == QLatin1String("validaQtdMaxima"))
            e.validaQtdMaxima = b;
        else if (campo == QLatin1String("qtdPcMaxima"))
            e.qtdPcMaxima = v.toInt();
        else if (campo == QLatin1String("OrdemProducaoGenerica"))
            e.OrdemProducaoGenerica = b;
        else if (campo == QLatin1String("unidadeMedidaProduto"))
            e.unidadeMedidaProduto = v;
        else if (campo == QLatin1String("validaIdiomaProduto"))
            e.validaIdiomaProduto = b;
        else if (campo == QLatin1String("idIdioma"))
            e.idIdioma = nulo;
        else if (campo == QLatin1String("validaPesoMinimoMaximo"))
            e.validaPesoMinimoMaximo = b;
        else if (campo == QLatin1String("pesoMinimo"))
            e.pesoMinimo = v.toDouble();
        else if (campo == QLatin1String("pesoMaximo"))
            e.pesoMaximo = v.toDouble();
        else if (campo == QLatin1String("validarDataValidade"))
            e.validarDataValidade = b;
        else if (campo == QLatin1String("dataProducao"))
            e.dataProducao = dia;
        else if (campo == QLatin1String("dataValidade"))
            e.dataValidade = dia;
        else if (campo == QLatin1String("utilizaRendimento"))
            e.utilizaRendimento = b;
        else if (campo == QLatin1String("producao"))
            e.producao = v.toInt();
        else if (campo == QLatin1String("idRastreioOrigem"))
            e.idRastreioOrigem = nulo;
        else
            qFatal("unknown field %s", qPrintable(campo));
    }
}

// One message as the user would have seen it: the text the dialog carries and the point size of
// its label.
struct Mensagem {
    QString texto;
    int tamanho = 0;
};

} // namespace

// Order 8001 and its item 8101 as the fixture leaves them.
const QString OrdemAberta = QStringLiteral(
    "UPDATE tavro_pcp.tabela_pcp SET situacao = 'A', data_encerramento = NULL WHERE id_tabela_pcp = 8001");
// Holds two closing-free statements' worth of state only for the item: the text has no final
// semicolon, so whoever joins it with another statement has to put one in between.
const QString ItemComoEra = QStringLiteral(
    "UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'A', quantidade_produzida = 0, quantidade_produzir = NULL, "
    "tolerancia = NULL, fator_rastreabilidade_desossa = NULL WHERE id_item_tabela_pcp = 8101");

// Each case starts from etiquetaValida, a label that passes, and spoils it through the database,
// through the record or through a second session. rodar then carries out the run and collects its
// messages. The admin connection prepares and reads the data, apart from the connections of the
// code under test. The cases gather their results first, put the database back and compare last,
// because a failed QCOMPARE returns at once and would otherwise leave its changes to the next
// case.
class TstValidacao : public QObject {
    Q_OBJECT
    QSqlDatabase adm;
    // Taken from the server in initTestCase, so the dates in the records and in the expected
    // messages follow the database's day and not this computer's.
    QDate hoje;

    // Situation of item 8101, and of order 8001 with whether it has a closing time.
    QString situacoes()
    {
        // "A/A" means both are open, "C/A" that only the item is closed, and "C/C+" that the order
        // is closed too and has its closing time.
        return valor(QStringLiteral("SELECT i.situacao || '/' || t.situacao || CASE WHEN t.data_encerramento IS NULL "
                                    "THEN '' ELSE '+' END FROM tavro_pcp.item_tabela_pcp i JOIN tavro_pcp.tabela_pcp t "
                                    "ON t.id_tabela_pcp = i.id_tabela_pcp WHERE i.id_item_tabela_pcp = 8101"))
            .toString();
    }
    // Marks where a test begins: boxes get rising numbers from a sequence, so those above this one
    // were made afterwards. On an empty table the maximum is null and becomes 0.
    qlonglong ultimaCaixa()
    {
        return valor(QStringLiteral("SELECT max(id_lote_entrada) FROM tavro_pcp.lote_entrada")).toLongLong();
    }
    // Boxes after `ultima` go, and order 8001 with its item is as the fixture left it.
    void restaura(qlonglong ultima)
    {
        // The boxes go first, since a box may name item 8102. That item exists in some cases only,
        // and deleting it where it is missing does nothing. Boxes that the simulated second
        // workstation recorded also lie above `ultima` and go with the others.
        teste::sql(adm, QStringLiteral("DELETE FROM tavro_pcp.lote_entrada WHERE id_lote_entrada > %1;"
                                       "DELETE FROM tavro_pcp.item_tabela_pcp WHERE id_item_tabela_pcp = 8102;")
                                .arg(ultima) +
                            ItemComoEra + QStringLiteral(";") + OrdemAberta);
    }
    // Puts all messages into one line, such as "Item já concluído! [35]", so a single comparison
    // covers number, order, text and font size, and a failure shows everything that appeared.
    static QString textos(const QList<Mensagem>& vistas)
    {
        QStringList t;
        for (const Mensagem& m : vistas)
            t << m.texto + QStringLiteral(" [%1]").arg(m.tamanho);
        return t.join(QStringLiteral(" | "));
    }

    // Reads on the admin connection, so it sees what other sessions have committed and not what
    // they still hold open.
    QVariant valor(const QString& sql) { return primeiroValor(adm, sql); }

    // A label of product 1001 for item 8101 of order 8001 (line 1, deboning) that
    // passes every check it asks for.
    TEtiqueta etiquetaValida(const QString& porta) const
    {
        TEtiqueta e;
        e.geraLoteEntrada = true;
        e.validaTesteira = true;
        e.imprimeTesteira = true;
        e.qtdEtiquetas = 1;
        e.idLayoutImpressao = 502;
        e.portaImpressora = porta;
        e.codigoEmpresa = 1;
        // The product is named twice, by this number and by its code: 101 goes with 1001, 102 with
        // 1002. A row that changes the product has to change both, as the yield parameter row
        // does.
        e.sequencialProduto = 101;
        e.codigoProduto = QStringLiteral("1001");
        e.unidadeMedidaProduto = QStringLiteral("KG");
        e.idLinhaProducao = 1;
        e.origemProcessoLinha = QStringLiteral("D");
        e.operacaoProcessoTela = QStringLiteral("P");
        e.idTabelaPcp = 8001;
        e.idItemTabelaPcp = 8101;
        // Lot 77 is the one initTestCase creates; 999 in the rows below stands for a lot that is
        // not there.
        e.numeroLote = 77;
        e.idParametroLote = 1;
        // Four pieces per box is what the minimum and maximum rows rely on: a minimum of 5 and a
        // maximum of 3 both refuse it.
        e.qtdPC = 4;
        // Several cases count on 20.5 kg: it passes a target of 20 kg, needs two boxes for 40 kg,
        // and is more than the 15 kg left on the traced reception.
        e.pesoLiquido = 20.5;
        e.tara = 0.5;
        e.idIdioma = 1;
        e.dataProducao = hoje.startOfDay();
        e.dataImpressa = hoje.startOfDay();
        // An expiry date at midnight today already counts as passed, so the valid label lies well
        // ahead of that.
        e.dataValidade = hoje.addDays(30).startOfDay();
        return e;
    }

    // Runs the label; every standard message it shows is read while it is on screen in
    // its own modal loop and closed with its OK button. `durante` runs once the run has
    // started (messages are still read while it runs).
    bool rodar(const TEtiqueta& e, QList<Mensagem>& mensagens, const std::function<void()>& durante = {})
    {
        bool impressa = false;
        // The dialog runs its own event loop, and the code that opened it goes on only after it
        // closes. A timer still fires inside that loop, so it can read the dialog and press the
        // button.
        QTimer leitor;
        connect(&leitor, &QTimer::timeout, this, [&] {
            QWidget* w = QApplication::activeModalWidget();
            // The dialog may still be the active one at the next tick after the click. The "lida"
            // mark makes sure that it is read and counted once.
            if (!w || w->objectName() != QLatin1String("F_MensagemPadrao") || !w->isVisible() ||
                w->property("lida").toBool())
                return;
            w->setProperty("lida", true);
            auto* lbl = w->findChild<QLabel*>(QStringLiteral("lblMsg"));
            // The text comes from a property of the dialog and only the font size from the label,
            // so the comparison does not depend on how the label shows the text.
            mensagens.append({w->property("textoMensagem").toString(), lbl->font().pointSize()});
            QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("btnOk")), Qt::LeftButton);
        });
        leitor.start(20);
        // The run object destroys itself when it is done, so a null pointer is the sign that the
        // run is over.
        QPointer<TGeraEtiquetaTesteira> t = TGeraEtiquetaTesteira::CriarEtq(e, false);
        // Connected only after the run was created: a result signalled inside CriarEtq would be
        // missed, and `impressa` would stay false.
        connect(t, &TGeraEtiquetaTesteira::terminou, this, [&](bool ok) { impressa = ok; });
        // Comes after the connection and before the wait. A callback that waits with qWaitFor
        // keeps the event loop turning, so both the run and the reading of messages go on
        // meanwhile.
        if (durante)
            durante();
        // Stopping the whole program is deliberate in effect: a run that is still alive holds a
        // connection that writes to `impressa`, a local variable that is gone once this method
        // returns.
        if (!QTest::qWaitFor([&] { return t.isNull(); }, 20000))
            qFatal("label run did not end");
        return impressa;
    }

private slots:
    void initTestCase()
    {
        teste::configurarModulo();
        DataModule_Library = new TDataModule_Library;
        adm = teste::conectarAdmin(QStringLiteral("adm"));
        // The files are applied in the order of their numbers and before the script below, which
        // updates products they create. An UPDATE that finds no row raises no error, so a wrong
        // order could go unnoticed there.
        for (const char* f : {"db/demo/10_empresa.sql", "db/demo/20_pallets.sql", "db/demo/30_etiquetas.sql"})
            teste::aplicarArquivo(adm, QString::fromLatin1(f));
        hoje = valor(QStringLiteral("SELECT current_date")).toDate();
        teste::sql(adm, QStringLiteral(R"(
INSERT INTO tavro_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, tipo_processo, codigo_fabrica)
VALUES (3, 1, 'Miúdos', 'M', '8'), (4, 1, 'Tendal', 'T', NULL);
INSERT INTO tavro_pcp.parametro_lote (id_parametro_lote, numero_lote, descricao) VALUES (1, '77', 'Lote 77');
INSERT INTO tavro_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, data_producao, id_linha_producao)
VALUES (8001, 1, current_date, 1);
INSERT INTO tavro_pcp.historico_horas_tabela_pcp (id_historico_horas_tabela_pcp, id_tabela_pcp, situacao)
VALUES (1, 8001, 'A');
INSERT INTO tavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao)
VALUES (8101, 8001, 101, 'A');
INSERT INTO tavro_ven.produto_pcp (sequencial_produto, id_idioma, descricao) VALUES (101, 1, 'PICANHA');
-- Yield: product 1002 reaches raw material 5 (made into product 1003) through group 1 and family 1.
INSERT INTO tavro_pcp.familia VALUES (1, 'Dianteiro');
INSERT INTO tavro_pcp.grupo VALUES (1, 'Cortes do dianteiro', 1);
INSERT INTO tavro_mat.almoxarifado (codigo_almoxarifado, descricao, codigo_empresa) VALUES (1, 'Produção', 1);
INSERT INTO tavro_mat.material (id_material, descricao, codigo_almoxarifado) VALUES (5, 'Dianteiro', 1), (6, 'Picanha', 1);
INSERT INTO tavro_pcp.familia_materia_prima VALUES (1, 5);
UPDATE tavro_ven.produto SET id_grupo = 1 WHERE sequencial_produto = 102;
UPDATE tavro_ven.produto SET id_material = 5 WHERE sequencial_produto = 103;
UPDATE tavro_ven.produto SET id_material = 6 WHERE sequencial_produto = 101;
INSERT INTO tavro_mat.parametro_materiais (codigo_empresa, dias_futuros_estoque) VALUES (1, 2);
-- A traced reception of product 1002 in kilograms: 30 kg received, 15 kg produced; and one ignored.
UPDATE tavro_ven.produto SET codigo_unidade_medida = 'kg' WHERE sequencial_produto = 102;
INSERT INTO tavro_mat.recepcao_produto (id_recepcao_produto, data) VALUES (1, TIMESTAMP '2026-12-01 07:00');
INSERT INTO tavro_pcp.recepcao_item_rastreado VALUES (1, 1, 102, 0), (2, 1, 102, 1);
INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, peso, id_rastreio_origem,
                                    id_item_recepcao_produto, id_tabela_pcp)
VALUES (nextval('tavro_pcp.sq_lote_entrada'), 'R1', 102, 30, 1, 1, NULL),
       (nextval('tavro_pcp.sq_lote_entrada'), 'R2', 102, 15, 1, NULL, 8001),
       (nextval('tavro_pcp.sq_lote_entrada'), 'R3', 102, 99, 2, 1, NULL);
-- Returns: product 1001 returns as piece type 1, which product 1002 is.
INSERT INTO tavro_pcp.tipo_peca VALUES (1, 'Aparas');
UPDATE tavro_ven.produto SET id_tipo_peca = 1 WHERE sequencial_produto = 102;
INSERT INTO tavro_pcp.parametros_produto_retorno (id_parametros_produto_retorno, id_parametros, sequencial_produto,
                                                  id_tipo_peca) VALUES (1, 1, 101, 1);
)"));
    }
    void cleanupTestCase()
    {
        // Any run still alive is ended before the data module it may use is deleted.
        TGeraEtiquetaTesteira::EncerrarTodas();
        delete DataModule_Library;
    }

    // Every check: what the row changes in the database (and takes back after), what it
    // changes in the label record, the messages shown with their font sizes (none: the
    // label is recorded and printed), and a statement whose value the row leaves.
    void verificacoes_data()
    {
        QTest::addColumn<QString>("preparo");
        QTest::addColumn<QString>("desfaz");
        QTest::addColumn<QString>("ajustes");
        QTest::addColumn<QStringList>("mensagens");
        QTest::addColumn<QList<int>>("tamanhos");
        QTest::addColumn<QString>("depois");
        QTest::addColumn<QString>("esperado");

        // Three deboning weighings of order 8001 on the deboning line, one on another line.
        const QString pesagens = QStringLiteral(
            "INSERT INTO tavro_pcp.desossa_pesagem (id_lote_entrada, id_tabela_pcp, id_linha_producao, peso) "
            "SELECT id_lote_entrada, 8001, CASE WHEN n < 4 THEN 1 ELSE 3 END, 100 FROM (SELECT id_lote_entrada, "
            "row_number() OVER (ORDER BY id_lote_entrada) n FROM tavro_pcp.lote_entrada WHERE sequencial_produto = 201 "
            "LIMIT 4) c");
        const QString semPesagens = QStringLiteral("DELETE FROM tavro_pcp.desossa_pesagem");
        // The first place takes the pieces asked for and the second the pieces left, so
        // excedeu.arg(4).arg(3) reads "informada (4)" and "possível(3)".
        const QString excedeu = QStringLiteral(
            "Rastreabilidade Ativada para esta OP!\r\rQuantidade de Peças informada (%1) ultrapassou a quantidade "
            "restante possível(%2) em Relação a Matéria Prima que Entrou na Produção!");
        const QString naoIniciada = QStringLiteral("Ordem de Produção não Iniciada pelo Controle de Produção!");
        // Ends the open hours entry but leaves the situation of order and item at 'A'. The rows
        // that use it therefore meet the "not started" check and not the checks of a paused item
        // or order.
        const QString pausaOrdem =
            QStringLiteral("UPDATE tavro_pcp.historico_horas_tabela_pcp SET data_fim = localtimestamp(0)");
        const QString retomaOrdem = QStringLiteral("UPDATE tavro_pcp.historico_horas_tabela_pcp SET data_fim = NULL");
        // A template for changes to item 8101: the row supplies the SET list, as in
        // item.arg("situacao = 'P'").
        const QString item = QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET %1 WHERE id_item_tabela_pcp = 8101");
        // Also reopens the order, because closing its last open item closes the order with it, and
        // one row pauses the order itself.
        const QString itemComoEra =
            item.arg(QStringLiteral("situacao = 'A', quantidade_produzida = 0, quantidade_produzir = NULL, "
                                    "tolerancia = NULL, fator_rastreabilidade_desossa = NULL")) +
            QStringLiteral(";") + OrdemAberta;
        // Read after the run and before the row's changes are taken back, so it shows what the
        // label did to the item.
        const QString situacaoItem =
            QStringLiteral("SELECT situacao FROM tavro_pcp.item_tabela_pcp WHERE id_item_tabela_pcp = 8101");
        // Weighings of order 8001 whose boxes are of product 1002 (a return piece type of 1001),
        // 30 kg, less 5 kg already returned.
        const QString retornos = QStringLiteral(
            "INSERT INTO tavro_pcp.desossa_pesagem (id_lote_entrada, id_tabela_pcp, id_linha_producao, peso) "
            "SELECT id_lote_entrada, 8001, 1, 10 FROM tavro_pcp.lote_entrada WHERE sequencial_produto = 102 "
            "ORDER BY id_lote_entrada LIMIT 3;"
            "INSERT INTO tavro_pec.entrada_desossa_retorno (id_tabela_pcp, peso_retorno) VALUES (8001, 5)");
        const QString semRetornos = semPesagens + QStringLiteral("; DELETE FROM tavro_pec.entrada_desossa_retorno");
        // The place takes the weight that is missing, not the weight asked for: 26 kg against a
        // balance of 25 kg gives 1.000.
        const QString semSaldo = QStringLiteral(
            "Atenção! Não há saldo para realizar o Retorno de Estoque. Para esta operação é necessário que exista ao "
            "menos %1Kg lançados na Entrada da Produção !");
        using L = QList<int>;
        const QStringList nada;

        // The reference row: the unchanged label has to be recorded and printed. If it fails, the
        // refusals in the other rows prove little.
        QTest::newRow("every check passes") << ""
                                            << ""
                                            << "" << nada << L{} << ""
                                            << "";
        // 1. Piece balance.
        QTest::newRow("pieces above the balance") << pesagens << semPesagens << "validaPcPrdRastreabilidade=1;qtdPC=4"
                                                  << QStringList{excedeu.arg(4).arg(3)} << L{18} << ""
                                                  << "";
        // Asking for exactly what is left is allowed, so the limit itself is included.
        QTest::newRow("pieces within the balance")
            << pesagens << semPesagens << "validaPcPrdRastreabilidade=1;qtdPC=3" << nada << L{} << ""
            << "";
        // For return labels the number of labels counts: five labels of one piece ask for 5, which
        // is what the message names, although each label alone would fit.
        QTest::newRow("return labels above the balance")
            << pesagens << semPesagens
            << "validaPcPrdRastreabilidade=1;qtdPC=1;etiquetaRetornoMateriaPrima=1;qtdEtiquetas=5"
            << QStringList{excedeu.arg(5).arg(3)} << L{18} << ""
            << "";
        // Boxes already made of 2 + 1 pieces: with a factor of 0 they count as they are.
        QTest::newRow("factor 0 counts as 1")
            << pesagens + QStringLiteral(";") + item.arg(QStringLiteral("fator_rastreabilidade_desossa = 0")) +
                   QStringLiteral(";INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, "
                                  "sequencial_produto, quantidade, id_tabela_pcp, producao) VALUES "
                                  "(nextval('tavro_pcp.sq_lote_entrada'), 'P1', 101, 2, 8001, 1), "
                                  "(nextval('tavro_pcp.sq_lote_entrada'), 'P2', 101, 1, 8001, 1)")
            << semPesagens + QStringLiteral(";DELETE FROM tavro_pcp.lote_entrada WHERE numero_caixa IN ('P1', 'P2');") +
                   itemComoEra
            << "validaPcPrdRastreabilidade=1;qtdPC=1" << QStringList{excedeu.arg(1).arg(0)} << L{18} << ""
            << "";
        // The 3 pieces already made count for only half, so at least one of the 3 entered is still
        // free. Counted whole they would use up the balance, and the label would be refused as in
        // the row before.
        QTest::newRow("factor 2 halves the pieces made")
            << pesagens + QStringLiteral(";") + item.arg(QStringLiteral("fator_rastreabilidade_desossa = 2")) +
                   QStringLiteral(";INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, "
                                  "sequencial_produto, quantidade, id_tabela_pcp, producao) VALUES "
                                  "(nextval('tavro_pcp.sq_lote_entrada'), 'P1', 101, 3, 8001, 1)")
            << semPesagens + QStringLiteral(";DELETE FROM tavro_pcp.lote_entrada WHERE numero_caixa = 'P1';") +
                   itemComoEra
            << "validaPcPrdRastreabilidade=1;qtdPC=1" << nada << L{} << ""
            << "";
        // The number 1e30 makes the balance query fail, which must end in a message and not in a
        // label let through. The star at the end compares only the start, because what follows is
        // not fixed here.
        QTest::newRow("balance that cannot be read is shown")
            << ""
            << ""
            << "validaPcPrdRastreabilidade=1;idItemTabelaPcp=1e30"
            << QStringList{QStringLiteral("Problemas ao verificar a rastreabilidade de peças da Ordem de Produção!*")}
            << L{12} << ""
            << "";
        // 2. Lines of process "T".
        QTest::newRow("T line without factory code")
            << ""
            << ""
            << "origemProcessoLinha=T;imprimeCodigoFabricaCodBar=1;idLinhaProducao=4"
            << QStringList{QStringLiteral("É necessário parametrizar o Código de Fábrica no Cadastro de Linhas de "
                                          "Produção! Linha código => 4")}
            << L{20} << ""
            << "";
        QTest::newRow("T line skips order checks")
            << ""
            << ""
            << "origemProcessoLinha=T;imprimeCodigoFabricaCodBar=1;idTabelaPcp=null;qtdPC=0" << nada << L{} << ""
            << "";
        // Lot 999 and zero pieces are both refused further down in an ordinary operation, so a
        // pass shows that RE leaves those checks out.
        QTest::newRow("RE skips order checks") << ""
                                               << ""
                                               << "operacaoProcessoTela=RE;numeroLote=999;qtdPC=0" << nada << L{} << ""
                                               << "";
        // The same proof for RP with other fields: an empty product code and a weight of 0 with
        // its check switched on.
        QTest::newRow("RP skips order checks")
            << ""
            << ""
            << "operacaoProcessoTela=RP;codigoProduto=;validaPeso=1;pesoLiquido=0" << nada << L{} << ""
            << "";
        // 3. Order, lot, product, quantities, tare, weight.
        QTest::newRow("no order") << ""
                                  << ""
                                  << "idTabelaPcp=9999"
                                  << QStringList{QStringLiteral(
                                         "Ordem de Produção não informada!\rÉ necessário Informar!")}
                                  << L{24} << ""
                                  << "";
        // No lot has the number 999, and the message is the same as if none had been entered.
        QTest::newRow("no lot") << ""
                                << ""
                                << "numeroLote=999" << QStringList{QStringLiteral("Informe o Lote!")} << L{35} << ""
                                << "";
        QTest::newRow("no product") << ""
                                    << ""
                                    << "codigoProduto=" << QStringList{QStringLiteral("Informe o Produto!")} << L{35}
                                    << ""
                                    << "";
        QTest::newRow("no pieces") << ""
                                   << ""
                                   << "qtdPC=0" << QStringList{QStringLiteral("Informe a Quantidade de Peças!")}
                                   << L{35} << ""
                                   << "";
        // The check runs on request, so the row sets its flag together with the bad value; the
        // zero weight and the piece limits work alike.
        QTest::newRow("negative tare") << ""
                                       << ""
                                       << "validaTara=1;tara=-0.1"
                                       << QStringList{QStringLiteral("Tara inválida, não pode ser negativa!")} << L{30}
                                       << ""
                                       << "";
        QTest::newRow("zero weight") << ""
                                     << ""
                                     << "validaPeso=1;pesoLiquido=0"
                                     << QStringList{QStringLiteral("Peso inválido!\rPeso 0(zerado)!")} << L{30} << ""
                                     << "";
        // The label carries 4 pieces, one fewer than the minimum of 5.
        QTest::newRow("below minimum pieces")
            << ""
            << ""
            << "validaQtdMinima=1;qtdPcMinima=5"
            << QStringList{QStringLiteral(
                   "Quantidade inferior à quantidade mínima exigida para cada caixa!\r( Mínimo: 5 )")}
            << L{20} << ""
            << "";
        // The same 4 pieces are one more than the maximum of 3.
        QTest::newRow("above maximum pieces")
            << ""
            << ""
            << "validaQtdMaxima=1;qtdPcMaxima=3"
            << QStringList{QStringLiteral(
                   "Quantidade superior à quantidade máxima permitida para cada caixa! ( Máximo: 3 )")}
            << L{20} << ""
            << "";
        // 3j. The item's state.
        QTest::newRow("item paused") << item.arg(QStringLiteral("situacao = 'P'")) << itemComoEra << ""
                                     << QStringList{QStringLiteral("Item em Pausa!")} << L{35} << ""
                                     << "";
        // Paused and concluded items give different messages. The concluded one is also what
        // itemFechadoPelaCaixa expects when a further label is asked for an item that a box has
        // closed.
        QTest::newRow("item concluded") << item.arg(QStringLiteral("situacao = 'C'")) << itemComoEra << ""
                                        << QStringList{QStringLiteral("Item já concluído!")} << L{35} << ""
                                        << "";
        // The item is still 'A' here and only its order is paused, so this row proves that the
        // order's situation is looked at as well, with a message of its own.
        QTest::newRow("order paused meanwhile")
            << QStringLiteral("UPDATE tavro_pcp.tabela_pcp SET situacao = 'P' WHERE id_tabela_pcp = 8001")
            << itemComoEra << ""
            << QStringList{QStringLiteral("Ordem de Produção inválida!\rVerifique se a OP existe e foi iniciada pelo "
                                          "controle de Produção")}
            << L{35} << ""
            << "";
        // A produced quantity on the item itself stands for production entered by hand, and such
        // an item takes no labels.
        QTest::newRow("manual production")
            << item.arg(QStringLiteral("quantidade_produzida = 2")) << itemComoEra << ""
            << QStringList{QStringLiteral("Operação não permitida! Já existe lançamento de produção manual para este "
                                          "produto 1001 e OP 8001 !")}
            << L{18} << ""
            << "";
        // 3k. Generic orders: 20 kg + 10 % = 22 kg to make.
        QTest::newRow("generic item completed: closed, label issued")
            << item.arg(QStringLiteral("quantidade_produzir = 20, tolerancia = 10")) << itemComoEra
            << "OrdemProducaoGenerica=1;pesoLiquido=22.5" << nada << L{} << situacaoItem << "C";
        // 21.9 kg stays below 20 + 10 % = 22 kg, so the label is issued and the item remains open.
        QTest::newRow("generic item not yet completed")
            << item.arg(QStringLiteral("quantidade_produzir = 20, tolerancia = 10")) << itemComoEra
            << "OrdemProducaoGenerica=1;pesoLiquido=21.9" << nada << L{} << situacaoItem << "A";
        // Reaching 22 kg exactly is enough to close the item; the target does not have to be
        // passed.
        QTest::newRow("generic item completed exactly")
            << item.arg(QStringLiteral("quantidade_produzir = 20, tolerancia = 10")) << itemComoEra
            << "OrdemProducaoGenerica=1;pesoLiquido=22" << nada << L{} << situacaoItem << "C";
        // For a product in units the box counts as 1 whatever it weighs: 1 is at least 0.5, so the
        // item closes.
        QTest::newRow("generic item by units")
            << item.arg(QStringLiteral("quantidade_produzir = 0.5")) << itemComoEra
            << "OrdemProducaoGenerica=1;unidadeMedidaProduto=U" << nada << L{} << situacaoItem << "C";
        // The box of 20.5 kg would reach the target of 20, but the expiry date of yesterday stops
        // the label afterwards. The item must not stay closed for a box that was never recorded.
        QTest::newRow("generic item left open by a later failure")
            << item.arg(QStringLiteral("quantidade_produzir = 20")) << itemComoEra
            << "OrdemProducaoGenerica=1;dataValidade=-1"
            << QStringList{QStringLiteral("Data de Validade({hoje-1}) inválida!!")} << L{20} << situacaoItem << "A";
        // The return balance is 30 - 5 = 25 kg, so 21 kg would be fine there. It is the item's
        // target of 20 kg that refuses it, and the item stays open.
        QTest::newRow("generic item exceeded by a return")
            << item.arg(QStringLiteral("quantidade_produzir = 20")) + QStringLiteral(";") + retornos
            << itemComoEra + QStringLiteral(";") + semRetornos
            << "OrdemProducaoGenerica=1;etiquetaRetornoMateriaPrima=1;pesoRetornoMateriaPrima=21"
            << QStringList{QStringLiteral("Peso do retorno Matéria-Prima, ultrapassou o item programado na OP!")}
            << L{35} << situacaoItem << "A";
        // 3l. Language.
        QTest::newRow("language missing")
            << ""
            << ""
            << "validaIdiomaProduto=1;idIdioma=2"
            << QStringList{QStringLiteral("Idioma não cadastrado para o produto selecionado!")} << L{20} << ""
            << "";
        // If the value were pasted into the statement, the added condition would find the row for
        // language 1 and the check would pass. Handled as a value it matches no language.
        QTest::newRow("language is a value, never statement text")
            << ""
            << ""
            << "validaIdiomaProduto=1;idIdioma=2 OR ID_IDIOMA = 1"
            << QStringList{QStringLiteral("Idioma não cadastrado para o produto selecionado!")} << L{20} << ""
            << "";
        QTest::newRow("language present") << ""
                                          << ""
                                          << "validaIdiomaProduto=1;idIdioma=1" << nada << L{} << ""
                                          << "";
        // 3m. Weight range.
        QTest::newRow("weight out of range")
            << ""
            << ""
            << "validaPesoMinimoMaximo=1;pesoMinimo=10;pesoMaximo=20"
            << QStringList{QStringLiteral("Peso inválido!\rDeve estar entre 10.000 Kg e 20.000 Kg")} << L{23} << ""
            << "";
        // The net weight of 20.5 kg equals the maximum, so the upper limit belongs to the range.
        QTest::newRow("weight in range") << ""
                                         << ""
                                         << "validaPesoMinimoMaximo=1;pesoMinimo=10;pesoMaximo=20.5" << nada << L{}
                                         << ""
                                         << "";
        // 4. Production date: at most 2 days ahead.
        QTest::newRow("production date too far ahead")
            << ""
            << ""
            << "validarDataValidade=1;dataProducao=3"
            << QStringList{QStringLiteral(
                   "Data de Produção({hoje+3}) inválida!!\rA maior data possível setada nos parâmetros de Materiais "
                   "(parâmetro \"Dias Futuro Estoque\") é {hoje+2}.\rAltere o parâmetro ou modifique a data de "
                   "produção na Ordem de Produção.")}
            << L{20} << ""
            << "";
        // Two days is the number in the materials parameters, and that day itself is still
        // allowed.
        QTest::newRow("production date at the limit") << ""
                                                      << ""
                                                      << "validarDataValidade=1;dataProducao=2" << nada << L{} << ""
                                                      << "";
        // 5. Expiry date: today at midnight has passed.
        QTest::newRow("expiry today") << ""
                                      << ""
                                      << "dataValidade=0"
                                      << QStringList{QStringLiteral("Data de Validade({hoje+0}) inválida!!")} << L{20}
                                      << ""
                                      << "";
        // 6, 7. Yield control.
        QTest::newRow("order not started")
            << pausaOrdem << retomaOrdem << "utilizaRendimento=1" << QStringList{naoIniciada} << L{25} << ""
            << "";
        // The same order without an open hours entry as in the row before, but operation RE does
        // not need the order to be started.
        QTest::newRow("order not started, RE")
            << pausaOrdem << retomaOrdem << "utilizaRendimento=1;operacaoProcessoTela=RE" << nada << L{} << ""
            << "";
        // Product 1001 leads to no yield parameter, so the label is refused before anything is
        // recorded.
        QTest::newRow("no yield parameter")
            << ""
            << ""
            << "utilizaRendimento=1;producao=1"
            << QStringList{QStringLiteral(
                   "Rendimento ativado!!!\rProduto 1001 não possui \"parâmetro de rendimento\" cadastrado.\rProcesso "
                   "abortado!")}
            << L{25} << ""
            << "";
        // Product 1002 gets there by way of its group 1, family 1 and raw material 5, as
        // initTestCase links them.
        QTest::newRow("yield parameter") << ""
                                         << ""
                                         << "utilizaRendimento=1;producao=1;codigoProduto=1002;sequencialProduto=102"
                                         << nada << L{} << ""
                                         << "";
        // 8. Traced reception: 30 kg received, 15 kg produced.
        QTest::newRow("traced reception exceeded")
            << ""
            << ""
            << "idRastreioOrigem=1"
            << QStringList{QStringLiteral("Atenção! Saldo a produzir insuficiente! Quantidade recepcionada: 30.00 Kg, "
                                          "Quantidade Produzida 15.00 Kg. Ordem de Recebimento 1 de 01/12/2026 ID. "
                                          "Rastreio: 1")}
            << L{18} << ""
            << "";
        // 30 kg received less 15 kg produced leaves 15 kg, and a box of exactly that weight still
        // fits.
        QTest::newRow("traced reception within") << ""
                                                 << ""
                                                 << "idRastreioOrigem=1;pesoLiquido=15" << nada << L{} << ""
                                                 << "";
        QTest::newRow("traced reception ignored") << ""
                                                  << ""
                                                  << "idRastreioOrigem=2" << nada << L{} << ""
                                                  << "";
        // 9, 10. Return labels: 30 kg of return pieces weighed, 5 kg returned.
        QTest::newRow("return, order not started")
            << pausaOrdem + QStringLiteral(";") + retornos << retomaOrdem + QStringLiteral(";") + semRetornos
            << "etiquetaRetornoMateriaPrima=1;pesoRetornoMateriaPrima=20" << QStringList{naoIniciada} << L{25} << ""
            << "";
        // 30 kg weighed less 5 kg returned leaves 25 kg, and returning all of it is allowed.
        QTest::newRow("return within its balance")
            << retornos << semRetornos << "etiquetaRetornoMateriaPrima=1;pesoRetornoMateriaPrima=25" << nada << L{}
            << ""
            << "";
        // 1025 kg against 25 kg leaves 1000 kg missing, which also fixes how the message writes
        // it: a comma for thousands and a dot before three decimals.
        QTest::newRow("return above its balance")
            << retornos << semRetornos << "etiquetaRetornoMateriaPrima=1;pesoRetornoMateriaPrima=1025"
            << QStringList{semSaldo.arg(QStringLiteral("1,000.000"))} << L{25} << ""
            << "";
        // The first message does not end the checks: the return balance is looked at as well, and
        // 26 - 25 = 1 kg is missing. Both messages must appear, in this order and each with its
        // own size.
        QTest::newRow("return fails earlier, balance still checked")
            << retornos << semRetornos << "etiquetaRetornoMateriaPrima=1;pesoRetornoMateriaPrima=26;qtdPC=0"
            << QStringList{QStringLiteral("Informe a Quantidade de Peças!"), semSaldo.arg(QStringLiteral("1.000"))}
            << L{35, 25} << ""
            << "";
    }

    // The traced reception's balance is read on the run's own connection: what the main
    // connection has written and not committed (another window's unfinished work) is
    // not part of it.
    void rastreioNaConexaoDaExecucao()
    {
        QSqlDatabase principal = Data_Base();
        QVERIFY(principal.transaction());
        // If the run counted this open box, production would stand at 15 + 10 = 25 kg, only 5 kg
        // would be left, and the 15 kg label would be refused.
        executa(principal,
                QStringLiteral("INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, "
                               "peso, id_rastreio_origem, id_tabela_pcp) "
                               "VALUES (nextval('tavro_pcp.sq_lote_entrada'), 'R9', 102, 10, 1, 8001)"));
        teste::ImpressoraTeste impressora;
        TEtiqueta e = etiquetaValida(impressora.porta());
        e.idRastreioOrigem = 1;
        e.pesoLiquido = 15; // the committed balance: 30 kg received, 15 kg produced
        QList<Mensagem> vistas;
        const bool impressa = rodar(e, vistas);
        // Rolled back before any check, so that a failing one cannot leave the main connection
        // inside a transaction for the cases that follow.
        principal.rollback();
        // Box R2 weighs 15 kg too but is of product 102, so the product is needed to find the new
        // box. Without one the maximum is null and becomes 0, which the last check catches.
        const qlonglong caixa =
            valor(QStringLiteral("SELECT max(id_lote_entrada) FROM tavro_pcp.lote_entrada WHERE peso = 15 AND "
                                 "sequencial_produto = 101"))
                .toLongLong();
        teste::sql(adm, QStringLiteral("DELETE FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = %1").arg(caixa));
        QVERIFY2(vistas.isEmpty(), qPrintable(vistas.isEmpty() ? QString() : vistas.first().texto));
        QVERIFY(impressa);
        QVERIFY(caixa > 0);
    }

    void verificacoes()
    {
        QFETCH(QString, preparo);
        QFETCH(QString, desfaz);
        QFETCH(QString, ajustes);
        QFETCH(QStringList, mensagens);
        QFETCH(QList<int>, tamanhos);
        QFETCH(QString, depois);
        QFETCH(QString, esperado);
        if (!preparo.isEmpty())
            teste::sql(adm, preparo);
        // Taken after the preparation, so boxes that a row inserts itself, such as P1 and P2, are
        // not counted as made by the run.
        const qlonglong ultima =
            valor(QStringLiteral("SELECT max(id_lote_entrada) FROM tavro_pcp.lote_entrada")).toLongLong();
        // The listener has to exist before the label is built, because its port goes into the
        // record.
        teste::ImpressoraTeste impressora;
        TEtiqueta e = etiquetaValida(impressora.porta());
        ajusta(e, ajustes, hoje);
        QList<Mensagem> vistas;
        const bool impressa = rodar(e, vistas);
        const int caixas =
            valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_lote_entrada > %1").arg(ultima))
                .toInt();
        // Has to be read before `desfaz`, which sets the item back to its initial state.
        const QString situacao = depois.isEmpty() ? QString() : valor(depois).toString();
        teste::sql(adm, QStringLiteral("DELETE FROM tavro_pcp.lote_entrada WHERE id_lote_entrada > %1").arg(ultima));
        if (!desfaz.isEmpty())
            teste::sql(adm, desfaz);

        QStringList textos;
        for (const Mensagem& m : std::as_const(vistas))
            textos << m.texto + QStringLiteral(" [%1]").arg(m.tamanho);
        // The number of messages is checked first, since the loop below uses the same index for
        // the messages seen, the messages expected and the sizes. On failure all the messages that
        // appeared are shown.
        QVERIFY2(vistas.size() == mensagens.size(), qPrintable(textos.join(QStringLiteral(" | "))));
        for (int i = 0; i < mensagens.size(); ++i) {
            const QString esperada = expandeDatas(mensagens[i], hoje).trimmed();
            // A star at the end of an expected text means that only the part before it has to
            // match.
            if (esperada.endsWith(QLatin1Char('*')))
                QVERIFY2(vistas[i].texto.startsWith(esperada.chopped(1)), qPrintable(vistas[i].texto));
            else
                QCOMPARE(vistas[i].texto, esperada);
            QCOMPARE(vistas[i].tamanho, tamanhos[i]);
        }
        if (mensagens.isEmpty()) {
            QVERIFY(impressa);
            // The valid label asks for a single one, so exactly one box and one print job must
            // exist.
            QCOMPARE(caixas, 1);
            QCOMPARE(impressora.esperar(1).size(), 1);
        } else {
            QVERIFY(!impressa);
            QCOMPARE(caixas, 0);
            // Proving that nothing was printed means waiting a little for a job that must not
            // come; the small limit keeps the many refusal rows quick.
            QVERIFY(impressora.esperar(1, 300).isEmpty());
        }
        if (!depois.isEmpty())
            QCOMPARE(situacao, esperado);
    }

    // An order item is closed by the box that reaches its one target (quantity to produce
    // plus its tolerance; boxes for products in units, else kilograms), with the box, for
    // scheduled orders (the record's flag set or not); the order is closed with its last
    // open item.
    // The next label of the item is refused.
    void itemFechadoPelaCaixa_data()
    {
        QTest::addColumn<QString>("itemPreparo");
        QTest::addColumn<QString>("ajustes");
        QTest::addColumn<bool>("outroItemAberto");
        QTest::addColumn<QString>("depoisDaSegunda"); // item/order after the second label
        // One box of 20.5 kg stays below 40 and two make 41, so the second box closes the item
        // and, as it was the last open one, the order with its closing time.
        QTest::newRow("scheduled, by weight") << "quantidade_produzir = 40"
                                              << "" << false << "C/C+";
        QTest::newRow("scheduled, flagged, by weight") << "quantidade_produzir = 40"
                                                       << "OrdemProducaoGenerica=1" << false << "C/C+";
        // The target is 1 + 50 % = 1.5 boxes: one box is not enough, the second one reaches it.
        QTest::newRow("by units with tolerance") << "quantidade_produzir = 1, tolerancia = 50"
                                                 << "unidadeMedidaProduto=U" << false << "C/C+";
        // The second label closes item 8101, but item 8102 is still open, so the order stays 'A'
        // without a closing time.
        QTest::newRow("another item still open") << "quantidade_produzir = 40"
                                                 << "" << true << "C/A";
    }
    void itemFechadoPelaCaixa()
    {
        QFETCH(QString, itemPreparo);
        QFETCH(QString, ajustes);
        QFETCH(bool, outroItemAberto);
        QFETCH(QString, depoisDaSegunda);
        const qlonglong ultima = ultimaCaixa();
        teste::sql(
            adm,
            QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET %1 WHERE id_item_tabela_pcp = 8101").arg(itemPreparo));
        if (outroItemAberto)
            teste::sql(adm, QStringLiteral("INSERT INTO tavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, "
                                           "sequencial_produto, situacao) VALUES (8102, 8001, 102, 'A')"));
        teste::ImpressoraTeste impressora;
        TEtiqueta e = etiquetaValida(impressora.porta()); // 20.5 kg
        ajusta(e, ajustes, hoje);
        // Shared by the three runs, so the comparison at the end covers all of them: the first two
        // must have stayed silent.
        QList<Mensagem> vistas;
        const bool primeira = rodar(e, vistas);
        // Read between the runs, because the state after the first label must still be "A/A";
        // looking only at the end would not show which box closed the item.
        const QString depoisDaPrimeira = situacoes();
        const bool segunda = rodar(e, vistas);
        const QString fechado = situacoes();
        // The item is closed by now in every row, so this run must be refused even where the order
        // itself is still open.
        const bool terceira = rodar(e, vistas);
        const int caixas =
            valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_lote_entrada > %1").arg(ultima))
                .toInt();
        restaura(ultima);
        // The second label has to print although its own box closes the item; only the third is
        // turned away.
        QVERIFY(primeira && segunda && !terceira);
        QCOMPARE(depoisDaPrimeira, QStringLiteral("A/A"));
        QCOMPARE(fechado, depoisDaSegunda);
        QCOMPARE(caixas, 2);
        QCOMPARE(textos(vistas), QStringLiteral("Item já concluído! [35]"));
        // Asks for three jobs within a short limit and must get two, which shows that the refused
        // label sent nothing.
        QCOMPARE(impressora.esperar(3, 300).size(), 2);
    }

    // A box that does not print is undone with what it closed: its item and order are
    // open again.
    void caixaDesfeitaReabreItem()
    {
        const qlonglong ultima = ultimaCaixa();
        teste::sql(adm, QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET quantidade_produzir = 20 "
                                       "WHERE id_item_tabela_pcp = 8101"));
        // All checks pass and the box is recorded before the printer is tried. Nothing is expected
        // to listen on port 1, so the failure comes at a point where there is something to undo.
        TEtiqueta e = etiquetaValida(QStringLiteral("tcp://127.0.0.1:1")); // 20.5 kg: reaches the target
        e.OrdemProducaoGenerica = true;
        QList<Mensagem> vistas;
        const bool impressa = rodar(e, vistas);
        const QString depois = situacoes();
        const int caixas =
            valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_lote_entrada > %1").arg(ultima))
                .toInt();
        // Takes the latest entry of the log of boxes not printed. Entries with the same time are
        // told apart by ctid, the row's place in the table.
        const QString motivo = valor(QStringLiteral("SELECT motivo FROM tavro_pcp.lote_entrada_nao_impresso "
                                                    "WHERE id_lote_entrada > %1 ORDER BY data DESC, ctid DESC LIMIT 1")
                                         .arg(ultima))
                                   .toString();
        restaura(ultima);
        QVERIFY(!impressa);
        // Only the printer's message may appear: the checks themselves had nothing to object to.
        QVERIFY2(vistas.size() == 1 && vistas[0].texto.startsWith(QStringLiteral("Problemas ao abrir")),
                 qPrintable(textos(vistas)));
        QCOMPARE(caixas, 0);
        QCOMPARE(motivo, QStringLiteral("04-Falha na impressão"));
        // The 20.5 kg box had reached the target of 20, so "A/A" shows that the closing of item
        // and order was taken back together with the box.
        QCOMPARE(depois, QStringLiteral("A/A"));
    }

    // Two workstations on one item: while the other one holds the item (recording the box
    // that completes it), this run waits for it and then refuses its box, with the item
    // check's message; nothing of it is recorded and the undo logs the motive.
    void duasEstacoesNoMesmoItem()
    {
        const qlonglong ultima = ultimaCaixa();
        teste::sql(adm, QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET quantidade_produzir = 20 "
                                       "WHERE id_item_tabela_pcp = 8101"));
        // A second session of its own is needed here: a row lock holds off other sessions, never
        // the one that took it.
        QSqlDatabase outra = teste::conectarAdmin(QStringLiteral("outra_estacao"));
        teste::ImpressoraTeste impressora;
        TEtiqueta e = etiquetaValida(impressora.porta());
        QList<Mensagem> vistas;
        bool esperou = false;
        QVERIFY(outra.transaction());
        // Locks the item's row until this transaction ends. The run is started afterwards, so it
        // is certain to meet the lock.
        executa(outra, QStringLiteral("SELECT situacao FROM tavro_pcp.item_tabela_pcp WHERE id_item_tabela_pcp = 8101 "
                                      "FOR UPDATE"));
        // The callback works while the run is under way. Had the other box been committed before
        // the start, the first check would already have refused the label and no waiting would be
        // tested.
        const bool impressa = rodar(e, vistas, [&] {
            // The run's session waits for the item's lock...
            esperou = QTest::qWaitFor(
                [&] {
                    // Exactly one session of this database waiting for a lock is taken to be the
                    // run. The result is checked later, since without a real wait the case would
                    // prove nothing.
                    return valor(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                                                "AND datname = current_database()"))
                               .toInt() == 1;
                },
                10000);
            // ...while the other workstation records the box that completes the item.
            executa(outra, QStringLiteral(
                               "INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, "
                               "peso, id_tabela_pcp, id_item_tabela_pcp, producao) VALUES "
                               "(nextval('tavro_pcp.sq_lote_entrada'), 'OUTRA', 101, 20.5, 8001, 8101, 1)"));
            // The other box of 20.5 kg reaches the target of 20, so this call closes the item, and
            // with it the order, inside the same transaction as the box.
            executa(outra, QStringLiteral("SELECT tavro_pcp.pkg_item_tabela_pcp__fechar_item_produzido(8101, 0)"));
            // The commit releases the row. Only now can the run go on, and it then reads the item
            // as closed.
            outra.commit();
        });
        // The other workstation's box is left out of the count, because it is meant to stay; only
        // a box of this run would be wrong.
        const int caixas =
            valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_lote_entrada > %1 "
                                 "AND numero_caixa <> 'OUTRA'")
                      .arg(ultima))
                .toInt();
        const QString fechado = situacoes();
        const QString motivo = valor(QStringLiteral("SELECT motivo FROM tavro_pcp.lote_entrada_nao_impresso "
                                                    "WHERE id_lote_entrada > %1 ORDER BY data DESC, ctid DESC LIMIT 1")
                                         .arg(ultima))
                                   .toString();
        restaura(ultima);
        outra.close();
        QVERIFY(esperou);
        QVERIFY(!impressa);
        QCOMPARE(textos(vistas), QStringLiteral("Item já concluído! [35]"));
        QCOMPARE(caixas, 0);
        QCOMPARE(fechado, QStringLiteral("C/C+"));
        // The logged motive is made of a number and the text of the message that was shown;
        // caixaDesfeitaReabreItem expects another number for a printer failure.
        QCOMPARE(motivo, QStringLiteral("05-Item já concluído!"));
        QVERIFY(impressora.esperar(1, 300).isEmpty());
    }

    // Two workstations on one balance: the other one records a box from it while this run
    // waits for the item or the traced reception (both boxes passed the check against the
    // balance before); under the lock this run reads the balance again, as it checked it
    // before, and refuses its box.
    void saldoConferidoSobATrava_data()
    {
        QTest::addColumn<QString>("preparo");
        QTest::addColumn<QString>("desfaz");
        QTest::addColumn<QString>("ajustes");
        QTest::addColumn<QString>("trava"); // what the other workstation holds while this run waits
        QTest::addColumn<QString>("caixaDaOutra");
        QTest::addColumn<QString>("mensagem");
        // Held by the other session in the rows where both boxes are of item 8101.
        const QString item =
            QStringLiteral("SELECT situacao FROM tavro_pcp.item_tabela_pcp WHERE id_item_tabela_pcp = 8101 FOR UPDATE");
        // Held where the other box is of item 8102. The two runs then share no item row, so this
        // row of the reception is the one they meet at.
        const QString recepcao = QStringLiteral(
            "SELECT 1 FROM tavro_pcp.recepcao_item_rastreado WHERE id_recepcao_item_rastreado = 1 FOR UPDATE");
        // The place takes the item of the other box. Its 10 kg count for reception 1, which brings
        // the production from 15 to 25 kg.
        const QString outraDoRastreio =
            QStringLiteral("INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, "
                           "peso, id_rastreio_origem, id_tabela_pcp, id_item_tabela_pcp, producao) VALUES "
                           "(nextval('tavro_pcp.sq_lote_entrada'), 'OUTRA', 102, 10, 1, 8001, %1, 1)");
        // At the first check 30 - 15 = 15 kg are free and the 10 kg fit. Once the other box is in,
        // only 5 kg are left. The 25.00 in the text proves that the balance was read again, as the
        // earlier reading would say 15.00.
        const QString semSaldoRastreio =
            QStringLiteral("Atenção! Saldo a produzir insuficiente! Quantidade recepcionada: 30.00 Kg, Quantidade "
                           "Produzida 25.00 Kg. Ordem de Recebimento 1 de 01/12/2026 ID. Rastreio: 1");
        // Needs no undo of its own in `desfaz`, because restaura deletes item 8102.
        const QString outroItem = QStringLiteral("INSERT INTO tavro_pcp.item_tabela_pcp (id_item_tabela_pcp, "
                                                 "id_tabela_pcp, sequencial_produto, situacao) VALUES "
                                                 "(8102, 8001, 102, 'A')");
        // 30 kg received, 15 kg produced: 10 kg fit, not twice.
        QTest::newRow("traced reception")
            << ""
            << ""
            << "idRastreioOrigem=1;pesoLiquido=10" << item << outraDoRastreio.arg(8101) << semSaldoRastreio;
        // The other workstation's box is of another item of the same reception: only the
        // reception's lock orders the two.
        QTest::newRow("traced reception, two items")
            << outroItem << ""
            << "idRastreioOrigem=1;pesoLiquido=10" << recepcao << outraDoRastreio.arg(8102) << semSaldoRastreio;
        // A return label draws the weight still to return (10 kg) from the reception, not
        // its box's net weight (4 kg), under the lock as before it.
        QTest::newRow("traced reception, return label")
            << "INSERT INTO tavro_pcp.desossa_pesagem (id_lote_entrada, id_tabela_pcp, id_linha_producao, peso) "
               "SELECT id_lote_entrada, 8001, 1, 10 FROM tavro_pcp.lote_entrada WHERE sequencial_produto = 102 "
               "ORDER BY id_lote_entrada LIMIT 3;"
               "INSERT INTO tavro_pec.entrada_desossa_retorno (id_tabela_pcp, peso_retorno) VALUES (8001, 5);" +
                   outroItem
            << "DELETE FROM tavro_pcp.desossa_pesagem; DELETE FROM tavro_pec.entrada_desossa_retorno"
            << "idRastreioOrigem=1;pesoLiquido=4;etiquetaRetornoMateriaPrima=1;pesoRetornoMateriaPrima=10" << recepcao
            << outraDoRastreio.arg(8102) << semSaldoRastreio;
        // Three pieces entered production: two fit, not twice.
        QTest::newRow("pieces")
            << "INSERT INTO tavro_pcp.desossa_pesagem (id_lote_entrada, id_tabela_pcp, id_linha_producao, peso) "
               "SELECT id_lote_entrada, 8001, 1, 100 FROM tavro_pcp.lote_entrada WHERE sequencial_produto = 201 "
               "ORDER BY id_lote_entrada LIMIT 3"
            << "DELETE FROM tavro_pcp.desossa_pesagem"
            << "validaPcPrdRastreabilidade=1;qtdPC=2" << item
            << "INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, peso, "
               "quantidade, id_tabela_pcp, id_item_tabela_pcp, producao) VALUES "
               "(nextval('tavro_pcp.sq_lote_entrada'), 'OUTRA', 101, 10, 2, 8001, 8101, 1)"
            << "Rastreabilidade Ativada para esta OP!\r\rQuantidade de Peças informada (2) ultrapassou a quantidade "
               "restante possível(1) em Relação a Matéria Prima que Entrou na Produção!";
    }
    // Every row follows the same course: the other session takes its lock, the run passes its
    // first check and stops at the lock, the other box is recorded and committed, and the run has
    // to refuse. In the pieces row 2 of 3 fit at first; after the other box has taken 2, only 1 is
    // left, as the message says.
    void saldoConferidoSobATrava()
    {
        QFETCH(QString, preparo);
        QFETCH(QString, desfaz);
        QFETCH(QString, ajustes);
        QFETCH(QString, trava);
        QFETCH(QString, caixaDaOutra);
        QFETCH(QString, mensagem);
        if (!preparo.isEmpty())
            teste::sql(adm, preparo);
        const qlonglong ultima = ultimaCaixa();
        // The row's name is part of the connection's name, so each row opens a connection of its
        // own and not one that an earlier row used.
        QSqlDatabase outra =
            teste::conectarAdmin(QStringLiteral("outra_saldo_") + QString::fromLatin1(QTest::currentDataTag()));
        teste::ImpressoraTeste impressora;
        TEtiqueta e = etiquetaValida(impressora.porta());
        ajusta(e, ajustes, hoje);
        QList<Mensagem> vistas;
        bool esperou = false;
        QVERIFY(outra.transaction());
        executa(outra, trava);
        const bool impressa = rodar(e, vistas, [&] {
            // The run checked the balance and waits for the item or the reception...
            esperou = QTest::qWaitFor(
                [&] {
                    return valor(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                                                "AND datname = current_database()"))
                               .toInt() == 1;
                },
                10000);
            // ...while the other workstation records its box from the same balance.
            executa(outra, caixaDaOutra);
            // Box and lock are released together, so the run cannot get the lock without also
            // seeing the new box.
            outra.commit();
        });
        const int caixas =
            valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_lote_entrada > %1 "
                                 "AND numero_caixa <> 'OUTRA'")
                      .arg(ultima))
                .toInt();
        // Deletes the other workstation's box as well, and item 8102 after it; the weighings
        // follow in `desfaz`.
        restaura(ultima);
        if (!desfaz.isEmpty())
            teste::sql(adm, desfaz);
        outra.close();
        QVERIFY(esperou);
        QVERIFY(!impressa);
        // All four rows expect the same font size, 18, the one the earlier balance checks use for
        // these messages.
        QCOMPARE(textos(vistas), mensagem + QStringLiteral(" [18]"));
        QCOMPARE(caixas, 0);
        QVERIFY(impressora.esperar(1, 300).isEmpty());
    }

    // Per-piece return labels: each label's weights are its share of the weighed totals,
    // set before the label is checked, the last one taking the rounding remainder, so
    // the boxes add up to the weighing exactly. Each box keeps the weighing with its own
    // share of the weights and the same frame.
    void retornoPorPecaSomaOPeso()
    {
        const qlonglong ultima = ultimaCaixa();
        teste::ImpressoraTeste impressora;
        TEtiqueta e = etiquetaValida(impressora.porta());
        e.etiquetaRetornoMateriaPrima = true;
        e.qtdEtiquetas = 4;
        e.qtdPC = 1;
        e.pesoLiquido = 2.5; // per-label values as rounded by the caller: overridden by the shares
        e.tara = 0.1;
        // The totals agree with each other: 10.001 net and 0.402 tare make 10.403 gross, and the
        // tare is 0.101 of packaging and 0.301 of box. None of them divides evenly by 4 at three
        // decimals.
        e.totalRetorno.pesoLiquido = 10.001;
        e.totalRetorno.pesoBruto = 10.403;
        e.totalRetorno.tara = 0.402;
        e.totalRetorno.taraEmbalagem = 0.101;
        e.totalRetorno.taraCaixa = 0.301;
        e.pesoRetornoMateriaPrima = 10.001;
        e.qtdeEtiquetaRetorno = 4;
        // The weight range is checked on each label's share: the last one (2.501) is in.
        e.validaPesoMinimoMaximo = true;
        // The range is so narrow that only the shares 2.500 and 2.501 fit. The total of 10.001 kg
        // would be refused, so a pass shows that the check looks at the single label.
        e.pesoMinimo = 2.5;
        e.pesoMaximo = 2.501;
        e.evidenciaPesagem.origem = QStringLiteral("BALANCA");
        // The literal is split after \x02 because the digits that follow would be read as part of
        // the escape. The length is given in full: 1 start byte, 12 digits, \x03 and the carriage
        // return make 15.
        e.evidenciaPesagem.quadro = QByteArray("\x02"
                                               "010403000402\x03\r",
                                               15);
        e.evidenciaPesagem.pesoBruto = 10.403;
        e.evidenciaPesagem.tara = 0.402;
        e.evidenciaPesagem.pesoLiquido = 10.001;
        QList<Mensagem> vistas;
        const bool impressa = rodar(e, vistas);
        // The left join keeps a box that has no weighing in the result, where its empty values
        // turn into 0.000 and fail the comparison; an inner join would drop the box. The order by
        // number puts the label with the remainder last.
        QSqlQuery q = executa(adm, QStringLiteral("SELECT l.peso, l.tara_total, l.tara_embalagem, l.tara_caixa, "
                                                  "p.peso_liquido, p.peso_bruto, p.tara, p.quadro "
                                                  "FROM tavro_pcp.lote_entrada l "
                                                  "LEFT JOIN tavro_pcp.lote_entrada_pesagem p USING (id_lote_entrada) "
                                                  "WHERE l.id_lote_entrada > %1 ORDER BY l.id_lote_entrada")
                                       .arg(ultima));
        QStringList linhas;
        // A set keeps equal frames once, so comparing it with a set of one proves that all the
        // boxes carry the same frame.
        QSet<QByteArray> quadros;
        while (q.next()) {
            QStringList c;
            // The first seven columns are weights, written with three decimals to be compared as
            // text; the eighth holds the bytes of the frame.
            for (int i = 0; i < 7; ++i)
                c << QString::number(q.value(i).toDouble(), 'f', 3);
            linhas << c.join(QLatin1Char(' '));
            quadros << q.value(7).toByteArray();
        }
        // The database does the adding, so no rounding of doubles in the test can hide or cause a
        // difference of a gram.
        const QString somas =
            valor(
                QStringLiteral("SELECT sum(l.peso) || ' ' || sum(l.tara_total) || ' ' || sum(l.tara_embalagem) || ' ' "
                               "|| sum(l.tara_caixa) || ' ' || sum(p.peso_liquido) || ' ' || sum(p.peso_bruto) || ' ' "
                               "|| sum(p.tara) FROM tavro_pcp.lote_entrada l LEFT JOIN tavro_pcp.lote_entrada_pesagem "
                               "p USING (id_lote_entrada) WHERE l.id_lote_entrada > %1")
                    .arg(ultima))
                .toString();
        restaura(ultima);
        QVERIFY2(vistas.isEmpty(), qPrintable(textos(vistas)));
        QVERIFY(impressa);
        // A quarter of 10.001 is 2.50025, rounded to 2.500; three of these make 7.500 and leave
        // 2.501 for the last label. The tare leaves 0.402 - 0.300 = 0.102 in the same way. In each
        // line the gross weight is net plus tare, so the last one has 2.501 + 0.102 = 2.603.
        QCOMPARE(
            linhas,
            (QStringList{"2.500 0.100 0.025 0.075 2.500 2.600 0.100", "2.500 0.100 0.025 0.075 2.500 2.600 0.100",
                         "2.500 0.100 0.025 0.075 2.500 2.600 0.100", "2.501 0.102 0.026 0.076 2.501 2.603 0.102"}));
        // These are the totals of the weighing again, so nothing was lost or added by splitting
        // it.
        QCOMPARE(somas, QStringLiteral("10.001 0.402 0.101 0.301 10.001 10.403 0.402"));
        QCOMPARE(quadros, (QSet<QByteArray>{e.evidenciaPesagem.quadro}));
        QCOMPARE(impressora.esperar(4).size(), 4);
    }
};

QTEST_MAIN(TstValidacao)
#include "tst_validacao.moc"
