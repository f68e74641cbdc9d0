// Label inquiry: every kind of operation in a box's history with its status and colour,
// the market of a box from its quarters, and the four origins of its traceability.
#include "Banco.h"
#include "Modulo.h"
#include "ModuloDemo.h"
#include "Roteiro.h"
#include "TesteBanco.h"
#include "U_ConsultaEtiqueta.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

using namespace tavro;

namespace {
// Registers and one box per kind of movement. Boxes 0000980xxx; products 901 bone-in,
// 902 boneless, 903 offal; order 9001 (deboning, boxes printed on 2026-12-10), 9002 (offal).
const char* const Fixture = R"(
INSERT INTO tavro_ven.produto (sequencial_produto, codigo_produto, descricao, sequencial_linha, classificacao) VALUES
    (901, '9001', 'DIANTEIRO COM OSSO', 1, 'CCO'), (902, '9002', 'ACEM DESOSSADO', 1, NULL), (903, '9003', 'FIGADO', 1, 'MIU');
INSERT INTO tavro_pec.destino_abate (id_destino_abate, descricao, sigla) VALUES
    (21, 'Mercado Interno', 'MI'), (22, 'Chile', 'CHL'), (23, 'União Europeia', 'UE');
INSERT INTO tavro_fin.fornecedor VALUES (7, 'Frigorífico Vale Verde', '1234'), (8, 'Quartos do Sul', NULL);
INSERT INTO tavro_mat.almoxarifado (codigo_almoxarifado, descricao, codigo_empresa) VALUES (1, 'Câmaras', 1), (2, 'Loja', 1);
INSERT INTO tavro_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, data_producao) VALUES (9001, 1, '2026-12-10'), (9002, 1, '2026-12-09');
INSERT INTO tavro_fis.nota_fiscal_entrada VALUES (61, 'NFe', 4455, '2', 'Compra de Quartos', 7);
INSERT INTO tavro_ven.pedido (id_pedido, codigo_cliente, categoria, data_faturamento) VALUES
    (801, 10, 'Venda', TIMESTAMP '2026-12-12 10:00'), (802, 11, 'Armazém Geral', TIMESTAMP '2026-12-12 11:00');
INSERT INTO tavro_fis.nota_fiscal (id_nota_fiscal, numero, serie, id_pedido, data_criacao, armazenagem, data_cancelamento) VALUES
    (71, 5001, '1', 801, NULL, 0, TIMESTAMP '2026-12-12 15:30:00'), (72, 5002, '1', 802, TIMESTAMP '2026-12-12 12:00', 1, NULL);
INSERT INTO tavro_mat.recepcao_produto (id_recepcao_produto, codigo_fornecedor, id_nota_fiscal_entrada, id_nota_fiscal) VALUES
    (41, NULL, 61, NULL), (42, 8, NULL, NULL), (43, NULL, NULL, 71);
INSERT INTO tavro_ven.devolucao (id_devolucao, numero_bo, id_nota_fiscal, codigo_cliente) VALUES (51, 'BO-17', 71, NULL);
INSERT INTO tavro_mat.requisicao_produto VALUES (31, TIMESTAMP '2026-12-11 09:00', 'ALMOXARIFE');
INSERT INTO tavro_mat.requisicao_produto_item VALUES (311, 31);
INSERT INTO tavro_mat.inventario VALUES (21, 1, TIMESTAMP '2026-12-11 18:00');
INSERT INTO tavro_pcp.motivo_desclassificacao VALUES (1, 'Hematoma'), (2, 'Contusão'), (3, 'Gordura amarela');
INSERT INTO tavro_mat.transformacao_produto VALUES (11, TIMESTAMP '2026-12-11 08:00', NULL, 2, 103, 12);
INSERT INTO tavro_pec.lote_abate (id_lote_abate, data_abate, codigo_empresa, id_destino_abate, propriedade_rural, cidade) VALUES
    (601, '2026-12-08', 1, 21, 'Fazenda Boa Vista', 'Pirapó'), (602, '2026-12-08', 1, 22, NULL, NULL),
    (603, '2026-12-09', 1, NULL, 'Sítio Três Irmãos', NULL), (604, '2026-12-09', 1, NULL, NULL, NULL),
    (605, '2026-12-09', 2, NULL, NULL, NULL);
INSERT INTO tavro_pec.carcaca_pesagem VALUES (6011, 601, 250, 23, 22), (6021, 602, 240, NULL, NULL),
    (6031, 603, 230, 23, NULL), (6032, 603, 220, 21, NULL), (6051, 605, 210, 21, NULL);

INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, data_impressa, sequencial_produto, peso,
                                    id_tabela_pcp, id_recepcao_produto, id_devolucao, id_requisicao_produto_item, procedencia) VALUES
    (98001, '0000980001', '2026-12-10', '2026-12-10', 101, 20, NULL, 41, NULL, NULL, NULL),
    (98002, '0000980002', '2026-12-10', '2026-12-10', 101, 20, NULL, 42, NULL, NULL, NULL),
    (98003, '0000980003', '2026-12-13', '2026-12-13', 101, 20, NULL, 43, NULL, NULL, NULL),
    (98004, '0000980004', '2026-12-13', '2026-12-13', 101, 20, NULL, NULL, 51, NULL, NULL),
    (98005, '0000980005', '2026-12-10', '2026-12-10', 101, 20, NULL, NULL, NULL, 311, NULL),
    (98006, '0000980006', '2026-12-10', '2026-12-10', 101, 20, NULL, NULL, NULL, NULL, NULL),
    (98007, '0000980007', '2026-12-10', '2026-12-10', 101, 20, NULL, NULL, NULL, NULL, NULL),
    (98008, '0000980008', '2026-12-10', '2026-12-10', 101, 20, NULL, NULL, NULL, NULL, NULL),
    (98009, '0000980009', '2026-12-08', '2026-12-08', 901, 60, NULL, NULL, NULL, NULL, NULL),
    (98010, '0000980010', '2026-12-08', '2026-12-08', 901, 55, NULL, NULL, NULL, NULL, 23),
    (98011, '0000980011', '2026-12-10', '2026-12-10', 101, 20, NULL, NULL, NULL, NULL, NULL),
    (98012, '0000980012', '2026-12-10', '2026-12-10', 902, 25, 9001, NULL, NULL, NULL, NULL),
    (98013, '0000980013', '2026-12-10', '2026-12-10', 903, 10, 9002, NULL, NULL, NULL, NULL),
    (98014, '0000980014', '2026-12-09', '2026-12-09', 901, 70, NULL, 41, NULL, NULL, NULL);
INSERT INTO tavro_pcp.lote_entrada_estorno (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso,
                                            codigo_almoxarifado, data_estorno, usuario_estorno, id_recepcao_produto, id_devolucao) VALUES
    (98101, '0000981001', '2026-12-10', 101, 20, 1, TIMESTAMP '2026-12-11 07:00', 'SUPERVISOR', 42, NULL),
    (98102, '0000981002', '2026-12-10', 101, 20, 1, TIMESTAMP '2026-12-11 07:00', 'SUPERVISOR', NULL, 51);
INSERT INTO tavro_mat.inventario_caixa_cancelada VALUES (21, 98006);
INSERT INTO tavro_mat.movimento_saida (id_lote_entrada, tipo, data, usuario, codigo_almoxarifado) VALUES
    (98007, 'C', TIMESTAMP '2026-12-11 10:00', 'ESTOQUISTA', 1), (98007, 'T', TIMESTAMP '2026-12-11 11:00', 'ESTOQUISTA', 1);
INSERT INTO tavro_pcp.expedicao_caixa (id_lote_entrada, id_pedido, data, usuario) VALUES
    (98008, 802, TIMESTAMP '2026-12-12 08:00', 'OPERADOR'), (98003, 801, TIMESTAMP '2026-12-12 08:00', 'OPERADOR');
-- Box 98009 (bone-in quarter, lots 601 band 2 and 602) is deboned into order 9001 on the 10th.
INSERT INTO tavro_pcp.quarteio (id_lote_entrada, id_carcaca_pesagem, id_lote_abate, banda, peso) VALUES
    (98009, 6011, 601, 2, 30), (98009, 6021, 602, 1, 20), (98009, 6011, 601, 1, 10);
INSERT INTO tavro_pcp.quarteio (id_lote_entrada, id_carcaca_pesagem, id_lote_abate, banda, peso, estornado) VALUES
    (98009, 6031, 603, 1, 99, 1);
INSERT INTO tavro_pcp.desossa_pesagem (id_lote_entrada, id_tabela_pcp, peso, data, data_movimentacao, usuario) VALUES
    (98009, 9001, 58.5, TIMESTAMP '2026-12-10 06:30', TIMESTAMP '2026-12-10 06:31', 'DESOSSA'),
    (98014, 9001, 68, TIMESTAMP '2026-12-10 06:40', NULL, 'DESOSSA');
INSERT INTO tavro_pcp.desclassificacao_quarto (id_lote_entrada, id_motivo_desclassificacao, data) VALUES
    (98010, 1, TIMESTAMP '2026-12-09 08:00'), (98010, 3, TIMESTAMP '2026-12-09 15:00'), (98010, 2, TIMESTAMP '2026-12-10 08:00'),
    (98009, 2, TIMESTAMP '2026-12-08 09:00'); -- the day 98009 was produced
INSERT INTO tavro_mat.transformacao_produto_caixa VALUES (11, 98011);
)";

struct Caso {
    const char* caixa;
    // The whole list is compared, so a missing row, an extra row or a wrong order fails the case
    // as much as a wrong name does.
    QStringList operacoes; // newest first
    const char* status;
    // Compared with the "cor" property of the status panel. In the cases below 1 goes with
    // cancelled and excluded boxes, 2 with boxes requisitioned, stored, consumed or declassified,
    // and 0 with received, returned and reclassified ones.
    int cor;
    // Completes the field name: 4 reads the field linha_4 of row 0.
    int linha; // a line of the newest row, 1..6
    const char* texto;
};
} // namespace

class TstConsultaEtiqueta : public QObject {
    Q_OBJECT
    QSqlDatabase adm;

    // Collects one column over every row as text, in the order of the model, so that a single
    // comparison checks the number of rows, their order and their values.
    static QStringList coluna(const ModeloRegistros* m, const char* nome)
    {
        QStringList r;
        for (int i = 0; i < m->rowCount(); ++i)
            r << m->registro(i).value(QString::fromLatin1(nome)).toString();
        return r;
    }

private slots:
    // The fixture refers to product 101 and to clients 10 and 11 without inserting them, so the
    // demo plant has to be in the database before it runs. It goes in once for all tests, and what
    // one test changes is still there for the next.
    void initTestCase()
    {
        QVERIFY(teste::moduloComPlantaDemo(adm));
        // The SQL holds accented text that is later compared letter by letter, so it must be read
        // as UTF-8.
        teste::sql(adm, QString::fromUtf8(Fixture));
    }
    void cleanupTestCase() { modulo::LibExit(); }

    // One box per kind of operation; the newest row gives the status and its colour.
    void historicoPorOperacao()
    {
        // Boxes from a reception or a return start their history with that row; the others start
        // with Produção. Reception 41 names no supplier, so supplier 7 comes from its entry
        // invoice, while 42 has a supplier and no invoice, so its category stays blank. Box 980007
        // also has a 'T' movement an hour after its 'C' one, and that adds no row. Order 802 is
        // for storage, so its invoice gives Enviada Para Armazenagem instead of Faturamento. The
        // declassification of 980009 falls on its production day and still stands above Produção.
        const Caso casos[] = {
            {"0000980001", {"Recepção"}, "Recepcionada", 0, 1, "Nota Fiscal: NFe 4455 Série: 2"},
            {"0000980001", {"Recepção"}, "Recepcionada", 0, 3, "Fornecedor: 7 - Frigorífico Vale Verde"},
            {"0000980002", {"Recepção"}, "Recepcionada", 0, 2, "Categoria: "},
            {"0000980002", {"Recepção"}, "Recepcionada", 0, 4, "Recepção Nro: 42"},
            {"0000980003",
             {"Recepção - NFe Cancelada", "Faturamento", "Expedição"},
             "Recepcionada",
             0,
             5,
             "Data Cancelamento: 12/12/2026 15:30:00"},
            {"0000980003",
             {"Recepção - NFe Cancelada", "Faturamento", "Expedição"},
             "Recepcionada",
             0,
             3,
             "Cliente: 10 - Supermercados Serra Azul S.A."},
            {"0000980004", {"Devolução"}, "Devolvida", 0, 4, "B.O.: BO-17"},
            {"0000980004", {"Devolução"}, "Devolvida", 0, 1, "Nota Fiscal: 5001 Série: 1"},
            {"0000980005", {"Requisição", "Produção"}, "Requisitada", 2, 2, "Usuário: ALMOXARIFE"},
            {"0000980006", {"Cancelada em Inventário", "Produção"}, "Cancelada", 1, 1, "Nro Inventário: 21"},
            {"0000980007", {"Cancelada", "Produção"}, "Cancelada", 1, 1, "Usuário Cancelamento: ESTOQUISTA"},
            {"0000980008",
             {"Enviada Para Armazenagem", "Expedição", "Produção"},
             "Armazenada",
             2,
             4,
             "Pedido Nro: 802"},
            {"0000980009",
             {"Consumo em O.P.", "Desclassificação Quartos", "Produção"},
             "Consumida Produção",
             2,
             6,
             "Data Movimentação: 10/12/2026 06:31:00"},
            {"0000980010",
             {"Desclassificação Quartos", "Desclassificação Quartos", "Produção"},
             "Quarto Desclassificado",
             2,
             1,
             "Motivo - Contusão"},
            {"0000980011", {"Reclassificação", "Produção"}, "Reclassificado", 0, 5, "Quantidade de Peças: 12"},
            {"0000981001",
             {"Excluída - Recepção de Produtos", "Recepção"},
             "Excluída",
             1,
             4,
             "Fornecedor: 8 - Quartos do Sul"},
            {"0000981002", {"Excluída - Devolução Física", "Devolução"}, "Excluída", 1, 3, "B.O.: BO-17"},
        };
        // One window serves all cases, so each search must replace the history, the status and the
        // colour left by the box before it.
        TF_ConsultaEtiqueta c;
        for (const Caso& k : casos) {
            const QString caixa = QString::fromLatin1(k.caixa);
            c.edtCodBar->setText(caixa);
            // The search button is called with the bare ten-digit box number, which it takes as it
            // stands. A complete label is not needed here.
            c.btnLocalizarClick();
            QCOMPARE(coluna(c.Q_Operacoes, "operacao"), k.operacoes);
            QCOMPARE(c.pnlStatus->text(), QString::fromUtf8(k.status));
            QCOMPARE(c.pnlStatus->property("cor").toInt(), k.cor);
            // The row at index 0 is the newest, the same one that decides the status text and
            // colour checked just above.
            QCOMPARE(c.Q_Operacoes->registro(0).value(QStringLiteral("linha_%1").arg(k.linha)).toString(),
                     QString::fromUtf8(k.texto));
        }
        // Invoice without creation date: the order's invoicing date; a storage invoice one second after its invoice.
        c.edtCodBar->setText(QStringLiteral("0000980003"));
        c.btnLocalizarClick();
        // Row 1 is Faturamento. Invoice 71 has a null creation date, so the 10:00 comes from order
        // 801; that time also places the row above the shipping of 08:00.
        QCOMPARE(c.Q_Operacoes->registro(1).value(QStringLiteral("data_operacao")).toDateTime(),
                 QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
        c.edtCodBar->setText(QStringLiteral("0000980008"));
        c.btnLocalizarClick();
        // Invoice 72 was created at 12:00:00 and its storage row must read 12:00:01.
        QCOMPARE(c.Q_Operacoes->registro(0).value(QStringLiteral("data_operacao")).toDateTime(),
                 QDateTime(QDate(2026, 12, 12), QTime(12, 0, 1)));
        // Declassification: one row per day, a line per reason, unused lines blank.
        c.edtCodBar->setText(QStringLiteral("0000980010"));
        c.btnLocalizarClick();
        // Box 980010 has reasons 1 and 3 on the 9th, at 08:00 and 15:00, and reason 2 on the 10th.
        // Row 0 is therefore the 10th with Contusão alone, and row 1 is the 9th with two lines
        // filled.
        const QSqlRecord dia = c.Q_Operacoes->registro(1);
        // The unused third line is one space, not an empty text, and the comparison tells the two
        // apart.
        QCOMPARE((QStringList{dia.value(QStringLiteral("linha_1")).toString(),
                              dia.value(QStringLiteral("linha_2")).toString(),
                              dia.value(QStringLiteral("linha_3")).toString()}),
                 (QStringList{"Motivo - Hematoma", "Motivo - Gordura amarela", " "}));
        // The sequence counts from the oldest row, so the newest row carries the number of
        // operations: 3, 2, 1 from the top down.
        QCOMPARE(coluna(c.Q_Operacoes, "sequencia_operacao"), (QStringList{"3", "2", "1"}));
    }

    // The market: the box's own origin, else the highest final destination of its live quarters
    // (band 1: the carcass's destination; band 2: its band-2 destination, else the carcass's; else the lot's).
    void habilitacao()
    {
        // Box 980010 carries its own origin 23 and has no quarters, which gives UE at once. Box
        // 980009 has no origin of its own: its live quarters lead to 23 (carcass 6011, band 1), 22
        // (the same carcass, band 2) and 22 (lot 602), and the highest, 23, is UE. Box 980001 has
        // neither an origin nor quarters, so its market is empty.
        TF_ConsultaEtiqueta c;
        const struct {
            const char* caixa;
            const char* sigla;
        } casos[] = {{"0000980010", "UE"}, {"0000980009", "UE"}, {"0000980001", ""}};
        for (const auto& k : casos) {
            c.edtCodBar->setText(QString::fromLatin1(k.caixa));
            c.btnLocalizarClick();
            QCOMPARE(c.Q_LoteEntrada.value(QStringLiteral("habilitacao")).toString(), QString::fromLatin1(k.sigla));
        }
        // Carcass 6011 now goes to MI on both bands: band 2 falls back to the carcass's destination, the
        // lot of 602 (no destination on its weighing) gives CHL, and the reversed quarter of 603 (UE) does not count.
        teste::sql(adm, QStringLiteral(
                            "UPDATE tavro_pec.carcaca_pesagem SET procedencia_final = 21, procedencia_final_b = NULL "
                            " WHERE id_carcaca_pesagem = 6011"));
        // The query keeps its earlier result until a new search, so the box has to be looked up
        // again after the data changed under it.
        c.edtCodBar->setText(QStringLiteral("0000980009"));
        c.btnLocalizarClick();
        QCOMPARE(c.Q_LoteEntrada.value(QStringLiteral("habilitacao")).toString(), QStringLiteral("CHL"));
        // Lot 602 was the last live source of 22. With it on 21 too, all live quarters agree on
        // MI. Had the reversed quarter of carcass 6031 counted, the answer would be UE in both
        // steps.
        teste::sql(adm,
                   QStringLiteral("UPDATE tavro_pec.lote_abate SET id_destino_abate = 21 WHERE id_lote_abate = 602"));
        // The box number is still in the field, so the search is simply run again. The
        // destinations changed in this test stay changed, which the next test can bear because its
        // rows show farms, lots and weights but no market.
        c.btnLocalizarClick();
        QCOMPARE(c.Q_LoteEntrada.value(QStringLiteral("habilitacao")).toString(), QStringLiteral("MI"));
    }

    // Traceability of bone-in, boneless, offal and received quarters.
    void rastreabilidade()
    {
        // For 980009, lot 601 gives 30 + 10 = 40 and lot 602 gives 20, while the reversed 99 of
        // lot 603 is left out. Box 980012 adds the received quarter 980014 with the 68 weighed at
        // deboning, not its box weight of 70, and with reception 41 in the lot column. For offal,
        // order 9002 is of the 9th and company 1: lot 603 gives 230 + 220 = 450, lot 604 has no
        // weighings and lot 605 belongs to company 2.
        const struct {
            const char* caixa;
            QStringList linhas; // "date | lot | origin | weight"
        } casos[] = {
            // Bone-in: its own live quarters, summed per lot.
            {"0000980009",
             {"08/12/2026|601|Fazenda Boa Vista - Lote 601 - Pirapó|40,000", "08/12/2026|602|Lote 602|20,000"}},
            // Boneless without quarters of its own: quarters deboned for the orders printed on its date, and the
            // supplier's quarters deboned into its order.
            {"0000980012",
             {"08/12/2026|601|Fazenda Boa Vista - Lote 601 - Pirapó|40,000", "08/12/2026|602|Lote 602|20,000",
              "09/12/2026|41|7 - Frigorífico Vale Verde - SIF: 1234|68,000"}},
            // Offal: lots of the order's date and company that have carcass weighings.
            {"0000980013", {"09/12/2026|603|Sítio Três Irmãos - Lote 603|450,000"}},
        };
        TF_ConsultaEtiqueta c;
        for (const auto& k : casos) {
            c.edtCodBar->setText(QString::fromLatin1(k.caixa));
            c.btnLocalizarClick();
            // Declared inside the loop so that each box starts with an empty list. If the details
            // window did not open, the comparison below would fail instead of passing on the rows
            // of the box before.
            QStringList linhas;
            teste::Roteiro r;
            // The answer has to be scripted before the button is pressed, since the rows are read
            // while the details window is open. The cast relies on the window of this name being a
            // TF_ConsultaEtiquetaDetalhe.
            r.espera(QStringLiteral("F_ConsultaEtiquetaDetalhe"), [&linhas](QWidget* w) {
                const auto* m = static_cast<TF_ConsultaEtiquetaDetalhe*>(w)->Q_LoteEntradaDetalhe;
                for (int i = 0; i < m->rowCount(); ++i) {
                    // The first four columns are read as displayed text, not as raw values, so the
                    // date format and the decimal comma with three places (40,000) are checked as
                    // well.
                    QStringList campos;
                    for (int col = 0; col < 4; ++col)
                        campos << m->texto(i, col);
                    linhas << campos.join(QLatin1Char('|'));
                }
                return 0;
            });
            c.B_DetalhesEtiquetaClick();
            QCOMPARE(r.verificar(), QString());
            QCOMPARE(linhas, k.linhas);
        }
        // A received box (no order, no quarters) has no details, not even on a day of deboning.
        c.edtCodBar->setText(QStringLiteral("0000980001"));
        // This box is dated the 10th, the day quarters were deboned into order 9001. Choosing
        // quarters by date alone would wrongly give it the details of 980012.
        c.btnLocalizarClick();
        teste::Roteiro r;
        r.espera(QStringLiteral("Etiqueta informada não possui detalhes!"), QMessageBox::Ok);
        c.B_DetalhesEtiquetaClick();
        QCOMPARE(r.verificar(), QString());
    }

    // The weighing kept with a box, found by reading its label into the window: where the
    // weight came from, the scale, the weights, the stability, when, and the frame as
    // received with its control bytes shown as <XX>; a box without one says so.
    void pesagemDaCaixa()
    {
        // Both boxes weigh 18.25, but only 98020 gets a weighing row, whose gross 18.65 less tare
        // 0.4 gives that same net weight. Box 98021 stands for a box whose weight has no record.
        teste::sql(
            adm,
            QStringLiteral("INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, "
                           "data_impressa, sequencial_produto, peso) VALUES "
                           "(98020, '0000980020', '2026-12-14', '2026-12-14', 101, 18.25), "
                           "(98021, '0000980021', '2026-12-14', '2026-12-14', 101, 18.25);"
                           "INSERT INTO tavro_pcp.lote_entrada_pesagem (id_lote_entrada, origem, quadro, marca, porta, "
                           "peso_bruto, tara, peso_liquido, estabilidade, leituras_iguais, data_leitura) VALUES "
                           "(98020, 'BALANCA', decode('022b303031382e3635306b67030d3c', 'hex'), 'TOLEDO', "
                           "'/dev/ttyS3', 18.65, 0.4, 18.25, 'CARACTERE', 0, TIMESTAMP '2026-12-14 08:30:01.250')"));
        // Declared before the inquiry window that takes it as parent, so it is destroyed after it.
        // In the reverse order the parent would delete a child that lives on the stack.
        auto janela = teste::janelaPallet();
        TF_ConsultaEtiqueta c(janela.get());
        c.show();
        // The visibility check below can only hold once the window itself is on screen, because a
        // child of a hidden window counts as not visible.
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        QVERIFY(c.cbCodBarManual->isChecked()); // a keyboard station
        // Types the full label of the box and presses Enter, so the reading passes through the key
        // handling of the field. The other tests set the text and call the search directly.
        const auto ler = [&](const QString& numero) {
            c.edtCodBar->setFocus();
            QTest::keyClicks(c.edtCodBar, teste::etiqueta(numero));
            QTest::keyClick(c.edtCodBar, Qt::Key_Return);
        };
        QVERIFY(teste::achar<QWidget>(&c, "gbPesagem"));
        // Every label is looked up once by its object name first. The texto helper below uses the
        // pointer without checking it, so a missing label has to end the test here, with its name
        // in the message.
        for (const char* nome : {"lblPesagemOrigem", "lblPesagemBalanca", "lblPesagemPesos", "lblPesagemEstabilidade",
                                 "lblPesagemQuando", "lblPesagemQuadro"})
            QVERIFY2(teste::achar<QLabel>(&c, nome), nome);
        auto texto = [&](const char* nome) { return teste::achar<QLabel>(&c, nome)->text(); };
        ler(QStringLiteral("0000980020"));
        QCOMPARE(c.Q_LoteEntrada.value(QStringLiteral("numero_caixa")).toString(), QStringLiteral("0000980020"));
        QVERIFY(teste::achar<QWidget>(&c, "gbPesagem")->isVisible());
        QCOMPARE(texto("lblPesagemOrigem"), QStringLiteral("Balança"));
        QCOMPARE(texto("lblPesagemBalanca"), QStringLiteral("TOLEDO - /dev/ttyS3"));
        // These weights are shown with a decimal point and three places, unlike the comma of the
        // details grid.
        QCOMPARE(texto("lblPesagemPesos"), QStringLiteral("Bruto 18.650 kg   Tara 0.400 kg   Líquido 18.250 kg"));
        QCOMPARE(texto("lblPesagemEstabilidade"), QStringLiteral("Indicada pela balança"));
        QCOMPARE(texto("lblPesagemQuando"), QStringLiteral("14/12/2026 08:30:01.250"));
        // The last byte of the frame is 3c, the character "<" itself. It is written as <3C>
        // although it can be printed, since a bare "<" would look like the start of another
        // escaped byte.
        QCOMPARE(texto("lblPesagemQuadro"), QStringLiteral("<02>+0018.650kg<03><0D><3C>"));
        ler(QStringLiteral("0000980021"));
        QCOMPARE(c.Q_LoteEntrada.value(QStringLiteral("numero_caixa")).toString(), QStringLiteral("0000980021"));
        // The same window has just shown the weighing of the other box, so this also proves that
        // the old texts are replaced and the old frame is cleared.
        QCOMPARE(texto("lblPesagemOrigem"), QStringLiteral("Sem registro de pesagem"));
        QCOMPARE(texto("lblPesagemQuadro"), QString());
    }
};

// The test class is declared in this source file, so the meta-object code made for it has to be
// included after the class; without that include the program does not link.
QTEST_MAIN(TstConsultaEtiqueta)
#include "tst_consultaetiqueta.moc"
