-- Box histories and origins for the label inquiry: boxes 0000700001.. received, returned,
-- requisitioned, cancelled, stored, consumed in deboning, declassified and reclassified,
-- and the slaughter lots, carcasses and quarters behind the beef cuts.
INSERT INTO tavro_ven.produto (sequencial_produto, codigo_produto, descricao, sequencial_linha, classificacao) VALUES
    (301, '3001', 'DIANTEIRO BOVINO COM OSSO', 1, 'CCO'),
    (302, '3002', 'ACEM BOVINO DESOSSADO', 1, NULL),
    (303, '3003', 'FIGADO BOVINO CONGELADO', 1, 'MIU');
UPDATE tavro_pec.destino_abate SET sigla = CASE id_destino_abate WHEN 1 THEN 'MI' WHEN 2 THEN 'UE' ELSE 'ANT' END;
INSERT INTO tavro_mat.almoxarifado (codigo_almoxarifado, descricao, codigo_empresa) VALUES (2, 'Loja de Fábrica', 1);
INSERT INTO tavro_fin.fornecedor (codigo_fornecedor, razao_social, numero_sif) VALUES
    (7, 'Frigorífico Vale Verde', '1234'), (8, 'Quartos do Sul Ltda', NULL);
INSERT INTO tavro_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, data_producao) VALUES (7001, 1, DATE '2026-12-14'), (7002, 1, DATE '2026-12-13');

-- Slaughter of the 12th and 13th: lots, carcasses (band 2 of carcass 61001 goes to the EU).
INSERT INTO tavro_pec.lote_abate (id_lote_abate, data_abate, codigo_empresa, id_destino_abate, propriedade_rural, cidade) VALUES
    (610, DATE '2026-12-12', 1, 1, 'Fazenda Boa Vista', 'Pirapó'),
    (611, DATE '2026-12-12', 1, 1, 'Fazenda Santa Rita', 'Campo Alegre'),
    (612, DATE '2026-12-13', 1, 1, 'Sítio Três Irmãos', 'Pirapó');
INSERT INTO tavro_pec.carcaca_pesagem (id_carcaca_pesagem, id_lote_abate, peso, procedencia_final, procedencia_final_b) VALUES
    (61001, 610, 262.4, 1, 2), (61101, 611, 248.9, 1, NULL), (61201, 612, 251.0, 1, NULL), (61202, 612, 239.5, 1, NULL);

-- Documents: a supplier invoice, sales and storage invoices (one cancelled), a return, a
-- requisition, an inventory, a shop transformation.
INSERT INTO tavro_fis.nota_fiscal_entrada (id_nota_fiscal_entrada, especie, numero, serie, categoria, codigo_fornecedor)
VALUES (61, 'NFe', 4455, '2', 'Compra de Quartos', 7);
INSERT INTO tavro_ven.pedido (id_pedido, codigo_cliente, categoria, data_faturamento) VALUES
    (701, 11, 'Armazém Geral', TIMESTAMP '2026-12-14 17:00'), (702, 10, 'Venda Mercado Interno', TIMESTAMP '2026-12-13 11:00');
INSERT INTO tavro_fis.nota_fiscal (id_nota_fiscal, numero, serie, id_pedido, data_criacao, armazenagem, data_cancelamento) VALUES
    (9001, 1301, '1', 701, TIMESTAMP '2026-12-14 17:10', 1, NULL),
    (9002, 1288, '1', 702, TIMESTAMP '2026-12-13 11:05', 0, TIMESTAMP '2026-12-13 15:40');
INSERT INTO tavro_mat.recepcao_produto (id_recepcao_produto, data, codigo_fornecedor, id_nota_fiscal_entrada, id_nota_fiscal,
                                        codigo_almoxarifado) VALUES
    (41, TIMESTAMP '2026-12-13 07:00', 7, 61, NULL, 1), (42, TIMESTAMP '2026-12-13 16:00', NULL, NULL, 9002, 1);
INSERT INTO tavro_ven.devolucao (id_devolucao, numero_bo, id_nota_fiscal, codigo_cliente, data)
VALUES (51, 'BO-2026-017', 9002, 10, TIMESTAMP '2026-12-14 09:00');
INSERT INTO tavro_mat.requisicao_produto (id_requisicao_produto, data, usuario) VALUES (31, TIMESTAMP '2026-12-14 15:00', 'ALMOXARIFE');
INSERT INTO tavro_mat.requisicao_produto_item (id_requisicao_produto_item, id_requisicao_produto) VALUES (311, 31);
INSERT INTO tavro_mat.inventario (id_inventario, codigo_almoxarifado, data_fim_contagem) VALUES (21, 1, TIMESTAMP '2026-12-14 20:00');
INSERT INTO tavro_pcp.motivo_desclassificacao (id_motivo_desclassificacao, descricao) VALUES
    (1, 'Hematoma'), (2, 'Contusão'), (3, 'Gordura amarela');
INSERT INTO tavro_mat.transformacao_produto (id_transformacao_produto, data, data_fechamento, codigo_almoxarifado_destino,
                                             sequencial_produto_destino, quantidade_pecas)
VALUES (11, TIMESTAMP '2026-12-14 13:00', TIMESTAMP '2026-12-14 16:30', 2, 101, 12);

-- The boxes (label: number + 261214 + net weight in grams).
INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, data_impressa, data_abate, sequencial_produto, peso,
                                    id_tabela_pcp, id_recepcao_produto, id_devolucao, id_requisicao_produto_item, codigo_empresa)
SELECT nextval('tavro_pcp.sq_lote_entrada'), b.numero, DATE '2026-12-14', DATE '2026-12-14', b.abate, b.produto, b.peso,
       b.ordem, b.recepcao, b.devolucao, b.requisicao, 1
  FROM (VALUES ('0000700001', 301, 60.000, NULL::bigint, NULL::bigint, NULL::bigint, NULL::bigint, DATE '2026-12-12'),
               ('0000700002', 301, 58.000, NULL, 41, NULL, NULL, DATE '2026-12-11'),
               ('0000700003', 302, 25.000, 7001, NULL, NULL, NULL, NULL),
               ('0000700004', 303, 12.000, 7002, NULL, NULL, NULL, NULL),
               ('0000700005', 101, 18.000, NULL, NULL, NULL, 311, NULL),
               ('0000700006', 101, 18.500, NULL, NULL, 51, NULL, NULL),
               ('0000700007', 102, 19.000, NULL, NULL, NULL, NULL, NULL),
               ('0000700008', 102, 19.500, NULL, NULL, NULL, NULL, NULL),
               ('0000700009', 301, 61.000, NULL, NULL, NULL, NULL, DATE '2026-12-13'),
               ('0000700010', 102, 20.000, NULL, NULL, NULL, NULL, NULL),
               ('0000700011', 101, 18.000, NULL, 42, NULL, NULL, NULL),
               ('0000700012', 102, 19.000, NULL, NULL, NULL, NULL, NULL))
       AS b(numero, produto, peso, ordem, recepcao, devolucao, requisicao, abate);
INSERT INTO tavro_pcp.lote_entrada_estorno (id_lote_entrada, numero_caixa, data_producao, data_impressa, sequencial_produto, peso,
                                            codigo_almoxarifado, data_estorno, usuario_estorno, id_recepcao_produto)
VALUES (99002, '0000790001', DATE '2026-12-13', DATE '2026-12-13', 301, 57.000, 1, TIMESTAMP '2026-12-14 08:00', 'SUPERVISOR', 41);

-- Quarters of 0000700001 and 0000700009 (one band of 61001 each); 0000700001 and the received
-- quarter 0000700002 are deboned into order 7001, which packs the boneless 0000700003.
INSERT INTO tavro_pcp.quarteio (id_lote_entrada, id_carcaca_pesagem, id_lote_abate, banda, peso)
SELECT l.id_lote_entrada, q.carcaca, q.lote, q.banda, q.peso
  FROM tavro_pcp.lote_entrada l
  JOIN (VALUES ('0000700001', 61001, 610, 2, 32.000), ('0000700001', 61101, 611, 1, 28.000),
               ('0000700009', 61001, 610, 1, 61.000)) AS q(numero, carcaca, lote, banda, peso) ON q.numero = l.numero_caixa;
INSERT INTO tavro_pcp.desossa_pesagem (id_lote_entrada, id_tabela_pcp, id_linha_producao, peso, data, data_movimentacao, usuario)
SELECT id_lote_entrada, 7001, 1, peso - 1.5, TIMESTAMP '2026-12-14 06:30', TIMESTAMP '2026-12-14 06:45', 'DESOSSA'
  FROM tavro_pcp.lote_entrada WHERE numero_caixa IN ('0000700001', '0000700002');
INSERT INTO tavro_pcp.desclassificacao_quarto (id_lote_entrada, id_motivo_desclassificacao, data)
SELECT id_lote_entrada, m, TIMESTAMP '2026-12-14 10:00' + m * interval '5 minutes'
  FROM tavro_pcp.lote_entrada, (VALUES (1), (3)) AS t(m) WHERE numero_caixa = '0000700009';
INSERT INTO tavro_pcp.expedicao_caixa (id_lote_entrada, id_pedido, data, usuario)
SELECT id_lote_entrada, 701, TIMESTAMP '2026-12-14 16:00', 'OPERADOR' FROM tavro_pcp.lote_entrada WHERE numero_caixa = '0000700007';
INSERT INTO tavro_mat.inventario_caixa_cancelada (id_inventario, id_lote_entrada)
SELECT 21, id_lote_entrada FROM tavro_pcp.lote_entrada WHERE numero_caixa = '0000700008';
INSERT INTO tavro_mat.transformacao_produto_caixa (id_transformacao_produto, id_lote_entrada)
SELECT 11, id_lote_entrada FROM tavro_pcp.lote_entrada WHERE numero_caixa = '0000700010';
INSERT INTO tavro_mat.movimento_saida (id_lote_entrada, tipo, data, usuario, codigo_almoxarifado)
SELECT id_lote_entrada, 'C', TIMESTAMP '2026-12-14 18:30', 'ESTOQUISTA', 1 FROM tavro_pcp.lote_entrada WHERE numero_caixa = '0000700012';
