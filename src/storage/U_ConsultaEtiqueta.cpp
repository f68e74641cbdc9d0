/*
 * Looks up one packed box by its number and shows its data, status, weighing and history of
 * operations. A serial reading or a typed code goes to LocalizaEtiquetaLida, which turns it into a
 * box number and calls AbreCaixa; the locate button calls AbreCaixa with the typed text as it is.
 * AbreCaixa keeps the row found in Q_LoteEntrada, and an empty record there means that no box is
 * open. The two child windows start from that record: one lists the address movements of the box,
 * the other the origins of its meat.
 */
#include "U_ConsultaEtiqueta.h"

#include "Banco.h"
#include "Erros.h"
#include "LeitorJanela.h"
#include "LeitorSerial.h"
#include "Modal.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_Pallet.h"
#include "U_PalletConsultas.h"
#include "U_PalletDesmontar.h"
#include "U_Rotinas.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QShowEvent>
#include <QSqlQuery>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using tavro::pallets::banner;

namespace {
// The live box and the reversed one, newest label first. The market of a live box is its own
// origin, else the highest final destination of its quarters.
const char* const SqlCaixa = R"(
SELECT * FROM (
SELECT l.numero_caixa, coalesce(l.data_abate, l.data_producao) AS data_producao,
       to_char(coalesce(l.data_impressa, l.data_producao)::timestamp, 'DD/MM/YYYY HH24:MI:SS') AS data_etiqueta,
       coalesce(l.data_impressa, l.data_producao)::timestamp AS ordem,
       pl.numero_lote || ' - ' || pl.descricao AS numero_lote, l.data_validade, l.quantidade, l.tara_total,
       left(p.codigo_produto || ' - ' || p.descricao, 200) AS descricao,
       l.peso + coalesce(l.tara_total, 0) AS peso_bruto, l.peso AS peso_liquido, l.id_pallet,
       CASE pa.situacao WHEN 'I' THEN 'INCOMPLETO' WHEN 'E' THEN 'ENCERRADO' WHEN 'C' THEN 'COMPLETO' END AS situacao_pallet,
       e.descricao AS endereco, c.descricao AS camara, l.id_tabela_pcp, l.codigo_sif,
       a.codigo_almoxarifado || ' - ' || a.descricao AS almoxarifado, l.id_lote_entrada,
       m.id_destino_abate, d.sigla AS habilitacao, l.id_recepcao_produto, l.id_devolucao, l.id_requisicao_produto_item
  FROM tavro_pcp.lote_entrada l
  JOIN tavro_ven.produto p ON p.sequencial_produto = l.sequencial_produto
  LEFT JOIN tavro_pcp.parametro_lote pl ON pl.id_parametro_lote = l.id_parametro_lote
  LEFT JOIN tavro_pcp.pallet pa ON pa.id_pallet = l.id_pallet
  LEFT JOIN tavro_mat.endereco_almoxarifado e
         ON e.id_endereco_almoxarifado = coalesce(l.id_endereco_almoxarifado, pa.id_endereco_almoxarifado)
  LEFT JOIN tavro_mat.camara c ON c.id_camara = coalesce(l.id_camara, e.id_camara, pa.id_camara)
  LEFT JOIN tavro_mat.almoxarifado a ON a.codigo_almoxarifado = coalesce(l.codigo_almoxarifado, e.codigo_almoxarifado)
  CROSS JOIN LATERAL (
       SELECT coalesce(l.procedencia,
                       (SELECT max(coalesce(CASE WHEN q.banda = 1 THEN cp.procedencia_final
                                                 ELSE coalesce(cp.procedencia_final_b, cp.procedencia_final) END,
                                            la.id_destino_abate))
                          FROM tavro_pcp.quarteio q
                          JOIN tavro_pec.lote_abate la ON la.id_lote_abate = q.id_lote_abate
                          LEFT JOIN tavro_pec.carcaca_pesagem cp ON cp.id_carcaca_pesagem = q.id_carcaca_pesagem
                         WHERE q.id_lote_entrada = l.id_lote_entrada AND q.estornado = 0)) AS id_destino_abate) m
  LEFT JOIN tavro_pec.destino_abate d ON d.id_destino_abate = m.id_destino_abate
 WHERE l.numero_caixa = :numero_caixa
UNION ALL
SELECT r.numero_caixa, r.data_producao, to_char(coalesce(r.data_impressa, r.data_producao)::timestamp, 'DD/MM/YYYY HH24:MI:SS'),
       coalesce(r.data_impressa, r.data_producao)::timestamp,
       pl.numero_lote || ' - ' || pl.descricao, r.data_validade, r.quantidade, r.tara_total,
       left(p.codigo_produto || ' - ' || p.descricao, 200), r.peso + coalesce(r.tara_total, 0), r.peso, NULL, NULL, NULL, NULL,
       r.id_tabela_pcp, r.codigo_sif, a.codigo_almoxarifado || ' - ' || a.descricao, r.id_lote_entrada, NULL, NULL,
       r.id_recepcao_produto, r.id_devolucao, NULL
  FROM tavro_pcp.lote_entrada_estorno r
  JOIN tavro_ven.produto p ON p.sequencial_produto = r.sequencial_produto
  LEFT JOIN tavro_pcp.parametro_lote pl ON pl.id_parametro_lote = r.id_parametro_lote
  LEFT JOIN tavro_mat.almoxarifado a ON a.codigo_almoxarifado = r.codigo_almoxarifado
 WHERE r.numero_caixa = :numero_caixa2) caixas
 ORDER BY ordem DESC NULLS LAST
 LIMIT 1)";

// One row per operation on the box, newest first, numbered from the oldest. `caixas` holds the
// live box and the reversed one of the same number; the reversal columns are null for the live box.
const char* const SqlOperacoes = R"(
WITH caixas AS (
    SELECT l.id_lote_entrada, l.numero_caixa, l.peso, l.sequencial_produto, l.id_tabela_pcp, l.id_linha_producao,
           coalesce(l.data_impressa, l.data_producao)::timestamp AS data_etiqueta, l.id_recepcao_produto, l.id_devolucao,
           l.id_requisicao_produto_item, NULL::timestamp AS data_estorno, NULL::varchar AS usuario_estorno,
           NULL::integer AS id_motivo_estorno, NULL::integer AS codigo_almoxarifado
      FROM tavro_pcp.lote_entrada l WHERE l.numero_caixa = :NUMERO_CAIXA
    UNION ALL
    SELECT r.id_lote_entrada, r.numero_caixa, r.peso, r.sequencial_produto, r.id_tabela_pcp, NULL,
           coalesce(r.data_impressa, r.data_producao)::timestamp, r.id_recepcao_produto, r.id_devolucao, NULL,
           r.data_estorno, r.usuario_estorno, r.id_motivo_estorno, r.codigo_almoxarifado
      FROM tavro_pcp.lote_entrada_estorno r WHERE r.numero_caixa = :NUMERO_CAIXA2),
produto AS NOT MATERIALIZED (
    SELECT p.sequencial_produto, 'Descrição: ' || p.codigo_produto || ' - ' || p.descricao AS descricao,
           'Família: ' || coalesce(li.descricao, '') AS familia
      FROM tavro_ven.produto p LEFT JOIN tavro_ven.linha li ON li.sequencial_linha = p.sequencial_linha),
ops AS (
    SELECT 'Produção' AS operacao, c.data_etiqueta AS data_operacao,
           'O.P.: ' || coalesce(c.id_tabela_pcp::text, '') AS linha_1,
           'Linha de Produção: ' || coalesce(lp.descricao, '') AS linha_2,
           p.descricao AS linha_3, p.familia AS linha_4, ' ' AS linha_5, ' ' AS linha_6,
           c.id_lote_entrada, 'Produzida' AS status, 0 AS cor, c.peso
      FROM caixas c JOIN produto p ON p.sequencial_produto = c.sequencial_produto
      LEFT JOIN tavro_pcp.linha_producao lp ON lp.id_linha_producao = c.id_linha_producao
     WHERE c.id_recepcao_produto IS NULL AND c.id_devolucao IS NULL
    UNION ALL
    SELECT 'Estorno Produção', c.data_estorno, 'Usuário: ' || coalesce(c.usuario_estorno, ''),
           'Motivo: ' || coalesce(c.id_motivo_estorno::text || ' - ' || m.descricao, ''),
           'Almoxarifado: ' || coalesce(a.codigo_almoxarifado || ' - ' || a.descricao, ''), ' ',
           'OP: ' || coalesce(c.id_tabela_pcp || ' - ' || p.descricao, ''), ' ', c.id_lote_entrada, 'Estornada', 1, c.peso
      FROM caixas c LEFT JOIN tavro_pcp.motivo_estorno m ON m.id_motivo_estorno = c.id_motivo_estorno
      LEFT JOIN tavro_mat.almoxarifado a ON a.codigo_almoxarifado = c.codigo_almoxarifado
      LEFT JOIN tavro_ven.produto p ON p.sequencial_produto = c.sequencial_produto
     WHERE c.data_estorno IS NOT NULL AND c.id_recepcao_produto IS NULL AND c.id_devolucao IS NULL
    UNION ALL
    SELECT 'Excluída - Devolução Física', c.data_estorno, 'Usuário: ' || coalesce(c.usuario_estorno, ''),
           'Almoxarifado: ' || coalesce(a.codigo_almoxarifado || ' - ' || a.descricao, ''), 'B.O.: ' || dv.numero_bo,
           'Cliente: ' || coalesce(cl.codigo_cliente || ' - ' || cl.razao_social, ''), ' ', ' ', c.id_lote_entrada, 'Excluída', 1, c.peso
      FROM caixas c JOIN tavro_ven.devolucao dv ON dv.id_devolucao = c.id_devolucao
      LEFT JOIN tavro_mat.almoxarifado a ON a.codigo_almoxarifado = c.codigo_almoxarifado
      LEFT JOIN tavro_fin.cliente cl ON cl.codigo_cliente = dv.codigo_cliente
     WHERE c.data_estorno IS NOT NULL
    UNION ALL
    SELECT 'Excluída - Recepção de Produtos', c.data_estorno, 'Usuário: ' || coalesce(c.usuario_estorno, ''),
           'Almoxarifado: ' || coalesce(a.codigo_almoxarifado || ' - ' || a.descricao, ''), 'Recepção Nro.: ' || rp.id_recepcao_produto,
           'Fornecedor: ' || coalesce(f.codigo_fornecedor || ' - ' || f.razao_social, ''), ' ', ' ', c.id_lote_entrada, 'Excluída', 1, c.peso
      FROM caixas c JOIN tavro_mat.recepcao_produto rp ON rp.id_recepcao_produto = c.id_recepcao_produto
      LEFT JOIN tavro_fis.nota_fiscal_entrada ne ON ne.id_nota_fiscal_entrada = rp.id_nota_fiscal_entrada
      LEFT JOIN tavro_mat.almoxarifado a ON a.codigo_almoxarifado = c.codigo_almoxarifado
      LEFT JOIN tavro_fin.fornecedor f ON f.codigo_fornecedor = coalesce(rp.codigo_fornecedor, ne.codigo_fornecedor)
     WHERE c.data_estorno IS NOT NULL AND c.id_devolucao IS NULL
    UNION ALL
    SELECT CASE b.tipo WHEN 'B' THEN 'Produção Bloqueada' ELSE 'Produção Desbloqueada' END, b.data, ' ', ' ',
           'Usuário: ' || coalesce(b.usuario, ''), ' ', 'Setor Responsável: ' || coalesce(b.setor_responsavel, ''),
           CASE b.tipo WHEN 'B' THEN 'Motivo Bloqueio: ' ELSE 'Motivo Desbloqueio: ' END || coalesce(b.motivo, ''),
           c.id_lote_entrada, CASE b.tipo WHEN 'B' THEN 'Bloqueada' ELSE 'Desbloqueada' END, 0, c.peso
      FROM tavro_pcp.bloqueio_producao b JOIN caixas c ON c.id_lote_entrada = b.id_lote_entrada
    UNION ALL
    -- Received from a supplier, with or without its invoice.
    SELECT 'Recepção', c.data_etiqueta,
           'Nota Fiscal: ' || coalesce(ne.especie || ' ' || ne.numero || ' Série: ' || coalesce(ne.serie, ''), ''),
           'Categoria: ' || coalesce(ne.categoria, ''),
           'Fornecedor: ' || coalesce(f.codigo_fornecedor || ' - ' || f.razao_social, ''),
           'Recepção Nro: ' || rp.id_recepcao_produto, ' ', ' ', c.id_lote_entrada, 'Recepcionada', 0, c.peso
      FROM caixas c JOIN tavro_mat.recepcao_produto rp ON rp.id_recepcao_produto = c.id_recepcao_produto
      LEFT JOIN tavro_fis.nota_fiscal_entrada ne ON ne.id_nota_fiscal_entrada = rp.id_nota_fiscal_entrada
      LEFT JOIN tavro_fin.fornecedor f ON f.codigo_fornecedor = coalesce(rp.codigo_fornecedor, ne.codigo_fornecedor)
     WHERE rp.id_nota_fiscal IS NULL
    UNION ALL
    -- Taken back into stock because its sale invoice was cancelled.
    SELECT 'Recepção - NFe Cancelada', c.data_etiqueta, 'Nota Fiscal: ' || nf.numero || ' Série: ' || coalesce(nf.serie, ''),
           'Categoria: ' || coalesce(pe.categoria, ''), 'Cliente: ' || coalesce(cl.codigo_cliente || ' - ' || cl.razao_social, ''),
           'Recepção Nro: ' || rp.id_recepcao_produto,
           'Data Cancelamento: ' || coalesce(to_char(nf.data_cancelamento, 'DD/MM/YYYY HH24:MI:SS'), ''), ' ',
           c.id_lote_entrada, 'Recepcionada', 0, c.peso
      FROM caixas c JOIN tavro_mat.recepcao_produto rp ON rp.id_recepcao_produto = c.id_recepcao_produto
      JOIN tavro_fis.nota_fiscal nf ON nf.id_nota_fiscal = rp.id_nota_fiscal
      LEFT JOIN tavro_ven.pedido pe ON pe.id_pedido = nf.id_pedido
      LEFT JOIN tavro_fin.cliente cl ON cl.codigo_cliente = pe.codigo_cliente
    UNION ALL
    SELECT 'Expedição', x.data, 'Pedido Nro: ' || coalesce(x.id_pedido::text, ''), 'Categoria: ' || coalesce(pe.categoria, ''),
           'Cliente: ' || coalesce(cl.codigo_cliente || ' - ' || cl.razao_social, ''), ' ', 'Usuário: ' || coalesce(x.usuario, ''), ' ',
           c.id_lote_entrada, 'Expedida', 0, c.peso
      FROM tavro_pcp.expedicao_caixa x JOIN caixas c ON c.id_lote_entrada = x.id_lote_entrada
      LEFT JOIN tavro_ven.pedido pe ON pe.id_pedido = x.id_pedido
      LEFT JOIN tavro_fin.cliente cl ON cl.codigo_cliente = pe.codigo_cliente
    UNION ALL
    -- Sale invoices, and the storage invoices that send the box to a warehouse.
    SELECT CASE nf.armazenagem WHEN 1 THEN 'Enviada Para Armazenagem' ELSE 'Faturamento' END,
           coalesce(nf.data_criacao, pe.data_faturamento) + CASE nf.armazenagem WHEN 1 THEN interval '1 second' ELSE interval '0' END,
           'Nota Fiscal: ' || nf.numero || coalesce(' Série: ' || nf.serie, ''),
           'Categoria: ' || coalesce(pe.categoria, ''), 'Cliente: ' || coalesce(cl.codigo_cliente || ' - ' || cl.razao_social, ''),
           'Pedido Nro: ' || pe.id_pedido, ' ', ' ', c.id_lote_entrada,
           CASE nf.armazenagem WHEN 1 THEN 'Armazenada' ELSE 'Vendida' END, 2, c.peso
      FROM tavro_pcp.expedicao_caixa x JOIN caixas c ON c.id_lote_entrada = x.id_lote_entrada
      JOIN tavro_ven.pedido pe ON pe.id_pedido = x.id_pedido
      JOIN tavro_fis.nota_fiscal nf ON nf.id_pedido = pe.id_pedido
      LEFT JOIN tavro_fin.cliente cl ON cl.codigo_cliente = pe.codigo_cliente
    UNION ALL
    SELECT 'Devolução', c.data_etiqueta, 'Nota Fiscal: ' || coalesce(nf.numero || ' Série: ' || coalesce(nf.serie, ''), ''),
           'Categoria: ' || coalesce(pe.categoria, ''), 'Cliente: ' || coalesce(cl.codigo_cliente || ' - ' || cl.razao_social, ''),
           'B.O.: ' || dv.numero_bo, ' ', ' ', c.id_lote_entrada, 'Devolvida', 0, c.peso
      FROM caixas c JOIN tavro_ven.devolucao dv ON dv.id_devolucao = c.id_devolucao
      LEFT JOIN tavro_fis.nota_fiscal nf ON nf.id_nota_fiscal = dv.id_nota_fiscal
      LEFT JOIN tavro_ven.pedido pe ON pe.id_pedido = nf.id_pedido
      LEFT JOIN tavro_fin.cliente cl ON cl.codigo_cliente = coalesce(dv.codigo_cliente, pe.codigo_cliente)
    UNION ALL
    SELECT 'Requisição', rq.data, 'Nro Requisição: ' || rq.id_requisicao_produto, 'Usuário: ' || coalesce(rq.usuario, ''),
           ' ', ' ', ' ', ' ', c.id_lote_entrada, 'Requisitada', 2, c.peso
      FROM caixas c JOIN tavro_mat.requisicao_produto_item ri ON ri.id_requisicao_produto_item = c.id_requisicao_produto_item
      JOIN tavro_mat.requisicao_produto rq ON rq.id_requisicao_produto = ri.id_requisicao_produto
    UNION ALL
    SELECT 'Cancelada em Inventário', i.data_fim_contagem, 'Nro Inventário: ' || i.id_inventario,
           'Almoxarifado: ' || coalesce(a.codigo_almoxarifado || ' - ' || a.descricao, ''), ' ', ' ', ' ', ' ',
           c.id_lote_entrada, 'Cancelada', 1, c.peso
      FROM caixas c JOIN tavro_mat.inventario_caixa_cancelada ic ON ic.id_lote_entrada = c.id_lote_entrada
      JOIN tavro_mat.inventario i ON i.id_inventario = ic.id_inventario
      LEFT JOIN tavro_mat.almoxarifado a ON a.codigo_almoxarifado = i.codigo_almoxarifado
    UNION ALL
    SELECT 'Cancelada', ms.data, 'Usuário Cancelamento: ' || coalesce(ms.usuario, ''),
           'Almoxarifado: ' || coalesce(a.codigo_almoxarifado || ' - ' || a.descricao, ''), ' ', ' ', ' ', ' ',
           c.id_lote_entrada, 'Cancelada', 1, c.peso
      FROM caixas c JOIN tavro_mat.movimento_saida ms ON ms.id_lote_entrada = c.id_lote_entrada AND ms.tipo = 'C'
      LEFT JOIN tavro_mat.almoxarifado a ON a.codigo_almoxarifado = ms.codigo_almoxarifado
    UNION ALL
    SELECT 'Consumo em O.P.', dp.data, 'O.P.: ' || dp.id_tabela_pcp, 'Linha de Produção: ' || coalesce(lp.descricao, ''),
           p.descricao, p.familia, 'Usuário: ' || coalesce(dp.usuario, ''),
           'Data Movimentação: ' || coalesce(to_char(dp.data_movimentacao, 'DD/MM/YYYY HH24:MI:SS'), ''),
           c.id_lote_entrada, 'Consumida Produção', 2, dp.peso
      FROM caixas c JOIN tavro_pcp.desossa_pesagem dp ON dp.id_lote_entrada = c.id_lote_entrada
      JOIN produto p ON p.sequencial_produto = c.sequencial_produto
      LEFT JOIN tavro_pcp.linha_producao lp ON lp.id_linha_producao = dp.id_linha_producao
    UNION ALL
    -- One row per day of declassification, a line per reason (at most six).
    SELECT 'Desclassificação Quartos', d.dia, coalesce(d.motivos[1], ' '), coalesce(d.motivos[2], ' '), coalesce(d.motivos[3], ' '),
           coalesce(d.motivos[4], ' '), coalesce(d.motivos[5], ' '), coalesce(d.motivos[6], ' '),
           d.id_lote_entrada, 'Quarto Desclassificado', 2, d.peso
      FROM (SELECT c.id_lote_entrada, c.peso, date_trunc('day', dq.data) AS dia,
                   array_agg('Motivo - ' || m.descricao ORDER BY dq.id_desclassificacao_quarto) AS motivos
              FROM caixas c JOIN tavro_pcp.desclassificacao_quarto dq ON dq.id_lote_entrada = c.id_lote_entrada
              JOIN tavro_pcp.motivo_desclassificacao m ON m.id_motivo_desclassificacao = dq.id_motivo_desclassificacao
             GROUP BY c.id_lote_entrada, c.peso, date_trunc('day', dq.data)) d
    UNION ALL
    SELECT 'Reclassificação', coalesce(t.data_fechamento, t.data), 'Transformação Loja: ' || t.id_transformacao_produto,
           'Almoxarifado Destino: ' || coalesce(a.codigo_almoxarifado || ' - ' || a.descricao, ''),
           'Produto Destino: ' || coalesce(pd.codigo_produto || ' - ' || pd.descricao, ''), ' ',
           'Quantidade de Peças: ' || coalesce(rtrim(to_char(t.quantidade_pecas, 'FM999999990.999'), '.'), ''), ' ',
           c.id_lote_entrada, 'Reclassificado', 0, c.peso
      FROM caixas c JOIN tavro_mat.transformacao_produto_caixa tc ON tc.id_lote_entrada = c.id_lote_entrada
      JOIN tavro_mat.transformacao_produto t ON t.id_transformacao_produto = tc.id_transformacao_produto
      LEFT JOIN tavro_mat.almoxarifado a ON a.codigo_almoxarifado = t.codigo_almoxarifado_destino
      LEFT JOIN tavro_ven.produto pd ON pd.sequencial_produto = t.sequencial_produto_destino)
-- Label dates carry no time: on the same date, how the box came to be comes first.
SELECT row_number() OVER (ORDER BY data_operacao,
                                   CASE WHEN operacao IN ('Produção', 'Recepção', 'Recepção - NFe Cancelada', 'Devolução') THEN 0 ELSE 1 END,
                                   operacao) AS sequencia_operacao, operacao, data_operacao,
       linha_1, linha_2, linha_3, linha_4, linha_5, linha_6, id_lote_entrada, status, cor,
       replace(to_char(peso, 'FM9999990.00'), '.', ',') || ' Kg' AS peso_operacao
  FROM ops
 ORDER BY data_operacao DESC, sequencia_operacao DESC)";

// The weighing recorded with a box.
const char* const SqlPesagem = R"(
SELECT origem, quadro, marca, porta, peso_bruto, tara, peso_liquido, estabilidade, leituras_iguais, data_leitura
  FROM tavro_pcp.lote_entrada_pesagem
 WHERE id_lote_entrada = :id_lote_entrada)";

// A scale frame as text: printable ASCII as it is, every other byte (and '<') as <XX>.
QString QuadroLegivel(const QByteArray& quadro)
{
    // The bytes 0x02, '1', '2', 0x0D come out as "<02>12<0D>". Each byte is judged on its own, so
    // a frame of any length or content gives readable text, and an empty frame gives an empty
    // string.
    QString r;
    for (const char c : quadro) {
        // Plain char may be signed. Without the cast, byte 0xE9 would be negative and would print
        // as eight hex digits instead of two.
        const auto b = static_cast<unsigned char>(c);
        // '<' is escaped as "<3C>" so that a real '<' in the frame cannot be mistaken for the
        // start of an escaped byte.
        if (b >= 0x20 && b < 0x7F && b != '<')
            r += QLatin1Char(c);
        else
            r += QStringLiteral("<%1>").arg(uint(b), 2, 16, QLatin1Char('0')).toUpper();
    }
    return r;
}

// Turns the stored origin code into the label for the screen. The comparison is exact, and a code
// without a label here is returned unchanged, so it still shows up in the window instead of
// disappearing.
QString OrigemPesagem(const QString& origem)
{
    if (origem == QLatin1String("BALANCA"))
        return QStringLiteral("Balança");
    if (origem == QLatin1String("ARQUIVO"))
        return QStringLiteral("Arquivo de peso da balança");
    if (origem == QLatin1String("PESO_PADRAO"))
        return QStringLiteral("Peso padrão");
    if (origem == QLatin1String("PESO_PADRAO_VARIAVEL"))
        return QStringLiteral("Peso padrão variável (pesado na balança)");
    if (origem == QLatin1String("DIGITADO"))
        return QStringLiteral("Peso digitado");
    return origem;
}

// Where the meat of a box came from, by slaughter date, lot or reception and origin:
// quarters received from suppliers and deboned into the box's order; for bone-in cuts the box's
// own quarters; for boneless cuts of a production order without quarters of their own, the
// quarters deboned for the orders of the boxes printed that day; for offal the lots slaughtered for the order's company
// on its date that have carcass weighings.
const char* const SqlRastreabilidade = R"(
WITH p AS (SELECT CAST(:id_lote_entrada AS bigint) AS id, CAST(:data_abate AS date) AS data_abate),
caixa AS (
    SELECT l.id_lote_entrada, l.id_tabela_pcp, pr.classificacao, t.data_producao AS data_ordem, t.codigo_empresa AS empresa_ordem,
           EXISTS (SELECT 1 FROM tavro_pcp.quarteio q WHERE q.id_lote_entrada = l.id_lote_entrada) AS quarteada
      FROM p JOIN tavro_pcp.lote_entrada l ON l.id_lote_entrada = p.id
      JOIN tavro_ven.produto pr ON pr.sequencial_produto = l.sequencial_produto
      LEFT JOIN tavro_pcp.tabela_pcp t ON t.id_tabela_pcp = l.id_tabela_pcp),
origens AS (
    SELECT coalesce(q.data_abate, q.data_producao) AS data_abate, rp.id_recepcao_produto::text AS lote,
           f.codigo_fornecedor || ' - ' || f.razao_social || coalesce(' - SIF: ' || f.numero_sif, '') AS procedencia, d.peso
      FROM caixa c JOIN tavro_pcp.desossa_pesagem d ON d.id_tabela_pcp = c.id_tabela_pcp
      JOIN tavro_pcp.lote_entrada q ON q.id_lote_entrada = d.id_lote_entrada
      JOIN tavro_mat.recepcao_produto rp ON rp.id_recepcao_produto = q.id_recepcao_produto
      LEFT JOIN tavro_fis.nota_fiscal_entrada ne ON ne.id_nota_fiscal_entrada = rp.id_nota_fiscal_entrada
      LEFT JOIN tavro_fin.fornecedor f ON f.codigo_fornecedor = coalesce(rp.codigo_fornecedor, ne.codigo_fornecedor)
    UNION ALL
    SELECT la.data_abate, la.id_lote_abate::text, tavro_pec.pkg_lote_abate__propriedade_rural_lote_cidade(la.id_lote_abate), q.peso
      FROM caixa c JOIN tavro_pcp.quarteio q ON q.id_lote_entrada = c.id_lote_entrada AND q.estornado = 0
      JOIN tavro_pec.lote_abate la ON la.id_lote_abate = q.id_lote_abate
     WHERE c.classificacao = 'CCO'
    UNION ALL
    SELECT la.data_abate, la.id_lote_abate::text, tavro_pec.pkg_lote_abate__propriedade_rural_lote_cidade(la.id_lote_abate), q.peso
      FROM caixa c CROSS JOIN p
      JOIN tavro_pcp.desossa_pesagem d
        ON d.id_tabela_pcp IN (SELECT DISTINCT o.id_tabela_pcp FROM tavro_pcp.lote_entrada o
                                WHERE o.data_impressa = p.data_abate AND o.id_tabela_pcp IS NOT NULL)
      JOIN tavro_pcp.quarteio q ON q.id_lote_entrada = d.id_lote_entrada AND q.estornado = 0
      JOIN tavro_pec.lote_abate la ON la.id_lote_abate = q.id_lote_abate
     WHERE coalesce(c.classificacao, '') NOT IN ('CCO', 'MIU') AND NOT c.quarteada AND c.id_tabela_pcp IS NOT NULL
    UNION ALL
    SELECT la.data_abate, la.id_lote_abate::text, tavro_pec.pkg_lote_abate__propriedade_rural_lote_cidade(la.id_lote_abate), cp.peso
      FROM caixa c JOIN tavro_pec.lote_abate la ON la.data_abate = c.data_ordem AND la.codigo_empresa = c.empresa_ordem
      JOIN tavro_pec.carcaca_pesagem cp ON cp.id_lote_abate = la.id_lote_abate
     WHERE c.classificacao = 'MIU')
SELECT data_abate, lote, procedencia, sum(peso) AS peso
  FROM origens
 GROUP BY data_abate, lote, procedencia
 ORDER BY data_abate, lote, procedencia)";
} // namespace

// Builds the whole window but reads no data: the reader is started at the first show, and the
// queries run when a box is looked up. The SQL literals contain accented text, hence fromUtf8. The
// three statements are members because each lookup uses them again.
TF_ConsultaEtiqueta::TF_ConsultaEtiqueta(QWidget* parent)
    : TF_Single_Form5(parent), m_caixa(QString::fromUtf8(SqlCaixa)), m_operacoes(QString::fromUtf8(SqlOperacoes)),
      m_pesagem(QString::fromUtf8(SqlPesagem))
{
    setObjectName(QStringLiteral("F_ConsultaEtiqueta"));
    setWindowTitle(QStringLiteral("Consulta Etiqueta"));
    resize(1000, 680);
    B_Sair()->setText(QStringLiteral("<F10> &Sair"));
    btnLocalizar = AdicionaBotao(QStringLiteral("btnLocalizar"), QStringLiteral("<F9> &Localizar"),
                                 QStringLiteral("Localiza Etiqueta"));
    B_DetalhesEtiqueta = AdicionaBotao(QStringLiteral("B_DetalhesEtiqueta"), QStringLiteral("Detalhes"),
                                       QStringLiteral("Detalhes Etiqueta"));
    // There are no details to show before a box is open. AbreCaixa enables the button when it
    // finds a row and disables it again when it does not.
    B_DetalhesEtiqueta->setEnabled(false);
    auto* leitura = new QGroupBox(QStringLiteral("Leitura"), Conteudo());
    cbCodBarManual = new QCheckBox(QStringLiteral("Informar Manualmente"), leitura);
    cbCodBarManual->setObjectName(QStringLiteral("cbCodBarManual"));
    edtCodBar = new QLineEdit(leitura);
    edtCodBar->setObjectName(QStringLiteral("edtCodBar"));
    // Typing is off at first, as the number normally comes from the reader. Ticking cbCodBarManual
    // enables the field through the toggled handler below.
    edtCodBar->setEnabled(false);
    edtCodBar->setProperty("teclaEnterPropria", true);
    auto* ll = new QHBoxLayout(leitura);
    ll->addWidget(edtCodBar, 1);
    ll->addWidget(cbCodBarManual);
    auto* dados = new QFormLayout;
    // The second text of each pair is a column alias of SqlCaixa, and AbreCaixa fills the labels
    // from the record by these names. An alias renamed in the SQL must be renamed here too.
    m_textos = tavro::pallets::textos(dados, Conteudo(),
                                      {{"Produto", "descricao"},
                                       {"Lote", "numero_lote"},
                                       {"Quantidade", "quantidade"},
                                       {"Peso Bruto", "peso_bruto"},
                                       {"Tara", "tara_total"},
                                       {"Peso Líquido", "peso_liquido"},
                                       {"Câmara", "camara"},
                                       {"Data Produção", "data_producao"},
                                       {"Data Validade", "data_validade"},
                                       {"Pallet", "id_pallet"},
                                       {"Situação Pallet", "situacao_pallet"},
                                       {"Ordem Produção", "id_tabela_pcp"},
                                       {"SIF", "codigo_sif"},
                                       {"Almoxarifado", "almoxarifado"},
                                       {"Emissão", "data_etiqueta"},
                                       {"Habilitação", "habilitacao"}});
    // The address has its own label, outside m_textos, because it works as a link: eventFilter
    // gives it the hover look and the click, and AbreCaixa sets its text and underline.
    lblEndereco = new QLabel(Conteudo());
    lblEndereco->setObjectName(QStringLiteral("lblEndereco"));
    lblEndereco->installEventFilter(this);
    dados->addRow(QStringLiteral("Endereço"), lblEndereco);
    pnlStatus = new QLabel(Conteudo());
    pnlStatus->setObjectName(QStringLiteral("pnlStatus"));
    pnlStatus->setAlignment(Qt::AlignCenter);
    // The status stays hidden until AbreCaixa has a history to take it from.
    pnlStatus->hide();
    dados->addRow(QStringLiteral("Status"), pnlStatus);
    gbPesagem = new QGroupBox(QStringLiteral("Pesagem"), Conteudo());
    gbPesagem->setObjectName(QStringLiteral("gbPesagem"));
    auto* pesagem = new QFormLayout(gbPesagem);
    // Makes one row of the weighing box: a label with its object name, added beside its title. It
    // captures gbPesagem and the form layout by reference, so it is only usable inside this
    // constructor.
    const auto rotulo = [&](const char* nome, const QString& titulo) {
        auto* l = new QLabel(gbPesagem);
        l->setObjectName(QLatin1String(nome));
        // Plain text is required for the frame: QuadroLegivel writes bytes as "<02>", and
        // automatic format detection could take such text for markup and hide it.
        l->setTextFormat(Qt::PlainText);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        pesagem->addRow(titulo, l);
        return l;
    };
    lblPesagemOrigem = rotulo("lblPesagemOrigem", QStringLiteral("Origem do peso"));
    lblPesagemBalanca = rotulo("lblPesagemBalanca", QStringLiteral("Balança"));
    lblPesagemPesos = rotulo("lblPesagemPesos", QStringLiteral("Pesos"));
    lblPesagemEstabilidade = rotulo("lblPesagemEstabilidade", QStringLiteral("Estabilidade"));
    lblPesagemQuando = rotulo("lblPesagemQuando", QStringLiteral("Leitura"));
    lblPesagemQuadro = rotulo("lblPesagemQuadro", QStringLiteral("Quadro recebido"));
    // A frame can be long, as each escaped byte takes four characters, so this label wraps instead
    // of widening the window.
    lblPesagemQuadro->setWordWrap(true);
    gbPesagem->hide();
    // The column names are aliases of the final SELECT in SqlOperacoes. The six text lines have no
    // header because their content depends on the operation: the first is an order number for a
    // production but an invoice number for a sale. The weight arrives already formatted by the
    // SQL, 25.4 as "25,40 Kg", so it needs no formatter here. A null date gives an empty cell.
    // Columns that are not listed, such as status and cor, are read by AbreCaixa from the record.
    Q_Operacoes = new ModeloRegistros(
        {{QStringLiteral("sequencia_operacao"), QStringLiteral("Seq.")},
         {QStringLiteral("data_operacao"), QStringLiteral("Data"),
          [](const QVariant& v) { return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")); }},
         {QStringLiteral("operacao"), QStringLiteral("Operação")},
         {QStringLiteral("peso_operacao"), QStringLiteral("Peso")},
         {QStringLiteral("linha_1"), QStringLiteral("")},
         {QStringLiteral("linha_2"), QStringLiteral("")},
         {QStringLiteral("linha_3"), QStringLiteral("")},
         {QStringLiteral("linha_4"), QStringLiteral("")},
         {QStringLiteral("linha_5"), QStringLiteral("")},
         {QStringLiteral("linha_6"), QStringLiteral("")}},
        this);
    grdHistorico = tavro::pallets::NovaGrade(Conteudo(), "grdHistorico", Q_Operacoes);
    auto* historico = new QGroupBox(QStringLiteral("Histórico"), Conteudo());
    (new QVBoxLayout(historico))->addWidget(grdHistorico);
    auto* l = new QVBoxLayout(Conteudo());
    l->addWidget(leitura);
    l->addLayout(dados);
    l->addWidget(gbPesagem);
    // With stretch 1 the history takes the height left over by the other parts when the window
    // grows.
    l->addWidget(historico, 1);
    // This handler is the one place that enables or disables the field, so code that switches to
    // typing only has to tick the box. Focus moves to the field when it is enabled; unticking
    // leaves its text as it is.
    connect(cbCodBarManual, &QCheckBox::toggled, this, [this](bool marcado) {
        edtCodBar->setEnabled(marcado);
        if (marcado)
            edtCodBar->setFocus();
    });
    // The box number found stays in the field, selected: the next reading replaces it.
    tavro::leitura::LigaCampoLeitor(
        edtCodBar, [this](const QString&) { edtCodBarExit(); }, tavro::leitura::AposLeitura::Selecionar);
    connect(btnLocalizar, &QToolButton::clicked, this, [this] { tavro::guarda([this] { btnLocalizarClick(); }); });
    connect(B_DetalhesEtiqueta, &QToolButton::clicked, this,
            [this] { tavro::guarda([this] { B_DetalhesEtiquetaClick(); }); });
    // The keys repeat the hints in the button texts, "<F9>" and "<F10>", so a change to one needs
    // a change to the other.
    tavro::pallets::tecla(this, Qt::Key_F9, btnLocalizar);
    tavro::pallets::tecla(this, Qt::Key_F10, B_Sair());
    // The window owns the reader as its child. Creating it does not start it; showEvent does that.
    ComPort2 = new LeitorSerial(this);
    tavro::leitura::LigaLeitor(ComPort2, this, [this](const QString& t) { ComDataPacket2Packet(t); });
}

TF_ConsultaEtiqueta::~TF_ConsultaEtiqueta()
{
    // Children are deleted only in the base destructor, after the members of this class are gone.
    // Closing the port here stops it while DadosEntrada and the other members used by its callback
    // still exist.
    ComPort2->fechar();
}

void TF_ConsultaEtiqueta::showEvent(QShowEvent* e)
{
    TF_Single_Form5::showEvent(e);
    // A spontaneous event comes from the window system, for example when a minimized window is
    // restored. Together with m_mostrado this makes the setup below run once, at the first real
    // show, so showing the window again neither starts the reader twice nor resets the box on
    // screen.
    if (m_mostrado || e->spontaneous())
        return;
    m_mostrado = true;
    tavro::guarda([this] {
        // If the reader does not start, typing becomes the only way in, so the box is ticked and
        // then locked. Ticking it fires the toggled handler, which enables the field and gives it
        // the focus; without that the field would stay disabled.
        if (!tavro::pallets::IniciaLeitorJanela(ComPort2, parametroPeriferico, true)) {
            cbCodBarManual->setChecked(true);
            cbCodBarManual->setEnabled(false);
        }
        edtCodBar->selectAll();
        pnlStatus->hide();
        B_DetalhesEtiqueta->setEnabled(false);
        lblEndereco->clear();
    });
}

// Makes lblEndereco behave as a link, since a QLabel has no click signal for plain text. The hover
// look and the click apply only while it has text, so a box without an address offers nothing to
// click.
bool TF_ConsultaEtiqueta::eventFilter(QObject* alvo, QEvent* e)
{
    if (alvo == lblEndereco && !lblEndereco->text().isEmpty()) {
        if (e->type() == QEvent::Enter) {
            lblEndereco->setCursor(Qt::PointingHandCursor);
            lblEndereco->setStyleSheet(QStringLiteral("font-weight: bold; text-decoration: underline;"));
        } else if (e->type() == QEvent::Leave) {
            lblEndereco->unsetCursor();
            // Leaving restores the plain underline that AbreCaixa gives a filled address. The two
            // style strings must stay the same, or the label would look different after the first
            // hover.
            lblEndereco->setStyleSheet(QStringLiteral("text-decoration: underline;"));
        } else if (e->type() == QEvent::MouseButtonRelease) {
            tavro::guarda([this] { lblEnderecoClick(); });
            // The release is consumed because it has been handled as a click. Enter and Leave go
            // on to the base class, as the label still needs them.
            return true;
        }
    }
    return TF_Single_Form5::eventFilter(alvo, e);
}

// Entry point for text from the serial reader. The helper receives DadosEntrada together with the
// new text, and its callback LocalizaEtiquetaLida takes the code from DadosEntrada, so a serial
// reading and a typed one share the same lookup. The settings come from the same
// parametroPeriferico with which showEvent started the port.
void TF_ConsultaEtiqueta::ComDataPacket2Packet(const QString& Str)
{
    tavro::pallets::LeituraDeCaixa(this, ComPort2, parametroPeriferico.leitorSerial(), DadosEntrada, Str,
                                   [this] { LocalizaEtiquetaLida(); });
}

// Entry point for a code entered in the field. It passes the text on through DadosEntrada, where
// LocalizaEtiquetaLida expects it, just as a serial reading does.
void TF_ConsultaEtiqueta::edtCodBarExit()
{
    const QString t = edtCodBar->text().trimmed();
    // A blank field is ignored without a message, so the box on screen stays as it is.
    if (t.isEmpty())
        return;
    DadosEntrada = t;
    LocalizaEtiquetaLida();
    // Emptied after the lookup so that a later reading does not find the typed code still in the
    // buffer.
    DadosEntrada.clear();
}

// Turns the code in DadosEntrada into a box number and opens that box. A code that gives no number
// ends here with a message; a number without a box goes through AbreCaixa, which empties the
// window, and then gets its own message.
void TF_ConsultaEtiqueta::LocalizaEtiquetaLida()
{
    // The decoding belongs to F_Pallet. Without that object the number stays empty, and the
    // reading is reported as an invalid code just like one that cannot be decoded.
    numero_caixa = F_Pallet ? F_Pallet->DecodificaNumeroCaixa(DadosEntrada.trimmed()) : QString();
    if (numero_caixa.isEmpty()) {
        banner(QStringLiteral("Código de barra inválido !"));
        // Returning before AbreCaixa leaves the previous box and its history on screen, since
        // nothing was looked up.
        return;
    }
    // The field shows the decoded box number, not the raw reading. The locate button can therefore
    // use the field again as it stands, without decoding.
    edtCodBar->setText(numero_caixa);
    AbreCaixa(numero_caixa);
    // AbreCaixa returns nothing; whether it found the box is read from Q_LoteEntrada. The field is
    // cleared on a miss so that the unknown number is not left beside an empty form.
    if (Q_LoteEntrada.isEmpty()) {
        edtCodBar->clear();
        banner(QStringLiteral("Caixa não localizada !"));
    } else if (F_Pallet) {
        // The sound confirms a box that was found, so the user need not look at the screen after
        // each reading. A miss gets only the banner.
        F_Pallet->TocaSomOK();
    }
    edtCodBar->selectAll();
}

// Uses the field as a plain box number: it skips DecodificaNumeroCaixa and gives neither banner
// nor sound. An unknown number simply leaves the window empty. It is also the way to refresh the
// box on screen, because its number stays in the field.
void TF_ConsultaEtiqueta::btnLocalizarClick()
{
    AbreCaixa(edtCodBar->text().trimmed());
}

// Loads the box with this number and redraws every part of the window from it. The order matters:
// Q_LoteEntrada is set first, the fields that may be blank are filled next, and the weighing and
// history are read only if there is a box. Both lookups, by reading and by button, end here.
void TF_ConsultaEtiqueta::AbreCaixa(const QString& numero)
{
    {
        // The number is bound under two names, one for each half of the UNION: live boxes and
        // reversed ones. The query keeps the row with the latest label date, or production date
        // where the label has none. With a reversed box labelled on 5 March and a live one with
        // the same number labelled on 10 March, the live box is shown.
        QSqlQuery& q = m_caixa.abrir(
            tavro::Data_Base(), {{QStringLiteral("numero_caixa"), numero}, {QStringLiteral("numero_caixa2"), numero}});
        // The record is copied out of the query, so it stays valid after finish and after the next
        // lookup. An empty record is the mark for "no box" that the rest of the class tests with
        // isEmpty.
        Q_LoteEntrada = q.next() ? q.record() : QSqlRecord();
        // Ends the result set now that its single row has been copied; the statement itself is
        // kept in m_caixa for the next box.
        q.finish();
    }
    // Called for a missing box as well, with the empty record. The listed columns are the three
    // weights. The gross weight is not stored but added up in the SQL as net plus tare, with a
    // missing tare taken as 0: 25.4 net and 0.6 tare give 26.0. The market shown under
    // "Habilitação" is the box's own, else the highest destination id among its quarters that are
    // not reversed: ids 2 and 5 give 5.
    tavro::pallets::preencher(
        m_textos, Q_LoteEntrada,
        {QStringLiteral("peso_bruto"), QStringLiteral("tara_total"), QStringLiteral("peso_liquido")});
    B_DetalhesEtiqueta->setEnabled(!Q_LoteEntrada.isEmpty());
    // The address is the box's own or, failing that, that of its pallet. For a reversed box the
    // SQL returns null here, so the label is empty and does not act as a link.
    lblEndereco->setText(Q_LoteEntrada.value(QStringLiteral("endereco")).toString());
    // The underline marks the label as clickable and follows the same test as eventFilter, text or
    // no text.
    lblEndereco->setStyleSheet(lblEndereco->text().isEmpty() ? QString()
                                                             : QStringLiteral("text-decoration: underline;"));
    // Without a box the history, status and weighing must go too, or those of the previous box
    // would remain beside the empty fields.
    if (Q_LoteEntrada.isEmpty()) {
        Q_Operacoes->limpar();
        pnlStatus->hide();
        gbPesagem->hide();
        return;
    }
    // The weighing is found by the id of the record, not by the box number, because a live box and
    // a reversed one can share a number.
    MostraPesagem(Q_LoteEntrada.value(QStringLiteral("id_lote_entrada")));
    const QString n = Q_LoteEntrada.value(QStringLiteral("numero_caixa")).toString();
    // The history covers the live box and the reversed one under this number, although the fields
    // above show only one of them. Each part of the SQL adds one kind of operation, with its own
    // text lines, status word and color code. Operations are numbered from the oldest. Since a
    // label date has no time, a tie goes to the operation by which the box came to be: production
    // and another operation, both at 00:00 on the same day, are numbered 1 and 2.
    QSqlQuery& h = m_operacoes.abrir(tavro::Data_Base(),
                                     {{QStringLiteral("NUMERO_CAIXA"), n}, {QStringLiteral("NUMERO_CAIXA2"), n}});
    Q_Operacoes->carregar(h);
    // Row 0 is the newest operation, so the box's status depends on the descending order of
    // SqlOperacoes; a change to that ORDER BY changes the status. The SQL adds one second to a
    // storage invoice for this reason: with a sale invoice and a storage invoice both created at
    // 14:00:00, the storage one counts as 14:00:01, comes first and gives "Armazenada".
    const QSqlRecord ultima = Q_Operacoes->rowCount() > 0 ? Q_Operacoes->registro(0) : QSqlRecord();
    const int cor = ultima.value(QStringLiteral("cor")).toInt();
    pnlStatus->setText(ultima.value(QStringLiteral("status")).toString());
    pnlStatus->setProperty("cor", cor);
    // The codes are set per operation in SqlOperacoes: 0, as for a box produced, received or
    // shipped, is green; 1, for a box reversed, deleted or cancelled, is red; anything else is
    // gray. A box whose last operation is its sale has code 2 and shows "Vendida" on gray. A new
    // code would be gray until it gets a case here.
    pnlStatus->setStyleSheet(QStringLiteral("color: white; font-weight: bold; background: %1;")
                                 .arg(cor == 0   ? QStringLiteral("green")
                                      : cor == 1 ? QStringLiteral("red")
                                                 : QStringLiteral("gray")));
    pnlStatus->show();
}

// Fills the weighing box for one lote_entrada id. Every label is either set or cleared on each
// call, so nothing of the previous box's weighing can remain. It reads one row at most.
void TF_ConsultaEtiqueta::MostraPesagem(const QVariant& id_lote_entrada)
{
    // Declared outside the block because it outlives the query: the row is copied, the query
    // finished, and the labels are then filled from the copy.
    QSqlRecord r;
    {
        QSqlQuery& q =
            m_pesagem.abrir(tavro::Data_Base(), {{QStringLiteral("id_lote_entrada"), id_lote_entrada.toLongLong()}});
        if (q.next())
            r = q.record();
        q.finish();
    }
    // Formats a weight column with three decimals and a point, whatever the system locale: 25.4
    // becomes "25.400 kg". A null column converts to 0 and is shown as "0.000 kg".
    const auto kg = [&](const char* coluna) {
        return QString::number(r.value(QLatin1String(coluna)).toDouble(), 'f', 3) + QStringLiteral(" kg");
    };
    // A box without a recorded weighing is a normal case and not an error, so the group says so
    // instead of staying hidden.
    if (r.isEmpty()) {
        lblPesagemOrigem->setText(QStringLiteral("Sem registro de pesagem"));
        for (QLabel* l :
             {lblPesagemBalanca, lblPesagemPesos, lblPesagemEstabilidade, lblPesagemQuando, lblPesagemQuadro})
            l->clear();
    } else {
        lblPesagemOrigem->setText(OrigemPesagem(r.value(QStringLiteral("origem")).toString()));
        // Brand and port are joined only where they have text, so a missing one leaves no stray "
        // - ": a port "COM3" without a brand shows just "COM3".
        QStringList balanca;
        for (const char* c : {"marca", "porta"})
            if (const QString t = r.value(QLatin1String(c)).toString().trimmed(); !t.isEmpty())
                balanca << t;
        lblPesagemBalanca->setText(balanca.join(QStringLiteral(" - ")));
        lblPesagemPesos->setText(QStringLiteral("Bruto ") + kg("peso_bruto") + QStringLiteral("   Tara ") + kg("tara") +
                                 QStringLiteral("   Líquido ") + kg("peso_liquido"));
        const QString estabilidade = r.value(QStringLiteral("estabilidade")).toString();
        // Shows how the weight was judged stable. One code means that the scale itself flagged it;
        // the other means that it was inferred from repeated readings, and the stored count is
        // shown, 5 giving "5 leituras iguais". An unknown code is shown as stored, and an empty
        // one means that no scale reading was involved.
        if (estabilidade == QLatin1String("CARACTERE"))
            lblPesagemEstabilidade->setText(QStringLiteral("Indicada pela balança"));
        else if (estabilidade == QLatin1String("LEITURAS_IGUAIS"))
            lblPesagemEstabilidade->setText(
                QStringLiteral("%1 leituras iguais").arg(r.value(QStringLiteral("leituras_iguais")).toInt()));
        else
            lblPesagemEstabilidade->setText(estabilidade.isEmpty() ? QStringLiteral("Não lida de balança")
                                                                   : estabilidade);
        // The time is shown to the millisecond, finer than the history, which stops at seconds. A
        // null time gives a blank label.
        const QVariant quando = r.value(QStringLiteral("data_leitura"));
        lblPesagemQuando->setText(
            quando.isNull() ? QString() : quando.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss.zzz")));
        // The raw bytes go through QuadroLegivel because a frame can hold control characters that
        // a label would not show.
        lblPesagemQuadro->setText(QuadroLegivel(r.value(QStringLiteral("quadro")).toByteArray()));
    }
    // Shown in both cases; only AbreCaixa hides the group, when there is no box.
    gbPesagem->show();
}

// Opens the address history of the box on screen. It repeats the test for text made by eventFilter
// and also needs an open box, since the id comes from its record.
void TF_ConsultaEtiqueta::lblEnderecoClick()
{
    if (lblEndereco->text().isEmpty() || Q_LoteEntrada.isEmpty())
        return;
    // The constructor already runs the query, so the row count can be tested before anything is
    // shown. The id travels as a double and is turned back into an integer for the query; a double
    // holds whole numbers exactly up to 2^53.
    TF_ConsultaEtiquetaEnderecamento h(Q_LoteEntrada.value(QStringLiteral("id_lote_entrada")).toDouble(), this);
    // A QWidget with a parent is drawn inside it unless it is flagged as a window. The parent is
    // kept so that the window belongs to this one.
    h.setWindowFlag(Qt::Window);
    // With no movements a message replaces the empty grid, and h is destroyed on return without
    // having been shown.
    if (h.Q_Enderecamento->rowCount() == 0) {
        banner(QStringLiteral("Etiqueta sem Histórico de Endereçamento!"));
        return;
    }
    tavro::modal::mostrarModal(&h);
}

// Opens the origins of the meat for the box on screen. The button is disabled while no box is
// open, and the test here covers any other way of calling this method.
void TF_ConsultaEtiqueta::B_DetalhesEtiquetaClick()
{
    if (Q_LoteEntrada.isEmpty())
        return;
    TF_ConsultaEtiquetaDetalhe d(this);
    d.setWindowFlag(Qt::Window);
    // The column is called data_producao, but SqlCaixa fills it with the slaughter date when the
    // box has one and with the production date otherwise. That is why it is passed as the
    // data_abate parameter. exibirDetalhes both loads and shows the window, so there is no
    // separate modal call here.
    d.exibirDetalhes(Q_LoteEntrada.value(QStringLiteral("data_producao")),
                     Q_LoteEntrada.value(QStringLiteral("id_lote_entrada")).toDouble());
}

// ---------------------------------------------------------------------------------

TF_ConsultaEtiquetaEnderecamento::TF_ConsultaEtiquetaEnderecamento(double id_lote_entrada, QWidget* parent)
    : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_ConsultaEtiquetaEnderecamento"));
    setWindowTitle(QStringLiteral("Movimentação de Endereçamento"));
    resize(720, 400);
    // Both date columns use this formatter. A movement without an exit date gets an empty cell in
    // "Data Saída".
    const auto dataHora = [](const QVariant& v) {
        return v.isNull() ? QString() : v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    };
    // The column names must match the aliases of the SELECT below; "data" is the entry date under
    // a shorter alias.
    Q_Enderecamento = new ModeloRegistros({{QStringLiteral("data"), QStringLiteral("Data Entrada"), dataHora},
                                           {QStringLiteral("data_saida"), QStringLiteral("Data Saída"), dataHora},
                                           {QStringLiteral("camara"), QStringLiteral("Câmara")},
                                           {QStringLiteral("endereco"), QStringLiteral("Endereço")},
                                           {QStringLiteral("usuario"), QStringLiteral("Usuário")}},
                                          this);
    (new QVBoxLayout(Conteudo()))
        ->addWidget(tavro::pallets::NovaGrade(Conteudo(), "grdEnderecamento", Q_Enderecamento));
    // One row per movement, oldest entry first, with the movement id deciding between equal dates.
    // The chamber is the movement's own, else that of its address. A movement without an address
    // of its own shows the current address of the box, taken from lote_entrada. The join to
    // lote_entrada is an inner one, so an id that is no longer in that table gives no rows.
    QSqlQuery q = tavro::executa(
        tavro::Data_Base(),
        QStringLiteral(
            "SELECT ec.data_entrada AS data, ec.data_saida, coalesce(c.descricao, ce.descricao) AS camara, "
            "       coalesce(e.descricao, el.descricao) AS endereco, ec.usuario "
            "  FROM tavro_pcp.enderecamento_caixa ec "
            "  JOIN tavro_pcp.lote_entrada l ON l.id_lote_entrada = ec.id_lote_entrada "
            "  LEFT JOIN tavro_mat.endereco_almoxarifado e ON e.id_endereco_almoxarifado = ec.id_endereco_almoxarifado "
            "  LEFT JOIN tavro_mat.endereco_almoxarifado el ON el.id_endereco_almoxarifado = "
            "l.id_endereco_almoxarifado "
            "  LEFT JOIN tavro_mat.camara c ON c.id_camara = ec.id_camara "
            "  LEFT JOIN tavro_mat.camara ce ON ce.id_camara = e.id_camara "
            " WHERE ec.id_lote_entrada = :id_lote_entrada ORDER BY ec.data_entrada, ec.id_enderecamento_caixa"),
        {{QStringLiteral("id_lote_entrada"), qlonglong(id_lote_entrada)}});
    // Loading belongs to the constructor because lblEnderecoClick reads the row count right after
    // creating the window, before it decides whether to show it.
    Q_Enderecamento->carregar(q);
}

// ---------------------------------------------------------------------------------

TF_ConsultaEtiquetaDetalhe::TF_ConsultaEtiquetaDetalhe(QWidget* parent) : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_ConsultaEtiquetaDetalhe"));
    setWindowTitle(QStringLiteral("Detalhes Rastreabilidade"));
    resize(720, 400);
    // Only the grid is built here; the rows come with exibirDetalhes, which needs the date and the
    // id. The column names are the aliases of the final SELECT in SqlRastreabilidade.
    Q_LoteEntradaDetalhe =
        new ModeloRegistros({{QStringLiteral("data_abate"), QStringLiteral("Data Abate"), tavro::formato::data},
                             {QStringLiteral("lote"), QStringLiteral("Lote/Recepção")},
                             {QStringLiteral("procedencia"), QStringLiteral("Procedência")},
                             {QStringLiteral("peso"), QStringLiteral("Peso"), tavro::formato::numeros(3),
                              Qt::AlignRight | Qt::AlignVCenter}},
                            this);
    (new QVBoxLayout(Conteudo()))->addWidget(tavro::pallets::NovaGrade(Conteudo(), "grdDetalhe", Q_LoteEntradaDetalhe));
}

// Loads the origins of one box and shows the window modally if there are any, so the caller makes
// a single call on a new object.
void TF_ConsultaEtiquetaDetalhe::exibirDetalhes(const QVariant& data_abate, double id_lote_entrada)
{
    // The box's product class and its order decide which parts of the SQL give rows. The date
    // matters only for boneless cuts without quarters of their own, where it selects the boxes
    // printed that day; a null date gives no rows there. Weights are summed per date, lot and
    // origin, so two quarters of 60 and 62.5 from one lot become one row of 122.5. These are the
    // weights of the source meat and not of the box.
    QSqlQuery q = tavro::executa(
        tavro::Data_Base(), QString::fromUtf8(SqlRastreabilidade),
        {{QStringLiteral("data_abate"), data_abate}, {QStringLiteral("id_lote_entrada"), qlonglong(id_lote_entrada)}});
    Q_LoteEntradaDetalhe->carregar(q);
    // No origin was found, for instance because the id is not in lote_entrada, from which the SQL
    // starts. The message takes the place of the window, which is never shown in that case.
    if (Q_LoteEntradaDetalhe->rowCount() == 0) {
        tavro::modal::aviso(QStringLiteral("Etiqueta informada não possui detalhes!"), this);
        return;
    }
    tavro::modal::mostrarModal(this);
}
